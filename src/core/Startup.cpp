/*
 * Decides from the start-up paths and the held modifier key what the program does, and does it.
 * Main samples the modifiers, detects the archiver libraries and reads the paths. DecideStartup
 * then walks the paths into a StartupDecision, which RunDecision hands to a StartupDrivers method
 * or turns into a message. Shift opens the window at the first path. Alt, Ctrl and every drop
 * action but extract-only count the paths by kind, while extract-only collects archive paths with
 * their type keys.
 */
#include "Startup.h"

#include "core/ArchiveKinds.h"
#include "core/Archivers.h"
#include "core/Detection.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/LibraryDetection.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "options/SettingKeys.h"
#include "platform/KeyboardState.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

namespace zb {

namespace {

CreationFormatIndex ReadCreationFormat(Env &env)
{
    return static_cast<CreationFormatIndex>(Read(env.settings, keys::ArcType));
}

// Counts one path in counting mode; true when the classification ends here.
bool CountPath(Archivers &archivers, const QString &path, bool isFolder, DropAction dropAct, DropCounts &c)
{
    if (isFolder) {
        ++c.FolderCount;
        // A folder ends the walk once anything else was counted, or when it is the second folder.
        return c.OtherCount > 0 || c.ArchiveCount > 0 || c.LzhCount > 0 || c.FolderCount > 1;
    }
    const QString extension = UpperExtension(path);
    // LZH and other archive extensions never end the walk.
    switch (DropKindForExtension(extension)) {
    case DropExtensionKind::Lzh:
        ++c.LzhCount;
        return false;
    case DropExtensionKind::OtherArchive:
        ++c.ArchiveCount;
        return false;
    case DropExtensionKind::Executable:
    case DropExtensionKind::Plain:
        break;
    }
    // A self-extracting archive counts as an archive only in automatic mode.
    if (dropAct == DropAction::Automatic && extension == QLatin1String("EXE")
        && !QuickArchiveType(archivers, path).isEmpty())
        ++c.ArchiveCount;
    else
        ++c.OtherCount;
    // A file that is no archive ends the walk after an LZH, archive or folder, or when it is the
    // second such file: a.lzh then b.txt stops at b.txt with one of each.
    return c.LzhCount > 0 || c.ArchiveCount > 0 || c.FolderCount > 0 || c.OtherCount > 1;
}

void DecideOperation(Env &env, StartupDecision &d, const QStringList &foldersToScan)
{
    // Alt outranks Ctrl, and both outrank the drop action setting.
    const DropCounts &c = d.counts;
    if (d.key == HeldKey::Alt) {
        d.action = StartAction::CompressEach;
    } else if (d.key == HeldKey::Ctrl) {
        // Self-extracting archives are made from the dropped archives only when every counted item
        // is LZH, as with two .lzh files (DropTotal 2, LzhCount 2).
        d.action = c.DropTotal == c.LzhCount ? StartAction::SfxFromArchives : StartAction::SfxFromItems;
    } else if (d.dropAct == DropAction::ExtractOnly) {
        // Dropped folders are searched here, and their archives are appended after the archive
        // files found during the walk.
        if (!foldersToScan.isEmpty())
            CollectArchivesInFolders(env.archivers, QStringLiteral("*.*"), foldersToScan,
                                     d.archivePaths, d.typeKeys);
        d.action = d.archivePaths.isEmpty() ? StartAction::NoArchiveFound : StartAction::ExtractCollected;
    } else if (d.dropAct == DropAction::CompressOnly) {
        d.arcType = ReadCreationFormat(env);
        d.action = StartAction::CompressDropped;
    } else if (d.dropAct == DropAction::Automatic) {
        // Extraction happens only when every counted item is an archive. Because the walk can stop
        // early, a.lzh, b.txt, c.lzh counts two items with one archive and leads to compression.
        if (c.DropTotal == c.ArchiveCount + c.LzhCount) {
            d.action = StartAction::ExtractDropped;
        } else {
            d.arcType = ReadCreationFormat(env);
            d.action = StartAction::CompressDropped;
        }
    } else {
        d.action = StartAction::Nothing;
    }
}

int RunDecision(Env &env, const StartupDecision &d, StartupDrivers &drivers)
{
    const DropCounts &c = d.counts;
    // Only OpenWindow passes on a driver's result; every other action, including DriveNotReady,
    // ends with 0.
    switch (d.action) {
    case StartAction::OpenWindow:
        return drivers.OpenMainWindow(d.startFolder, d.startFileName);
    case StartAction::NoLibraryToExtract:
        ShowInfoMessage(env.prompts, texts::NoLibraryToExtract(), texts::kTitleExtract);
        return 0;
    case StartAction::DriveNotReady:
    case StartAction::Nothing:
        return 0;
    case StartAction::CompressEach:
        drivers.CompressEachItem(d.paths, c.DropTotal, c.FolderCount);
        return 0;
    case StartAction::SfxFromArchives:
        drivers.MakeSfxFromDroppedArchives(d.paths, c.LzhCount);
        return 0;
    case StartAction::SfxFromItems:
        drivers.MakeSfxFromDroppedItems(d.paths, c.FolderCount, c.DropTotal);
        return 0;
    case StartAction::ExtractCollected:
        // The collected paths go with their type keys, index for index; dropped archives in
        // automatic mode go without keys.
        drivers.ExtractDroppedArchives(d.archivePaths, d.typeKeys, DropAction::ExtractOnly);
        return 0;
    case StartAction::NoArchiveFound:
        ShowInfoMessage(env.prompts, texts::NoArchiveFound(env.archivers.availability.ExtractLibraryCount),
                        texts::kTitleExtract);
        return 0;
    case StartAction::CompressDropped:
        drivers.CompressDroppedItems(d.paths, c.DropTotal, c.FolderCount, false, d.arcType);
        return 0;
    case StartAction::ExtractDropped:
        drivers.ExtractDroppedArchives(d.paths, {}, DropAction::Automatic);
        return 0;
    }
    return 0;
}

}  // namespace

// Settings 0, 1 and 2 name the three actions; anything else, such as 3, is Other, which decides to
// do nothing.
DropAction DropActionOf(int setting)
{
    switch (setting) {
    case 0: return DropAction::Automatic;
    case 1: return DropAction::ExtractOnly;
    case 2: return DropAction::CompressOnly;
    default: return DropAction::Other;
    }
}

QStringList ReadPaths(const CommandLine &commandLine)
{
    QStringList paths;
    // With no whole line, the separate arguments are used as they are; a whole line that is empty
    // gives no paths.
    if (!commandLine.wholeLine)
        paths = commandLine.arguments;
    else if (!commandLine.wholeLine->isEmpty())
        paths = PathsFromCommandLine(*commandLine.wholeLine,
                                     [](const QString &path) { return QFileInfo(path).isFile(); });
    // A path typed in a terminal is relative to the working folder.
    const QDir working = QDir::current();
    for (QString &path : paths) {
        // Relative paths are resolved against the working folder and cleaned: docs/../a.lzh in
        // /home/u becomes /home/u/a.lzh. Empty entries stay empty.
        if (!path.isEmpty() && QDir::isRelativePath(path))
            path = QDir::cleanPath(working.absoluteFilePath(path));
    }
    return paths;
}

HeldKey SampleModifiers(const HeldModifiers &held)
{
    if (held.shift)
        return HeldKey::Shift;
    if (held.ctrl)
        return HeldKey::Ctrl;
    if (held.alt)
        return HeldKey::Alt;
    return HeldKey::None;
}

QStringList SplitCommandLine(const QString &line)
{
    QStringList paths;
    QString rest = line + QLatin1Char(' ');
    while (!rest.isEmpty()) {
        // For "a b" c the quoted token gives a b, the blank after the closing quote is dropped,
        // and c follows, giving two paths.
        if (rest.startsWith(QLatin1Char('"'))) {
            rest.remove(0, 1);
            const qsizetype close = rest.indexOf(QLatin1Char('"'));
            // An unclosed quote adds one empty path and ends the split.
            if (close < 0) {
                paths.append(QString());
                break;
            }
            paths.append(rest.left(close));
            rest.remove(0, close + 2);  // the quote and the character after it
        } else {
            const qsizetype blank = rest.indexOf(QLatin1Char(' '));
            if (blank < 0) {
                paths.append(rest);
                break;
            }
            paths.append(rest.left(blank));
            rest.remove(0, blank + 1);
        }
    }
    return paths;
}

QStringList PathsFromCommandLine(const QString &line,
                                 const std::function<bool(const QString &)> &isExistingFile)
{
    // Quotes decide the split. Without them, a line that names an existing file, spaces and all,
    // is one path; otherwise each single blank separates paths, and empty ones are kept.
    if (line.contains(QLatin1Char('"')))
        return SplitCommandLine(line);
    if (isExistingFile(line))
        return {line};
    return line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

void CollectArchivesInFolders(Archivers &archivers, const QString &pattern,
                              const QStringList &folders, QStringList &archivePaths,
                              QStringList &typeKeys)
{
    // "*.*" stands for every file, with or without a dot.
    const QString filter = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    SetLibraryCursorMode(archivers, 0);
    for (const QString &folder : folders) {
        const QDir dir(folder);
        const QStringList names = dir.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System,
                                                QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names) {
            const QString path = JoinPath(folder, name);
            const QString key = QuickArchiveType(archivers, path);
            // Recognised files are appended to both lists together, so typeKeys[i] is the key of
            // archivePaths[i]; neither list is cleared first.
            if (!key.isEmpty()) {
                archivePaths.append(path);
                typeKeys.append(key);
            }
        }
    }
    SetLibraryCursorMode(archivers, -1);
}

StartupDecision DecideStartup(Env &env, HeldKey key, const QStringList &paths)
{
    StartupDecision d;
    d.key = key;
    d.paths = paths;
    if (paths.isEmpty()) {
        d.action = StartAction::OpenWindow;
        return d;
    }

    Archivers &archivers = env.archivers;
    // Shift skips the drop action setting and the library check, since it only opens the window.
    if (key != HeldKey::Shift) {
        d.dropAct = DropActionOf(Read(env.settings, keys::DropAct));
        // Extract-only with no extract library stops before any path is touched, unless Ctrl or
        // Alt choose a creating action.
        if (archivers.availability.ExtractLibraryCount == 0 && d.dropAct == DropAction::ExtractOnly
            && key != HeldKey::Ctrl && key != HeldKey::Alt) {
            d.action = StartAction::NoLibraryToExtract;
            return d;
        }
        SetLibraryCursorMode(archivers, 0);
    }

    // Extract-only without Ctrl or Alt collects archives instead of counting.
    const bool counting = key == HeldKey::Alt || key == HeldKey::Ctrl || d.dropAct != DropAction::ExtractOnly;
    QStringList foldersToScan;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths[i];
        // Only the first path's drive is checked. When EnsureDriveReady fails on it, the decision
        // is DriveNotReady and no other path is looked at.
        if (i == 0 && !EnsureDriveReady(env.drives, env.prompts, path, texts::kTitleFileReadError)) {
            SetLibraryCursorMode(archivers, -1);
            d.action = StartAction::DriveNotReady;
            return d;
        }
        const QFileInfo info(path);
        const bool isFolder = info.isDir();
        // Shift opens the window from the first path alone: /a/b/c.lzh gives folder /a/b/ and file
        // c.lzh, while a folder gives itself with a trailing slash.
        if (key == HeldKey::Shift) {
            if (isFolder) {
                d.startFolder = WithTrailingSlash(path);
            } else {
                d.startFolder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
                d.startFileName = info.fileName();
            }
            d.action = StartAction::OpenWindow;
            return d;
        }
        if (counting) {
            if (CountPath(archivers, path, isFolder, d.dropAct, d.counts))
                break;
        } else if (isFolder) {
            foldersToScan.append(WithTrailingSlash(path));
        } else {
            const QString quickKey = QuickArchiveType(archivers, path);
            if (!quickKey.isEmpty()) {
                d.archivePaths.append(path);
                d.typeKeys.append(quickKey);
            }
        }
    }

    SetLibraryCursorMode(archivers, -1);
    DropCounts &c = d.counts;
    c.DropTotal = c.FolderCount + c.LzhCount + c.ArchiveCount + c.OtherCount;
    DecideOperation(env, d, foldersToScan);
    return d;
}

int Main(Env &env, const CommandLine &commandLine, StartupDrivers &drivers)
{
    const HeldKey key = SampleModifiers(env.keyboard.heldModifiers());
    DetectArchiverLibraries(env.archivers, env.folders);
    const QStringList paths = ReadPaths(commandLine);
    // Exceptions thrown while deciding or running become a warning box and exit code 1; library
    // detection and path reading run outside this handler.
    try {
        const StartupDecision decision = DecideStartup(env, key, paths);
        return RunDecision(env, decision, drivers);
    } catch (const std::exception &failure) {
        ShowWarningMessage(env.prompts, QString::fromLocal8Bit(failure.what()), texts::kTitle);
    }
    return 1;
}

}  // namespace zb
