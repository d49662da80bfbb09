#pragma once
// The archiver modules of this run: which roster files were found, where, and
// the modules bound to them. Filled once by DetectArchiverLibraries.

#include "archiver/ArchiverCommand.h"
#include "core/ArchiveKinds.h"
#include "platform/Window.h"

#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace zb {

class ModuleHost;

// What a module call works on, for the progress window and the questions.
struct CallContext {
    QString title;        // the operation's message title
    QString archivePath;  // the archive the call works on
};

class Archivers {
public:
    ArchiverAvailability availability;

    // Where a roster file was found; empty when it was not.
    QString location(RosterId id) const { return locations_[static_cast<size_t>(id)]; }
    void setLocation(RosterId id, const QString &path);

    // The module that exports a prefix. Always usable: a module whose file was
    // not found or cannot be loaded answers every call as one that cannot be
    // made (see ArchiverModule). Callers test the availability flag first.
    ArchiverModule &module(ArchiverPrefix prefix);

    // The host callbacks handed to every module, now and when it is loaded.
    void setHostCallbacks(const ArchiverHostCallbacks *callbacks);
    // The program's host: its callbacks are registered, and every call made
    // through run() is framed for it. nullptr: no host.
    void setHost(ModuleHost *host);

    // Renders the command and calls its module's main entry. The module's
    // result; ARCHIVER_ERROR_COMMAND without a call when the command cannot
    // be written safely; nothing when the module cannot be called.
    std::optional<int32_t> run(const ArchiverCommand &command, WindowHandle owner,
                               const CallContext &context);

private:
    std::array<QString, kRosterSize> locations_;
    std::array<std::unique_ptr<ArchiverModule>, 9> modules_;
    const ArchiverHostCallbacks *callbacks_ = nullptr;
    ModuleHost *host_ = nullptr;
};

}  // namespace zb
