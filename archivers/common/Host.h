#pragma once
// The host callbacks, as one command sees them.
//
// A module keeps the table registered with <Prefix>SetHostCallbacks in its
// state (HostCallbacks, a copy; NULL unregisters). Each command makes a Host
// from it with the owner it was given, whether dialogs are allowed, and its
// overwrite policy, and asks the Host instead of the table:
//
//   progress(entry, done, total)  false means the user cancelled: the command
//                                 stops, removes what it was writing, and
//                                 returns ARCHIVER_ERROR_USER_CANCEL. Calls
//                                 within one entry are thinned out; the first
//                                 call of every entry and the last of the
//                                 command always reach the host.
//   password(archive, entry)      a password, or std::nullopt when none was
//                                 given (no table, dialogs off, or declined).
//   overwrite(path)               Overwrite, Skip or Cancel for an existing
//                                 file. The answers "all" and "none" stick for
//                                 the rest of the command.
//   warning(subject, message)     tells the host of something passed over
//                                 (a FIFO among the sources, ...); the
//                                 command goes on. Told whether dialogs are
//                                 allowed or not: the host decides what to
//                                 show.
//   keepAlive()                   the last progress report once more, past
//                                 the thinning: for a command that waits on
//                                 something else (a child program) and must
//                                 still hear a cancel when nothing moves.
//
// Overwrite policies: Never skips existing files without asking; Always
// replaces them silently; Ask asks the host, but only when a table is
// registered, dialogs are allowed and the owner is not NULL; otherwise it
// skips. Without a table a command never cancels and has no password.

#include <archiver_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zb::arc {

struct HostCallbacks {
    bool registered = false;
    ArchiverHostCallbacks table{};

    // Copies the table (only the fields the caller's size covers); NULL clears it.
    void set(const ArchiverHostCallbacks *callbacks);
};

enum class OverwritePolicy { Never, Always, Ask };
enum class OverwriteDecision { Overwrite, Skip, Cancel };

class Host {
public:
    Host() = default;  // no table: the non-interactive defaults
    Host(const HostCallbacks &callbacks, void *owner, bool dialogs, OverwritePolicy policy);

    bool progress(std::string_view entry, uint64_t done, uint64_t total);
    std::optional<std::string> password(std::string_view archive, std::string_view entry);
    OverwriteDecision overwrite(const std::string &path);
    void warning(std::string_view subject, std::string_view message);
    bool keepAlive();

    bool cancelled() const { return cancelled_; }
    void *owner() const { return owner_; }

private:
    const ArchiverHostCallbacks *table_ = nullptr;
    void *owner_ = nullptr;
    bool dialogs_ = false;
    OverwritePolicy policy_ = OverwritePolicy::Never;
    bool cancelled_ = false;
    std::string lastEntry_;
    uint64_t lastDone_ = 0;
    uint64_t lastTotal_ = 0;
    bool anyProgress_ = false;
};

}  // namespace zb::arc
