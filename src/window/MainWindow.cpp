/*
 * Builds and runs the main window: a folder tree, the archive list of the selected folder, the
 * entry list of the open archive, a title strip, a toolbar, and a status bar that can carry a
 * progress bar and a stop button. A folder selection flows through ShowSelectedFolder,
 * FillArchiveList and SelectFirstArchive to OpenSelectedArchive and ListArchiveContents, which
 * fills the entry model and sets OpenArchivePath, OpenArchiveName and OpenArchiveType in state_.
 * The flags WindowBusy and ListingFolder in state_, and env_.state.StopRequested, are shared by
 * these steps: busy blocks clicks and keys, and StopRequested ends the loops that pump events.
 * Menu items, toolbar buttons and pop-up items are QActions kept by name in actions_; runs_ maps a
 * button or pop-up item to the menu item it runs, and Implemented decides which of them may ever
 * be enabled. Positions and sizes are held in twips and turned into pixels only when placed.
 */
#include "window/MainWindow.h"

#include "core/ArchiveKinds.h"
#include "core/Archivers.h"
#include "core/Detection.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "options/SettingKeys.h"
#include "platform/EventPump.h"
#include "platform/FileTypes.h"
#include "platform/SpecialFolders.h"
#include "platform/TempFiles.h"
#include "window/ArchiveListFormat.h"
#include "window/ArchiveProbe.h"
#include "window/FolderKeys.h"
#include "window/Pictures.h"
#include "window/RecentList.h"
#include "compress/widgets/CompressionOptionsDialog.h"
#include "options/widgets/OptionsDialog.h"
#include "extract/EntryCopy.h"
#include "extract/EntryViewing.h"
#include "platform/Shell.h"
#include "extract/WindowExtraction.h"
#include "options/Settings.h"
#include "window/Twips.h"
#include "platform/qt/WindowHandles.h"

#include <QActionGroup>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QFileDialog>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace zb {

namespace {

// The title box shows this alone while no archive is open, and as the prefix of the quoted archive
// path once one is.
const QString kNoArchiveOpen = QStringLiteral("開いている書庫：");
const QString kMaskCaption = QStringLiteral("書庫ﾌｧｲﾙ抽出中．．．");
const QString kStatusTip = QStringLiteral(
    "ｽﾃｰﾀｽﾊﾞｰへのﾄﾞﾛｯﾌﾟで解凍できます。(ﾌｫﾙﾀﾞﾄﾞﾛｯﾌﾟ時はﾌｫﾙﾀﾞ内の書庫、Ctrl+ﾄﾞﾛｯﾌﾟでｻﾌﾞﾌｫﾙﾀﾞ内も解凍)");
constexpr int kArchiveColumnWidth = 1764;
constexpr int kAttributeColumnWidth = 1155;
// Width in twips given to the attribute column after each automatic fit of either list, through
// px().
constexpr int kAttributeColumnFitted = 655;

// A folder as the status texts show it: without its trailing separator, a
// My Network key cut to its network path.
QString ShownFolder(const QString &folder)
{
    // For example, if ReduceNetworkKey yields "C:/Data/", the result is "C:/Data"; a lone "/"
    // keeps its separator because the size check asks for more than one character.
    QString shown = ReduceNetworkKey(folder);
    if (shown.size() > 1 && (shown.endsWith(QLatin1Char('/')) || shown.endsWith(QLatin1Char('\\'))))
        shown.chop(1);
    return shown;
}

}  // namespace

// The steps run in a fixed order: the controls must exist before the menus, LoadWindowSettings
// sets marks on menu actions and shows or hides the toolbar, the toolbar and pop-ups look up menu
// items by name, RefreshRecentMenu needs the list LoadWindowSettings loaded, and resetCommandState
// needs every action registered.
frmMain::frmMain(Env &env, WindowSeams seams, StartRequest start, QWidget *parent)
    : QMainWindow(parent), env_(env), seams_(std::move(seams)), start_(std::move(start))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(texts::kTitle);
    setWindowIcon(ProgramIcon());
    QFont font = this->font();
    font.setPointSizeF(9);
    setFont(font);
    // Cleared in the state shared with other windows, before anything here can read it.
    env_.state.DropMode = false;
    buildControls();
    buildMenus();
    LoadWindowSettings();
    BuildToolbar();
    buildPopupMenus();
    connectCompressionCommands();
    acceptPaneDrops();
    RefreshRecentMenu();
    resetCommandState();

    // Drive box and tree come from the folder tree; the start folder is
    // selected now, the lists are filled on the first tick.
    state_.ReopenAfterChange = false;
    tree_ = std::make_unique<FolderTree>(
        tvwDir, Drive1,
        FolderTreeSeams{env_.drives, env_.prompts, env_.folders, env_.settings, seams_.network}, state_, *this);
    tree_->InitFolderTree(start_);
    // Action 21 makes runTimer call RunDeferredStart once the event loop runs, so the lists are
    // filled after the window has been shown and laid out.
    armTimer(21, 300);
}

frmMain::~frmMain() = default;

double frmMain::dpi() const
{
    // A non-positive logical DPI would make every twips conversion zero or negative, so 96 is used
    // instead.
    const int d = logicalDpiY();
    return d > 0 ? d : 96;
}

int frmMain::px(double t) const
{
    // Every pane size in this window is kept in twips; this is the one place they become pixels,
    // at the window's vertical logical DPI.
    return TwipsToPixels(t, dpi());
}

double frmMain::twips(int p) const
{
    return PixelsToTwips(p, dpi());
}

void frmMain::buildControls()
{
    client_ = new QWidget(this);
    setCentralWidget(client_);

    tbToolBar = new QToolBar(client_);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setIconSize(QSize(16, 16));
    tbToolBar->setMovable(false);

    picTitles = new QWidget(client_);
    Drive1 = new QComboBox(picTitles);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    txtTitle = new QLineEdit(picTitles);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    txtTitle->setReadOnly(true);
    txtTitle->setText(kNoArchiveOpen);
    // The read-only title box takes the button colour as its base so it reads as a label rather
    // than an editable field.
    QPalette titlePalette = txtTitle->palette();
    titlePalette.setColor(QPalette::Base, titlePalette.color(QPalette::Button));
    txtTitle->setPalette(titlePalette);
    // Watched so that focusing it reruns RefreshCommandState, as focusing the archive list does.
    txtTitle->installEventFilter(this);

    tvwDir = new QTreeWidget(client_);
    tvwDir->setObjectName(QStringLiteral("tvwDir"));
    tvwDir->setFrameShape(QFrame::NoFrame);
    tvwDir->setIndentation(14);

    archives_ = new ArchiveListModel(this);
    // A rename typed into a cell goes through archiveLabelEdited, which decides whether the new
    // text is kept.
    archives_->labelEdited = [this](int row, const QString &text) { return archiveLabelEdited(row, text); };
    lvArcFile = new QTreeView(client_);
    lvArcFile->setObjectName(QStringLiteral("lvArcFile"));
    lvArcFile->setModel(archives_);
    lvArcFile->setRootIsDecorated(false);
    lvArcFile->setUniformRowHeights(true);
    lvArcFile->setItemsExpandable(false);
    lvArcFile->setSelectionMode(QAbstractItemView::SingleSelection);
    lvArcFile->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvArcFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvArcFile->setFrameShape(QFrame::NoFrame);
    lvArcFile->header()->setSectionsClickable(true);
    lvArcFile->header()->setSortIndicatorShown(false);
    // Key presses reach the view itself, while mouse presses reach its viewport, so eventFilter
    // needs both.
    lvArcFile->installEventFilter(this);
    lvArcFile->viewport()->installEventFilter(this);
    // A header click sorts by that column, flipping the order each time, but not while a scan or
    // listing runs.
    connect(lvArcFile->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!state_.busy())
            ArchiveColumnClick(column);
    });
    // A single click on a row opens that archive; the busy check keeps a click made during a scan
    // from starting a second listing.
    connect(lvArcFile, &QTreeView::clicked, this, [this](const QModelIndex &) {
        if (!state_.busy())
            OpenSelectedArchive();
    });
    // With "always open" checked, moving the current row by keys opens each archive reached; the
    // mark is read at signal time, so toggling it takes effect at once.
    connect(lvArcFile->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &) {
                if (now.isValid() && !state_.busy() && action(QStringLiteral("mnuViewEvery"))->isChecked())
                    OpenSelectedArchive();
            });

    entryModel_ = new EntryListModel(this);
    entryModel_->labelEdited = [this](int row, const QString &text) { return entryLabelEdited(row, text); };
    lvFileList = new QTreeView(client_);
    lvFileList->setObjectName(QStringLiteral("lvFileList"));
    lvFileList->setModel(entryModel_);
    lvFileList->setRootIsDecorated(false);
    lvFileList->setUniformRowHeights(true);
    lvFileList->setItemsExpandable(false);
    lvFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFileList->setFrameShape(QFrame::NoFrame);
    lvFileList->header()->setSectionsClickable(true);
    lvFileList->installEventFilter(this);
    lvFileList->viewport()->installEventFilter(this);
    // Double-clicking an entry opens it with the program associated with its type.
    connect(lvFileList, &QTreeView::doubleClicked, this, [this](const QModelIndex &) {
        if (!state_.busy())
            ViewSelectedEntry(int(ViewAction::ViewExecuteOpenFile));
    });
    connect(lvFileList->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!state_.busy())
            EntryColumnClick(column);
    });
    // Its selection shows only while it has the focus.
    QPalette entryPalette = lvFileList->palette();
    // Inactive highlight colours set to the plain base and text colours hide the selection
    // whenever another control has the focus.
    entryPalette.setColor(QPalette::Inactive, QPalette::Highlight, entryPalette.color(QPalette::Base));
    entryPalette.setColor(QPalette::Inactive, QPalette::HighlightedText, entryPalette.color(QPalette::Text));
    lvFileList->setPalette(entryPalette);

    // The two splitter handles are thin widgets whose mouse events eventFilter turns into drags;
    // their cursors show the direction each moves.
    const auto handle = [this](const char *name, Qt::CursorShape cursor) {
        auto *w = new QWidget(client_);
        w->setObjectName(QString::fromLatin1(name));
        w->setCursor(cursor);
        w->installEventFilter(this);
        return w;
    };
    imgSplitterX = handle("imgSplitterX", Qt::SizeHorCursor);
    imgSplitterY = handle("imgSplitterY", Qt::SizeVerCursor);
    // The grey bars stand in for the splitter while it is dragged; they stay hidden until
    // beginSplitterDrag shows one.
    const auto bar = [this] {
        auto *w = new QWidget(client_);
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, QColor(128, 128, 128));
        w->setPalette(p);
        w->hide();
        return w;
    };
    picSplitterX = bar();
    picSplitterY = bar();

    // The mask covers the archive list during a scan; it accepts the focus only so eventFilter can
    // hand that focus on to the tree.
    picLvArcFileMask = new QLabel(client_);
    picLvArcFileMask->setAutoFillBackground(true);
    picLvArcFileMask->setBackgroundRole(QPalette::Base);
    picLvArcFileMask->setFocusPolicy(Qt::StrongFocus);
    picLvArcFileMask->installEventFilter(this);
    picLvArcFileMask->hide();
    // The contents-list mask takes no focus and needs no filter: it is only a blank cover while
    // entries are listed.
    picLvFileListMask = new QWidget(client_);
    picLvFileListMask->setAutoFillBackground(true);
    picLvFileListMask->setBackgroundRole(QPalette::Base);
    picLvFileListMask->hide();

    sbStatusBar = new QWidget(client_);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setToolTip(kStatusTip);
    sbStatusBar->setAcceptDrops(true);
    sbStatusBar->installEventFilter(this);
    // Three panels: 0 holds the status text, 1 the date and 2 the time; LayoutPanes sizes them and
    // ShowProgress covers 0 and 1.
    for (QLabel *&panel : panels_) {
        panel = new QLabel(sbStatusBar);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    // The date and the time, as the status bar of the desktop's clock shows them.
    auto *clock = new QTimer(this);
    const auto showClock = [this] {
        const QDateTime now = QDateTime::currentDateTime();
        panels_[1]->setText(now.toString(QStringLiteral("yyyy/MM/dd")));
        panels_[2]->setText(now.toString(QStringLiteral("HH:mm")));
    };
    connect(clock, &QTimer::timeout, this, showClock);
    // Ticking every 15 seconds keeps the minute shown at most 15 seconds behind the clock.
    clock->start(15000);
    showClock();
    panels_[1]->setAlignment(Qt::AlignCenter);
    panels_[2]->setAlignment(Qt::AlignCenter);

    pbProgressBar = new QProgressBar(client_);
    pbProgressBar->setRange(0, 100);
    pbProgressBar->setTextVisible(false);
    pbProgressBar->hide();
    cmdStop = new QPushButton(QStringLiteral("中断(Esc)"), client_);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    // Escape reaches the stop button as a shortcut; the flag it sets is polled by the scan and
    // listing loops after each processEvents call.
    cmdStop->setShortcut(QKeySequence(Qt::Key_Escape));
    cmdStop->hide();
    connect(cmdStop, &QPushButton::clicked, this, [this] { env_.state.StopRequested = true; });

    // Watched last: its children are all made by now.
    client_->installEventFilter(this);

    // One single-shot timer serves several deferred actions; armTimer records which, and runTimer
    // dispatches on it.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { runTimer(); });
}

// Each item is registered by its object name, the name the toolbar, pop-ups and applyCommandState
// use to find it.
QAction *frmMain::addAction(QMenu *menu, const QString &name, const QString &caption, const QKeySequence &key)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    actions_.insert(name, a);
    return a;
}

void frmMain::buildMenus()
{
    // Items whose commands need an open archive's listing, the options
    // dialogs or the creation commands stay disabled in this window until
    // those commands are part of it.
    const auto later = [](QAction *a) { a->setEnabled(false); };
    // A submenu's own action is registered too, so whole submenus can be enabled or disabled by
    // name.
    const auto sub = [this](QMenu *menu, const QString &name, const QString &caption) {
        QMenu *m = menu->addMenu(caption);
        m->menuAction()->setObjectName(name);
        actions_.insert(name, m->menuAction());
        return m;
    };
    // Both items start disabled; applyCommandState later enables those whose group is on and whose
    // name Implemented accepts.
    const auto fileFolder = [&](QMenu *m, const QString &file, const QString &folder, QKeySequence fk = {},
                                QKeySequence dk = {}) {
        later(addAction(m, file, QStringLiteral("ﾌｧｲﾙ指定(&F)..."), fk));
        later(addAction(m, folder, QStringLiteral("ﾌｫﾙﾀﾞ指定(&D)..."), dk));
    };

    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    connect(addAction(file, QStringLiteral("mnuFileArcFileOpen"), QStringLiteral("書庫を開く(&O)..."), QKeySequence(QStringLiteral("Ctrl+O"))),
            &QAction::triggered, this, [this] { AskAndOpenArchive(); });
    // Checkable items like this only carry a mark, read when an archive is opened and saved on
    // close.
    addAction(file, QStringLiteral("mnuFileAddList"), QStringLiteral("開く書庫のみﾘｽﾄに追加(&L)"))->setCheckable(true);
    file->addSeparator();
    fileFolder(sub(file, QStringLiteral("mnuFileArcNew"), QStringLiteral("新規書庫作成(&N)")), QStringLiteral("mnuFileArcFile"),
               QStringLiteral("mnuFileArcFolder"), QKeySequence(QStringLiteral("Ctrl+F")), QKeySequence(QStringLiteral("Ctrl+D")));
    fileFolder(sub(file, QStringLiteral("mnuFileSfxNew"), QStringLiteral("自己解凍書庫作成(&S)")), QStringLiteral("mnuFileSfxFile"),
               QStringLiteral("mnuFileSfxFolder"));
    addAction(file, QStringLiteral("mnuFileSelectArcType"), QStringLiteral("書庫形式指定(&F)"))->setCheckable(true);
    file->addSeparator();
    fileFolder(sub(file, QStringLiteral("mnuFileEachComp"), QStringLiteral("個別圧縮(&C)")), QStringLiteral("mnuFileEachFile"),
               QStringLiteral("mnuFileEachFolder"));
    fileFolder(sub(file, QStringLiteral("mnuFileNoComp"), QStringLiteral("無圧縮ｱｰｶｲﾌﾞ(&A)")), QStringLiteral("mnuFileNoCompFile"),
               QStringLiteral("mnuFileNoCompFolder"));
    fileFolder(sub(file, QStringLiteral("mnuFileMultiVolume"), QStringLiteral("ﾏﾙﾁﾎﾞﾘｭｰﾑ圧縮(&M)")), QStringLiteral("mnuFileMultiFile"),
               QStringLiteral("mnuFileMultiFolder"));
    fileFolder(sub(file, QStringLiteral("mnuFilePassWord"), QStringLiteral("ﾊﾟｽﾜｰﾄﾞ圧縮(&P)")), QStringLiteral("mnuFilePassWordFile"),
               QStringLiteral("mnuFilePassWordFolder"));
    file->addSeparator();
    QMenu *explorer = sub(file, QStringLiteral("mnuFileExplorer"), QStringLiteral("ｴｸｽﾌﾟﾛｰﾗで開く(&E)"));
    connect(addAction(explorer, QStringLiteral("mnuFileOpenExtExplorer"), QStringLiteral("解凍ﾌｧｲﾙ(&F)")), &QAction::triggered, this, [this] {
        // The three texts are the notice for no folder yet, its title, and the notice for a folder
        // that no longer exists.
        openFolderItem(env_.state.LastExtractFolder, QStringLiteral("解凍されたﾌｧｲﾙはありません。"), texts::kTitleExtractStatus,
                       QStringLiteral("解凍先が見あたりません。\r\n移動、ﾘﾈｰﾑ、または削除されています。"));
    });
    connect(addAction(explorer, QStringLiteral("mnuFileOpenArcExplorer"), QStringLiteral("作成書庫(&A)")), &QAction::triggered, this, [this] {
        openFolderItem(state_.LastArchiveFolder, QStringLiteral("作成された書庫はありません。"), QStringLiteral("Zelkobar - 書庫作成状況"),
                       QStringLiteral("書庫の作成先が見あたりません。\r\n移動、ﾘﾈｰﾑ、または削除されています。"));
    });
    explorer->addSeparator();
    connect(addAction(explorer, QStringLiteral("mnuFileOpenDirExplorer"), QStringLiteral("開いている書庫(&O)")), &QAction::triggered, this, [this] {
        // An empty first text means a container node or unreachable place opens nothing and shows
        // nothing.
        openFolderItem(tree_->folderOfKey(tree_->selectedKey()), QString(), QString(),
                       QStringLiteral("ﾃﾞｨﾚｸﾄﾘﾘｽﾄ選択ﾌｫﾙﾀﾞが見あたりません。\r\n移動、ﾘﾈｰﾑ、または削除されています。"));
    });
    addAction(file, QStringLiteral("mnuFileRecentAdd"), QStringLiteral("履歴に追加(&H)"))->setCheckable(true);
    file->addSeparator();
    // Eight slots, numbered from 1 in their names but read from index slot - 1; they stay hidden
    // until RefreshRecentMenu gives one a path.
    for (int slot = 1; slot <= 8; ++slot) {
        QAction *recent = addAction(file, QStringLiteral("mnuFileRecentFile(%1)").arg(slot), QStringLiteral("RecentFile"));
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this, [this, slot] { OpenRecent(slot - 1); });
    }
    QAction *clear = addAction(file, QStringLiteral("mnuFileDelRecentList"), QStringLiteral("履歴消去(&D)"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] { ClearRecentList(); });
    // The separator above the clear item is registered so RefreshRecentMenu can show it only while
    // the list has entries.
    QAction *bar4 = file->addSeparator();
    bar4->setObjectName(QStringLiteral("mnuFileBar4"));
    bar4->setVisible(false);
    actions_.insert(bar4->objectName(), bar4);
    connect(addAction(file, QStringLiteral("mnuFileClose"), QStringLiteral("終了(&X)")), &QAction::triggered, this, &QWidget::close);
    fileMenu_ = file;

    QMenu *edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    connect(addAction(edit, QStringLiteral("mnuExtAll"), QStringLiteral("すべて解凍(&M)"), QKeySequence(QStringLiteral("Ctrl+M"))),
            &QAction::triggered, this, [this] { ExtractAll(false); });
    connect(addAction(edit, QStringLiteral("mnuExtSelection"), QStringLiteral("選択ﾌｧｲﾙ解凍(&E)"), QKeySequence(QStringLiteral("Ctrl+E"))),
            &QAction::triggered, this, [this] { ExtractSelection(false); });
    edit->addSeparator();
    QMenu *copy = sub(edit, QStringLiteral("mnuEditFileCopy"), QStringLiteral("特定ﾌｫﾙﾀﾞにｺﾋﾟｰ(&P)"));
    const auto copyItem = [&](const char *name, const char *caption, CopyTarget target) {
        connect(addAction(copy, QString::fromLatin1(name), QString::fromUtf8(caption)), &QAction::triggered, this,
                [this, target] { CopyEntries(target); });
    };
    copyItem("mnuCopyDesktop", "ﾃﾞｽｸﾄｯﾌﾟ(&D)", CopyTarget::Desktop);
    copyItem("mnuCopyArcFile", "書庫と同じﾌｫﾙﾀﾞ(&A)", CopyTarget::ArchiveFolder);
    copyItem("mnuCopyOptionDir", "設定任意ﾌｫﾙﾀﾞ(&O)", CopyTarget::OptionFolder);
    copy->addSeparator();
    copyItem("mnuCopyMyDocuments", "ﾏｲ ﾄﾞｷｭﾒﾝﾄ(&M)", CopyTarget::Documents);
    copyItem("mnuCopyWindows", "ｳｨﾝﾄﾞｳｽﾞ(&W)", CopyTarget::Windows);
    copyItem("mnuCopySystem", "ｼｽﾃﾑ(&S)", CopyTarget::System);
    copy->addSeparator();
    copyItem("mnuCopyAppoint", "ｺﾋﾟｰ先を指定(&C)...", CopyTarget::Chosen);
    edit->addSeparator();
    QMenu *add = sub(edit, QStringLiteral("mnuEditAdd"), QStringLiteral("追加圧縮(&C)"));
    fileFolder(add, QStringLiteral("mnuEditFileAdd"), QStringLiteral("mnuEditFolderAdd"));
    connect(addAction(edit, QStringLiteral("mnuEditFileDelete"), QStringLiteral("格納ﾌｧｲﾙ削除(&D)"), QKeySequence(Qt::Key_Delete)),
            &QAction::triggered, this, [this] { DeleteSelectedEntries(); });
    connect(addAction(edit, QStringLiteral("mnuEditFileRename"), QStringLiteral("ﾌｧｲﾙ名変更(&N)")), &QAction::triggered, this,
            [this] { RenameFromEditMenu(); });
    edit->addSeparator();
    QMenu *sfx = sub(edit, QStringLiteral("mnuEditSfxChange"), QStringLiteral("自己解凍書庫に変換(&S)"));
    connect(addAction(sfx, QStringLiteral("mnuEditSfxDelete"), QStringLiteral("変換元削除(&D)")), &QAction::triggered, this,
            [this] { ConvertArchiveCommand(true, true); });
    connect(addAction(sfx, QStringLiteral("mnuEditSfxSave"), QStringLiteral("変換元保存(&S)")), &QAction::triggered, this,
            [this] { ConvertArchiveCommand(true, false); });
    QMenu *normal = sub(edit, QStringLiteral("mnuEditNormalChange"), QStringLiteral("通常書庫に変換(&O)"));
    connect(addAction(normal, QStringLiteral("mnuEditNormalDelete"), QStringLiteral("変換元削除(&D)")), &QAction::triggered, this,
            [this] { ConvertArchiveCommand(false, true); });
    connect(addAction(normal, QStringLiteral("mnuEditNormalSave"), QStringLiteral("変換元保存(&S)")), &QAction::triggered, this,
            [this] { ConvertArchiveCommand(false, false); });
    edit->addSeparator();
    connect(addAction(edit, QStringLiteral("mnuEditView"), QStringLiteral("閲覧(&V)"), QKeySequence(QStringLiteral("Ctrl+V"))),
            &QAction::triggered, this, [this] { ViewSelectedEntry(int(ViewAction::ViewFile)); });
    connect(addAction(edit, QStringLiteral("mnuEditProperty"), QStringLiteral("ﾌﾟﾛﾊﾟﾃｨ(&R)")), &QAction::triggered, this, [this] {
        if (state_.EntriesSelected)
            ViewSelectedEntry(int(ViewAction::ViewProperty));
        else
            ShowArchiveProperties();
    });
    edit->addSeparator();
    connect(addAction(edit, QStringLiteral("mnuEditSelectAll"), QStringLiteral("すべて選択(&A)"), QKeySequence(QStringLiteral("Ctrl+A"))),
            &QAction::triggered, this, [this] { SelectAllEntries(); });
    connect(addAction(edit, QStringLiteral("mnuEditInvertSelection"), QStringLiteral("選択の切り替え(&I)"), QKeySequence(QStringLiteral("Ctrl+I"))),
            &QAction::triggered, this, [this] { InvertEntrySelection(); });

    QMenu *view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    connect(addAction(view, QStringLiteral("mnuViewResetList"), QStringLiteral("ﾘｽﾄの更新(&R)"), QKeySequence(QStringLiteral("Ctrl+R"))),
            &QAction::triggered, this, [this] { RefreshList(); });
    view->addSeparator();
    // The two items behave as a pair of exclusive choices; mnuViewSelect(0) is the LZH-only view
    // that lzhOnly() reads.
    QAction *lzh = addAction(view, QStringLiteral("mnuViewSelect(0)"), QStringLiteral("LZH書庫(&L)"));
    QAction *all = addAction(view, QStringLiteral("mnuViewSelect(1)"), QStringLiteral("すべての書庫(&A)"));
    lzh->setCheckable(true);
    all->setCheckable(true);
    // The marks change only when the view actually changes (ChooseView).
    connect(lzh, &QAction::triggered, this, [this, lzh] { lzh->setChecked(!lzh->isChecked()); ChooseView(0); });
    connect(all, &QAction::triggered, this, [this, all] { all->setChecked(!all->isChecked()); ChooseView(1); });
    view->addSeparator();
    addAction(view, QStringLiteral("mnuViewEvery"), QStringLiteral("書庫を常に開く(&E)"))->setCheckable(true);
    view->addSeparator();
    QAction *toolbar = addAction(view, QStringLiteral("mnuViewToolbar"), QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"));
    toolbar->setCheckable(true);
    // This also fires when LoadWindowSettings restores the mark, before the window is shown;
    // LayoutPanes then returns at once.
    connect(toolbar, &QAction::toggled, this, [this](bool on) {
        tbToolBar->setVisible(on);
        LayoutPanes(splitX_, splitY_);
    });

    QMenu *settings = menuBar()->addMenu(QStringLiteral("設定(&S)"));
    connect(addAction(settings, QStringLiteral("mnuSettingOptions"), QStringLiteral("ｵﾌﾟｼｮﾝ設定(&O)..."), QKeySequence(QStringLiteral("Ctrl+S"))),
            &QAction::triggered, this, [this] {
                // Runs modally; the callback hands a file path to the shell's text viewer, and
                // does nothing when no shell is set.
                frmAbout dialog(env_, QCoreApplication::applicationFilePath(),
                                [this](const QString &path) {
                                    if (seams_.shell != nullptr)
                                        seams_.shell->viewText(path, HandleOf(this));
                                },
                                this);
                dialog.exec();
            });
    connect(addAction(settings, QStringLiteral("mnuSettingCompress"), QStringLiteral("圧縮詳細設定(&C)...")),
            &QAction::triggered, this, [this] {
                // Edits the compression settings held in env_.settings; nothing here reads the
                // dialog's result.
                frmCompOpt dialog(env_.settings, this);
                dialog.exec();
            });
    settings->addSeparator();
    connect(addAction(settings, QStringLiteral("mnuSettingHelp"), QStringLiteral("使用説明(&H)..."), QKeySequence(Qt::Key_F1)),
            &QAction::triggered, this, [this] { openManual(); });
}

namespace {

// The commands this window carries out; every other item stays disabled.
bool Implemented(const QString &command)
{
    // Toolbar and pop-up items are checked against this set by the command they run, through
    // available(); menu items by their own names.
    static const QSet<QString> kImplemented = {
        QStringLiteral("mnuFileArcFileOpen"),     QStringLiteral("mnuEditSelectAll"),
        QStringLiteral("mnuEditInvertSelection"), QStringLiteral("mnuSettingHelp"),
        QStringLiteral("mnuFileOpenExtExplorer"), QStringLiteral("mnuFileOpenArcExplorer"),
        QStringLiteral("mnuFileOpenDirExplorer"), QStringLiteral("mnuFileExplorer"),
        QStringLiteral("mnuExtAll"),              QStringLiteral("mnuExtSelection"),
        QStringLiteral("mnuPopLvArcChangeExtAll"), QStringLiteral("mnuPopChangeExtSelect"),
        QStringLiteral("mnuEditFileCopy"),        QStringLiteral("mnuPopEditFileCopy"),
        QStringLiteral("mnuCopyDesktop"),         QStringLiteral("mnuCopyArcFile"),
        QStringLiteral("mnuCopyOptionDir"),       QStringLiteral("mnuCopyMyDocuments"),
        QStringLiteral("mnuCopyWindows"),         QStringLiteral("mnuCopySystem"),
        QStringLiteral("mnuCopyAppoint"),         QStringLiteral("mnuEditView"),
        QStringLiteral("mnuPopEditOpenExecute"),  QStringLiteral("mnuPopEditProperty"),
        QStringLiteral("mnuEditProperty"),        QStringLiteral("mnuPopLvArcProperty"),
        QStringLiteral("mnuSettingCompress"),     QStringLiteral("mnuSettingOptions"),
        // Making archives, and adding to the open one
        QStringLiteral("mnuFileArcFile"),         QStringLiteral("mnuFileArcFolder"),
        QStringLiteral("mnuFileSelectArcType"),   QStringLiteral("mnuFileEachFile"),
        QStringLiteral("mnuFileEachFolder"),      QStringLiteral("mnuFileNoCompFile"),
        QStringLiteral("mnuFileNoCompFolder"),    QStringLiteral("mnuFileMultiFile"),
        QStringLiteral("mnuFileMultiFolder"),     QStringLiteral("mnuFilePassWordFile"),
        QStringLiteral("mnuFilePassWordFolder"),  QStringLiteral("mnuPopFileArcNew"),
        QStringLiteral("mnuPopFileEachComp"),     QStringLiteral("mnuPopFileNoComp"),
        QStringLiteral("mnuPopFileMultiVolume"),  QStringLiteral("mnuPopFilePassWord"),
        QStringLiteral("mnuEditAdd"),             QStringLiteral("mnuPopEditAdd"),
        QStringLiteral("mnuPopLvArcAdd"),         QStringLiteral("mnuEditFileAdd"),
        QStringLiteral("mnuEditFolderAdd"),
        // Self-extracting archives, and conversions both ways
        QStringLiteral("mnuFileSfxFile"),         QStringLiteral("mnuFileSfxFolder"),
        QStringLiteral("mnuPopFileSfxNew"),       QStringLiteral("mnuEditSfxChange"),
        QStringLiteral("mnuPopLvArcSfxChange"),   QStringLiteral("mnuEditSfxDelete"),
        QStringLiteral("mnuEditSfxSave"),
        QStringLiteral("mnuEditNormalChange"),    QStringLiteral("mnuPopLvArcNormalChange"),
        QStringLiteral("mnuEditNormalDelete"),    QStringLiteral("mnuEditNormalSave"),
        QStringLiteral("mnuEditFileDelete"),      QStringLiteral("mnuPopLvArcFileDelete"),
        QStringLiteral("mnuEditFileRename"),      QStringLiteral("mnuPopEditFileRename"),
        QStringLiteral("mnuPopLvArcFileRename"),
    };
    return kImplemented.contains(command);
}

// Each entry of the table yields one toolbar action, plus an optional drop-down of further items.
struct ToolbarButton {
    const char *key;  // nullptr: a separator
    ToolbarImage image;
    const char *tip;
    const char *runs;  // the menu item whose command it runs
    std::vector<std::array<const char *, 3>> items;  // key, text, the menu item it runs
};

// Built once on first use; its order is the toolbar's order, and for separators only the null key
// is read.
const std::vector<ToolbarButton> &ToolbarButtons()
{
    static const std::vector<ToolbarButton> kButtons = {
        {"OpenFile", ToolbarImage::Open, "書庫を開く", "mnuFileArcFileOpen", {}},
        {nullptr, ToolbarImage::Open, nullptr, nullptr, {}},
        {"NewFile", ToolbarImage::New, "新規書庫作成", "mnuFileArcFile",
         {{"btnmnuNewFile", "ﾌｧｲﾙ指定", "mnuFileArcFile"}, {"btnmnuNewFolder", "ﾌｫﾙﾀﾞ指定", "mnuFileArcFolder"}}},
        {"NewSfx", ToolbarImage::Sfx, "自己解凍書庫作成", "mnuFileSfxFile",
         {{"btnmnuSfxFile", "ﾌｧｲﾙ指定", "mnuFileSfxFile"}, {"btnmnuSfxFolder", "ﾌｫﾙﾀﾞ指定", "mnuFileSfxFolder"}}},
        {nullptr, ToolbarImage::Open, nullptr, nullptr, {}},
        {"ExtAllFile", ToolbarImage::ExtAll, "すべて解凍", "mnuExtAll",
         {{"btnmnuChangeExtAll", "指定ﾌｫﾙﾀﾞに解凍", "mnuPopLvArcChangeExtAll"}}},
        {"ExtSelectFile", ToolbarImage::Ext, "選択ﾌｧｲﾙ解凍", "mnuExtSelection",
         {{"btnmnuChangeExtSelect", "指定ﾌｫﾙﾀﾞに解凍", "mnuPopChangeExtSelect"}}},
        {nullptr, ToolbarImage::Open, nullptr, nullptr, {}},
        {"SelectAllFile", ToolbarImage::SelectAll, "すべて選択", "mnuEditSelectAll", {}},
        {"InvertSelectFile", ToolbarImage::Invert, "選択の切り替え", "mnuEditInvertSelection", {}},
        {nullptr, ToolbarImage::Open, nullptr, nullptr, {}},
        {"AddFile", ToolbarImage::Add, "追加圧縮", "mnuEditFileAdd",
         {{"btnmnuAddFile", "ﾌｧｲﾙ指定", "mnuEditFileAdd"}, {"btnmnuAddFolder", "ﾌｫﾙﾀﾞ指定", "mnuEditFolderAdd"}}},
        {"DelFile", ToolbarImage::Del, "格納ﾌｧｲﾙ削除", "mnuEditFileDelete", {}},
        {nullptr, ToolbarImage::Open, nullptr, nullptr, {}},
        {"ChangeSfx", ToolbarImage::Change, "自己解凍書庫に変換", "mnuEditSfxSave",
         {{"btnmnuSfxSave", "変換元書庫保存", "mnuEditSfxSave"}, {"btnmnuSfxDelete", "変換元書庫削除", "mnuEditSfxDelete"}}},
        {nullptr, ToolbarImage::Open, nullptr, nullptr, {}},
        {"Setting", ToolbarImage::Setting, "ｵﾌﾟｼｮﾝ設定", "mnuSettingOptions", {}},
        {nullptr, ToolbarImage::Open, nullptr, nullptr, {}},
        {"Help", ToolbarImage::Help, "使用説明", "mnuSettingHelp", {}},
    };
    return kButtons;
}

}  // namespace

bool frmMain::available(const QString &name) const
{
    // A button or pop-up item is judged by the command it runs; any other name is judged as
    // itself. For example, "NewFile" maps to "mnuFileArcFile", which is in the set, so the button
    // can be enabled.
    return Implemented(runs_.value(name, name));
}

// A button runs its menu item only if that item is enabled, so disabled commands stay unreachable
// from the toolbar too.
void frmMain::runButton(const QString &menuItem)
{
    // Button clicks wait for a scan or a listing to end.
    if (state_.busy())
        return;
    if (QAction *target = action(menuItem); target != nullptr && target->isEnabled())
        target->trigger();
}

void frmMain::BuildToolbar()
{
    // Clearing first lets this run again without doubling the buttons; the separators added first
    // and last frame the buttons at both ends.
    tbToolBar->clear();
    tbToolBar->addSeparator();
    for (const ToolbarButton &b : ToolbarButtons()) {
        if (b.key == nullptr) {
            tbToolBar->addSeparator();
            continue;
        }
        QIcon icon(ToolbarPicture(b.image));
        icon.addPixmap(ToolbarPicture(b.image, 2));
        QAction *a = tbToolBar->addAction(icon, QString());
        const QString key = QString::fromLatin1(b.key);
        const QString target = QString::fromLatin1(b.runs);
        a->setObjectName(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        a->setStatusTip(QString::fromUtf8(b.tip));
        actions_.insert(key, a);
        runs_.insert(key, target);
        // Only availability is applied here; applyCommandState later narrows buttons whose names
        // are members of a command group.
        a->setEnabled(available(key));
        connect(a, &QAction::triggered, this, [this, target] { runButton(target); });
        // MenuButtonPopup splits the button: its face runs the main command and its arrow opens
        // the drop-down list.
        if (!b.items.empty()) {
            auto *menu = new QMenu(tbToolBar);
            for (const auto &[itemKey, text, runs] : b.items) {
                QAction *item = menu->addAction(QString::fromUtf8(text));
                const QString itemTarget = QString::fromLatin1(runs);
                item->setObjectName(QString::fromLatin1(itemKey));
                actions_.insert(item->objectName(), item);
                runs_.insert(item->objectName(), itemTarget);
                item->setEnabled(available(item->objectName()));
                // Drop-down items skip runButton's busy check and call their target directly, as
                // long as it is enabled.
                connect(item, &QAction::triggered, this, [this, itemTarget] {
                    if (QAction *t = action(itemTarget); t != nullptr && t->isEnabled())
                        t->trigger();
                });
            }
            a->setMenu(menu);
            if (auto *button = qobject_cast<QToolButton *>(tbToolBar->widgetForAction(a)))
                button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    tbToolBar->addSeparator();
}

void frmMain::buildPopupMenus()
{
    // Each pop-up item runs the window's item of the same command.
    const auto item = [this](QMenu *menu, const char *name, const char *caption, const char *runs) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        actions_.insert(a->objectName(), a);
        if (runs != nullptr) {
            const QString target = QString::fromLatin1(runs);
            runs_.insert(a->objectName(), target);
            connect(a, &QAction::triggered, this, [this, target] {
                if (QAction *t = action(target))
                    t->trigger();
            });
        }
        // The enabled state set here holds until applyCommandState changes it for items that
        // belong to a command group.
        a->setEnabled(available(a->objectName()));
        return a;
    };
    const auto sub = [this](QMenu *menu, const char *name, const char *caption) {
        QMenu *m = menu->addMenu(QString::fromUtf8(caption));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        actions_.insert(m->menuAction()->objectName(), m->menuAction());
        m->menuAction()->setEnabled(available(m->menuAction()->objectName()));
        return m;
    };

    mnuPopEdit = new QMenu(QStringLiteral("編集"), this);
    // Pop-up for the entry list, opened by a right click in contentsEvent.
    item(mnuPopEdit, "mnuPopExtSelection", "選択ﾌｧｲﾙ解凍(&E)", "mnuExtSelection");
    connect(item(mnuPopEdit, "mnuPopChangeExtSelect", "指定ﾌｫﾙﾀﾞに解凍(&F)...", nullptr), &QAction::triggered, this,
            [this] { ExtractSelection(true); });
    mnuPopEdit->addSeparator();
    QMenu *copy = sub(mnuPopEdit, "mnuPopEditFileCopy", "特定ﾌｫﾙﾀﾞにｺﾋﾟｰ(&P)");
    item(copy, "mnuPopCopyDesktop", "ﾃﾞｽｸﾄｯﾌﾟ(&D)", "mnuCopyDesktop");
    item(copy, "mnuPopCopyArcFile", "書庫と同じﾌｫﾙﾀﾞ(&A)", "mnuCopyArcFile");
    item(copy, "mnuPopCopyOptionDir", "設定任意ﾌｫﾙﾀﾞ(&O)", "mnuCopyOptionDir");
    copy->addSeparator();
    item(copy, "mnuPopCopyMyDocuments", "ﾏｲ ﾄﾞｷｭﾒﾝﾄ(&M)", "mnuCopyMyDocuments");
    item(copy, "mnuPopCopyWindows", "ｳｨﾝﾄﾞｳｽﾞ(&W)", "mnuCopyWindows");
    item(copy, "mnuPopCopySystem", "ｼｽﾃﾑ(&S)", "mnuCopySystem");
    copy->addSeparator();
    item(copy, "mnuPopCopyAppoint", "ｺﾋﾟｰ先を指定(&C)...", "mnuCopyAppoint");
    mnuPopEdit->addSeparator();
    QMenu *add = sub(mnuPopEdit, "mnuPopEditAdd", "追加圧縮(&C)");
    item(add, "mnuPopEditFileAdd", "ﾌｧｲﾙ指定(&F)...", "mnuEditFileAdd");
    item(add, "mnuPopEditFolderAdd", "ﾌｫﾙﾀﾞ指定(&D)...", "mnuEditFolderAdd");
    item(mnuPopEdit, "mnuPopEditFileDelete", "格納ﾌｧｲﾙ削除(&D)", "mnuEditFileDelete");
    connect(item(mnuPopEdit, "mnuPopEditFileRename", "格納ﾌｧｲﾙ名変更(&N)", nullptr), &QAction::triggered, this,
            [this] { RenameEntryFromPopup(); });
    mnuPopEdit->addSeparator();
    connect(item(mnuPopEdit, "mnuPopEditOpenExecute", "関連付けで開く(&O)", nullptr), &QAction::triggered, this,
            [this] { ViewSelectedEntry(int(ViewAction::ViewExecuteOpenFile)); });
    mnuPopEdit->addSeparator();
    item(mnuPopEdit, "mnuPopEditView", "閲覧(&V)", "mnuEditView");
    connect(item(mnuPopEdit, "mnuPopEditProperty", "ﾌﾟﾛﾊﾟﾃｨ(&R)", nullptr), &QAction::triggered, this,
            [this] { ViewSelectedEntry(int(ViewAction::ViewProperty)); });
    mnuPopEdit->addSeparator();
    item(mnuPopEdit, "mnuPopEditSelectAll", "すべて選択(&A)", "mnuEditSelectAll");
    item(mnuPopEdit, "mnuPopEditInvertSelection", "選択の切り替え(&I)", "mnuEditInvertSelection");

    // Pop-up for the archive list; eventFilter runs it with exec and only afterwards reselects the
    // open archive.
    mnuPopLvArcEdit = new QMenu(QStringLiteral("編集"), this);
    item(mnuPopLvArcEdit, "mnuPopLvArcExtAll", "すべて解凍(&M)", "mnuExtAll");
    connect(item(mnuPopLvArcEdit, "mnuPopLvArcChangeExtAll", "指定ﾌｫﾙﾀﾞに解凍(&F)...", nullptr), &QAction::triggered, this,
            [this] { ExtractAll(true); });
    mnuPopLvArcEdit->addSeparator();
    QMenu *arcAdd = sub(mnuPopLvArcEdit, "mnuPopLvArcAdd", "追加圧縮(&C)");
    item(arcAdd, "mnuPopLvArcFileAdd", "ﾌｧｲﾙ指定(&F)...", "mnuEditFileAdd");
    item(arcAdd, "mnuPopLvArcFolderAdd", "ﾌｫﾙﾀﾞ指定(&D)...", "mnuEditFolderAdd");
    connect(item(mnuPopLvArcEdit, "mnuPopLvArcFileDelete", "書庫ﾌｧｲﾙ削除(&D)", nullptr), &QAction::triggered, this,
            [this] { DeleteArchiveFile(); });
    connect(item(mnuPopLvArcEdit, "mnuPopLvArcFileRename", "書庫ﾌｧｲﾙ名変更(&N)", nullptr), &QAction::triggered, this,
            [this] { RenameArchiveFromPopup(); });
    mnuPopLvArcEdit->addSeparator();
    QMenu *toSfx = sub(mnuPopLvArcEdit, "mnuPopLvArcSfxChange", "自己解凍書庫に変換(&S)");
    item(toSfx, "mnuPopLvArcSfxDelete", "変換元削除(&D)", "mnuEditSfxDelete");
    item(toSfx, "mnuPopLvArcSfxSave", "変換元保存(&S)", "mnuEditSfxSave");
    QMenu *toPlain = sub(mnuPopLvArcEdit, "mnuPopLvArcNormalChange", "通常書庫に変換(&O)");
    item(toPlain, "mnuPopLvArcNormalDelete", "変換元削除(&D)", "mnuEditNormalDelete");
    item(toPlain, "mnuPopLvArcNormalSave", "変換元保存(&S)", "mnuEditNormalSave");
    mnuPopLvArcEdit->addSeparator();
    connect(item(mnuPopLvArcEdit, "mnuPopLvArcProperty", "ﾌﾟﾛﾊﾟﾃｨ(&R)", nullptr), &QAction::triggered, this,
            [this] { ShowArchiveProperties(); });

    // Pop-up for the folder tree, shown through ShowTreeMenu at the point the tree gives.
    mnuPopFile = new QMenu(QStringLiteral("ﾌｧｲﾙ"), this);
    item(mnuPopFile, "mnuPopFileArcFileOpen", "書庫を開く(&O)...", "mnuFileArcFileOpen");
    mnuPopFile->addSeparator();
    const auto fileFolder = [&](const char *name, const char *caption, const char *file, const char *fileRuns,
                                const char *folder, const char *folderRuns) {
        QMenu *m = sub(mnuPopFile, name, caption);
        item(m, file, "ﾌｧｲﾙ指定(&F)...", fileRuns);
        item(m, folder, "ﾌｫﾙﾀﾞ指定(&D)...", folderRuns);
    };
    fileFolder("mnuPopFileArcNew", "新規書庫作成(&N)", "mnuPopFileArcFile", "mnuFileArcFile", "mnuPopFileArcFolder", "mnuFileArcFolder");
    fileFolder("mnuPopFileSfxNew", "自己解凍書庫作成(&S)", "mnuPopFileSfxFile", "mnuFileSfxFile", "mnuPopFileSfxFolder", "mnuFileSfxFolder");
    mnuPopFile->addSeparator();
    fileFolder("mnuPopFileEachComp", "個別圧縮(&C)", "mnuPopFileEachFile", "mnuFileEachFile", "mnuPopFileEachFolder", "mnuFileEachFolder");
    fileFolder("mnuPopFileNoComp", "無圧縮ｱｰｶｲﾌﾞ(&A)", "mnuPopFileNoCompFile", "mnuFileNoCompFile", "mnuPopFileNoCompFolder", "mnuFileNoCompFolder");
    fileFolder("mnuPopFileMultiVolume", "ﾏﾙﾁﾎﾞﾘｭｰﾑ圧縮(&M)", "mnuPopFileMultiFile", "mnuFileMultiFile", "mnuPopFileMultiFolder", "mnuFileMultiFolder");
    fileFolder("mnuPopFilePassWord", "ﾊﾟｽﾜｰﾄﾞ圧縮(&P)", "mnuPopFilePassWordFile", "mnuFilePassWordFile", "mnuPopFilePassWordFolder", "mnuFilePassWordFolder");
    mnuPopFile->addSeparator();
    // Added directly rather than through sub, so its enabled state is not taken from Implemented
    // here.
    QMenu *explorer = mnuPopFile->addMenu(QStringLiteral("ｴｸｽﾌﾟﾛｰﾗで開く(&E)"));
    explorer->menuAction()->setObjectName(QStringLiteral("mnuPopFileExplorer"));
    actions_.insert(QStringLiteral("mnuPopFileExplorer"), explorer->menuAction());
    item(explorer, "mnuPopFileOpenExtExplorer", "解凍ﾌｧｲﾙ(&F)", "mnuFileOpenExtExplorer");
    item(explorer, "mnuPopFileOpenArcExplorer", "作成書庫(&A)", "mnuFileOpenArcExplorer");
    explorer->addSeparator();
    item(explorer, "mnuPopFileOpenDirExplorer", "開いている書庫(&O)", "mnuFileOpenDirExplorer");
}

void frmMain::LoadWindowSettings()
{
    // Without a screen, the saved position is read against a 1024 by 768 area at the origin.
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
    // The screen size is passed in twips so the loader can work in the same unit as the saved
    // values.
    saved_ = zb::LoadWindowSettings(env_.settings, twips(screen.width()), twips(screen.height()));
    state_.RecentArchives = saved_.recent;
    action(QStringLiteral("mnuFileAddList"))->setChecked(saved_.addList);
    action(QStringLiteral("mnuFileSelectArcType"))->setChecked(saved_.selType);
    action(QStringLiteral("mnuFileRecentAdd"))->setChecked(saved_.addRecent);
    splitX_ = saved_.splitX;
    splitY_ = saved_.splitY;
    action(QStringLiteral("mnuViewToolbar"))->setChecked(saved_.toolBar);
    action(QStringLiteral("mnuViewEvery"))->setChecked(saved_.viewEvery);
    action(QStringLiteral("mnuViewSelect(1)"))->setChecked(saved_.viewSelect);
    action(QStringLiteral("mnuViewSelect(0)"))->setChecked(!saved_.viewSelect);
    tbToolBar->setVisible(saved_.toolBar);
    // Saved positions are relative to the screen's origin, so the origin is added back.
    move(screen.x() + px(saved_.left), screen.y() + px(saved_.top));
    // A saved size of zero or less still gives a window at least one pixel wide and high.
    resize(std::max(px(saved_.width), 1), std::max(px(saved_.height), 1));
}

void frmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!laidOut_) {
        // The saved size is the outer one: take the frame off once it is known.
        laidOut_ = true;
        // The saved width and height include the frame; the difference between frame and client
        // size is only known once shown. isEmpty is true when either part is zero or less, for
        // example on a frameless window.
        const QSize frame = frameGeometry().size() - size();
        if (!frame.isEmpty() && !isMaximized() && !isFullScreen())
            resize(size() - frame);
    }
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    // The panes follow the client area (its own resize, below), which the
    // window's layout sizes after this.
    QMainWindow::resizeEvent(event);
}

void frmMain::place(QWidget *widget, const QRectF &r, bool keepHeight)
{
    // A negative size is not applied: the control keeps what it had.
    QRect g = widget->geometry();
    if (r.x() >= 0)
        g.moveLeft(px(r.x()));
    if (r.y() >= 0)
        g.moveTop(px(r.y()));
    if (r.width() >= 0)
        g.setWidth(px(r.width()));
    if (!keepHeight && r.height() >= 0)
        g.setHeight(px(r.height()));
    widget->setGeometry(g);
}

void frmMain::LayoutPanes(double x, double y)
{
    // Laid out once shown: before that the client area has no size of its
    // own, and the clamps would move the saved splitters.
    if (inLayout_ || client_ == nullptr || !isVisible())
        return;
    // The geometry changes below can send events that lead back here; the flag stops a nested
    // layout halfway through this one.
    inLayout_ = true;
    const QRect frame = frameGeometry();
    // Every frame measure is passed in twips; zb::LayoutPanes returns the rectangles and may clamp
    // the splitters, so the stored splitX_ and splitY_ are its values, not the ones asked for.
    PaneFrame f;
    f.windowWidth = twips(frame.width());
    f.frameWidth = twips(frame.width() - client_->width());
    f.clientHeight = twips(client_->height());
    f.toolbarVisible = action(QStringLiteral("mnuViewToolbar"))->isChecked();
    f.maximised = isMaximized() || isFullScreen();
    state_.FrameExtraHeight = twips(frame.height() - client_->height());
    f.frameExtraHeight = state_.FrameExtraHeight;
    layout_ = zb::LayoutPanes(f, x, y);
    splitX_ = layout_.splitX;
    splitY_ = layout_.splitY;
    // The vertical splitter's drag is later bounded by these two limits in moveSplitterDrag.
    state_.SplitterTopLimit = layout_.splitterTopLimit;
    state_.SplitterBottomLimit = layout_.splitterBottomLimit;

    const int clientWidth = client_->width();
    tbToolBar->setGeometry(0, 0, clientWidth, px(kToolbarHeight));
    // The title strip sits under the toolbar only while the toolbar is shown; otherwise it takes
    // the top of the client area.
    picTitles->setGeometry(0, f.toolbarVisible ? px(kToolbarHeight) : 0, clientWidth, px(kTitleStripHeight));
    place(Drive1, layout_.driveCombo, true);
    place(txtTitle, layout_.titleBox);
    place(tvwDir, layout_.tree);
    place(lvArcFile, layout_.archiveList);
    place(lvFileList, layout_.contentsList);
    place(imgSplitterX, layout_.handleX);
    place(imgSplitterY, layout_.handleY);
    // A mask shown during a scan follows its list so it still covers it after a resize.
    if (picLvArcFileMask->isVisible())
        picLvArcFileMask->setGeometry(lvArcFile->geometry());
    if (picLvFileListMask->isVisible())
        picLvFileListMask->setGeometry(lvFileList->geometry());

    const int statusTop = client_->height() - px(kStatusBarHeight);
    sbStatusBar->setGeometry(0, statusTop, clientWidth, px(kStatusBarHeight));
    // Date and time panels are fixed at 1500 and 1000 twips; the status panel takes what is left,
    // never less than zero.
    const int dateWidth = px(1500);
    const int timeWidth = px(1000);
    panels_[0]->setGeometry(0, 2, std::max(clientWidth - dateWidth - timeWidth, 0), sbStatusBar->height() - 2);
    panels_[1]->setGeometry(panels_[0]->width(), 2, dateWidth, sbStatusBar->height() - 2);
    panels_[2]->setGeometry(panels_[0]->width() + dateWidth, 2, timeWidth, sbStatusBar->height() - 2);
    // ShowProgress places the bar and stop button over panels 0 and 1, so it is rerun after those
    // panels move.
    if (pbProgressBar->isVisible())
        ShowProgress();
    inLayout_ = false;

    // The window grows back to keep the tree at its minimum height.
    if (layout_.windowHeight && !f.maximised) {
        const int wanted = px(*layout_.windowHeight);
        // The extra pixel absorbs rounding from the twips conversion, so the window is not resized
        // for a one-pixel difference.
        if (wanted > frame.height() + 1)
            resize(width(), height() + (wanted - frame.height()));
    }
}

void frmMain::beginSplitterDrag(bool vertical)
{
    // The direction is remembered for the move and release events that follow on the same handle.
    draggingVertical_ = vertical;
    state_.SplitterDragging = true;
    if (vertical) {
        const QRect h = imgSplitterX->geometry();
        // The drag bar is inset by 15 twips at each end of the handle, 30 in all.
        picSplitterX->setGeometry(h.x(), h.y() + px(15), h.width(), h.height() - px(30));
        picSplitterX->show();
        picSplitterX->raise();
    } else {
        const QRect h = imgSplitterY->geometry();
        picSplitterY->setGeometry(h.x() + px(15), h.y(), h.width() - px(30), h.height());
        picSplitterY->show();
        picSplitterY->raise();
    }
}

void frmMain::moveSplitterDrag(int pixels)
{
    if (!state_.SplitterDragging)
        return;
    if (draggingVertical_) {
        // DragBarX gets the pointer position and the window width, both in twips, and gives the
        // bar's position.
        const double at = DragBarX(twips(pixels), twips(frameGeometry().width()));
        picSplitterX->move(px(at), picSplitterX->y());
    } else {
        // The vertical drag is bounded by the limits the last LayoutPanes stored in state_.
        const double at = DragBarY(twips(pixels), state_.SplitterTopLimit, state_.SplitterBottomLimit);
        picSplitterY->move(picSplitterY->x(), px(at));
    }
}

void frmMain::endSplitterDrag()
{
    if (!state_.SplitterDragging)
        return;
    if (draggingVertical_) {
        // Releasing commits the bar's position through LayoutPanes, which may clamp it; the other
        // splitter keeps its value.
        LayoutPanes(twips(picSplitterX->x()), splitY_);
        picSplitterX->hide();
    } else {
        LayoutPanes(splitX_, twips(picSplitterY->y()));
        picSplitterY->hide();
    }
    state_.SplitterDragging = false;
}

void frmMain::ShowProgress()
{
    // Disabled panels dim their text under the bar and button laid over them.
    panels_[0]->setEnabled(false);
    panels_[1]->setEnabled(false);
    const QRect bar = sbStatusBar->geometry();
    pbProgressBar->setGeometry(panels_[0]->x(), bar.y() + px(15), panels_[0]->width(), bar.height() - px(15));
    // The value resets only when the bar first appears, so LayoutPanes can rerun this without
    // losing progress.
    if (!pbProgressBar->isVisible())
        pbProgressBar->setValue(0);
    pbProgressBar->show();
    pbProgressBar->raise();
    // The stop button covers the date panel, inset 20 twips from its left.
    cmdStop->setGeometry(panels_[1]->x() + px(20), bar.y() + px(25), panels_[1]->width() - px(20),
                         bar.height() - px(35));
    cmdStop->show();
    cmdStop->raise();
}

void frmMain::HideProgress()
{
    pbProgressBar->hide();
    cmdStop->hide();
    panels_[0]->setEnabled(true);
    panels_[1]->setEnabled(true);
}

void frmMain::setProgress(int percent)
{
    // Values above 100 are dropped, not clamped; a count that overshoots leaves the bar where it
    // was.
    if (percent <= 100)
        pbProgressBar->setValue(percent);
}

bool frmMain::progressShown() const
{
    // While the window is hidden, isVisible is false for every child, so a bar that was shown
    // counts as shown when it is not explicitly hidden.
    return pbProgressBar->isVisible() || (!isVisible() && !pbProgressBar->isHidden());
}

QString frmMain::statusText() const
{
    return panels_[0]->text();
}

QString frmMain::titleText() const
{
    return txtTitle->text();
}

void frmMain::setStatus(const QString &text)
{
    panels_[0]->setText(text);
}

bool frmMain::lzhOnly() const
{
    return action(QStringLiteral("mnuViewSelect(0)"))->isChecked();
}

QString frmMain::currentFolder() const
{
    return tree_->folderOfKey(tree_->CurrentFolderKey());
}

void frmMain::ResetTitles()
{
    setWindowTitle(texts::kTitle);
    txtTitle->setText(kNoArchiveOpen);
    setStatus(QString());
}

void frmMain::ClearPanes()
{
    // Clears both lists, the titles and the open-archive fields, and sets the commands back to the
    // no-archive state.
    archives_->clear();
    entryModel_->clear();
    ResetTitles();
    resetCommandState();
    state_.OpenArchivePath.clear();
    state_.OpenArchiveName.clear();
}

void frmMain::MaskArchiveList()
{
    // The title names the scan while the list is hidden under its mask.
    setWindowTitle(texts::kTitle + QStringLiteral(" - ") + kMaskCaption);
    lvArcFile->hide();
    picLvArcFileMask->setGeometry(lvArcFile->geometry());
    picLvArcFileMask->show();
}

void frmMain::AutoSizeArchiveColumns()
{
    QHeaderView *header = lvArcFile->header();
    // Columns before the attribute column fit their contents but are never narrower than their
    // header text.
    for (int column = 0; column < ArchiveListModel::AttributeColumn; ++column) {
        lvArcFile->resizeColumnToContents(column);
        const int headerWidth = header->sectionSizeHint(column);
        if (header->sectionSize(column) < headerWidth)
            header->resizeSection(column, headerWidth);
    }
    header->resizeSection(ArchiveListModel::AttributeColumn, px(kAttributeColumnFitted));
}

int frmMain::CountCandidates(const QString &folder, const QString &pattern) const
{
    // A pattern outside the current view's list counts zero, so in the LZH view only LZH patterns
    // add to the file count.
    if (!ArchiveListPatterns(lzhOnly()).contains(pattern))
        return 0;
    return static_cast<int>(MatchingFiles(folder, pattern).size());
}

void frmMain::FillArchiveList(const QString &folder, bool keepCount)
{
    // keepCount lets a caller preset FolderFileCount and finish the list itself; ShowVolumes uses
    // this.
    if (!keepCount)
        state_.FolderFileCount = 0;
    state_.ProgressCount = 0;
    ResetTitles();
    state_.ListingFolder = true;
    state_.WindowBusy = true;
    env_.state.StopRequested = false;
    if (!archives_->isEmpty())
        archives_->clear();
    // All patterns are passed in both views: CountCandidates and AddMatchingArchives each drop
    // those the LZH view excludes.
    const QStringList patterns = ArchiveListPatterns(false);
    for (const QString &pattern : patterns)
        state_.FolderFileCount += CountCandidates(folder, pattern);
    MaskArchiveList();
    // Progress is shown only for more than 15 candidate files; smaller folders list without
    // pumping events.
    if (state_.FolderFileCount > 15)
        ShowProgress();
    for (const QString &pattern : patterns)
        AddMatchingArchives(folder, pattern, false);
    // A caller keeping the count also calls FinishArchiveList itself, after adding its own rows.
    if (!keepCount)
        FinishArchiveList();
    state_.WindowBusy = false;
}

void frmMain::AddMatchingArchives(const QString &folder, const QString &pattern, bool showProgress)
{
    const bool lzhView = lzhOnly();
    // Only a folder scan is filtered by view; AddSingleArchive clears ListingFolder so a single
    // named file is listed in either view.
    if (lzhView && state_.ListingFolder && !ArchiveListPatterns(true).contains(pattern))
        return;
    // Executables are candidates only when probing finds an archive in them; the guard holds the
    // cursor setting for the whole loop.
    const bool probe = pattern.toUpper().endsWith(QLatin1String(".EXE"));
    std::optional<ProbeCursorGuard> cursors;
    if (probe)
        cursors.emplace(env_.archivers, lzhView);
    const bool exeView = pattern.compare(QLatin1String("*.EXE"), Qt::CaseInsensitive) == 0;
    for (const QString &name : MatchingFiles(folder, pattern)) {
        const QString path = JoinPath(folder, name);
        bool admitted = true;
        if (probe)
            admitted = ExecutableIsArchive(env_.archivers, path, lzhView && exeView);
        if (admitted) {
            const QString typeName = seams_.fileTypes.fileTypeName(path);
            const QFileInfo info(path);
            // A file without a type name, or gone since it was matched, gets no row.
            if (!typeName.isEmpty() && info.exists()) {
                // Probed executables each keep their own icon under their name; other files share
                // one icon per pattern.
                const QString iconKey = probe ? name : pattern;
                if (!archives_->hasIcon(iconKey))
                    archives_->setIcon(iconKey, seams_.fileTypes.fileIcon(path));
                archives_->addRow({name, typeName, ArchiveSizeText(info.size()),
                                   ArchiveTimeText(info.lastModified()),
                                   ArchiveAttributeText(name.startsWith(QLatin1Char('.')), !info.isWritable()), iconKey});
            }
        }
        // With 20 files, the fifth one processed sets the bar to 5 * 100 / 20 = 25. Pumping events
        // here is what lets a click on the stop button be seen.
        if ((state_.ListingFolder || showProgress) && state_.FolderFileCount > 15) {
            env_.events.processEvents();
            if (env_.state.StopRequested)
                break;
            ++state_.ProgressCount;
            setProgress(static_cast<int>(state_.ProgressCount * 100.0 / state_.FolderFileCount));
        }
    }
}

void frmMain::FinishArchiveList()
{
    AutoSizeArchiveColumns();
    // A name asked for by the caller is selected if the scan found it; otherwise the selection is
    // left as it was.
    if (!state_.ArchiveToSelect.isEmpty()) {
        const int row = archives_->rowOf(state_.ArchiveToSelect);
        if (row >= 0)
            selectArchiveRow(row);
    }
    picLvArcFileMask->hide();
    lvArcFile->show();
}

void frmMain::selectArchiveRow(int row)
{
    // The flag is restored rather than cleared, so a caller that was busy stays busy.
    const bool busy = state_.WindowBusy;
    state_.WindowBusy = true;  // a selection made here opens nothing by itself
    const QModelIndex index = archives_->index(row, 0);
    lvArcFile->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lvArcFile->scrollTo(index);
    state_.WindowBusy = busy;
}

int frmMain::selectedArchiveRow() const
{
    const QModelIndex index = lvArcFile->selectionModel()->currentIndex();
    // No current row gives -1, which callers turn into OpenArchiveIndex 0, meaning no archive.
    return index.isValid() ? index.row() : -1;
}

void frmMain::ArchiveColumnClick(int column)
{
    // OpenArchiveIndex is 1-based with 0 for none; the open archive is selected first so the
    // selection follows it through the sort.
    if (archives_->isEmpty())
        return;
    if (state_.OpenArchiveIndex > 0)
        selectArchiveRow(state_.OpenArchiveIndex - 1);
    const Qt::SortOrder flipped =
        archives_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    archives_->sortRows(column, flipped);
    // After the sort the open archive may sit on another row; its new position is stored back.
    state_.OpenArchiveIndex = selectedArchiveRow() + 1;
}

void frmMain::SelectFirstArchive()
{
    // Sorting descending first makes the following column click, which flips the model's order,
    // start from a known order whatever the list held before.
    if (state_.ArchiveToSelect.isEmpty()) {
        archives_->sortRows(ArchiveListModel::SizeColumn, Qt::DescendingOrder);
        state_.OpenArchiveIndex = 0;
        ArchiveColumnClick(ArchiveListModel::SizeColumn);
        selectArchiveRow(0);
    }
    state_.WindowBusy = false;
    // With "always open" checked, or an archive asked for, the selected archive is opened at once;
    // otherwise only the count is shown.
    if (action(QStringLiteral("mnuViewEvery"))->isChecked() || !state_.ArchiveToSelect.isEmpty()) {
        OpenSelectedArchive();
        return;
    }
    entryModel_->clear();
    ResetTitles();
    resetCommandState();
    const int count = archives_->rowCount();
    const QString folder = ShownFolder(currentFolder());
    // One archive gives the singular form with the space-key hint; two or more give the plural
    // form with the arrow-key hint.
    setStatus(folder + QStringLiteral("： ") + QString::number(count)
              + (count < 2 ? QStringLiteral(" Archive File （ｽﾍﾟｰｽ ｷｰで書庫を開く）")
                           : QStringLiteral(" Archive Files （↑↓ｷｰで書庫を指定，ｽﾍﾟｰｽ ｷｰで開く）")));
    state_.OpenArchiveIndex = selectedArchiveRow() + 1;
    state_.OpenArchivePath.clear();
    state_.OpenArchiveName.clear();
    lvArcFile->setFocus();
}

void frmMain::ShowNoArchives(const QString &folder)
{
    entryModel_->clear();
    ResetTitles();
    resetCommandState();
    setStatus(ShownFolder(folder)
              + (lzhOnly() ? QStringLiteral("： LZH書庫はありません。") : QStringLiteral("： 書庫ﾌｧｲﾙはありません。")));
    state_.OpenArchivePath.clear();
    state_.OpenArchiveName.clear();
}

void frmMain::OpenSelectedArchive()
{
    // Returns at once while busy; selectArchiveRow relies on this, so a selection it makes opens
    // nothing.
    if (state_.WindowBusy || archives_->isEmpty())
        return;
    env_.state.StopRequested = false;
    state_.WindowBusy = true;
    // Passwords remembered for the previous archive are dropped before another is opened.
    env_.state.yz1.remembered.clear();
    state_.PasswordMismatch = false;
    state_.ProgressCount = 0;
    ResetTitles();
    entryModel_->clear();

    // The archive: the one asked for, else the selected one.
    if (!state_.ArchiveToSelect.isEmpty()) {
        const int row = archives_->rowOf(state_.ArchiveToSelect);
        if (row >= 0) {
            selectArchiveRow(row);
        } else {
            // An archive asked for but not listed falls back to the first row after the same size
            // sort SelectFirstArchive uses.
            archives_->sortRows(ArchiveListModel::SizeColumn, Qt::DescendingOrder);
            state_.OpenArchiveIndex = 0;
            ArchiveColumnClick(ArchiveListModel::SizeColumn);
            selectArchiveRow(0);
        }
    }
    int row = selectedArchiveRow();
    // With nothing selected, the first row is opened.
    if (row < 0) {
        row = 0;
        selectArchiveRow(0);
    }
    const QString name = archives_->rowAt(row).name;
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    if (state_.ReopenAfterChange) {
        setWindowTitle(texts::kTitle + QStringLiteral(" - ") + quoted + QStringLiteral(" を更新しています．．．"));
    } else {
        setWindowTitle(texts::kTitle + QStringLiteral(" - ") + quoted + QStringLiteral(" を開いています．．．"));
        setStatus(QStringLiteral("書庫の状態を確認中．．．"));
    }
    ListArchiveContents(currentFolder(), name);
    state_.OpenArchiveIndex = selectedArchiveRow() + 1;
    state_.Yz1ReusePassword.clear();

    const QString lead = name + QStringLiteral("： ");
    // Three outcomes: entries were listed; the listing stopped before the archive was named; or it
    // was named but gave no entries, for which the status tells a password mismatch, an empty
    // archive or an unreadable one.
    if (!entryModel_->isEmpty()) {
        setStatus(lead + state_.ArchiveSummary);
        ShowOpenArchiveTitles();
        lvFileList->clearSelection();
        commands_.ArchiveOpened(true);
    } else if (state_.OpenArchiveName.isEmpty()) {
        commands_.ApplyNoArchiveState();
        commands_.ArchiveOpened(false);
    } else {
        if (state_.PasswordMismatch)
            setStatus(lead + QStringLiteral("格納ﾌｧｲﾙを取得できません。［ﾊﾟｽﾜｰﾄﾞ 不一致］"));
        else if (state_.ProgressCount < 1)
            setStatus(lead + QStringLiteral("格納ﾌｧｲﾙがありません。"));
        else
            setStatus(lead + QStringLiteral("格納ﾌｧｲﾙを取得できません。"));
        ShowOpenArchiveTitles();
        commands_.ArchiveOpened(true);
    }
    commands_.ApplyNoSelectionState();
    applyCommandState();
    state_.ListingFolder = false;
    state_.WindowBusy = false;
    lvArcFile->scrollTo(archives_->index(selectedArchiveRow(), 0));
}

void frmMain::ListArchiveContents(const QString &folder, const QString &name)
{
    // The path is stored before the checks, so a later message can name it even when listing
    // fails.
    state_.OpenArchivePath = JoinPath(folder, name);
    // When the drive is not ready this returns with OpenArchiveName unchanged from the clear
    // OpenSelectedArchive did not make; the caller then sees whatever name remained.
    if (!EnsureDriveReady(env_.drives, env_.prompts, state_.OpenArchivePath, texts::kTitleDriveState))
        return;
    if (!QFileInfo(state_.OpenArchivePath).isFile()) {
        state_.OpenArchiveName.clear();
        setStatus(name + QStringLiteral("： 移動、ﾘﾈｰﾑ、または削除されています。"));
        setWindowTitle(texts::kTitle);
        ShowFileMissingMessage(env_.prompts, state_.OpenArchivePath, texts::kTitle);
        return;
    }
    state_.OpenArchiveType = ClassifyArchive(env_.archivers, state_.OpenArchivePath);
    const QString &key = state_.OpenArchiveType;
    // A type with a lister is listed; otherwise the code looks for a missing-library notice, then
    // for a library the extension needs.
    if (const std::optional<ListerSpec> spec = ListerForType(key)) {
        state_.EntryEditLevel = spec->editLevel;
        MaskContentsList();
        // Lists of 15 entries or fewer run without pumping events; longer ones pump after each
        // row, and returning false ends the listing when stop was pressed.
        const auto afterRow = [this](int rows, int count) {
            if (count <= 15)
                return true;
            env_.events.processEvents();
            if (env_.state.StopRequested)
                return false;
            setProgress(static_cast<int>(rows * 100.0 / count));
            return true;
        };
        // The count comes from the library module named by the lister's prefix; it sizes the
        // progress and is kept for the empty-archive test.
        int count = env_.archivers.module(spec->prefix).getFileCount(state_.OpenArchivePath);
        state_.ProgressCount = count;
        ListingProgress(count, true);
        EntryListing listing = ListArchiveEntries(env_.archivers, *spec, key, state_.OpenArchivePath, HandleOf(this),
                                                  seams_.fileTypes, afterRow, &state_.Yz1ReusePassword,
                                                  &env_.state.yz1.remembered);
        if (listing.passwordMismatch) {
            setStatus(QStringLiteral("ﾊﾟｽﾜｰﾄﾞ 不一致"));
            ShowInfoMessage(env_.prompts, QStringLiteral("パスワードが正しくありません。"), texts::kTitle);
            state_.PasswordMismatch = true;
        }
        // Icons are gathered by type name and key before the rows move into the model.
        EntryIconList icons;
        for (const EntryRow &row : listing.rows)
            icons.AddEntryIcon(seams_.fileTypes, {row.typeName, row.iconKey, QString()});
        entryModel_->setRows(std::move(listing.rows), std::move(icons));
        UnmaskContentsList();
        ListingProgress(count, false);
        state_.ArchiveSummary = listing.summary;
        // The name is set only on this path; an empty name is how OpenSelectedArchive tells that
        // no listing took place.
        state_.OpenArchiveName = name;
        commands_.ApplyArchiveKindState(spec->kind);
        return;
    }
    state_.OpenArchiveName.clear();
    if (const QString notice = MissingLibraryNotice(key); !notice.isEmpty()) {
        setWindowTitle(texts::kTitle + QStringLiteral(" - ") + name + DisplaySuffix(key));
        setStatus(notice);
        return;
    }
    const QString damaged = name + QStringLiteral("： 書庫が破損しているか、書庫ﾌｧｲﾙではありません。");
    setWindowTitle(texts::kTitle);
    // With the library count at exactly 9, the damaged notice is shown without the per-extension
    // check below.
    if (env_.archivers.availability.ExtractLibraryCount == 9) {
        setStatus(damaged);
        return;
    }
    const QString extension = QFileInfo(name).suffix().toUpper();
    const ArchiverAvailability &has = env_.archivers.availability;
    struct Need {
        QStringList extensions;
        bool present;
        QString library;
        QString suffix;
    };
    // Entries are checked in table order, and the first matching entry whose library is absent
    // sets the title and status and ends the search; RAR has two entries.
    const QList<Need> needs = {
        {{QStringLiteral("LZH")}, has.HasUnlha32, QStringLiteral("Unlha32.dll"), QStringLiteral(" [LHA(LZH)]")},
        {{QStringLiteral("ZIP")}, has.HasUnzip32, QStringLiteral("Unzip32.dll"), QStringLiteral(" [ZIP]")},
        {{QStringLiteral("CAB")}, has.HasCab32, QStringLiteral("Cab32.dll"), QStringLiteral(" [CAB]")},
        {{QStringLiteral("TAR"), QStringLiteral("TGZ"), QStringLiteral("TBZ"), QStringLiteral("TAZ"), QStringLiteral("GZ"),
          QStringLiteral("BZ2"), QStringLiteral("Z")}, has.HasTar32, QStringLiteral("Tar32.dll"), QString()},
        {{QStringLiteral("GZA"), QStringLiteral("BZA")}, has.HasBga32, QStringLiteral("Bga32.dll"), QString()},
        {{QStringLiteral("RAR")}, has.HasUnrar32, QStringLiteral("Unrar32.dll"), QStringLiteral(" [RAR]")},
        {{QStringLiteral("RAR")}, has.HasUnrar, QStringLiteral("Unrar.dll"), QStringLiteral(" [RAR]")},
        {{QStringLiteral("YZ1")}, has.HasYz1, QStringLiteral("Yz1.dll"), QStringLiteral(" [YZ1]")},
        {{QStringLiteral("7Z")}, has.Has7zip32, QStringLiteral("7-zip32.dll"), QStringLiteral(" [7-ZIP(7Z)]")},
    };
    bool known = false;
    for (const Need &need : needs) {
        if (!need.extensions.contains(extension))
            continue;
        known = true;
        if (!need.present) {
            // An entry without its own suffix uses the extension; for example "a.tgz" gives "
            // [TGZ]".
            const QString suffix = need.suffix.isEmpty() ? QStringLiteral(" [") + extension + QLatin1Char(']') : need.suffix;
            setWindowTitle(texts::kTitle + QStringLiteral(" - ") + name + suffix);
            setStatus(QStringLiteral("書庫操作に必要な \"") + need.library + QStringLiteral("\" が導入されていません。"));
            return;
        }
    }
    // Only a known extension or EXE gets the damaged notice; any other extension leaves the status
    // as it was.
    if (known || extension == QLatin1String("EXE"))
        setStatus(damaged);
}

void frmMain::ShowOpenArchiveTitles()
{
    setWindowTitle(texts::kTitle + QStringLiteral(" - ") + state_.OpenArchiveName + DisplaySuffix(state_.OpenArchiveType));
    txtTitle->setText(kNoArchiveOpen + QLatin1Char('\'') + state_.OpenArchivePath + QLatin1Char('\''));
    // The cursor is put back at the start so a long path shows its beginning.
    txtTitle->setCursorPosition(0);
}

void frmMain::MaskContentsList()
{
    lvFileList->hide();
    picLvFileListMask->setGeometry(lvFileList->geometry());
    picLvFileListMask->show();
}

void frmMain::UnmaskContentsList()
{
    AutoSizeEntryColumns();
    picLvFileListMask->hide();
    lvFileList->show();
}

void frmMain::AutoSizeEntryColumns()
{
    QHeaderView *header = lvFileList->header();
    // Fitting reads the rows a screen holds, not all of them.
    const int sample = std::min(entryModel_->rowCount(), 200);
    const QFontMetrics metrics(lvFileList->font());
    for (int column = 0; column < EntryListModel::AttributeColumn; ++column) {
        int width = header->sectionSizeHint(column);
        for (int row = 0; row < sample; ++row)
            width = std::max(width, metrics.horizontalAdvance(entryModel_->cellText(row, column)) + (column == 0 ? 32 : 12));
        header->resizeSection(column, width);
    }
    header->resizeSection(EntryListModel::AttributeColumn, px(kAttributeColumnFitted));
}

void frmMain::ListingProgress(int count, bool starting)
{
    if (count <= 15)
        return;
    // During a folder scan of more than 15 files the bar belongs to the scan: listing only resets
    // it and never hides it.
    const bool scanUsesIt = state_.ListingFolder && state_.FolderFileCount > 15;
    if (starting) {
        if (scanUsesIt)
            setProgress(0);
        else
            ShowProgress();
    } else if (!scanUsesIt) {
        HideProgress();
    }
}

void frmMain::EntryColumnClick(int column)
{
    // Each click flips the model's sort order, so two clicks on the same column sort it both ways.
    const Qt::SortOrder flipped = entryModel_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    entryModel_->sortRows(column, flipped);
}

int frmMain::SelectedEntryCount() const
{
    return static_cast<int>(lvFileList->selectionModel()->selectedRows().size());
}

void frmMain::SetAllEntriesSelected(bool selected)
{
    if (entryModel_->isEmpty()) {
        lvFileList->clearSelection();
        return;
    }
    // The selection spans the first cell of the first row to the last cell of the last row, so
    // every row is covered in full.
    const QItemSelection all(entryModel_->index(0, 0),
                             entryModel_->index(entryModel_->rowCount() - 1, EntryListModel::ColumnCount - 1));
    lvFileList->selectionModel()->select(all, selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Clear);
}

void frmMain::SelectAllEntries()
{
    SetAllEntriesSelected(true);
    // Selecting everything enables the entry commands up to the archive's edit level.
    commands_.EnableEntryCommands(state_.EntryEditLevel);
    applyCommandState();
    lvFileList->setFocus();
}

void frmMain::InvertEntrySelection()
{
    if (!entryModel_->isEmpty()) {
        const QItemSelection all(entryModel_->index(0, 0),
                                 entryModel_->index(entryModel_->rowCount() - 1, EntryListModel::ColumnCount - 1));
        // Toggle turns each selected row off and each unselected row on.
        lvFileList->selectionModel()->select(all, QItemSelectionModel::Toggle);
    }
    // The command state follows the result: entry commands are on only while at least one row
    // stays selected.
    if (SelectedEntryCount() > 0)
        commands_.EnableEntryCommands(state_.EntryEditLevel);
    else
        commands_.DisableEntryCommands();
    applyCommandState();
}

void frmMain::EndFolderScan()
{
    // The bar is hidden only if the scan showed it, i.e. for more than 15 files.
    if (state_.FolderFileCount > 15)
        HideProgress();
    state_.FolderFileCount = 0;
    state_.ProgressCount = 0;
    state_.ListingFolder = false;
}

void frmMain::ShowSelectedFolder()
{
    // Returns while a drive change is being synced, or while busy, so the tree's selection events
    // do not start a second scan.
    if (state_.DriveSyncActive || state_.busy())
        return;
    const QString key = tree_->selectedKey();
    const QString folder = tree_->folderOfKey(key);
    // Containers and unreachable network places have no folder; the panes are cleared instead of
    // scanned.
    if (folder.isEmpty()) {
        ClearPanes();
        state_.ListingFolder = false;
        state_.DriveSyncActive = false;
        return;
    }
    entryModel_->clear();
    FillArchiveList(folder, false);
    if (!archives_->isEmpty())
        SelectFirstArchive();
    else
        ShowNoArchives(folder);
    // EndFolderScan runs after the archive is opened, so a listing during the scan sees
    // ListingFolder still set.
    EndFolderScan();
    state_.DriveSyncActive = false;
}

void frmMain::ChooseView(int item)
{
    if (state_.busy())
        return;
    const QString folder = currentFolder();
    if (folder.isEmpty()) {
        ClearPanes();
        return;
    }
    QAction *clicked = action(QStringLiteral("mnuViewSelect(%1)").arg(item));
    QAction *other = action(QStringLiteral("mnuViewSelect(%1)").arg(1 - item));
    // The menu handler has already put the mark back, so a checked item means the view is
    // unchanged and nothing is done.
    if (clicked->isChecked())
        return;
    clicked->setChecked(true);
    other->setChecked(false);

    QString openName;
    if (!archives_->isEmpty()) {
        // The open archive is remembered by name, since its row number may differ in the new list.
        const int row = state_.OpenArchiveIndex > 0 ? state_.OpenArchiveIndex - 1 : selectedArchiveRow();
        if (row >= 0 && row < archives_->rowCount())
            openName = archives_->rowAt(row).name;
    }
    const QString status = statusText();
    // The contents list is covered while the archive list is rebuilt, then shown again as it was.
    picLvFileListMask->setGeometry(lvFileList->geometry());
    picLvFileListMask->show();
    FillArchiveList(folder, false);
    picLvFileListMask->hide();
    if (!archives_->isEmpty()) {
        const int row = openName.isEmpty() ? -1 : archives_->rowOf(openName);
        // If the open archive is absent from the new view, the first archive is taken instead and
        // ArchiveToSelect is cleared so SelectFirstArchive sorts and picks the first row.
        if (row < 0) {
            state_.ArchiveToSelect.clear();
            SelectFirstArchive();
        } else {
            selectArchiveRow(row);
            state_.OpenArchiveIndex = row + 1;
            ResetTitles();
            // The contents list still shows the open archive, so its name goes back into the title
            // box and the old status text is restored.
            if (!state_.OpenArchiveName.isEmpty())
                txtTitle->setText(kNoArchiveOpen + state_.OpenArchiveName);
            setStatus(status);
        }
        lvArcFile->setFocus();
    } else {
        ShowNoArchives(folder);
        tvwDir->setFocus();
    }
    EndFolderScan();
    state_.WindowBusy = false;
}

void frmMain::RefreshList()
{
    if (state_.busy())
        return;
    const QString folder = currentFolder();
    if (folder.isEmpty()) {
        ClearPanes();
        return;
    }
    if (!archives_->isEmpty()) {
        // The open archive, else the selected one, becomes ArchiveToSelect so the rebuilt list
        // selects and opens it again.
        const int row = state_.OpenArchiveIndex > 0 ? state_.OpenArchiveIndex - 1 : selectedArchiveRow();
        if (row >= 0 && row < archives_->rowCount())
            state_.ArchiveToSelect = archives_->rowAt(row).name;
    }
    const QString status = statusText();
    const bool wasOpen = !state_.OpenArchiveName.isEmpty();
    entryModel_->clear();
    // A YZ1 password given for the open archive is offered to its reopening.
    state_.Yz1ReusePassword = env_.state.yz1.remembered;
    FillArchiveList(folder, false);
    if (!archives_->isEmpty()) {
        if (action(QStringLiteral("mnuViewEvery"))->isChecked()) {
            SelectFirstArchive();
        } else if (wasOpen) {
            ResetTitles();
            resetCommandState();
            setStatus(ShownFolder(folder)
                      + QStringLiteral("： 書庫は開かれていません （↑↓ｷｰで開く書庫を指定，ｽﾍﾟｰｽ ｷｰで開く）"));
            state_.OpenArchivePath.clear();
            state_.OpenArchiveName.clear();
        } else {
            ResetTitles();
            setStatus(status);
        }
        state_.OpenArchiveIndex = selectedArchiveRow() + 1;
        lvArcFile->setFocus();
    } else {
        ShowNoArchives(folder);
        tvwDir->setFocus();
    }
    EndFolderScan();
    // Cleared at the end because SelectFirstArchive and OpenSelectedArchive read these fields
    // during the refill.
    state_.ArchiveToSelect.clear();
    state_.Yz1ReusePassword.clear();
    state_.WindowBusy = false;
}

void frmMain::AddSingleArchive(const QString &name)
{
    // The file name itself is the match pattern; clearing ListingFolder keeps the LZH view from
    // dropping it and keeps progress off.
    state_.ListingFolder = false;
    lvArcFile->hide();
    AddMatchingArchives(currentFolder(), name, false);
    AutoSizeArchiveColumns();
    lvArcFile->show();
}

void frmMain::RefreshArchiveItem()
{
    if (state_.ArchiveToSelect.isEmpty())
        return;
    // A listed archive is removed and added again so its size, date and attributes are read
    // afresh.
    int row = archives_->rowOf(state_.ArchiveToSelect);
    if (row < 0) {
        AddSingleArchive(state_.ArchiveToSelect);
        // A name that still matches nothing leaves the list as it is and opens nothing.
        if (archives_->rowOf(state_.ArchiveToSelect) < 0)
            return;
    } else {
        archives_->removeRowAt(row);
        AddSingleArchive(state_.ArchiveToSelect);
    }
    state_.WindowBusy = false;
    OpenSelectedArchive();
}

void frmMain::RelistAndOpen(const QString &folder)
{
    entryModel_->clear();
    // Network keys are reduced to their network path before scanning.
    FillArchiveList(ReduceNetworkKey(folder), false);
    // An archive the scan did not list, such as one outside the current view, is added by name so
    // it can still be opened.
    if (archives_->rowOf(state_.ArchiveToSelect) < 0)
        AddSingleArchive(state_.ArchiveToSelect);
    state_.WindowBusy = false;
    OpenSelectedArchive();
    EndFolderScan();
}

void frmMain::ShowVolumes(const QString &folder, const QString &firstVolume, const QString &shownBefore)
{
    // The last six characters are taken to be the two digits and ".cab". For example,
    // "setup01.cab" gives the base "setup", and "setup01.cab", "setup02.cab" and so on are
    // collected until a number is missing, at most up to 99.
    const QString base = firstVolume.left(std::max<qsizetype>(firstVolume.size() - 6, 0));
    QStringList volumes;
    for (int n = 1; n < 100; ++n) {
        const QString name = base + QStringLiteral("%1.cab").arg(n, 2, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(JoinPath(folder, name)))
            break;
        volumes.append(name);
    }
    const auto sortByName = [this] {
        archives_->sortRows(ArchiveListModel::NameColumn, Qt::DescendingOrder);
        ArchiveColumnClick(ArchiveListModel::NameColumn);
    };
    // A folder other than the one shown is selected in the tree first; in the full view the scan
    // lists the volumes itself.
    if (folder.compare(shownBefore, Qt::CaseInsensitive) != 0) {
        tree_->LocateFolderInTree(folder);
        if (!lzhOnly()) {
            sortByName();
            tvwDir->setFocus();
            ShowSelectedFolder();
        } else {
            entryModel_->clear();
            // In the LZH view the volumes are counted ahead of the scan, which keeps that count,
            // and then added by name since the scan skips them.
            state_.FolderFileCount = static_cast<int>(volumes.size());
            FillArchiveList(folder, true);
            state_.ListingFolder = false;
            for (const QString &volume : volumes) {
                if (archives_->rowOf(volume) < 0)
                    AddMatchingArchives(folder, volume, true);
            }
            sortByName();
            FinishArchiveList();
            state_.WindowBusy = false;
            OpenSelectedArchive();
            if (state_.FolderFileCount > 15)
                HideProgress();
        }
    } else {
        entryModel_->clear();
        MaskArchiveList();
        state_.FolderFileCount = static_cast<int>(volumes.size());
        if (state_.FolderFileCount > 15)
            ShowProgress();
        for (const QString &volume : volumes) {
            // In the folder already shown, each volume's row is replaced so its details are read
            // again.
            archives_->removeRowAt(archives_->rowOf(volume));
            AddMatchingArchives(folder, volume, true);
        }
        sortByName();
        FinishArchiveList();
        state_.WindowBusy = false;
        OpenSelectedArchive();
        if (state_.FolderFileCount > 15)
            HideProgress();
    }
    state_.FolderFileCount = 0;
    state_.ProgressCount = 0;
}

void frmMain::RefreshRecentMenu()
{
    for (int slot = 1; slot <= 8; ++slot) {
        QAction *item = action(QStringLiteral("mnuFileRecentFile(%1)").arg(slot));
        // Slot numbers are 1-based and the list is 0-based.
        const QString &path = state_.RecentArchives[static_cast<size_t>(slot - 1)];
        item->setData(path);
        item->setVisible(!path.isEmpty());
        // Each caption starts with an accelerator of the slot number, e.g. "&3 " for the third
        // slot.
        item->setText(path.isEmpty() ? QString()
                                     : QStringLiteral("&%1 ").arg(slot)
                                           + RecentCaption(path, env_.drives.driveOf(path).drive));
    }
    // Only the first slot is checked for showing the clear item and its separator.
    const bool any = !state_.RecentArchives[0].isEmpty();
    action(QStringLiteral("mnuFileDelRecentList"))->setVisible(any);
    action(QStringLiteral("mnuFileBar4"))->setVisible(any);
}

void frmMain::AddToRecent(const QString &path)
{
    // The menu is rebuilt only when the list actually changed.
    if (zb::AddToRecent(state_.RecentArchives, path))
        RefreshRecentMenu();
}

void frmMain::OpenRecent(int slot)
{
    const QString path = state_.RecentArchives[static_cast<size_t>(slot)];
    // An empty slot, or the archive already open, does nothing.
    if (path.isEmpty() || path == state_.OpenArchivePath)
        return;
    if (!EnsureDriveReady(env_.drives, env_.prompts, path, texts::kTitleDriveState))
        return;
    if (QFileInfo(path).isFile()) {
        OpenArchiveFile(path, false);
        return;
    }
    const QString text = QLatin1Char('"') + path + QStringLiteral("\" が見あたりません。\r\n")
        + QStringLiteral(" 移動、ﾘﾈｰﾑ、または削除されています。\r\n") + QStringLiteral(" この項目を履歴より削除しますか？");
    // A path no longer found as a file is offered for removal; only OK removes it, and the list is
    // saved at once.
    if (ShowButtonMessage(env_.prompts, text, QStringLiteral("Zelkobar - 履歴削除"), HandleOf(this), OkCancel,
                          kStyleIconQuestion) != IdOk)
        return;
    RemoveRecent(state_.RecentArchives, slot, env_.settings);
    RefreshRecentMenu();
}

void frmMain::ClearRecentList()
{
    const QString text = QStringLiteral("履歴を消去します。\r\nよろしいですか？");
    if (ShowButtonMessage(env_.prompts, text, QStringLiteral("Zelkobar - 履歴消去"), HandleOf(this), OkCancel,
                          kStyleIconQuestion) != IdOk)
        return;
    ClearRecent(state_.RecentArchives, env_.settings);
    RefreshRecentMenu();
}

void frmMain::AskAndOpenArchive()
{
    // The dialog starts from the current folder or the saved open-dialog folder, as
    // DialogStartFolder chooses.
    const QString folder = DialogStartFolder(env_, currentFolder(), ReduceNetworkKey(Read(env_.settings, keys::OpenDlgDir)));
    if (!seams_.askArchiveFile)
        return;
    const QString path = seams_.askArchiveFile(QStringLiteral("Zelkobar - 開く書庫の指定"), OpenArchiveDialogFilter(), folder);
    if (!path.isEmpty())
        OpenArchiveFile(path, false);
}

void frmMain::OpenArchiveFile(const QString &path, bool dropped)
{
    // Splits at the last "/": "C:/a/b.lzh" gives the folder "C:/a/" and the name "b.lzh".
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = path.mid(folder.size());
    const QString extension = UpperExtension(path);
    // The cursor mode is set only around the quick check and put back right after it.
    SetLibraryCursorMode(env_.archivers, 0);
    const QString quick = QuickArchiveType(env_.archivers, path);
    SetLibraryCursorMode(env_.archivers, -1);
    state_.ArchiveToSelect = name;
    const QString treeFolder = WithTrailingSlash(tree_->folderOfKey(tree_->selectedKey()));
    const bool onlyThis = action(QStringLiteral("mnuFileAddList"))->isChecked();
    const bool archiveName = FamilyForExtension(extension).has_value() || extension == QLatin1String("EXE");

    // An empty quick type means the file was not recognised: a dropped file without an archive
    // extension, or an EXE, gets a notice, and its folder is shown unless only the file is to be
    // listed.
    if (quick.isEmpty()) {
        if (dropped && (!archiveName || extension == QLatin1String("EXE"))) {
            state_.ArchiveToSelect.clear();
            if (!onlyThis && folder != treeFolder) {
                entryModel_->clear();
                tree_->LocateFolderInTree(folder);
                ShowSelectedFolder();
            }
            ShowCannotOpenMessage(env_.prompts, env_.archivers.availability.ExtractLibraryCount, name, !archiveName);
            return;
        }
        // A chosen EXE that was not recognised gets the notice and is not listed.
        if (!dropped && extension == QLatin1String("EXE")) {
            state_.ArchiveToSelect.clear();
            ShowCannotOpenMessage(env_.prompts, env_.archivers.availability.ExtractLibraryCount, name, false);
            return;
        }
    }
    // "List only this archive" replaces the list with a single row and opens it.
    const auto addOnlyThis = [this, &name] {
        archives_->clear();
        AddSingleArchive(name);
        state_.WindowBusy = false;
        OpenSelectedArchive();
    };
    // A file outside the tree's folder selects that folder first; a file in it that is not yet
    // listed is added or relisted; a listed one is opened directly.
    if (folder != treeFolder) {
        tree_->LocateFolderInTree(folder);
        if (onlyThis)
            addOnlyThis();
        else
            RelistAndOpen(folder);
    } else if (archives_->rowOf(name) < 0) {
        if (onlyThis)
            addOnlyThis();
        else
            RelistAndOpen(folder);
    } else {
        state_.WindowBusy = false;
        OpenSelectedArchive();
    }
    // Only a recognised archive goes into the recent list, and the open-dialog folder is saved
    // only for files not dropped and not on a network key.
    if (!quick.isEmpty()) {
        if (action(QStringLiteral("mnuFileRecentAdd"))->isChecked())
            AddToRecent(path);
        const QString key = tree_->selectedKey();
        if (!dropped && !IsNetworkKey(key))
            Write(env_.settings, keys::OpenDlgDir, WithTrailingSlash(tree_->folderOfKey(key)));
    }
    state_.ArchiveToSelect.clear();
    lvArcFile->setFocus();
}

WindowExtractionContext frmMain::extractionContext()
{
    // The callback lets extraction code mark the window busy for the time it runs.
    return {HandleOf(this), tree_->folderOfKey(tree_->selectedKey()), [this](bool busy) { state_.WindowBusy = busy; }};
}

void frmMain::ExtractAll(bool chooseFolder)
{
    // With no open archive nothing is extracted; chooseFolder picks between asking for a folder
    // and using the set destination.
    if (state_.OpenArchiveName.isEmpty())
        return;
    const OpenArchive archive{state_.OpenArchivePath, state_.OpenArchiveType, state_.OpenArchiveName};
    if (chooseFolder)
        ExtractAllToChosenFolder(env_, extractionContext(), archive);
    else
        ExtractAllToSetDestination(env_, extractionContext(), archive);
}

void frmMain::ExtractSelection(bool chooseFolder)
{
    // Selection extraction also needs listed entries; the selection is read in row order.
    if (state_.OpenArchiveName.isEmpty() || entryModel_->isEmpty())
        return;
    const QList<SelectedEntry> selected = selectedEntries();
    const OpenArchive archive{state_.OpenArchivePath, state_.OpenArchiveType, state_.OpenArchiveName};
    if (chooseFolder)
        ExtractSelectedToChosenFolder(env_, extractionContext(), archive, selected);
    else
        ExtractSelectedToSetDestination(env_, extractionContext(), archive, selected);
}

QList<int> frmMain::selectedRowNumbers() const
{
    QList<int> rows;
    for (const QModelIndex &index : lvFileList->selectionModel()->selectedRows())
        rows << index.row();
    // Sorted so callers handle entries in list order, not in the order they were selected.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<SelectedEntry> frmMain::selectedEntries() const
{
    QList<SelectedEntry> selected;
    for (const int row : selectedRowNumbers()) {
        const EntryRow &entry = entryModel_->rowAt(row);
        // Each entry is named by its path within the archive joined with its own name, with its
        // folder flag.
        selected << SelectedEntry{entry.path + entry.ownName, entry.folder};
    }
    return selected;
}

void frmMain::ViewSelectedEntry(int action)
{
    if (seams_.shell == nullptr || state_.OpenArchiveName.isEmpty() || entryModel_->isEmpty())
        return;
    // Only the selected rows matter, in list order.
    const QList<int> selected = selectedRowNumbers();
    // The vector is sized once before the loop, so the pointers stored in rows stay valid while
    // ViewEntry runs.
    std::vector<EntryDetails> details(static_cast<size_t>(selected.size()));
    QList<ViewRow> rows;
    for (qsizetype i = 0; i < selected.size(); ++i) {
        const EntryRow &entry = entryModel_->rowAt(selected[i]);
        EntryDetails &d = details[static_cast<size_t>(i)];
        d = {entry.path + entry.ownName, entry.typeName, entry.original, entry.compressed, EntryRatioText(entry),
             EntryTimeText(entry.date, entry.time), entry.attributes, entry.method, entry.crc, state_.OpenArchivePath};
        rows << ViewRow{{entry.path + entry.ownName, entry.folder}, true, &d};
    }
    ViewEntry(env_, *seams_.shell, extractionContext(),
              {state_.OpenArchivePath, state_.OpenArchiveType, state_.OpenArchiveName}, rows, ViewAction(action));
}

void frmMain::ShowArchiveProperties()
{
    // Only shown for an archive path that still names a file.
    if (seams_.shell != nullptr && !state_.OpenArchivePath.isEmpty() && QFileInfo(state_.OpenArchivePath).isFile())
        seams_.shell->showProperties(state_.OpenArchivePath, nullptr, HandleOf(this));
}

void frmMain::CopyEntries(CopyTarget target)
{
    if (state_.OpenArchiveName.isEmpty() || entryModel_->isEmpty())
        return;
    const QList<SelectedEntry> selected = selectedEntries();
    const WindowExtractionContext context = extractionContext();
    // The destination depends on the target, and the count lets it tell one entry from several.
    const QString folder = CopyTargetFolder(env_, context, target, static_cast<int>(selected.size()));
    CopyEntriesToFolder(env_, context, {state_.OpenArchivePath, state_.OpenArchiveType, state_.OpenArchiveName},
                        selected, folder);
    // Pending YZ1 data is dropped once the copy ends.
    env_.state.yz1.pending.clear();
}

void frmMain::ExtractDropOnStatusBar(const QStringList &paths, bool ctrlHeld)
{
    StatusBarDropView view;
    view.setStatus = [this](const QString &text) { setStatus(text); };
    view.status = [this] { return statusText(); };
    // The stop button is shown alone here, placed as ShowProgress places it; the window is raised
    // and activated because the drop came from another window.
    view.showStop = [this](bool shown) {
        if (shown) {
            const QRect bar = sbStatusBar->geometry();
            cmdStop->setGeometry(panels_[1]->x() + px(20), bar.y() + px(25), panels_[1]->width() - px(20),
                                 bar.height() - px(35));
            cmdStop->show();
            cmdStop->raise();
            raise();
            activateWindow();
        } else {
            cmdStop->hide();
        }
    };
    ExtractDroppedOnStatusBar(env_, extractionContext(), view, paths, ctrlHeld);
}

void frmMain::armTimer(int action, int milliseconds)
{
    // A later call replaces the recorded action and restarts the timer, so only the last armed
    // action runs.
    state_.TimerAction = action;
    Timer1->start(milliseconds);
}

void frmMain::runTimer()
{
    Timer1->stop();
    // Action 21 is the deferred start, 22 reselects the open archive after the archive list's
    // pop-up menu, 23 ends the short busy time after a key press, and any other value goes to
    // runRenameAction.
    switch (state_.TimerAction) {
    case 21:
        RunDeferredStart();
        break;
    case 22:
        if (state_.OpenArchiveIndex > 0)
            selectArchiveRow(state_.OpenArchiveIndex - 1);
        state_.TimerAction = 0;
        state_.WindowBusy = false;
        break;
    case 23:
        state_.TimerAction = 0;
        state_.WindowBusy = false;
        break;
    default:
        runRenameAction(state_.TimerAction);
        break;
    }
}

void frmMain::RunDeferredStart()
{
    // A start file was given: it is opened if recognised; a file without an archive extension
    // shows its folder instead, with a notice for an EXE; a named archive that was not recognised
    // is still opened.
    if (!start_.StartFolder.isEmpty() && !start_.StartFileName.isEmpty()) {
        SetLibraryCursorMode(env_.archivers, 0);
        const QString path = JoinPath(start_.StartFolder, start_.StartFileName);
        const QString quick = QuickArchiveType(env_.archivers, path);
        SetLibraryCursorMode(env_.archivers, -1);
        const QString extension = QFileInfo(start_.StartFileName).suffix().toUpper();
        const auto open = [this] {
            if (action(QStringLiteral("mnuFileAddList"))->isChecked()) {
                archives_->clear();
                AddSingleArchive(state_.ArchiveToSelect);
                state_.WindowBusy = false;
                OpenSelectedArchive();
            } else {
                // The tree already holds the start folder from InitFolderTree, so its folder is
                // relisted and the requested archive opened.
                RelistAndOpen(WithTrailingSlash(tree_->folderOfKey(tree_->selectedKey())));
            }
        };
        if (!quick.isEmpty()) {
            open();
            if (action(QStringLiteral("mnuFileRecentAdd"))->isChecked())
                AddToRecent(path);
            lvArcFile->setFocus();
        } else if (!FamilyForExtension(extension)) {
            state_.ArchiveToSelect.clear();
            tvwDir->setFocus();
            ShowSelectedFolder();
            if (extension == QLatin1String("EXE"))
                ShowCannotOpenMessage(env_.prompts, env_.archivers.availability.ExtractLibraryCount, start_.StartFileName, false);
        } else {
            open();
        }
    } else {
        tvwDir->setFocus();
        ShowSelectedFolder();
    }
    // The start request is used once; clearing it keeps a later timer run from repeating it.
    start_ = {};
    state_.ArchiveToSelect.clear();
}

void frmMain::RefreshCommandState()
{
    // Focusing the archive list or title box clears the entry selection and sets commands for an
    // open archive with nothing selected.
    if (entryModel_ != nullptr && !entryModel_->isEmpty()) {
        commands_.ApplyNoSelectionState();
        commands_.ApplyArchiveKindState(KindStateOf(state_.OpenArchiveType));
        SetAllEntriesSelected(false);
        applyCommandState();
    }
    // Cleared on every call, whether or not entries are listed.
    state_.TreeKeyHeld = false;
}

void frmMain::resetCommandState()
{
    commands_.ApplyNoArchiveState();
    commands_.ApplyNoSelectionState();
    applyCommandState();
}

void frmMain::applyCommandState()
{
    // An item is enabled only if its group is on and Implemented accepts it; items outside every
    // group keep the state they were built with.
    for (int g = 0; g < kCommandGroupCount; ++g) {
        const CommandGroup group = static_cast<CommandGroup>(g);
        for (const char *member : GroupMembers(group)) {
            if (QAction *a = action(QString::fromLatin1(member)))
                a->setEnabled(commands_.isOn(group) && available(a->objectName()));
        }
    }
    // The selection flag is copied for code that reads state_ instead of commands_.
    state_.EntriesSelected = commands_.EntriesSelected;
}

void frmMain::ShowTreeMenu(const QPoint &globalPos)
{
    mnuPopFile->popup(globalPos);
}

void frmMain::openManual()
{
    // Without a manual a notice is shown; otherwise the shell's text viewer is preferred, then the
    // desktop opener.
    const QString path = ManualPath(env_.folders.programFolder());
    if (path.isEmpty())
        ShowManualMissing(env_.prompts);
    else if (seams_.shell != nullptr)
        seams_.shell->viewText(path, HandleOf(this));
    else if (seams_.openInDesktop)
        seams_.openInDesktop(path);
}

void frmMain::openFolderItem(const QString &folder, const QString &emptyText, const QString &emptyTitle,
                             const QString &missingText)
{
    // An empty folder shows the first text only when one is given.
    if (folder.isEmpty()) {
        if (!emptyText.isEmpty())
            ShowInfoMessage(env_.prompts, emptyText, emptyTitle);
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        ShowInfoMessage(env_.prompts, missingText, texts::kTitle);
        return;
    }
    // The folder opens only when a desktop opener is set.
    if (seams_.openInDesktop)
        seams_.openInDesktop(folder);
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Drops on the panes are handled first; a handled one ends filtering.
    if (paneDropEvent(watched, event))
        return true;
    if (watched == client_ && event->type() == QEvent::Resize) {
        // Skipped while minimized or hidden, when the client size does not reflect the real
        // window.
        if (!isMinimized() && isVisible())
            LayoutPanes(splitX_, splitY_);
    } else if (watched == imgSplitterX || watched == imgSplitterY) {
        // The cast is used only in the move case, after the type has been checked.
        auto *mouse = static_cast<QMouseEvent *>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            beginSplitterDrag(watched == imgSplitterX);
            return true;
        case QEvent::MouseMove: {
            const QPoint at = client_->mapFromGlobal(mouse->globalPosition().toPoint());
            moveSplitterDrag(watched == imgSplitterX ? at.x() : at.y());
            return true;
        }
        case QEvent::MouseButtonRelease:
            endSplitterDrag();
            return true;
        default:
            break;
        }
    } else if (watched == lvArcFile && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // While busy every key but Escape is swallowed, so Escape can still reach the stop button.
        if (state_.busy() && key->key() != Qt::Key_Escape)
            return true;
        if (key->key() == Qt::Key_Space) {
            OpenSelectedArchive();
            return true;
        }
        // Without "always open", moving through the list opens nothing; the list counts as busy
        // for 100 ms and then action 23 clears it.
        if (!archives_->isEmpty() && !action(QStringLiteral("mnuViewEvery"))->isChecked()) {
            state_.WindowBusy = true;
            armTimer(23, 100);
        }
    } else if (watched == lvArcFile->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (state_.busy())
            return true;
        if (mouse->button() == Qt::RightButton) {
            // A right click never opens the archive under the pointer; the
            // open one is selected again once the menu has closed.
            if (!archives_->isEmpty()) {
                state_.WindowBusy = true;
                // exec blocks until the menu closes; the busy flag keeps the click from opening
                // the archive under the pointer.
                mnuPopLvArcEdit->exec(mouse->globalPosition().toPoint());
                armTimer(22, 100);
            }
            return true;
        }
    } else if (watched == sbStatusBar && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        AcceptFileDrag(static_cast<QDragMoveEvent *>(event));
        return true;
    } else if (watched == sbStatusBar && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = DroppedFiles(drop->mimeData());
        // A drop with no files is swallowed without being accepted.
        if (paths.isEmpty())
            return true;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        const bool ctrl = drop->modifiers().testFlag(Qt::ControlModifier);
        // Extracted after the drop has returned to its source.
        QTimer::singleShot(0, this, [this, paths, ctrl] { ExtractDropOnStatusBar(paths, ctrl); });
        return true;
    } else if (watched == lvArcFile && event->type() == QEvent::FocusIn) {
        RefreshCommandState();
    } else if (watched == lvFileList || watched == lvFileList->viewport()) {
        // Events on the entry list or its viewport go to contentsEvent, which returns true only
        // for those it consumes.
        if (contentsEvent(event))
            return true;
    } else if (watched == picLvArcFileMask && event->type() == QEvent::FocusIn) {
        // The mask never keeps the focus; the tree takes it.
        tvwDir->setFocus();
    } else if (watched == txtTitle && event->type() == QEvent::FocusIn) {
        RefreshCommandState();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::contentsFocused()
{
    if (entryModel_->isEmpty())
        return;
    commands_.ContentsListFocused(state_.EntryEditLevel);
    applyCommandState();
    // Without "always open", focusing the entries moves the archive selection back to the open
    // archive if it had moved away.
    if (!action(QStringLiteral("mnuViewEvery"))->isChecked() && state_.OpenArchiveIndex > 0
        && selectedArchiveRow() + 1 != state_.OpenArchiveIndex)
        selectArchiveRow(state_.OpenArchiveIndex - 1);
}

bool frmMain::contentsEvent(QEvent *event)
{
    // Clicks count only when nothing is running and entries are listed; other clicks are
    // swallowed.
    const bool idle = !state_.busy() && !entryModel_->isEmpty();
    switch (event->type()) {
    case QEvent::FocusIn:
        contentsFocused();
        break;
    case QEvent::MouseButtonPress: {
        if (!idle)
            return true;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            // The click gives the list the focus first, as a left one does.
            if (!lvFileList->hasFocus()) {
                lvFileList->setFocus(Qt::MouseFocusReason);
                contentsFocused();
            }
            mnuPopEdit->popup(mouse->globalPosition().toPoint());
            return true;
        }
        // A left click lets the view select first and enables the entry commands; the release then
        // sets them by the selection that resulted.
        commands_.EnableEntryCommands(state_.EntryEditLevel);
        applyCommandState();
        break;
    }
    case QEvent::MouseButtonRelease:
        if (SelectedEntryCount() > 0)
            commands_.EnableEntryCommands(state_.EntryEditLevel);
        else
            commands_.DisableEntryCommands();
        applyCommandState();
        break;
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only arrow and space keys change the selection, so only they update the commands.
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Space) {
            if (SelectedEntryCount() > 0)
                commands_.EnableEntryCommands(state_.EntryEditLevel);
            else
                commands_.DisableEntryCommands();
            applyCommandState();
        }
        break;
    }
    default:
        break;
    }
    // Returning false lets the view handle the event too, so selection and focus still work.
    return false;
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // Other top-level windows are closed first.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible())
            w->close();
    }
    // Position, size and splitters are saved only from a normal window; otherwise the values
    // loaded at start are kept.
    const bool normal = !isMaximized() && !isMinimized() && !isFullScreen();
    WindowSettings s = saved_;
    if (normal) {
        const QRect frame = frameGeometry();
        const QRect screen = this->screen() ? this->screen()->geometry() : QRect();
        s.left = twips(frame.x() - screen.x());
        s.top = twips(frame.y() - screen.y());
        s.width = twips(frame.width());
        s.height = twips(frame.height());
        s.splitX = splitX_;
        s.splitY = splitY_;
    }
    s.toolBar = action(QStringLiteral("mnuViewToolbar"))->isChecked();
    s.viewEvery = action(QStringLiteral("mnuViewEvery"))->isChecked();
    s.viewSelect = action(QStringLiteral("mnuViewSelect(1)"))->isChecked();
    s.recent = state_.RecentArchives;
    s.addList = action(QStringLiteral("mnuFileAddList"))->isChecked();
    s.selType = action(QStringLiteral("mnuFileSelectArcType"))->isChecked();
    s.addRecent = action(QStringLiteral("mnuFileRecentAdd"))->isChecked();
    SaveWindowSettings(env_.settings, s, normal);
    // The tree's selected folder is saved for the next start.
    Write(env_.settings, keys::OpenDir1, OpenDirValueForKey(tree_->selectedKey(), tree_->desktopKey()));
    // The entries unpacked for viewing go with the window.
    if (const QString work = ViewingWorkFolder(env_); !work.isEmpty() && QDir(work).exists()) {
        QDirIterator files(work, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        // Owner read, write and execute are set on every file first, so read-only files do not
        // stop the recursive removal.
        while (files.hasNext())
            QFile::setPermissions(files.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(work).removeRecursively();
    }
    event->accept();
}

}  // namespace zb
