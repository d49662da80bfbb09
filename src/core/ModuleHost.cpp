/*
 * Connects the archiver modules' C callback table to the program's progress window, password
 * question, overwrite question and message boxes. The constructor points the table at static
 * functions that cast the context back to the host with HostOf, turn C strings into QString and
 * call the matching member. beginCall stores what the call works on and resets the per-call flags
 * and warnings. The callbacks read and update that state, and endCall hides the progress window,
 * forgets a rejected batch password and shows the collected warnings, so each module call has to
 * sit between the two.
 */
#include "core/ModuleHost.h"

#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "platform/EventPump.h"
#include "platform/ModuleHostUi.h"
#include "platform/Prompts.h"

#include <QFileInfo>
#include <cstring>

namespace zb {

namespace {

ModuleHost &HostOf(void *context)
{
    return *static_cast<ModuleHost *>(context);
}

QString Text(const char *text)
{
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

// The host's true becomes 0, and a false from the progress window becomes 1.
int32_t ProgressCallback(void *context, void *, const char *entry, uint64_t done, uint64_t total)
{
    return HostOf(context).progress(Text(entry), done, total) ? 0 : 1;
}

int32_t PasswordCallback(void *context, void *, const char *archive, const char *entry,
                         char *buffer, uint32_t bufferSize)
{
    // Without a buffer there is nowhere to write, so the password counts as not given (1).
    if (buffer == nullptr || bufferSize == 0)
        return 1;
    const std::optional<QString> given = HostOf(context).password(Text(archive), Text(entry));
    if (!given)
        return 1;
    const QByteArray bytes = given->toUtf8();
    // The NUL needs a byte too: with bufferSize 8 a seven-byte UTF-8 password fits and an
    // eight-byte one is refused.
    if (static_cast<uint32_t>(bytes.size()) >= bufferSize)
        return 1;  // longer than the module can take: not given, never cut
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    buffer[bytes.size()] = '\0';
    return 0;
}

int32_t OverwriteCallback(void *context, void *owner, const char *path)
{
    return HostOf(context).overwrite(static_cast<WindowHandle>(owner), Text(path));
}

void WarningCallback(void *context, void *, const char *subject, const char *message)
{
    // Only collected here; the box comes at endCall.
    HostOf(context).warning(Text(subject), Text(message));
}

// How many of a call's warnings one box lists.
constexpr qsizetype kWarningsShown = 10;

}  // namespace

ModuleHost::ModuleHost(ModuleHostUi &ui, Prompts &prompts, Clock &clock, ProgramState &state)
    : ui_(ui), prompts_(prompts), clock_(clock), state_(state)
{
    table_.size = sizeof table_;
    table_.context = this;
    table_.progress = ProgressCallback;
    table_.password = PasswordCallback;
    table_.overwrite = OverwriteCallback;
    table_.warning = WarningCallback;
}

void ModuleHost::beginCall(const QString &title, const QString &archivePath, WindowHandle owner)
{
    title_ = title;
    archive_ = archivePath;
    owner_ = owner;
    started_ = clock_.milliseconds();
    inCall_ = true;
    progressShown_ = false;
    passwordOffered_ = false;
    warnings_.clear();
}

void ModuleHost::endCall(std::optional<int32_t> result)
{
    if (progressShown_)
        ui_.hideProgress();
    // Only when this call supplied a password; a nullopt result never equals the error code, so a
    // call that could not be made keeps it.
    if (passwordOffered_ && result == ARCHIVER_ERROR_PASSWORD)
        state_.batchPassword = {};
    inCall_ = false;
    progressShown_ = false;
    if (!warnings_.isEmpty()) {
        // At most ten lines: 13 warnings give the first ten joined by CR LF and a last line
        // MoreWarnings(3).
        QString text = warnings_.mid(0, kWarningsShown).join(QStringLiteral("\r\n"));
        if (warnings_.size() > kWarningsShown)
            text += QStringLiteral("\r\n") + texts::MoreWarnings(static_cast<int>(warnings_.size() - kWarningsShown));
        warnings_.clear();
        ShowInfoMessage(prompts_, text, title_.isEmpty() ? texts::kTitle : title_);
    }
}

void ModuleHost::warning(const QString &subject, const QString &message)
{
    warnings_.append(QLatin1Char('"') + subject + QStringLiteral("\" ") + message);
}

bool ModuleHost::progress(const QString &entry, quint64 done, quint64 total)
{
    // Until the window first shows, calls inside the delay do nothing: started at 1000 ms, a call
    // at 1300 returns true and one at 1600 shows the window. After that every call updates it.
    if (!progressShown_ && clock_.milliseconds() - started_ < kProgressDelayMs)
        return true;
    progressShown_ = true;
    ProgressReport report;
    report.title = title_;
    report.archive = QFileInfo(archive_).fileName();
    report.entry = entry;
    report.done = done;
    report.total = total;
    return ui_.showProgress(owner_, report);
}

std::optional<QString> ModuleHost::password(const QString &archive, const QString &entry)
{
    // A password already given in this batch is offered again without asking, and marks the call
    // so that a rejection can clear it.
    if (state_.batchPassword.given) {
        passwordOffered_ = true;
        return state_.batchPassword.text;
    }
    // The module may name the archive; if not, the one from beginCall is used, shown by file name
    // only.
    const QString archiveName = QFileInfo(archive.isEmpty() ? archive_ : archive).fileName();
    const std::optional<QString> given =
        ui_.askPassword(owner_, title_.isEmpty() ? texts::kTitle : title_, texts::PasswordRequest(archiveName, entry));
    // The time spent typing is not the call's: the progress window waits
    // its delay afresh.
    started_ = clock_.milliseconds();
    // Cancel or an empty answer offers nothing and stores nothing.
    if (!given || given->isEmpty())
        return std::nullopt;
    state_.batchPassword = {*given, true};
    passwordOffered_ = true;
    return given;
}

int32_t ModuleHost::overwrite(WindowHandle owner, const QString &path)
{
    MessagePrompt prompt = BuildMessagePrompt(texts::ReplaceExistingFile(path),
                                              title_.isEmpty() ? texts::kTitle : title_, owner,
                                              YesNoCancel, kStyleIconQuestion);
    // The five answers replace the standard YesNoCancel buttons; defaultIndex 1 makes the No
    // button the default.
    prompt.buttons = {
        {QStringLiteral("はい(&Y)"), ARCHIVER_OVERWRITE_YES},
        {QStringLiteral("いいえ(&N)"), ARCHIVER_OVERWRITE_NO},
        {QStringLiteral("すべて上書き(&A)"), ARCHIVER_OVERWRITE_ALL},
        {QStringLiteral("すべてｽｷｯﾌﾟ(&S)"), ARCHIVER_OVERWRITE_NONE},
        {QStringLiteral("中止"), ARCHIVER_OVERWRITE_CANCEL},
    };
    prompt.defaultIndex = 1;
    prompt.escapeResult = ARCHIVER_OVERWRITE_CANCEL;
    prompt.exclusive = true;
    const int answer = prompts_.ask(prompt);
    // Any other answer is returned as cancel.
    return answer >= ARCHIVER_OVERWRITE_YES && answer <= ARCHIVER_OVERWRITE_CANCEL ? answer
                                                                                    : ARCHIVER_OVERWRITE_CANCEL;
}

}  // namespace zb
