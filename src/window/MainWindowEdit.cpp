// frmMain: deleting and renaming entries and archive files. The operations
// are in edit/; here they meet the lists: the rows they read, the label
// edits they start and end, and the refresh after a change.

#include "window/MainWindow.h"

#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "edit/EditTexts.h"
#include "edit/ArchiveConversion.h"
#include "edit/EntryDeletion.h"
#include "edit/Renaming.h"
#include "platform/qt/WindowHandles.h"
#include "window/EntryListing.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace zb {

namespace {

// Returns the text after the last '/', so "a/b/c.zip" gives "c.zip". A path with no '/' is
// returned whole, because lastIndexOf gives -1 and mid(0) is the whole string.
QString FileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

// The busy callback writes WindowBusy directly, so the edit operations can block selection-driven
// opening while they run.
EditContext frmMain::editContext()
{
    return {HandleOf(this), [this](bool busy) { state_.WindowBusy = busy; }, seams_.moveToTrash};
}

// The open archive's row is found by its file name. If that fails, OpenArchiveIndex - 1 is used,
// because the index is 1-based. If rows remain, the first one is selected; if none remain, the
// index is reset to 0 and the tree's folder is shown as empty.
void frmMain::removeOpenArchiveRow()
{
    int row = archives_->rowOf(FileNameOf(state_.OpenArchivePath));
    if (row < 0)
        row = state_.OpenArchiveIndex - 1;
    archives_->removeRowAt(row);
    if (!archives_->isEmpty()) {
        SelectFirstArchive();
        lvArcFile->setFocus();
    } else {
        state_.OpenArchiveIndex = 0;
        ShowNoArchives(tree_->folderOfKey(tree_->selectedKey()));
        tvwDir->setFocus();
    }
}

void frmMain::DeleteSelectedEntries()
{
    // Nothing is deleted without an open archive, or when EntryEditLevel is 0.
    if (state_.OpenArchivePath.isEmpty() || state_.EntryEditLevel == 0)
        return;
    QList<ListedRow> rows;
    for (const int row : selectedRowNumbers()) {
        const EntryRow &entry = entryModel_->rowAt(row);
        rows << ListedRow{entry.path, entry.ownName, entry.folder};
    }
    // A listing stopped early holds only some entries: choosing every row is
    // then not choosing every entry.
    const int rowCount = entryModel_->rowCount();
    bool complete = true;
    // A listing counts as complete only when the module's file count is at most the row count. For
    // example, 500 entries shown in 200 rows is incomplete. Types without a lister always count as
    // complete.
    if (const std::optional<ListerSpec> spec = ListerForType(state_.OpenArchiveType))
        complete = env_.archivers.module(spec->prefix).getFileCount(state_.OpenArchivePath) <= rowCount;
    const OpenArchive archive{state_.OpenArchivePath, state_.OpenArchiveType, state_.OpenArchiveName};
    switch (zb::DeleteSelectedEntries(env_, editContext(), archive, state_.EntryEditLevel, rowCount, rows, complete)) {
    case DeleteOutcome::Nothing:
        break;
    case DeleteOutcome::ArchiveRemoved:
        removeOpenArchiveRow();
        break;
    case DeleteOutcome::EntriesDeleted:
        // Listed again from the file: the list shows what the module left.
        ReopenChangedArchive();
        break;
    }
}

void frmMain::DeleteArchiveFile()
{
    if (state_.OpenArchivePath.isEmpty())
        return;
    if (zb::DeleteArchiveFile(env_, editContext(), state_.OpenArchivePath))
        removeOpenArchiveRow();
}

void frmMain::editArchiveLabel()
{
    // OpenArchiveIndex is 1-based: only 1 through rowCount name a row, and that row is index - 1.
    if (state_.OpenArchiveIndex < 1 || state_.OpenArchiveIndex > archives_->rowCount())
        return;
    // The open archive's own row: the rename works on the open archive.
    selectArchiveRow(state_.OpenArchiveIndex - 1);
    lvArcFile->setFocus();
    lvArcFile->edit(archives_->index(state_.OpenArchiveIndex - 1, ArchiveListModel::NameColumn));
}

void frmMain::editEntryLabel()
{
    const QList<int> rows = selectedRowNumbers();
    if (rows.isEmpty())
        return;
    const QModelIndex index = entryModel_->index(rows.first(), EntryListModel::NameColumn);
    lvFileList->setFocus();
    // NoUpdate moves the current index to this row without changing the selection, so the edit
    // starts on the first selected row and the selection is kept.
    lvFileList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    lvFileList->edit(index);
}

void frmMain::RenameFromEditMenu()
{
    if (!ArchiveFileAvailable(env_, state_.OpenArchivePath, texts::kTitle))
        return;
    // With entries selected, only EntryEditLevel 2 allows a rename; any other level does nothing
    // and does not fall through to the archive rename.
    if (state_.EntriesSelected) {
        if (state_.EntryEditLevel == 2)
            editEntryLabel();
        return;
    }
    editArchiveLabel();
}

void frmMain::RenameEntryFromPopup()
{
    if (ArchiveFileAvailable(env_, state_.OpenArchivePath, texts::kTitle) && state_.EntriesSelected
        && state_.EntryEditLevel == 2)
        editEntryLabel();
}

void frmMain::RenameArchiveFromPopup()
{
    if (ArchiveFileAvailable(env_, state_.OpenArchivePath, texts::kTitle))
        editArchiveLabel();
}

std::optional<QString> frmMain::entryLabelEdited(int row, const QString &edited)
{
    const QList<int> selected = selectedRowNumbers();
    if (state_.OpenArchivePath.isEmpty() || selected.isEmpty())
        return std::nullopt;
    // The entry is the first selected row, the one the edit was started on.
    const int first = selected.first();
    const EntryRow &entry = entryModel_->rowAt(first);
    // Every other row's path plus name goes to AfterEntryLabelEdit together with the edited entry.
    // The row argument is not used; the entry is always the first selected row.
    QStringList others;
    for (int r = 0; r < entryModel_->rowCount(); ++r) {
        if (r != first)
            others << entryModel_->rowAt(r).path + entryModel_->rowAt(r).ownName;
    }
    Q_UNUSED(row);
    const OpenArchive archive{state_.OpenArchivePath, state_.OpenArchiveType, state_.OpenArchiveName};
    const LabelEditEnd end = AfterEntryLabelEdit(env_, editContext(), archive, state_.rename, edited, first,
                                                 {entry.path, entry.ownName, entry.folder}, others);
    // When arm is set, end.action goes to armTimer with a 250 delay.
    if (end.arm)
        armTimer(end.action, 250);
    if (!end.stands)
        return std::nullopt;
    // The text kept in the cell is the RenameNewName that AfterEntryLabelEdit left in
    // state_.rename.
    return state_.rename.RenameNewName;
}

std::optional<QString> frmMain::archiveLabelEdited(int row, const QString &edited)
{
    // Only the open archive's own row can be renamed. Its name is taken from the path, because
    // OpenArchiveName can be empty.
    if (state_.OpenArchivePath.isEmpty() || row != state_.OpenArchiveIndex - 1)
        return std::nullopt;
    const OpenArchive archive{state_.OpenArchivePath, state_.OpenArchiveType, FileNameOf(state_.OpenArchivePath)};
    const LabelEditEnd end = AfterArchiveLabelEdit(archive, state_.rename, edited);
    // An edit that ends in nothing leaves a pending action alone.
    if (end.action != 0 || end.renameNow)
        state_.TimerAction = end.action;
    if (end.arm)
        armTimer(end.action, 250);
    if (!end.renameNow)
        return std::nullopt;
    // RenameArchiveFile changes OpenArchivePath only when the rename on disk succeeds, so
    // comparing the path before and after tells whether the rename happened.
    const QString before = state_.OpenArchivePath;
    RenameArchiveFile();
    // A rename that left no file under the new name keeps the old text.
    if (state_.OpenArchivePath == before)
        return std::nullopt;
    return state_.rename.RenameNewName;
}

void frmMain::RenameArchiveFile()
{
    const RenameState &rename = state_.rename;
    if (!RenameArchiveOnDisk(state_.OpenArchivePath, rename.RenameNewName))
        return;
    state_.OpenArchivePath = rename.RenameNewPath;
    // Titles and status are changed only when OpenArchiveName is set. When it is empty, only the
    // path moves.
    if (!state_.OpenArchiveName.isEmpty()) {
        state_.OpenArchiveName = rename.RenameNewName;
        ShowOpenArchiveTitles();
        setStatus(rename.RenameNewName + QStringLiteral("： ") + state_.ArchiveSummary);
    }
    // After a read-only confirmation, or when the row is marked stale, the row is rebuilt by a
    // timer action; otherwise only the columns are fitted.
    if (state_.TimerAction == rename_action::ArchiveReadOnly || rename.RenameRowStale)
        armTimer(rename_action::ArchiveRebuildRow, 250);
    else
        AutoSizeArchiveColumns();
}

// The refusal cases (empty name, forbidden characters, name taken) show a message and break out to
// the re-edit at the end. Every other case returns after its own handling, and an unknown action
// does nothing.
void frmMain::runRenameAction(int action)
{
    using namespace rename_action;
    const RenameState &rename = state_.rename;
    const auto tell = [this](const QString &text, const QString &title = texts::kTitleRename) {
        ShowInfoMessage(env_.prompts, text, title);
    };
    switch (action) {
    case ArchiveEmptyName:
    case EntryEmptyName:
        tell(texts::EnterFileName());
        break;
    case ArchiveForbidden:
    case EntryForbidden:
        tell(texts::ForbiddenNameCharacters());
        break;
    case ArchiveExists:
    case EntryExists:
        tell(texts::NameTaken(rename.RenameNewName));
        break;
    case ArchiveReadOnly:
        if (ShowButtonMessage(env_.prompts, texts::RenameReadOnlyArchive(state_.OpenArchiveName, rename.RenameNewName),
                              texts::kTitleRename, HandleOf(this), OkCancel, kStyleInfoForeground)
            == IdOk) {
            RenameArchiveFile();
        } else {
            // On Cancel the pending action is dropped and the old name stays.
            state_.TimerAction = 0;
            lvArcFile->setFocus();
        }
        return;
    case ArchiveRebuildRow: {
        const int old = state_.OpenArchiveIndex - 1;
        if (old >= 0 && old < archives_->rowCount())
            archives_->removeRowAt(old);
        AddSingleArchive(rename.RenameNewName);
        const int row = archives_->rowOf(rename.RenameNewName);
        if (row >= 0)
            selectArchiveRow(row);
        // If the new name is not found, row is -1, so OpenArchiveIndex becomes 0 and no row is
        // selected.
        state_.OpenArchiveIndex = row + 1;
        state_.TimerAction = 0;
        lvArcFile->setFocus();
        return;
    }
    case EntryReadOnly:
        tell(texts::ReadOnlyArchiveNoEntryRename(state_.OpenArchiveName));
        lvFileList->setFocus();
        return;
    case EntryFolder:
        tell(texts::FolderNoRename(), texts::kTitleFolderRename);
        lvFileList->setFocus();
        return;
    case EntryFitColumns:
        AutoSizeEntryColumns();
        return;
    case EntryRelist:
        relistRenamedEntry();
        return;
    default:
        return;
    }
    // The refusals ask again.
    if (action < EntryEmptyName)
        editArchiveLabel();
    else
        editEntryLabel();
}

void frmMain::relistRenamedEntry()
{
    const RenameState &rename = state_.rename;
    const std::optional<ListerSpec> spec = ListerForType(state_.OpenArchiveType);
    // The old row goes first. If the type has no lister, the renamed entry simply disappears from
    // the list.
    entryModel_->removeRowAt(rename.RenameEntryIndex);
    state_.TimerAction = 0;
    if (!spec)
        return;
    // Only the renamed entry comes back, from the module's own listing.
    EntryListing listing = ListArchiveEntries(env_.archivers, *spec, state_.OpenArchiveType, state_.OpenArchivePath,
                                              HandleOf(this), seams_.fileTypes, {}, nullptr, nullptr);
    for (EntryRow &row : listing.rows) {
        // The whole archive is listed, but only the non-folder row whose path plus name equals
        // RenameNewPath is added back, then selected and scrolled to.
        if (row.folder || row.path + row.ownName != rename.RenameNewPath)
            continue;
        const int at = entryModel_->addRow(std::move(row), seams_.fileTypes);
        const QModelIndex index = entryModel_->index(at, EntryListModel::NameColumn);
        lvFileList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                 | QItemSelectionModel::Rows);
        lvFileList->scrollTo(index);
        break;
    }
    // Only the Bga listing replaces ArchiveSummary.
    if (spec->prefix == ArchiverPrefix::Bga)
        state_.ArchiveSummary = listing.summary;
    AutoSizeEntryColumns();
    lvFileList->setFocus();
}

void frmMain::ConvertArchiveCommand(bool toSfx, bool deleteSource)
{
    // Conversion needs an open archive name. A nullopt result, meaning nothing was converted,
    // leaves the lists unchanged.
    if (state_.OpenArchiveName.isEmpty())
        return;
    const OpenArchive archive{state_.OpenArchivePath, state_.OpenArchiveType, state_.OpenArchiveName};
    const std::optional<ConversionDone> done =
        zb::ConvertOpenArchive(env_, HandleOf(this), archive, currentFolder(), toSfx, deleteSource);
    if (!done)
        return;
    state_.WindowBusy = true;  // the source's row goes without opening its neighbour
    if (done->sourceDeleted) {
        const int row = archives_->rowOf(archive.name);
        if (row >= 0)
            archives_->removeRowAt(row);
    }
    state_.WindowBusy = false;
    // The converted archive is selected by name during the refresh, its folder is recorded, and
    // the name is cleared so later listings do not select by it.
    state_.ArchiveToSelect = done->name;
    RefreshArchiveItem();
    lvArcFile->setFocus();
    state_.LastArchiveFolder = done->folder;
    state_.ArchiveToSelect.clear();
}

}  // namespace zb
