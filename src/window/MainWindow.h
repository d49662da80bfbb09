#pragma once
// frmMain: the browser window. A folder tree on the left, the archives of the
// selected folder top right, the entries of the selected archive bottom
// right; a menu bar, a toolbar, a title strip, a status bar with a progress
// bar and a stop button. The panes are placed by hand in 1/1440 inch, as the
// saved splitter positions are.

#include "compress/WindowCompression.h"
#include "extract/EntryCopy.h"
#include "window/ArchiveListModel.h"
#include "window/CommandState.h"
#include "window/EntryListModel.h"
#include "window/FolderTree.h"
#include "window/PaneLayout.h"
#include "window/WindowSettings.h"
#include "window/WindowState.h"

#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QDragMoveEvent;
class QMimeData;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolBar;
class QTreeView;
class QTreeWidget;

namespace zb {

struct Env;
struct WindowExtractionContext;
class Shell;
class FileTypes;
class NetworkPlaces;

// The local files of dragged data, in their order; none for anything else
// (text, remote addresses).
QStringList DroppedFiles(const QMimeData *data);
// A drag over a drop target: files are taken, and only copied; anything else
// is refused. True when taken.
bool AcceptFileDrag(QDragMoveEvent *drag);

// What the window reaches beyond the operations' Env.
struct WindowSeams {
    FileTypes &fileTypes;
    NetworkPlaces &network;
    // Shows a folder or opens a file in the desktop's own program.
    std::function<bool(const QString &path)> openInDesktop;
    // The open-archive dialog: title, filter ("label|patterns" pairs) and
    // start folder; the chosen path, empty when cancelled.
    std::function<QString(const QString &title, const QString &filter, const QString &folder)> askArchiveFile;
    // The viewer, the associations, the properties and the program chooser.
    Shell *shell = nullptr;
    // Moves a file to the desktop's trash; true when it went.
    std::function<bool(const QString &path)> moveToTrash;
    // The file dialogs of the creation and addition commands (see WindowCompressionContext).
    std::function<QStringList(const QString &title, const QString &filter, const QString &folder)> pickFiles;
    std::function<std::optional<SaveArchiveChoice>(const QString &title, const QString &filter, const QString &folder,
                                                   const QString &name, int position)>
        saveArchiveAs;
};

class frmMain : public QMainWindow, public FolderTreeHost {
    Q_OBJECT
public:
    frmMain(Env &env, WindowSeams seams, StartRequest start, QWidget *parent = nullptr);
    ~frmMain() override;

    MainWindowState &state() { return state_; }
    FolderTree &folderTree() { return *tree_; }
    ArchiveListModel &archiveModel() { return *archives_; }
    EntryListModel &entryModel() { return *entryModel_; }
    QTreeView *archiveList() const { return lvArcFile; }
    QTreeView *contentsList() const { return lvFileList; }
    const CommandState &commands() const { return commands_; }
    QTreeWidget *treeWidget() const { return tvwDir; }
    // A menu item, toolbar button or dropdown item by its name.
    QAction *action(const QString &name) const { return actions_.value(name); }
    QString statusText() const;
    QString titleText() const;
    bool progressShown() const;
    // The splitter positions, in 1/1440 inch.
    double splitX() const { return splitX_; }
    double splitY() const { return splitY_; }
    const PaneLayout &layout() const { return layout_; }
    // The current folder, ending with "/"; empty when the node names none.
    QString currentFolder() const;

    // The archive list (its fill, its selection and the status texts).
    void FillArchiveList(const QString &folder, bool keepCount);
    void AddMatchingArchives(const QString &folder, const QString &pattern, bool showProgress);
    int CountCandidates(const QString &folder, const QString &pattern) const;
    void SelectFirstArchive();
    void ShowNoArchives(const QString &folder);
    void FinishArchiveList();
    void AddSingleArchive(const QString &name);
    void RefreshArchiveItem();
    void RelistAndOpen(const QString &folder);
    void ShowVolumes(const QString &folder, const QString &firstVolume, const QString &shownBefore);

    // The contents of the open archive.
    void OpenSelectedArchive();
    void ListArchiveContents(const QString &folder, const QString &name);
    void ShowOpenArchiveTitles();
    void EntryColumnClick(int column);
    int SelectedEntryCount() const;
    void SetAllEntriesSelected(bool selected);
    void SelectAllEntries();
    void InvertEntrySelection();

    // Extraction of the open archive: all of it or the selected entries, to
    // the set destination or a folder the user chooses; archives dropped on
    // the status bar.
    void ExtractAll(bool chooseFolder);
    void ExtractSelection(bool chooseFolder);
    void ExtractDropOnStatusBar(const QStringList &paths, bool ctrlHeld);
    // The selected entries copied, without their folders, into a target.
    void CopyEntries(CopyTarget target);
    // The first selected file entry viewed, opened, or its properties shown;
    // the open archive's own properties.
    void ViewSelectedEntry(int action);
    void ShowArchiveProperties();
    // The selected rows of the contents list, in list order.
    QList<SelectedEntry> selectedEntries() const;
    QList<int> selectedRowNumbers() const;

    // Making archives from the File menu, and adding to the open archive;
    // what was made shown in the window.
    void NewArchive(NewArchiveCommand command);
    void CompressEachFromWindow(bool folder);
    void AddToOpenArchiveCommand(bool folder);
    void ShowNewArchive(const QString &folder, const QString &archiveName, bool volumes);
    void ShowCreatedArchives(const QString &folder, const QStringList &created);
    void ReopenChangedArchive();
    // Files and folders dropped on the panes, in the desktop's order: the
    // tree shows the first folder or opens the first file; the archive list
    // makes a new archive (self-extracting with Ctrl); the contents list adds
    // to the open archive, or makes a new one when none is open.
    void DropOnFolderTree(const QStringList &paths);
    void DropOnArchiveList(const QStringList &paths, bool ctrlHeld);
    void DropOnContentsList(const QStringList &paths);
    // Deleting: the selected entries (all of them: the archive file), and the
    // open archive file to the trash.
    void DeleteSelectedEntries();
    void DeleteArchiveFile();
    // Renaming: the commands start a label edit in a list; its end renames
    // the entry or the archive file; the deferred actions follow.
    void RenameFromEditMenu();
    void RenameEntryFromPopup();
    void RenameArchiveFromPopup();
    void RenameArchiveFile();
    // The open archive made self-extracting, or normal again; the source
    // kept or deleted.
    void ConvertArchiveCommand(bool toSfx, bool deleteSource);

    // Opening an archive by its path, and the recent list.
    void OpenArchiveFile(const QString &path, bool dropped);
    void AddToRecent(const QString &path);
    void RefreshRecentMenu();
    void OpenRecent(int slot);
    void ClearRecentList();
    void AskAndOpenArchive();
    void ResetTitles();
    void ClearPanes() override;
    void ShowSelectedFolder() override;
    // A pane other than the contents list got the focus.
    void RefreshCommandState() override;
    void ArchiveColumnClick(int column);
    void ChooseView(int item);
    void RefreshList();

    // The progress display over the status bar.
    void ShowProgress();
    void HideProgress();
    // The end of a folder scan: the progress display gone, its counts reset.
    void EndFolderScan();
    void setProgress(int percent);

    // Lays the panes out with the handles wanted at x and y (1/1440 inch).
    void LayoutPanes(double x, double y);
    // A splitter drag: pressed, moved to (window pixels), released.
    void beginSplitterDrag(bool vertical);
    void moveSplitterDrag(int pixels);
    void endSplitterDrag();

    // The deferred action of the next tick: arms the timer.
    void armTimer(int action, int milliseconds);
    void runTimer();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void BuildToolbar();
    QAction *addAction(QMenu *menu, const QString &name, const QString &caption, const QKeySequence &key = {});
    void LoadWindowSettings();
    void RunDeferredStart();
    void resetCommandState();
    void applyCommandState();
    void buildPopupMenus();
    // The contents list's focus, mouse and keys; true when the event is used up.
    bool contentsEvent(QEvent *event);
    void contentsFocused();
    void MaskContentsList();
    void UnmaskContentsList();
    void AutoSizeEntryColumns();
    void ListingProgress(int count, bool starting);
    void runButton(const QString &menuItem);
    WindowExtractionContext extractionContext();
    WindowCompressionContext compressionContext();
    void connectCompressionCommands();
    // The panes' drop targets: taken on, and their drag and drop events.
    void acceptPaneDrops();
    bool paneDropEvent(QObject *watched, QEvent *event);
    EditContext editContext();
    // Label edits: started on the open archive's row and on the first
    // selected entry; their ends; the rename's deferred actions.
    void editArchiveLabel();
    void editEntryLabel();
    std::optional<QString> archiveLabelEdited(int row, const QString &edited);
    std::optional<QString> entryLabelEdited(int row, const QString &edited);
    void runRenameAction(int action);
    void relistRenamedEntry();
    // The open archive's row gone: the next archive, or the folder's notice.
    void removeOpenArchiveRow();
    // Whether the command an item runs is carried out by this window.
    bool available(const QString &name) const;
    void ShowTreeMenu(const QPoint &globalPos) override;
    void MaskArchiveList();
    void AutoSizeArchiveColumns();
    void selectArchiveRow(int row);
    int selectedArchiveRow() const;
    void setStatus(const QString &text);
    void openManual();
    void openFolderItem(const QString &folder, const QString &emptyText, const QString &emptyTitle,
                        const QString &missingText);
    double dpi() const;
    int px(double twips) const;
    double twips(int pixels) const;
    void place(QWidget *widget, const QRectF &twipsRect, bool keepHeight = false);
    bool lzhOnly() const;

    Env &env_;
    WindowSeams seams_;
    StartRequest start_;
    MainWindowState state_;
    WindowSettings saved_;
    PaneLayout layout_;
    double splitX_ = 2300;
    double splitY_ = 2300;
    bool draggingVertical_ = false;
    bool laidOut_ = false;
    bool inLayout_ = false;

    QWidget *client_ = nullptr;
    QToolBar *tbToolBar = nullptr;
    QWidget *picTitles = nullptr;
    QComboBox *Drive1 = nullptr;
    QLineEdit *txtTitle = nullptr;
    QTreeWidget *tvwDir = nullptr;
    QTreeView *lvArcFile = nullptr;
    QTreeView *lvFileList = nullptr;
    QWidget *imgSplitterX = nullptr;
    QWidget *imgSplitterY = nullptr;
    QWidget *picSplitterX = nullptr;
    QWidget *picSplitterY = nullptr;
    QLabel *picLvArcFileMask = nullptr;
    QWidget *picLvFileListMask = nullptr;
    QWidget *sbStatusBar = nullptr;
    QLabel *panels_[3] = {};
    QProgressBar *pbProgressBar = nullptr;
    QPushButton *cmdStop = nullptr;
    QTimer *Timer1 = nullptr;
    EntryListModel *entryModel_ = nullptr;
    ArchiveListModel *archives_ = nullptr;
    CommandState commands_;
    QMenu *mnuPopEdit = nullptr;
    QMenu *mnuPopLvArcEdit = nullptr;
    QMenu *mnuPopFile = nullptr;
    QMenu *fileMenu_ = nullptr;
    std::unique_ptr<FolderTree> tree_;
    QHash<QString, QAction *> actions_;
    QHash<QString, QString> runs_;  // toolbar and pop-up items: the menu item they run
};

}  // namespace zb
