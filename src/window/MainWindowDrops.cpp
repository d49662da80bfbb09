// Files and folders dragged from the desktop onto the main window's panes:
// the folder tree shows the dropped folder or opens the dropped archive, the
// archive list makes a new archive of the items (self-extracting with Ctrl),
// the contents list adds them to the open archive. Only file lists are taken,
// and only copied; the work runs once the drop has returned to its source.

#include "window/MainWindow.h"

#include "compress/WindowDrops.h"
#include "core/Env.h"
#include "window/FolderTree.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

namespace zb {

// Keeps only URLs that are local files. Null data, data without URLs, or only web links give an
// empty list, and every caller treats an empty list as a drop to refuse.
QStringList DroppedFiles(const QMimeData *data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

// Used for both drag-enter and drag-move. The drag is accepted, as a copy, only when it carries at
// least one local path; otherwise it is ignored, so no drop is offered there.
bool AcceptFileDrag(QDragMoveEvent *drag)
{
    if (DroppedFiles(drag->mimeData()).isEmpty()) {
        drag->ignore();
        return false;
    }
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    return true;
}

void frmMain::acceptPaneDrops()
{
    // Drag events reach a view's viewport, not the view itself. Both are therefore set to accept
    // drops, and the filter is installed on the viewport, which is what paneDropEvent compares
    // against.
    for (QAbstractItemView *pane : {static_cast<QAbstractItemView *>(tvwDir), static_cast<QAbstractItemView *>(lvArcFile),
                                    static_cast<QAbstractItemView *>(lvFileList)}) {
        pane->setAcceptDrops(true);
        pane->viewport()->setAcceptDrops(true);
        pane->viewport()->installEventFilter(this);
    }
}

// Returns true to consume drag and drop events aimed at the three viewports. For any other event
// or object it returns false, so normal handling goes on.
bool frmMain::paneDropEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    enum class Pane { Tree, Archives, Contents };
    Pane pane;
    // The views are checked before their viewports are read, because viewport() cannot be called
    // on a null view.
    if (tvwDir == nullptr || lvArcFile == nullptr || lvFileList == nullptr)
        return false;
    if (watched == tvwDir->viewport())
        pane = Pane::Tree;
    else if (watched == lvArcFile->viewport())
        pane = Pane::Archives;
    else if (watched == lvFileList->viewport())
        pane = Pane::Contents;
    else
        return false;
    switch (type) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        AcceptFileDrag(static_cast<QDragMoveEvent *>(event));
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = DroppedFiles(drop->mimeData());
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        const bool ctrl = drop->modifiers().testFlag(Qt::ControlModifier);
        // A zero timer runs the work after the drop event has returned to its source. Pane, paths
        // and the Ctrl state are captured by value because the event no longer exists by then.
        QTimer::singleShot(0, this, [this, pane, paths, ctrl] {
            switch (pane) {
            case Pane::Tree:
                DropOnFolderTree(paths);
                break;
            case Pane::Archives:
                DropOnArchiveList(paths, ctrl);
                break;
            case Pane::Contents:
                DropOnContentsList(paths);
                break;
            }
        });
        return true;
    }
    default:
        return false;
    }
}

void frmMain::DropOnFolderTree(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // The tree's selected folder is read before anything changes and is passed to the drop
    // handler.
    const QString selected = tree_->folderOfKey(tree_->selectedKey());
    raise();
    activateWindow();
    const FolderTreeDrop drop = zb::DropOnFolderTree(env_, paths, selected);
    // ShowFolder clears the contents list and moves the tree to the dropped folder. OpenFile opens
    // the dropped path as an archive, and Nothing leaves the window as it was.
    switch (drop.kind) {
    case FolderTreeDrop::ShowFolder:
        entryModel_->clear();
        tree_->LocateFolderInTree(drop.path);
        ShowSelectedFolder();
        break;
    case FolderTreeDrop::OpenFile:
        OpenArchiveFile(drop.path, true);
        break;
    case FolderTreeDrop::Nothing:
        break;
    }
}

void frmMain::DropOnArchiveList(const QStringList &paths, bool ctrlHeld)
{
    if (paths.isEmpty())
        return;
    // The window is raised and activated before the work starts, so it is in front while the work
    // runs.
    raise();
    activateWindow();
    zb::DropOnArchiveList(env_, compressionContext(), paths, ctrlHeld);
}

void frmMain::DropOnContentsList(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    raise();
    activateWindow();
    // The drop goes to the archive that is open at the moment the queued work runs.
    const OpenArchive archive{state_.OpenArchivePath, state_.OpenArchiveType, state_.OpenArchiveName};
    zb::DropOnContentsList(env_, compressionContext(), archive, paths);
}

}  // namespace zb
