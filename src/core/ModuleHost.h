#pragma once
// The program's side of the modules' host callbacks: the progress window of
// a long call, the password of an encrypted archive, and the question before
// an existing file is replaced. One host serves every module; each module
// call is framed by beginCall/endCall so that the host knows what the call
// works on and since when.

#include "platform/Window.h"

#include <archiver_api.h>

#include <QString>
#include <QStringList>
#include <optional>

namespace zb {

class Clock;
class ModuleHostUi;
class Prompts;
struct ProgramState;

class ModuleHost {
public:
    // The progress window appears only when a call lasts longer than this,
    // so that a quick drop shows nothing at all.
    static constexpr qint64 kProgressDelayMs = 500;

    ModuleHost(ModuleHostUi &ui, Prompts &prompts, Clock &clock, ProgramState &state);
    ModuleHost(const ModuleHost &) = delete;
    ModuleHost &operator=(const ModuleHost &) = delete;

    // The table registered with every module; its context is this host.
    const ArchiverHostCallbacks *callbacks() const { return &table_; }

    // A module call starts: title names the operation, archivePath the
    // archive it works on, owner the window it belongs to (none in drops).
    void beginCall(const QString &title, const QString &archivePath, WindowHandle owner);
    // The call ended with result (nothing: it could not be made). A password
    // that turned out wrong is forgotten, so the next archive asks again.
    void endCall(std::optional<int32_t> result);

    // The callbacks, as the table calls them.
    bool progress(const QString &entry, quint64 done, quint64 total);
    std::optional<QString> password(const QString &archive, const QString &entry);
    int32_t overwrite(WindowHandle owner, const QString &path);
    // Something the module passed over and went on without (a special file,
    // a source that changed while read): told in one box when the call ends.
    void warning(const QString &subject, const QString &message);

private:
    ModuleHostUi &ui_;
    Prompts &prompts_;
    Clock &clock_;
    ProgramState &state_;
    ArchiverHostCallbacks table_{};
    QString title_;
    QString archive_;
    WindowHandle owner_ = nullptr;
    qint64 started_ = 0;
    bool inCall_ = false;
    bool progressShown_ = false;
    bool passwordOffered_ = false;
    QStringList warnings_;
};

}  // namespace zb
