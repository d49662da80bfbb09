/*
 * Decides and prepares the folders that extractions write into. ReadDestinationMode and
 * BatchDestination choose the base destination; MakeArchiveFolder puts a folder per archive below
 * it, named after the archive or by the user, unless CheckSingleTopFolder finds every entry
 * already under one top folder. EnsureDestinationFolder creates a missing path level by level, and
 * RemoveEmptyArchiveFolder removes a made folder that stayed empty. The top-folder scan opens the
 * archive through its module's listing and, for YZ1, settles the pending password that the
 * following extraction uses. DropMode in ProgramState decides whether questions have an owner
 * window and the foreground style.
 */
#include "extract/ExtractionFolders.h"

#include "archiver/ArchiveListing.h"
#include "core/ArchiveKinds.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "extract/ExtractionCommands.h"
#include "options/SettingKeys.h"
#include "platform/NameDialog.h"

#include <QDir>
#include <QFileInfo>

namespace zb {

namespace {

constexpr uint32_t kYz1OpenMode = 4194304;

// Entry names as the top-folder scan compares them.
QString NormalisedEntryName(const QString &name, ArchiverPrefix library)
{
    // For these modules "\\" counts as a separator by becoming "/"; Tar collapses doubled slashes,
    // e.g. "dir//a.txt" becomes "dir/a.txt"; names from the other modules are compared unchanged.
    QString normal = name;
    switch (library) {
    case ArchiverPrefix::Cab:
    case ArchiverPrefix::Bga:
    case ArchiverPrefix::Unrar:
    case ArchiverPrefix::Yz1:
    case ArchiverPrefix::SevenZip:
        normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
        break;
    case ArchiverPrefix::Tar:
        while (normal.contains(QStringLiteral("//")))
            normal.replace(QStringLiteral("//"), QStringLiteral("/"));
        break;
    default:
        break;
    }
    return normal;
}

int StyleForeground(const Env &env)
{
    return env.state.DropMode ? kStyleForeground : 0;
}

// The YZ1 password step before the first entry: false to stop.
bool PrepareYz1Password(Env &env, ArchiverModule &module, ArchiveListing &listing,
                        const QString &archivePath, int32_t *first)
{
    // A remembered password is handed to the module before the first lookup. If the lookup still
    // reports a password error, pending is cleared; with a remembered password the caller goes on
    // and makes a folder without a message, without one the wrong-password message is shown and
    // extraction stops.
    Yz1Passwords &yz1 = env.state.yz1;
    if (!yz1.remembered.isEmpty())
        module.setDefaultPassword(listing.handle(), yz1.remembered);
    *first = listing.first(QStringLiteral("*"));
    if (*first == ARCHIVER_ERROR_PASSWORD) {
        yz1.pending.clear();
        if (!yz1.remembered.isEmpty())
            return true;  // no message: a folder is made
        ShowInfoMessage(env.prompts, texts::WrongPassword(QFileInfo(archivePath).fileName()), texts::kTitleExtract);
        return false;
    }
    // On success pending takes the remembered password or, when none is remembered, the module's
    // default password, empty if that call fails, so the following extraction runs with it.
    if (!yz1.remembered.isEmpty()) {
        yz1.pending = yz1.remembered;
    } else {
        QString found;
        yz1.pending = module.getDefaultPassword(listing.handle(), &found) == 0 ? found : QString();
    }
    return true;
}

}  // namespace

QString ArchiveFolderName(const QString &archiveFileName)
{
    // Cuts the last extension, then one more if its dot is not the first character: "data.tar.gz"
    // gives "data", ".x.lzh" gives ".x" because the second dot is at 0, and "readme" stays
    // "readme".
    QString name = archiveFileName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const qsizetype second = name.lastIndexOf(QLatin1Char('.'));
    if (second >= 1)
        name.truncate(second);
    // ".lzh" has no name of its own: the folder would be the destination itself.
    if (name.isEmpty())
        name = archiveFileName;
    return name;
}

TopFolderCheck CheckSingleTopFolder(Env &env, const QString &archivePath, const QString &typeKey,
                                    const QString &destination)
{
    const std::optional<ArchiverPrefix> library = ExtractionLibrary(typeKey);
    // A key without a module cannot be scanned, so a folder is made.
    if (!library)
        return TopFolderCheck::MakeFolder;
    ArchiverModule &module = env.archivers.module(*library);
    const bool yz1 = *library == ArchiverPrefix::Yz1;
    ArchiveListing listing(module, archivePath, nullptr, yz1 ? kYz1OpenMode : 0);
    int32_t result = 0;
    if (yz1) {
        if (!PrepareYz1Password(env, module, listing, archivePath, &result))
            return TopFolderCheck::Stop;
        // A password error with a remembered password skips the scan and makes a folder.
        if (result == ARCHIVER_ERROR_PASSWORD)
            return TopFolderCheck::MakeFolder;
    } else {
        result = listing.first(QStringLiteral("*"));
    }
    // An empty or unreadable listing means a folder is made.
    if (result != ARCHIVER_FIND_DELIVERED)
        return TopFolderCheck::MakeFolder;

    // The first entry fixes the top folder: for "docs/a.txt" it is "docs"; a first entry at the
    // top level means a folder is made.
    const QString firstName = NormalisedEntryName(listing.entry().name, *library);
    const qsizetype slash = firstName.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return TopFolderCheck::MakeFolder;
    const QString top = firstName.left(slash);
    // The loop starts again at the first entry and needs every entry under top: "docs/" and
    // "docs/b" pass, while "docs/a" with "readme" or "img/x" means a folder.
    for (; result == ARCHIVER_FIND_DELIVERED; result = listing.next()) {
        const QString name = NormalisedEntryName(listing.entry().name, *library);
        const qsizetype at = name.indexOf(QLatin1Char('/'));
        if (at < 0 || name.left(at) != top)
            return TopFolderCheck::MakeFolder;
    }
    if (result != ARCHIVER_FIND_END)
        return TopFolderCheck::MakeFolder;  // a listing that broke off proves nothing
    // All entries go straight into destination, so an existing file named like top would collide
    // and stops the extraction with a message; an existing folder of that name is allowed.
    const QFileInfo inTheWay(JoinPath(destination, top));
    if (inTheWay.exists() && !inTheWay.isDir()) {
        ShowInfoMessage(env.prompts, texts::TopFolderBlockedByFile(top), texts::kTitleTopFolder);
        return TopFolderCheck::Stop;
    }
    return TopFolderCheck::NoFolderNeeded;
}

bool SelectionNeedsFolder(Env &env, const QStringList &entryPaths, const QString &destination,
                          bool *blocked)
{
    *blocked = false;
    // Same rule as the archive scan, on the given paths: a path without "/" or with another first
    // component needs a folder. An empty list needs none and leaves blocked false. When no folder
    // is needed but a file named like the shared top is in destination, blocked is set after the
    // message while false is still returned, so the caller must check blocked.
    QString reference;
    for (qsizetype i = 0; i < entryPaths.size(); ++i) {
        const QString &path = entryPaths[i];
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return true;
        const QString top = path.left(slash);
        if (i == 0)
            reference = top;
        else if (top != reference)
            return true;
    }
    if (!reference.isEmpty()) {
        const QFileInfo inTheWay(JoinPath(destination, reference));
        if (inTheWay.exists() && !inTheWay.isDir()) {
            ShowInfoMessage(env.prompts, texts::TopFolderBlockedByFile(reference), texts::kTitleTopFolder);
            *blocked = true;
        }
    }
    return false;
}

QString AskFolderName(Env &env, const QString &proposedName, WindowHandle mainWindow)
{
    const bool dropMode = env.state.DropMode;
    // In drop mode the dialog gets no owner window and the drop flag.
    return env.nameDialog.askName(NameDialogMode::FolderName, proposedName, dropMode ? nullptr : mainWindow,
                                  dropMode);
}

QString MakeArchiveFolder(Env &env, const QString &destination, const QString &archivePath,
                          const QString &typeKey, bool applyContentsCheck, bool *created,
                          WindowHandle owner)
{
    *created = false;
    // The contents check runs only when the caller asks for it and MkFolderChk is 1;
    // NoFolderNeeded extracts into destination itself, and Stop returns empty, which callers read
    // as stop.
    if (applyContentsCheck && Read(env.settings, keys::MkFolderChk) == 1) {
        switch (CheckSingleTopFolder(env, archivePath, typeKey, destination)) {
        case TopFolderCheck::NoFolderNeeded: return WithTrailingSlash(destination);
        case TopFolderCheck::Stop: return {};
        case TopFolderCheck::MakeFolder: break;
        }
    }
    const QString archiveName = QFileInfo(archivePath).fileName();
    QString name = ArchiveFolderName(archiveName);
    // With MkFolderName 0 the user confirms or edits the proposed name; an empty answer stops.
    if (Read(env.settings, keys::MkFolderName) == 0) {
        name = AskFolderName(env, name, owner);
        if (name.isEmpty())
            return {};
    }
    // Loops while a file blocks the chosen name: Yes extracts into destination without a folder,
    // No asks for another name and tries again, any other answer stops.
    for (;;) {
        const QString folder = JoinPath(destination, name);
        const QFileInfo info(folder);
        if (info.exists() && !info.isDir()) {
            const int answer = ShowButtonMessage(
                env.prompts, texts::ExtractFolderBlockedByFile(name, archiveName), texts::kTitleMakeExtractFolder,
                owner, YesNoCancel, kStyleIconQuestion | kStyleDefaultSecond | kStyleForeground,
                QStringLiteral("作成しない"), QStringLiteral("ﾌｫﾙﾀﾞ名変更"), QStringLiteral("解凍中止"));
            if (answer == IdYes)
                return WithTrailingSlash(destination);
            if (answer != IdNo)
                return {};
            name = AskFolderName(env, name, owner);
            if (name.isEmpty())
                return {};
            continue;
        }
        // An existing folder is reused and not counted as created, so RemoveEmptyArchiveFolder
        // never removes a folder that was there before; created is true only when mkdir succeeded.
        if (!info.exists())
            *created = QDir().mkdir(folder);
        return WithTrailingSlash(folder);
    }
}

bool EnsureDestinationFolder(Env &env, const QString &folder, const QString &description,
                             const QString &title)
{
    if (QFileInfo(folder).isDir())
        return true;
    const int foreground = StyleForeground(env);
    const int answer = env.prompts.ask(BuildMessagePrompt(texts::FolderMissingCreate(description, folder), title,
                                                          nullptr, OkCancel, kStyleIconQuestion | foreground));
    if (answer != IdOk)
        return false;
    // Builds the path from "/" one component at a time, e.g. "/a/b/c" checks "/a", "/a/b",
    // "/a/b/c" and creates each missing one; a file at any level or a failed mkdir shows a message
    // and stops, leaving the levels already made.
    const QStringList parts = QDir::cleanPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    for (const QString &part : parts) {
        path = JoinPath(path, part);
        const QFileInfo info(path);
        if (info.exists() && !info.isDir()) {
            env.prompts.ask(BuildMessagePrompt(texts::FolderBlockedByFile(path), title, nullptr, OkOnly,
                                               kStyleIconInformation | foreground));
            return false;
        }
        if (!info.exists() && !QDir().mkdir(path)) {
            env.prompts.ask(BuildMessagePrompt(texts::CannotCreateFolder(path), title, nullptr, OkOnly,
                                               kStyleIconInformation | foreground));
            return false;
        }
    }
    return true;
}

namespace {

// Removes folder when it holds nothing but folders that hold nothing; true
// when it is gone. Links and files of any kind keep it.
bool RemoveFoldersWithoutFiles(const QString &folder)
{
    // Hidden and system entries are listed too, so they keep the folder.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool empty = true;
    for (const QFileInfo &entry : entries) {
        // Every subfolder is tried even after something to keep was found, so empty branches
        // beside a file are removed while their parent stays.
        if (entry.isSymLink() || !entry.isDir() || !RemoveFoldersWithoutFiles(entry.filePath()))
            empty = false;
    }
    return empty && QDir().rmdir(folder);  // rmdir fails, as it should, on anything left
}

}  // namespace

void RemoveEmptyArchiveFolder(const QString &folder)
{
    QString path = folder;
    // Trailing slashes are dropped so the link check below looks at the folder entry itself; a
    // lone "/" is kept.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QFileInfo info(path);
    // A link to a folder is left alone, so nothing is emptied through it.
    if (info.isDir() && !info.isSymLink())
        RemoveFoldersWithoutFiles(path);
}

DestinationMode ReadDestinationMode(const SettingsBackend &settings)
{
    // ExtSet 1 always asks, whatever ExtOpt holds; ExtOpt 1 to 3 picks a fixed place and any other
    // value asks.
    if (Read(settings, keys::ExtSet) == 1)
        return DestinationMode::Ask;
    switch (Read(settings, keys::ExtOpt)) {
    case 1: return DestinationMode::Desktop;
    case 2: return DestinationMode::ArchiveFolder;
    case 3: return DestinationMode::FixedFolder;
    default: return DestinationMode::Ask;
    }
}

std::optional<QString> BatchDestination(Env &env, DestinationMode mode, const QString &firstArchive,
                                        WindowHandle owner, bool *fixedFolderPending)
{
    QString destination;
    switch (mode) {
    case DestinationMode::Desktop:
        destination = GetSpecialFolderPath(env.folders, SpecialFolder::Desktop);
        break;
    case DestinationMode::ArchiveFolder:
        // Takes the first archive's folder with its trailing "/", e.g. "/home/u/a.zip" gives
        // "/home/u/"; a path without "/" gives empty, which is reported below.
        destination = firstArchive.left(firstArchive.lastIndexOf(QLatin1Char('/')) + 1);
        break;
    case DestinationMode::FixedFolder:
        destination = WithTrailingSlash(Read(env.settings, keys::ExtDir));
        // Only FixedFolder sets the flag, and only to true, so the caller must start it false.
        if (fixedFolderPending != nullptr)
            *fixedFolderPending = true;
        break;
    case DestinationMode::Ask:
        destination = BrowseForFolder(env.folderPicker, owner, texts::ExtractDestinationPrompt());
        // A cancelled picker returns nothing without a message, unlike an empty folder from the
        // other modes.
        if (destination.isEmpty())
            return std::nullopt;
        break;
    }
    if (destination.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::ExtractDestinationFailed(), texts::kTitleExtract);
        return std::nullopt;
    }
    if (!EnsureDriveReady(env.drives, env.prompts, destination, texts::kTitleExtractDestination))
        return std::nullopt;
    return destination;
}

}  // namespace zb
