// The main window's creation and addition commands: the File menu's new
// archives and individual compression, and adding to the open archive; and
// how the window shows what they made.

#include "window/MainWindow.h"

#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "platform/qt/WindowHandles.h"
#include "window/FolderTree.h"

#include <QAction>
#include <QPushButton>
#include <QTreeView>

namespace zb {

// Finds each menu item by its object name, enables it and connects it to a handler, so every item
// listed here becomes usable at the same moment. The bool passed to CompressEachFromWindow and
// AddToOpenArchiveCommand is false for files and true for a folder.
void frmMain::connectCompressionCommands()
{
    using C = NewArchiveCommand;
    // Because run is taken as auto, each handler lambda keeps its own type. It is connected with
    // this window as the context object, so Qt drops the connection when the window is destroyed.
    const auto on = [this](const char *name, auto run) {
        QAction *item = action(QString::fromLatin1(name));
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, run);
    };
    on("mnuFileArcFile", [this] { NewArchive(C::ArcFile); });
    on("mnuFileArcFolder", [this] { NewArchive(C::ArcFolder); });
    on("mnuFileSfxFile", [this] { NewArchive(C::SfxFile); });
    on("mnuFileSfxFolder", [this] { NewArchive(C::SfxFolder); });
    on("mnuFileNoCompFile", [this] { NewArchive(C::NoCompFile); });
    on("mnuFileNoCompFolder", [this] { NewArchive(C::NoCompFolder); });
    on("mnuFileMultiFile", [this] { NewArchive(C::MultiFile); });
    on("mnuFileMultiFolder", [this] { NewArchive(C::MultiFolder); });
    on("mnuFilePassWordFile", [this] { NewArchive(C::PasswordFile); });
    on("mnuFilePassWordFolder", [this] { NewArchive(C::PasswordFolder); });
    on("mnuFileEachFile", [this] { CompressEachFromWindow(false); });
    on("mnuFileEachFolder", [this] { CompressEachFromWindow(true); });
    on("mnuEditFileAdd", [this] { AddToOpenArchiveCommand(false); });
    on("mnuEditFolderAdd", [this] { AddToOpenArchiveCommand(true); });
}

// A new context is built for every command. It carries the window handle, the folder shown now,
// the pickers from seams_, and callbacks into this window. Through these callbacks the compression
// code reports what it made back to ShowNewArchive, ShowCreatedArchives and ReopenChangedArchive.
WindowCompressionContext frmMain::compressionContext()
{
    WindowCompressionContext context;
    context.window = HandleOf(this);
    context.treeFolder = currentFolder();
    context.pickFiles = seams_.pickFiles;
    context.saveArchiveAs = seams_.saveArchiveAs;
    context.showNewArchive = [this](const QString &folder, const QString &name, bool volumes) {
        ShowNewArchive(folder, name, volumes);
    };
    context.showCreatedArchives = [this](const QString &folder, const QStringList &created) {
        ShowCreatedArchives(folder, created);
    };
    context.reopenChangedArchive = [this] { ReopenChangedArchive(); };
    return context;
}

void frmMain::NewArchive(NewArchiveCommand command)
{
    // The archive-type item's check state is read each time a command runs, so toggling it applies
    // to the next new archive.
    const bool choose = action(QStringLiteral("mnuFileSelectArcType"))->isChecked();
    RunNewArchiveCommand(env_, compressionContext(), command, choose);
}

void frmMain::CompressEachFromWindow(bool folder)
{
    // The status text is saved before the run and put back after it. cmdStop is hidden whatever
    // state the run left it in.
    const QString status = statusText();
    RunEachCompressionCommand(env_, compressionContext(), folder);
    cmdStop->hide();
    setStatus(status);
}

void frmMain::AddToOpenArchiveCommand(bool folder)
{
    // The open archive is taken from state_ as it stands when the command runs.
    const OpenArchive archive{state_.OpenArchivePath, state_.OpenArchiveType, state_.OpenArchiveName};
    if (folder)
        AddFolderToOpenArchive(env_, compressionContext(), archive);
    else
        AddFilesToOpenArchive(env_, compressionContext(), archive);
}

void frmMain::ShowNewArchive(const QString &folder, const QString &archiveName, bool volumes)
{
    const QString shown = currentFolder();
    // ArchiveToSelect names the new archive only while the list is rebuilt, so the rebuild selects
    // it. It is cleared at the end so that later listings select nothing by it.
    state_.ArchiveToSelect = archiveName;
    if (volumes) {
        ShowVolumes(folder, archiveName, shown);
    } else if (folder.compare(shown, Qt::CaseInsensitive) != 0) {
        tree_->LocateFolderInTree(folder);
        RelistAndOpen(folder);
    } else {
        RefreshArchiveItem();
    }
    lvArcFile->setFocus();
    state_.LastArchiveFolder = folder;
    state_.ArchiveToSelect.clear();
}

void frmMain::ShowCreatedArchives(const QString &folder, const QStringList &created)
{
    // An empty list leaves the window untouched: no sort, no open and no focus change.
    if (created.isEmpty())
        return;
    if (folder.compare(currentFolder(), Qt::CaseInsensitive) != 0) {
        tree_->LocateFolderInTree(folder);
        FillArchiveList(folder, false);
    } else {
        entryModel_->clear();
        state_.FolderFileCount = static_cast<int>(created.size());
        // Progress is shown only for more than 15 archives, so 16 show it and 15 do not.
        // FolderFileCount and ProgressCount are reset to 0 afterwards.
        const bool progress = state_.FolderFileCount > 15;
        if (progress)
            ShowProgress();
        for (const QString &name : created) {
            // Any row already under the same name is removed first, so that AddMatchingArchives
            // does not list that archive twice.
            const int row = archives_->rowOf(name);
            if (row >= 0)
                archives_->removeRowAt(row);
            AddMatchingArchives(folder, name, progress);
        }
        if (progress)
            HideProgress();
        state_.FolderFileCount = 0;
        state_.ProgressCount = 0;
    }
    ArchiveColumnClick(ArchiveListModel::NameColumn);
    // WindowBusy is cleared just before OpenSelectedArchive, which opens nothing while the window
    // is busy.
    state_.WindowBusy = false;
    OpenSelectedArchive();
    lvArcFile->setFocus();
}

void frmMain::ReopenChangedArchive()
{
    // Busy while the row is made again, so that the selection moving off the
    // removed row opens nothing.
    const QString name = state_.OpenArchiveName;
    state_.WindowBusy = true;
    const int row = archives_->rowOf(name);
    if (row >= 0)
        archives_->removeRowAt(row);
    AddSingleArchive(name);
    // ReopenAfterChange and ArchiveToSelect are set only around OpenSelectedArchive, so the
    // rebuilt row is the one opened. Both are reset afterwards.
    state_.ReopenAfterChange = true;
    state_.WindowBusy = false;
    state_.ArchiveToSelect = name;
    OpenSelectedArchive();
    state_.ReopenAfterChange = false;
    state_.ArchiveToSelect.clear();
}

}  // namespace zb
