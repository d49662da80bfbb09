/*
 * Writes desktop-entry launchers for the program after asking the user. CreateShortcuts picks its
 * question from the two flags. On OK it builds each entry's text with ShortcutDesktopEntry and
 * hands it to WriteEntry, which saves the file, makes it executable and marks it trusted through
 * gio when gio is present. The SendTo entry differs only in its name and in declaring the file
 * types it accepts.
 */
#include "options/Shortcuts.h"

#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/Messages.h"
#include "platform/SpecialFolders.h"
#include "platform/qt/DesktopEntryText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace zb {

namespace {

const QString kTitle = QStringLiteral("Zelkobar - ｼｮｰﾄｶｯﾄ作成");

bool WriteEntry(const QString &path, const QString &text)
{
    QFile file(path);
    // Only a failed open reports false. Write errors and gio's result are not checked, and
    // CreateShortcuts ignores the return value.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    file.close();
    // A launcher on the desktop runs only when it is executable (and, on
    // GNOME, marked trusted).
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                        | QFile::ReadOther | QFile::ExeOther);
    // gio runs only when it is found on the search path. QProcess::execute blocks until it exits.
    if (const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio")); !gio.isEmpty())
        QProcess::execute(gio, {QStringLiteral("set"), path, QStringLiteral("metadata::trusted"), QStringLiteral("true")});
    return true;
}

}  // namespace

QString ShortcutDesktopEntry(const QString &name, const QString &program, bool forFiles)
{
    // The %F field code passes every dropped path to the program. Path makes the program's own
    // folder the working directory.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + EscapeDesktopString(name) + QLatin1Char('\n')
        + QStringLiteral("Exec=") + EscapeDesktopString(DesktopExecArgument(program) + QStringLiteral(" %F")) + QLatin1Char('\n')
        + QStringLiteral("Path=") + EscapeDesktopString(QFileInfo(program).absolutePath()) + QLatin1Char('\n')
        + QStringLiteral("Terminal=false\n");
    // MimeType lists any file plus folders, so file managers offer this entry for both.
    if (forFiles)
        text += QStringLiteral("MimeType=application/octet-stream;inode/directory;\nNoDisplay=false\n");
    return text;
}

void CreateShortcuts(Env &env, bool desktop, bool sendTo, const QString &program)
{
    if (!desktop && !sendTo)
        return;
    const QString text = desktop && sendTo ? QStringLiteral("ﾃﾞｽｸﾄｯﾌﾟおよび SendTo にｼｮｰﾄｶｯﾄを\r\n作成します。 よろしいですか？")
        : desktop ? QStringLiteral("ﾃﾞｽｸﾄｯﾌﾟにｼｮｰﾄｶｯﾄを作成します。\r\nよろしいですか？")
                  : QStringLiteral("SendTo にｼｮｰﾄｶｯﾄを作成します。\r\nよろしいですか？");
    // Any answer other than OK writes nothing.
    if (ShowButtonMessage(env.prompts, text, kTitle, nullptr, OkCancel, kStyleIconQuestion | kStyleForeground) != IdOk)
        return;
    const QString desktopFolder = GetSpecialFolderPath(env.folders, SpecialFolder::Desktop);
    const QString sendToFolder = GetSpecialFolderPath(env.folders, SpecialFolder::SendTo);
    // An empty folder path skips that shortcut. Only the SendTo folder is created when it is
    // missing; the desktop folder must already exist.
    if (desktop && !desktopFolder.isEmpty())
        WriteEntry(desktopFolder + QStringLiteral("Zelkobar.desktop"),
                   ShortcutDesktopEntry(QStringLiteral("Zelkobar"), program, false));
    if (sendTo && !sendToFolder.isEmpty()) {
        QDir().mkpath(sendToFolder);
        WriteEntry(sendToFolder + QStringLiteral("Zelkobar 圧縮・解凍.desktop"),
                   ShortcutDesktopEntry(QStringLiteral("Zelkobar 圧縮・解凍"), program, true));
    }
}

}  // namespace zb
