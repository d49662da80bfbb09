/*
 * Path and folder helpers, drive readiness, and response files for the archiver modules. Every
 * folder they return passes through WithTrailingSlash, so callers join names with JoinPath without
 * doubling "/". EntryListText builds the quoted list that WriteResponseFile then writes into a
 * temporary file. An empty return from WriteResponseFile means the user has already been told of
 * the failure.
 */
#include "FolderHelpers.h"

#include "archiver/ArchiverCommand.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "platform/Drives.h"
#include "platform/Prompts.h"
#include "platform/TempFiles.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

namespace zb {

QString WithTrailingSlash(const QString &folder)
{
    // Empty stays empty, so JoinPath with an empty folder "" and name "a" gives just "a".
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString JoinPath(const QString &folder, const QString &name)
{
    return WithTrailingSlash(folder) + name;
}

QString BrowseForFolder(FolderPicker &picker, WindowHandle owner, const QString &prompt)
{
    const QString chosen = picker.pickFolder(owner, prompt);
    // A chosen path that is not an existing folder is treated the same as a cancel.
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir())
        return {};
    return WithTrailingSlash(chosen);
}

QString GetSpecialFolderPath(const SpecialFolders &folders, SpecialFolder folder)
{
    return WithTrailingSlash(folders.path(folder));
}

bool EnsureDriveReady(Drives &drives, Prompts &prompts, const QString &path, const QString &title)
{
    // Asks the drive's state again after each retry, and only a Retry answer loops again.
    for (;;) {
        const DriveState drive = drives.driveOf(path);
        QString text;
        // A missing drive and a drive that is present but not ready get different texts;
        // DriveNotAccessible words the second by drive type.
        if (!drive.exists)
            text = texts::DriveNotFound(drive.drive);
        else if (drive.ready)
            return true;
        else
            text = texts::DriveNotAccessible(drive.drive, drive.type, drive.floppy);
        const int answer = prompts.ask(BuildMessagePrompt(text, title, nullptr, RetryCancel,
                                                          kStyleIconWarning | kStyleForeground));
        if (answer != IdRetry)
            return false;
    }
}

void SetLibraryCursorMode(Archivers &archivers, int flag)
{
    if (archivers.availability.HasUnlha32)
        archivers.module(ArchiverPrefix::Unlha).setCursorMode(flag);
    if (archivers.availability.HasUnzip32)
        archivers.module(ArchiverPrefix::UnZip).setCursorMode(flag);
}

bool ArchiveFileAvailable(Env &env, const QString &path, const QString &title)
{
    // The drive prompt uses its own title; only the missing-file message uses the caller's title.
    if (!EnsureDriveReady(env.drives, env.prompts, path, texts::kTitleDriveState))
        return false;
    if (!QFileInfo(path).isFile()) {
        ShowFileMissingMessage(env.prompts, path, title);
        return false;
    }
    return true;
}

bool IsReadOnlyFile(const QString &path)
{
    return !(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
}

std::optional<QString> EntryListText(const QStringList &entries)
{
    QString text;
    for (const QString &entry : entries) {
        // A single unfit entry discards the whole list. For example, entries a and b give CR LF
        // "a" CR LF "b", a line break before each entry.
        if (!FitsInResponseFile(entry))
            return std::nullopt;
        text += texts::kCrLf + QLatin1Char('"') + entry + QLatin1Char('"');
    }
    return text;
}

QString WriteResponseFile(TempFiles &temp, Prompts &prompts, const QString &entryList,
                          const QString &windowTitle)
{
    // Created through TempFiles with a ".tmp" suffix; an empty path counts as failure.
    const QString path = temp.createTempFile(QStringLiteral(".tmp"));
    bool written = false;
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QByteArray bytes = (entryList + texts::kCrLf).toUtf8();
            // Counts as written only when every byte went out and the flush also succeeded; the
            // flush runs even after a short write.
            written = file.write(bytes) == bytes.size();
            written = file.flush() && written;
            file.close();
        }
        // A partly written file is deleted, so no incomplete list is left behind.
        if (!written)
            QFile::remove(path);
    }
    // The file's existence is checked again after closing, so a file gone by now also counts as a
    // failure.
    if (!written || !QFileInfo::exists(path)) {
        ShowInfoMessage(prompts, texts::ProcessingError(), windowTitle);
        return {};
    }
    return path;
}

QString ManualPath(const QString &programFolder)
{
    const QString name = QStringLiteral("Zelkobar.txt");
    // The program folder first, then the share folder one level above it. For example,
    // "/opt/z/bin" also tries "/opt/z/share/..." after cleaning the "..".
    for (const QString &folder : {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../share/zelkobar"))}) {
        const QString path = JoinPath(folder, name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

}  // namespace zb
