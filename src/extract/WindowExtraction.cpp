/*
 * Runs extraction from the main window. Each public entry point checks the archive file, then
 * finds a base folder, either from the ExtOpt setting through SetDestination or from the folder
 * picker. It may then put an archive-named folder inside that base through MakeArchiveFolder, and
 * hands the result to Extract, which raises the busy flag around ExtractFromWindow and removes a
 * folder made here when the call returns nonzero. The status-bar drop first gathers archives from
 * the dropped files and folders, then extracts each in turn and counts failures for one closing
 * message. env.state.StopRequested is read after each processEvents call, and DropMode is cleared
 * before each MakeArchiveFolder and EnsureDestinationFolder call.
 */
#include "extract/WindowExtraction.h"

#include "core/Archivers.h"
#include "core/Detection.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "extract/ExtractionCommands.h"
#include "extract/ExtractionFolders.h"
#include "options/SettingKeys.h"
#include "platform/EventPump.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <optional>

namespace zb {

namespace {

// The folder the destination setting names, ready to be written to; empty
// when there is none (told) or the user stopped.
QString SetDestination(Env &env, const WindowExtractionContext &context)
{
    // Option 1 is the desktop, 2 the folder of the selected tree node, 3 the ExtDir text; any
    // other value, 0 included, leaves folder empty.
    const int option = Read(env.settings, keys::ExtOpt);
    QString folder;
    if (option == 1)
        folder = GetSpecialFolderPath(env.folders, SpecialFolder::Desktop);
    else if (option == 2)
        folder = WithTrailingSlash(context.treeFolder);
    else if (option == 3)
        folder = Read(env.settings, keys::ExtDir);
    // An unknown option, an empty ExtDir or an empty special-folder path all end here with the
    // same message.
    if (folder.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::ExtractDestinationFailed(), texts::kTitleExtract);
        return {};
    }
    folder = WithTrailingSlash(folder);
    // The drive is checked before option 3 may create a folder on it.
    if (!EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleExtractDestination))
        return {};
    // Only the fixed folder is checked for existence and offered for creation; the desktop and the
    // tree folder are returned as they are.
    if (option == 3) {
        env.state.DropMode = false;
        if (!EnsureDestinationFolder(env, folder, texts::FixedDestinationDescription(), texts::kTitleFixedDestination))
            return {};
    }
    return folder;
}

// The folder mode of a selection: 1 a folder per archive, 2 one only when the
// entries do not already lie under one top folder, 0 none.
int SelectionFolderMode(const Env &env)
{
    // MkFolderChk only matters when MkFolder is 1: MkFolder 1 with MkFolderChk 1 gives 2, MkFolder
    // 1 with MkFolderChk 0 gives 1, MkFolder 0 gives 0 whatever MkFolderChk holds.
    if (Read(env.settings, keys::MkFolder) != 1)
        return 0;
    return Read(env.settings, keys::MkFolderChk) == 1 ? 2 : 1;
}

// The list text of the chosen entries, the last chosen first.
QString SelectionListText(const QList<SelectedEntry> &entries, const QString &typeKey)
{
    // prepend reverses the order: entries A, B, C give the items C, B, A.
    QStringList items;
    for (const SelectedEntry &entry : entries)
        items.prepend(ListFileEntry(entry.path, entry.folder, typeKey));
    // When EntryListText gives nothing, the result is an empty string, which both callers treat as
    // a failure.
    return EntryListText(items).value_or(QString());
}

// Folder entries get a leading "/", the form SelectionNeedsFolder takes: the folder "docs" gives
// "/docs", the file "a/b.txt" stays "a/b.txt".
QStringList EntryPaths(const QList<SelectedEntry> &entries)
{
    QStringList paths;
    for (const SelectedEntry &entry : entries)
        paths << (entry.folder ? QLatin1Char('/') + entry.path : entry.path);
    return paths;
}

// removeWhenFailed must be true only for a folder this run created, so an existing folder is never
// passed to RemoveEmptyArchiveFolder.
void Extract(Env &env, const WindowExtractionContext &context, const OpenArchive &archive, const QString &folder,
             const QString &listText, bool removeWhenFailed)
{
    int32_t result = 0;
    {
        // The busy flag is lowered when this block ends, before the YZ1 state is cleared and
        // before any clean-up.
        BusyWhile busy(context.setBusy);
        result = ExtractFromWindow(env, context.window, archive.path, folder, listText, archive.typeKey, false);
    }
    // Cleared after every extraction, successful or not.
    env.state.yz1.pending.clear();
    if (result != 0 && removeWhenFailed)
        RemoveEmptyArchiveFolder(folder);
}

// The selection's destination inside folder: a folder of the archive's own
// when the mode asks for one (mode 2: only when the entries are not all
// under one top folder). Empty when the user stopped or a file is in the way.
QString SelectionTarget(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                        const QString &folder, int mode, const QList<SelectedEntry> &entries, bool *created)
{
    // Mode 2 is turned into 1 or 0 by looking at the entry paths; when a file blocks the top
    // folder the user has been told and the selection stops.
    if (mode == 2) {
        bool blocked = false;
        mode = SelectionNeedsFolder(env, EntryPaths(entries), folder, &blocked) ? 1 : 0;
        if (blocked)
            return {};
    }
    // Mode 0 keeps the base folder, and *created keeps the caller's false.
    if (mode != 1)
        return folder;
    env.state.DropMode = false;
    // applyContentsCheck is false: for a selection the top-folder rule was already applied above,
    // to the chosen entries rather than to the whole archive.
    return MakeArchiveFolder(env, folder, archive.path, archive.typeKey, false, created, context.window);
}

}  // namespace

QString WindowDestination(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                          int mkFolder, bool contentsCheck, bool *created)
{
    const QString folder = SetDestination(env, context);
    // An empty base is passed on as it is, and any mkFolder other than 1 uses the base without a
    // folder of its own.
    if (folder.isEmpty() || mkFolder != 1)
        return folder;
    env.state.DropMode = false;
    return MakeArchiveFolder(env, folder, archive.path, archive.typeKey, contentsCheck, created, context.window);
}

void ExtractAllToSetDestination(Env &env, const WindowExtractionContext &context, const OpenArchive &archive)
{
    // The open archive must still be readable before any destination is asked for or made.
    if (!ArchiveFileAvailable(env, archive.path, texts::kTitle))
        return;
    const int mkFolder = Read(env.settings, keys::MkFolder);
    bool created = false;
    const QString folder = WindowDestination(env, context, archive, mkFolder, true, &created);
    if (folder.isEmpty())
        return;
    // Clean-up on failure only when a per-archive folder was both asked for and made by this call.
    Extract(env, context, archive, folder, {}, mkFolder == 1 && created);
}

void ExtractSelectedToSetDestination(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                                     const QList<SelectedEntry> &selected)
{
    if (selected.isEmpty() || !ArchiveFileAvailable(env, archive.path, texts::kTitle))
        return;
    // The list is built before the destination is chosen, so a selection that cannot be listed
    // fails before any folder is created.
    const QString list = SelectionListText(selected, archive.typeKey);
    if (list.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::SelectedExtractionFailed(), texts::kTitleExtractSelected);
        return;
    }
    const QString base = SetDestination(env, context);
    if (base.isEmpty())
        return;
    bool created = false;
    const QString folder = SelectionTarget(env, context, archive, base, SelectionFolderMode(env), selected, &created);
    if (folder.isEmpty())
        return;
    Extract(env, context, archive, folder, list, created);
}

void ExtractAllToChosenFolder(Env &env, const WindowExtractionContext &context, const OpenArchive &archive)
{
    if (!ArchiveFileAvailable(env, archive.path, texts::kTitle))
        return;
    // A picked folder must also pass the drive check; an empty result from the picker stops here.
    QString folder = BrowseForFolder(env.folderPicker, context.window, texts::ChooseDestinationForArchive(archive.name));
    if (folder.isEmpty() || !EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleExtractDestination))
        return;
    bool created = false;
    if (Read(env.settings, keys::MkFolder) == 1) {
        env.state.DropMode = false;
        // Here the whole archive is looked at (contentsCheck true), so no folder is made when all
        // entries already lie under one top folder.
        folder = MakeArchiveFolder(env, folder, archive.path, archive.typeKey, true, &created, context.window);
        if (folder.isEmpty())
            return;
    }
    Extract(env, context, archive, folder, {}, created);
}

void ExtractSelectedToChosenFolder(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                                   const QList<SelectedEntry> &selected)
{
    if (selected.isEmpty() || !ArchiveFileAvailable(env, archive.path, texts::kTitle))
        return;
    const QString base = BrowseForFolder(env.folderPicker, context.window,
                                         texts::ChooseDestinationForEntries(static_cast<int>(selected.size())));
    if (base.isEmpty() || !EnsureDriveReady(env.drives, env.prompts, base, texts::kTitleExtractDestination))
        return;
    // A module's own file that this process has loaded is not replaced.
    QList<SelectedEntry> kept;
    bool skipped = false;
    // Only file entries are tested: for "sub/name.ext" the name "name.ext" is checked, and a
    // module-named file that CheckReplaceInUse refuses is left out of the list.
    for (const SelectedEntry &entry : selected) {
        const QString name = entry.path.section(QLatin1Char('/'), -1);
        if (!entry.folder && IsArchiverModuleName(name) && !CheckReplaceInUse(env, base, name, false)) {
            skipped = true;
            continue;
        }
        kept << entry;
    }
    const QString list = SelectionListText(kept, archive.typeKey);
    // When every entry was left out, the empty list ends the call without the failure message; the
    // message only appears when nothing was skipped.
    if (list.isEmpty()) {
        if (!skipped)
            ShowInfoMessage(env.prompts, texts::SelectedExtractionFailed(), texts::kTitleExtractSelected);
        return;
    }
    bool created = false;
    const QString folder = SelectionTarget(env, context, archive, base, SelectionFolderMode(env), kept, &created);
    if (folder.isEmpty())
        return;
    Extract(env, context, archive, folder, list, created);
}

void ExtractDroppedOnStatusBar(Env &env, const WindowExtractionContext &context, const StatusBarDropView &view,
                               const QStringList &paths, bool ctrlHeld)
{
    // Only the first dropped path's drive is checked.
    if (paths.isEmpty() || !EnsureDriveReady(env.drives, env.prompts, paths.first(), texts::kTitleFileReadError))
        return;
    if (env.archivers.availability.ExtractLibraryCount == 0) {
        ShowInfoMessage(env.prompts, texts::NoLibraryToExtract(), texts::kTitleDllCheck);
        return;
    }
    // Set to 0 for the detection phase and back to -1 once detection ends, before any extraction
    // starts.
    SetLibraryCursorMode(env.archivers, 0);
    // Reset so that only a stop requested during this drop counts; the processEvents calls below
    // let the stop button be pressed.
    env.state.StopRequested = false;
    // Restored after the extraction loop ends.
    const QString savedStatus = view.status ? view.status() : QString();
    if (view.setStatus)
        view.setStatus(texts::DetectingArchives());
    if (view.showStop)
        view.showStop(true);

    QStringList archives;
    QStringList keys;
    // archives and keys grow together, so keys[i] is the type found for archives[i].
    const auto addIfArchive = [&](const QString &path) {
        const QString key = QuickArchiveType(env.archivers, path);
        if (!key.isEmpty()) {
            archives << path;
            keys << key;
        }
    };
    QStringList folders;
    for (const QString &path : paths) {
        // An empty path ends the whole scan rather than being skipped.
        if (path.isEmpty())
            break;
        if (QFileInfo(path).isDir()) {
            folders << WithTrailingSlash(path);
            if (ctrlHeld) {
                // Every folder below, each before its own subfolders.
                QDirIterator below(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
                QStringList found;
                while (below.hasNext())
                    found << WithTrailingSlash(below.next());
                // Sorting the full paths puts each folder before its subfolders, e.g. ".../a/"
                // before ".../a/b/"; the dropped folder itself is already in front of them.
                found.sort();
                folders << found;
            }
        } else {
            addIfArchive(path);
        }
        env.events.processEvents();
        if (env.state.StopRequested)
            break;
    }
    for (const QString &folder : folders) {
        if (env.state.StopRequested)
            break;
        // Only the files directly inside each folder are listed, by name, with hidden and system
        // files included; deeper files are reached only through the folders Ctrl added.
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &file : files) {
            addIfArchive(folder + file);
            if (env.state.StopRequested)
                break;
        }
    }
    SetLibraryCursorMode(env.archivers, -1);

    // Each archive in turn, to the destination of the extraction settings.
    int count = static_cast<int>(archives.size());
    int failures = 0;
    // The extraction loop runs only when something was found and no stop was requested during
    // detection.
    if (count > 0 && !env.state.StopRequested) {
        const DestinationMode mode = ReadDestinationMode(env.settings);
        const bool folderPerArchive = Read(env.settings, keys::MkFolder) == 1;
        bool fixedPending = false;
        QString destination;
        for (int i = 0; i < count; ++i) {
            const QString &path = archives[i];
            if (view.setStatus)
                view.setStatus(texts::ExtractingProgress(i + 1, count, path));
            env.events.processEvents();
            if (env.state.StopRequested) {
                // count becomes the number of archives attempted, so the closing report ignores
                // the rest.
                count = i;
                break;
            }
            // The first archive decides the destination for the batch. With ArchiveFolder each
            // later archive uses its own folder: "D:/x/a.zip" gives "D:/x/". Every other mode
            // keeps the first destination.
            if (i == 0) {
                const std::optional<QString> first = BatchDestination(env, mode, path, context.window, &fixedPending);
                if (!first) {
                    // count 0 with StopRequested set makes the report say the extraction was
                    // cancelled.
                    count = 0;
                    env.state.StopRequested = true;
                    break;
                }
                destination = *first;
            } else if (mode == DestinationMode::ArchiveFolder) {
                destination = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
            }
            // For the fixed folder this runs once, before the first archive is extracted, and
            // fixedPending is then cleared.
            if (fixedPending) {
                env.state.DropMode = false;
                if (!EnsureDestinationFolder(env, destination, texts::FixedDestinationDescription(),
                                             texts::kTitleFixedDestination)) {
                    count = 0;
                    env.state.StopRequested = true;
                    break;
                }
                fixedPending = false;
            }
            QString target = destination;
            bool created = false;
            if (folderPerArchive) {
                env.state.DropMode = false;
                target = MakeArchiveFolder(env, destination, path, keys[i], true, &created, context.window);
                if (target.isEmpty()) {
                    // Archives before this one stay counted; the naming dialog's stop ends the
                    // batch.
                    count = i;
                    env.state.StopRequested = true;
                    break;
                }
            }
            int32_t result = 0;
            {
                BusyWhile busy(context.setBusy);
                result = ExtractFromWindow(env, context.window, path, target, {}, keys[i], true);
            }
            env.state.yz1.pending.clear();
            // A failed archive removes only the folder this loop made for it, and adds to
            // failures.
            if (result != 0) {
                if (created)
                    RemoveEmptyArchiveFolder(target);
                ++failures;
            }
        }
    }
    if (view.showStop)
        view.showStop(false);
    if (view.setStatus)
        view.setStatus(savedStatus);

    // Report examples: 5 attempted with 2 failures and no stop give "partly extracted" with 3, 5
    // and 2. 3 attempted before a stop with 1 failure give "extracted" with 2. A single archive
    // gets its own success or failure text.
    const bool stopped = env.state.StopRequested;
    const int ok = count - failures;
    if (count == 0 && stopped) {
        ShowInfoMessage(env.prompts, texts::ExtractionCancelled(), texts::kTitleExtractStatus);
    } else if (count == 0) {
        // count 0 without a stop means no dropped path was detected as an archive.
        ShowInfoMessage(env.prompts, texts::NoArchiveFound(env.archivers.availability.ExtractLibraryCount), texts::kTitleExtract);
    } else if (count == 1) {
        ShowInfoMessage(env.prompts,
                        failures > 0 ? texts::ExtractionFailed() : texts::ArchiveExtracted(QFileInfo(archives[0]).fileName()),
                        texts::kTitleExtractStatus);
    } else if (failures == 0) {
        ShowInfoMessage(env.prompts, texts::ArchivesExtracted(count), texts::kTitleExtractStatus);
    } else if (ok == 0) {
        ShowInfoMessage(env.prompts, texts::ExtractionFailed(), texts::kTitleExtractStatus);
    } else if (stopped) {
        ShowInfoMessage(env.prompts, texts::ArchivesExtracted(ok), texts::kTitleExtractStatus);
    } else {
        ShowInfoMessage(env.prompts, texts::ArchivesPartlyExtracted(ok, count, failures), texts::kTitleExtractStatus);
    }
}

}  // namespace zb
