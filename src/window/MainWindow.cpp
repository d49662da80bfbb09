#include "window/MainWindow.h"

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
#include "window/Twips.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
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
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace zb {

namespace {

const QString kNoArchiveOpen = QStringLiteral("開いている書庫：");
const QString kMaskCaption = QStringLiteral("書庫ﾌｧｲﾙ抽出中．．．");
const QString kStatusTip = QStringLiteral(
    "ｽﾃｰﾀｽﾊﾞｰへのﾄﾞﾛｯﾌﾟで解凍できます。(ﾌｫﾙﾀﾞﾄﾞﾛｯﾌﾟ時はﾌｫﾙﾀﾞ内の書庫、Ctrl+ﾄﾞﾛｯﾌﾟでｻﾌﾞﾌｫﾙﾀﾞ内も解凍)");
const QString kManualFile = QStringLiteral("Zelkobar.txt");
const QString kManualTitle = QStringLiteral("Zelkobar - 使用説明");
const QString kWorkFolder = QStringLiteral("~zbtmp$$");
constexpr int kArchiveColumnWidth = 1764;
constexpr int kAttributeColumnWidth = 1155;
constexpr int kAttributeColumnFitted = 655;

// A folder as the status texts show it: without its trailing separator, a
// My Network key cut to its network path.
QString ShownFolder(const QString &folder)
{
    QString shown = ReduceNetworkKey(folder);
    if (shown.size() > 1 && (shown.endsWith(QLatin1Char('/')) || shown.endsWith(QLatin1Char('\\'))))
        shown.chop(1);
    return shown;
}

}  // namespace

frmMain::frmMain(Env &env, WindowSeams seams, StartRequest start, QWidget *parent)
    : QMainWindow(parent), env_(env), seams_(std::move(seams)), start_(std::move(start))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(texts::kTitle);
    setWindowIcon(ProgramIcon());
    QFont font = this->font();
    font.setPointSizeF(9);
    setFont(font);
    env_.state.DropMode = false;
    buildControls();
    buildMenus();
    LoadWindowSettings();
    BuildToolbar();

    // Drive box and tree come from the folder tree; the start folder is
    // selected now, the lists are filled on the first tick.
    state_.ReopenAfterChange = false;
    tree_ = std::make_unique<FolderTree>(
        tvwDir, Drive1,
        FolderTreeSeams{env_.drives, env_.prompts, env_.folders, env_.settings, seams_.network}, state_, *this);
    tree_->InitFolderTree(start_);
    armTimer(21, 300);
}

frmMain::~frmMain() = default;

double frmMain::dpi() const
{
    const int d = logicalDpiY();
    return d > 0 ? d : 96;
}

int frmMain::px(double t) const
{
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
    QPalette titlePalette = txtTitle->palette();
    titlePalette.setColor(QPalette::Base, titlePalette.color(QPalette::Button));
    txtTitle->setPalette(titlePalette);
    txtTitle->installEventFilter(this);

    tvwDir = new QTreeWidget(client_);
    tvwDir->setObjectName(QStringLiteral("tvwDir"));
    tvwDir->setFrameShape(QFrame::NoFrame);
    tvwDir->setIndentation(14);

    archives_ = new ArchiveListModel(this);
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
    lvArcFile->installEventFilter(this);
    lvArcFile->viewport()->installEventFilter(this);
    connect(lvArcFile->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!state_.busy())
            ArchiveColumnClick(column);
    });
    connect(lvArcFile, &QTreeView::clicked, this, [this](const QModelIndex &) {
        if (!state_.busy())
            OpenSelectedArchive();
    });
    connect(lvArcFile->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &) {
                if (now.isValid() && !state_.busy() && action(QStringLiteral("mnuViewEvery"))->isChecked())
                    OpenSelectedArchive();
            });

    entries_ = new QStandardItemModel(0, 0, this);
    lvFileList = new QTreeView(client_);
    lvFileList->setObjectName(QStringLiteral("lvFileList"));
    lvFileList->setModel(entries_);
    lvFileList->setRootIsDecorated(false);
    lvFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFileList->setFrameShape(QFrame::NoFrame);
    // Its selection shows only while it has the focus.
    QPalette entryPalette = lvFileList->palette();
    entryPalette.setColor(QPalette::Inactive, QPalette::Highlight, entryPalette.color(QPalette::Base));
    entryPalette.setColor(QPalette::Inactive, QPalette::HighlightedText, entryPalette.color(QPalette::Text));
    lvFileList->setPalette(entryPalette);

    const auto handle = [this](const char *name, Qt::CursorShape cursor) {
        auto *w = new QWidget(client_);
        w->setObjectName(QString::fromLatin1(name));
        w->setCursor(cursor);
        w->installEventFilter(this);
        return w;
    };
    imgSplitterX = handle("imgSplitterX", Qt::SizeHorCursor);
    imgSplitterY = handle("imgSplitterY", Qt::SizeVerCursor);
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

    picLvArcFileMask = new QLabel(client_);
    picLvArcFileMask->setAutoFillBackground(true);
    picLvArcFileMask->setBackgroundRole(QPalette::Base);
    picLvArcFileMask->setFocusPolicy(Qt::StrongFocus);
    picLvArcFileMask->installEventFilter(this);
    picLvArcFileMask->hide();
    picLvFileListMask = new QWidget(client_);
    picLvFileListMask->setAutoFillBackground(true);
    picLvFileListMask->setBackgroundRole(QPalette::Base);
    picLvFileListMask->hide();

    sbStatusBar = new QWidget(client_);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setToolTip(kStatusTip);
    for (QLabel *&panel : panels_) {
        panel = new QLabel(sbStatusBar);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    pbProgressBar = new QProgressBar(client_);
    pbProgressBar->setRange(0, 100);
    pbProgressBar->setTextVisible(false);
    pbProgressBar->hide();
    cmdStop = new QPushButton(QStringLiteral("中断(Esc)"), client_);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setShortcut(QKeySequence(Qt::Key_Escape));
    cmdStop->hide();
    connect(cmdStop, &QPushButton::clicked, this, [this] { env_.state.StopRequested = true; });

    // Watched last: its children are all made by now.
    client_->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { runTimer(); });
}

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
    const auto sub = [this](QMenu *menu, const QString &name, const QString &caption) {
        QMenu *m = menu->addMenu(caption);
        m->menuAction()->setObjectName(name);
        actions_.insert(name, m->menuAction());
        return m;
    };
    const auto fileFolder = [&](QMenu *m, const QString &file, const QString &folder, QKeySequence fk = {},
                                QKeySequence dk = {}) {
        later(addAction(m, file, QStringLiteral("ﾌｧｲﾙ指定(&F)..."), fk));
        later(addAction(m, folder, QStringLiteral("ﾌｫﾙﾀﾞ指定(&D)..."), dk));
    };

    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    later(addAction(file, QStringLiteral("mnuFileArcFileOpen"), QStringLiteral("書庫を開く(&O)..."), QKeySequence(QStringLiteral("Ctrl+O"))));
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
        openFolderItem(env_.state.LastExtractFolder, QStringLiteral("解凍されたﾌｧｲﾙはありません。"), texts::kTitleExtractStatus,
                       QStringLiteral("解凍先が見あたりません。\r\n移動、ﾘﾈｰﾑ、または削除されています。"));
    });
    connect(addAction(explorer, QStringLiteral("mnuFileOpenArcExplorer"), QStringLiteral("作成書庫(&A)")), &QAction::triggered, this, [this] {
        openFolderItem(state_.LastArchiveFolder, QStringLiteral("作成された書庫はありません。"), QStringLiteral("Zelkobar - 書庫作成状況"),
                       QStringLiteral("書庫の作成先が見あたりません。\r\n移動、ﾘﾈｰﾑ、または削除されています。"));
    });
    explorer->addSeparator();
    connect(addAction(explorer, QStringLiteral("mnuFileOpenDirExplorer"), QStringLiteral("開いている書庫(&O)")), &QAction::triggered, this, [this] {
        openFolderItem(tree_->folderOfKey(tree_->selectedKey()), QString(), QString(),
                       QStringLiteral("ﾃﾞｨﾚｸﾄﾘﾘｽﾄ選択ﾌｫﾙﾀﾞが見あたりません。\r\n移動、ﾘﾈｰﾑ、または削除されています。"));
    });
    addAction(file, QStringLiteral("mnuFileRecentAdd"), QStringLiteral("履歴に追加(&H)"))->setCheckable(true);
    file->addSeparator();
    connect(addAction(file, QStringLiteral("mnuFileClose"), QStringLiteral("終了(&X)")), &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    later(addAction(edit, QStringLiteral("mnuExtAll"), QStringLiteral("すべて解凍(&M)"), QKeySequence(QStringLiteral("Ctrl+M"))));
    later(addAction(edit, QStringLiteral("mnuExtSelection"), QStringLiteral("選択ﾌｧｲﾙ解凍(&E)"), QKeySequence(QStringLiteral("Ctrl+E"))));
    edit->addSeparator();
    QMenu *copy = sub(edit, QStringLiteral("mnuEditFileCopy"), QStringLiteral("特定ﾌｫﾙﾀﾞにｺﾋﾟｰ(&P)"));
    later(addAction(copy, QStringLiteral("mnuCopyDesktop"), QStringLiteral("ﾃﾞｽｸﾄｯﾌﾟ(&D)")));
    later(addAction(copy, QStringLiteral("mnuCopyArcFile"), QStringLiteral("書庫と同じﾌｫﾙﾀﾞ(&A)")));
    later(addAction(copy, QStringLiteral("mnuCopyOptionDir"), QStringLiteral("設定任意ﾌｫﾙﾀﾞ(&O)")));
    copy->addSeparator();
    later(addAction(copy, QStringLiteral("mnuCopyMyDocuments"), QStringLiteral("ﾏｲ ﾄﾞｷｭﾒﾝﾄ(&M)")));
    later(addAction(copy, QStringLiteral("mnuCopyWindows"), QStringLiteral("ｳｨﾝﾄﾞｳｽﾞ(&W)")));
    later(addAction(copy, QStringLiteral("mnuCopySystem"), QStringLiteral("ｼｽﾃﾑ(&S)")));
    copy->addSeparator();
    later(addAction(copy, QStringLiteral("mnuCopyAppoint"), QStringLiteral("ｺﾋﾟｰ先を指定(&C)...")));
    edit->addSeparator();
    QMenu *add = sub(edit, QStringLiteral("mnuEditAdd"), QStringLiteral("追加圧縮(&C)"));
    fileFolder(add, QStringLiteral("mnuEditFileAdd"), QStringLiteral("mnuEditFolderAdd"));
    later(addAction(edit, QStringLiteral("mnuEditFileDelete"), QStringLiteral("格納ﾌｧｲﾙ削除(&D)"), QKeySequence(Qt::Key_Delete)));
    later(addAction(edit, QStringLiteral("mnuEditFileRename"), QStringLiteral("ﾌｧｲﾙ名変更(&N)")));
    edit->addSeparator();
    QMenu *sfx = sub(edit, QStringLiteral("mnuEditSfxChange"), QStringLiteral("自己解凍書庫に変換(&S)"));
    later(addAction(sfx, QStringLiteral("mnuEditSfxDelete"), QStringLiteral("変換元削除(&D)")));
    later(addAction(sfx, QStringLiteral("mnuEditSfxSave"), QStringLiteral("変換元保存(&S)")));
    QMenu *normal = sub(edit, QStringLiteral("mnuEditNormalChange"), QStringLiteral("通常書庫に変換(&O)"));
    later(addAction(normal, QStringLiteral("mnuEditNormalDelete"), QStringLiteral("変換元削除(&D)")));
    later(addAction(normal, QStringLiteral("mnuEditNormalSave"), QStringLiteral("変換元保存(&S)")));
    edit->addSeparator();
    later(addAction(edit, QStringLiteral("mnuEditView"), QStringLiteral("閲覧(&V)"), QKeySequence(QStringLiteral("Ctrl+V"))));
    later(addAction(edit, QStringLiteral("mnuEditProperty"), QStringLiteral("ﾌﾟﾛﾊﾟﾃｨ(&R)")));
    edit->addSeparator();
    later(addAction(edit, QStringLiteral("mnuEditSelectAll"), QStringLiteral("すべて選択(&A)"), QKeySequence(QStringLiteral("Ctrl+A"))));
    later(addAction(edit, QStringLiteral("mnuEditInvertSelection"), QStringLiteral("選択の切り替え(&I)"), QKeySequence(QStringLiteral("Ctrl+I"))));

    QMenu *view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    connect(addAction(view, QStringLiteral("mnuViewResetList"), QStringLiteral("ﾘｽﾄの更新(&R)"), QKeySequence(QStringLiteral("Ctrl+R"))),
            &QAction::triggered, this, [this] { RefreshList(); });
    view->addSeparator();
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
    connect(toolbar, &QAction::toggled, this, [this](bool on) {
        tbToolBar->setVisible(on);
        LayoutPanes(splitX_, splitY_);
    });

    QMenu *settings = menuBar()->addMenu(QStringLiteral("設定(&S)"));
    later(addAction(settings, QStringLiteral("mnuSettingOptions"), QStringLiteral("ｵﾌﾟｼｮﾝ設定(&O)..."), QKeySequence(QStringLiteral("Ctrl+S"))));
    later(addAction(settings, QStringLiteral("mnuSettingCompress"), QStringLiteral("圧縮詳細設定(&C)...")));
    settings->addSeparator();
    connect(addAction(settings, QStringLiteral("mnuSettingHelp"), QStringLiteral("使用説明(&H)..."), QKeySequence(Qt::Key_F1)),
            &QAction::triggered, this, [this] { openManual(); });
}

void frmMain::BuildToolbar()
{
    struct Button {
        const char *key;
        ToolbarImage image;
        const char *tip;
        std::vector<std::pair<const char *, const char *>> items;
        const char *runs;  // the menu item it shares its command with, if any
    };
    const std::vector<Button> buttons = {
        {"OpenFile", ToolbarImage::Open, "書庫を開く", {}, nullptr},
        {nullptr, ToolbarImage::Open, nullptr, {}, nullptr},
        {"NewFile", ToolbarImage::New, "新規書庫作成", {{"btnmnuNewFile", "ﾌｧｲﾙ指定"}, {"btnmnuNewFolder", "ﾌｫﾙﾀﾞ指定"}}, nullptr},
        {"NewSfx", ToolbarImage::Sfx, "自己解凍書庫作成", {{"btnmnuSfxFile", "ﾌｧｲﾙ指定"}, {"btnmnuSfxFolder", "ﾌｫﾙﾀﾞ指定"}}, nullptr},
        {nullptr, ToolbarImage::Open, nullptr, {}, nullptr},
        {"ExtAllFile", ToolbarImage::ExtAll, "すべて解凍", {{"btnmnuChangeExtAll", "指定ﾌｫﾙﾀﾞに解凍"}}, nullptr},
        {"ExtSelectFile", ToolbarImage::Ext, "選択ﾌｧｲﾙ解凍", {{"btnmnuChangeExtSelect", "指定ﾌｫﾙﾀﾞに解凍"}}, nullptr},
        {nullptr, ToolbarImage::Open, nullptr, {}, nullptr},
        {"SelectAllFile", ToolbarImage::SelectAll, "すべて選択", {}, nullptr},
        {"InvertSelectFile", ToolbarImage::Invert, "選択の切り替え", {}, nullptr},
        {nullptr, ToolbarImage::Open, nullptr, {}, nullptr},
        {"AddFile", ToolbarImage::Add, "追加圧縮", {{"btnmnuAddFile", "ﾌｧｲﾙ指定"}, {"btnmnuAddFolder", "ﾌｫﾙﾀﾞ指定"}}, nullptr},
        {"DelFile", ToolbarImage::Del, "格納ﾌｧｲﾙ削除", {}, nullptr},
        {nullptr, ToolbarImage::Open, nullptr, {}, nullptr},
        {"ChangeSfx", ToolbarImage::Change, "自己解凍書庫に変換", {{"btnmnuSfxSave", "変換元書庫保存"}, {"btnmnuSfxDelete", "変換元書庫削除"}}, nullptr},
        {nullptr, ToolbarImage::Open, nullptr, {}, nullptr},
        {"Setting", ToolbarImage::Setting, "ｵﾌﾟｼｮﾝ設定", {}, nullptr},
        {nullptr, ToolbarImage::Open, nullptr, {}, nullptr},
        {"Help", ToolbarImage::Help, "使用説明", {}, "mnuSettingHelp"},
    };
    tbToolBar->clear();
    tbToolBar->addSeparator();
    for (const Button &b : buttons) {
        if (b.key == nullptr) {
            tbToolBar->addSeparator();
            continue;
        }
        QIcon icon(ToolbarPicture(b.image));
        icon.addPixmap(ToolbarPicture(b.image, 2));
        QAction *a = tbToolBar->addAction(icon, QString());
        a->setObjectName(QString::fromLatin1(b.key));
        a->setToolTip(QString::fromUtf8(b.tip));
        a->setStatusTip(QString::fromUtf8(b.tip));
        actions_.insert(a->objectName(), a);
        if (b.runs != nullptr) {
            QAction *menuItem = action(QString::fromLatin1(b.runs));
            connect(a, &QAction::triggered, menuItem, &QAction::trigger);
        } else {
            a->setEnabled(false);
        }
        if (!b.items.empty()) {
            auto *menu = new QMenu(tbToolBar);
            for (const auto &[key, text] : b.items) {
                QAction *item = menu->addAction(QString::fromUtf8(text));
                item->setObjectName(QString::fromLatin1(key));
                item->setEnabled(false);
                actions_.insert(item->objectName(), item);
            }
            a->setMenu(menu);
            if (auto *button = qobject_cast<QToolButton *>(tbToolBar->widgetForAction(a)))
                button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    tbToolBar->addSeparator();
}

void frmMain::LoadWindowSettings()
{
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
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
    move(screen.x() + px(saved_.left), screen.y() + px(saved_.top));
    resize(std::max(px(saved_.width), 1), std::max(px(saved_.height), 1));
}

void frmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!laidOut_) {
        // The saved size is the outer one: take the frame off once it is known.
        laidOut_ = true;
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
    inLayout_ = true;
    const QRect frame = frameGeometry();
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
    state_.SplitterTopLimit = layout_.splitterTopLimit;
    state_.SplitterBottomLimit = layout_.splitterBottomLimit;

    const int clientWidth = client_->width();
    tbToolBar->setGeometry(0, 0, clientWidth, px(kToolbarHeight));
    picTitles->setGeometry(0, f.toolbarVisible ? px(kToolbarHeight) : 0, clientWidth, px(kTitleStripHeight));
    place(Drive1, layout_.driveCombo, true);
    place(txtTitle, layout_.titleBox);
    place(tvwDir, layout_.tree);
    place(lvArcFile, layout_.archiveList);
    place(lvFileList, layout_.contentsList);
    place(imgSplitterX, layout_.handleX);
    place(imgSplitterY, layout_.handleY);
    if (picLvArcFileMask->isVisible())
        picLvArcFileMask->setGeometry(lvArcFile->geometry());
    if (picLvFileListMask->isVisible())
        picLvFileListMask->setGeometry(lvFileList->geometry());

    const int statusTop = client_->height() - px(kStatusBarHeight);
    sbStatusBar->setGeometry(0, statusTop, clientWidth, px(kStatusBarHeight));
    const int dateWidth = px(1500);
    const int timeWidth = px(1000);
    panels_[0]->setGeometry(0, 2, std::max(clientWidth - dateWidth - timeWidth, 0), sbStatusBar->height() - 2);
    panels_[1]->setGeometry(panels_[0]->width(), 2, dateWidth, sbStatusBar->height() - 2);
    panels_[2]->setGeometry(panels_[0]->width() + dateWidth, 2, timeWidth, sbStatusBar->height() - 2);
    if (pbProgressBar->isVisible())
        ShowProgress();
    inLayout_ = false;

    // The window grows back to keep the tree at its minimum height.
    if (layout_.windowHeight && !f.maximised) {
        const int wanted = px(*layout_.windowHeight);
        if (wanted > frame.height() + 1)
            resize(width(), height() + (wanted - frame.height()));
    }
}

void frmMain::beginSplitterDrag(bool vertical)
{
    draggingVertical_ = vertical;
    state_.SplitterDragging = true;
    if (vertical) {
        const QRect h = imgSplitterX->geometry();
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
        const double at = DragBarX(twips(pixels), twips(frameGeometry().width()));
        picSplitterX->move(px(at), picSplitterX->y());
    } else {
        const double at = DragBarY(twips(pixels), state_.SplitterTopLimit, state_.SplitterBottomLimit);
        picSplitterY->move(picSplitterY->x(), px(at));
    }
}

void frmMain::endSplitterDrag()
{
    if (!state_.SplitterDragging)
        return;
    if (draggingVertical_) {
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
    panels_[0]->setEnabled(false);
    panels_[1]->setEnabled(false);
    const QRect bar = sbStatusBar->geometry();
    pbProgressBar->setGeometry(panels_[0]->x(), bar.y() + px(15), panels_[0]->width(), bar.height() - px(15));
    if (!pbProgressBar->isVisible())
        pbProgressBar->setValue(0);
    pbProgressBar->show();
    pbProgressBar->raise();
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
    if (percent <= 100)
        pbProgressBar->setValue(percent);
}

bool frmMain::progressShown() const
{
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
    archives_->clear();
    entries_->clear();
    ResetTitles();
    RefreshCommandState();
    state_.OpenArchivePath.clear();
    state_.OpenArchiveName.clear();
}

void frmMain::MaskArchiveList()
{
    setWindowTitle(texts::kTitle + QStringLiteral(" - ") + kMaskCaption);
    lvArcFile->hide();
    picLvArcFileMask->setGeometry(lvArcFile->geometry());
    picLvArcFileMask->show();
}

void frmMain::AutoSizeArchiveColumns()
{
    QHeaderView *header = lvArcFile->header();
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
    if (lzhOnly() && !PatternInLzhView(pattern))
        return 0;
    return static_cast<int>(MatchingFiles(folder, pattern).size());
}

void frmMain::FillArchiveList(const QString &folder, bool keepCount)
{
    if (!keepCount)
        state_.FolderFileCount = 0;
    state_.ProgressCount = 0;
    ResetTitles();
    state_.ListingFolder = true;
    state_.WindowBusy = true;
    env_.state.StopRequested = false;
    if (!archives_->isEmpty())
        archives_->clear();
    for (const QString &pattern : kArchivePatterns)
        state_.FolderFileCount += CountCandidates(folder, pattern);
    MaskArchiveList();
    if (state_.FolderFileCount > 15)
        ShowProgress();
    for (const QString &pattern : kArchivePatterns)
        AddMatchingArchives(folder, pattern, false);
    if (!keepCount)
        FinishArchiveList();
    state_.WindowBusy = false;
}

void frmMain::AddMatchingArchives(const QString &folder, const QString &pattern, bool showProgress)
{
    const bool lzhView = lzhOnly();
    if (lzhView && state_.ListingFolder && !PatternInLzhView(pattern))
        return;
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
            if (!typeName.isEmpty() && info.exists()) {
                const QString iconKey = probe ? name : pattern;
                if (!archives_->hasIcon(iconKey))
                    archives_->setIcon(iconKey, seams_.fileTypes.fileIcon(path));
                archives_->addRow({name, typeName, ArchiveSizeText(info.size()),
                                   ArchiveTimeText(info.lastModified()),
                                   ArchiveAttributeText(name.startsWith(QLatin1Char('.')), !info.isWritable()), iconKey});
            }
        }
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
    return index.isValid() ? index.row() : -1;
}

void frmMain::ArchiveColumnClick(int column)
{
    if (archives_->isEmpty())
        return;
    if (state_.OpenArchiveIndex > 0)
        selectArchiveRow(state_.OpenArchiveIndex - 1);
    const Qt::SortOrder flipped =
        archives_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    archives_->sortRows(column, flipped);
    state_.OpenArchiveIndex = selectedArchiveRow() + 1;
}

void frmMain::SelectFirstArchive()
{
    if (state_.ArchiveToSelect.isEmpty()) {
        archives_->sortRows(ArchiveListModel::SizeColumn, Qt::DescendingOrder);
        state_.OpenArchiveIndex = 0;
        ArchiveColumnClick(ArchiveListModel::SizeColumn);
        selectArchiveRow(0);
    }
    state_.WindowBusy = false;
    if (action(QStringLiteral("mnuViewEvery"))->isChecked() || !state_.ArchiveToSelect.isEmpty()) {
        OpenSelectedArchive();
        return;
    }
    entries_->clear();
    ResetTitles();
    RefreshCommandState();
    const int count = archives_->rowCount();
    const QString folder = ShownFolder(currentFolder());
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
    entries_->clear();
    ResetTitles();
    RefreshCommandState();
    setStatus(ShownFolder(folder)
              + (lzhOnly() ? QStringLiteral("： LZH書庫はありません。") : QStringLiteral("： 書庫ﾌｧｲﾙはありません。")));
    state_.OpenArchivePath.clear();
    state_.OpenArchiveName.clear();
}

void frmMain::OpenSelectedArchive()
{
    // Selects the archive and makes it the open one; its entries are listed
    // into the contents list by the listing of the open archive.
    if (!state_.ArchiveToSelect.isEmpty()) {
        const int row = archives_->rowOf(state_.ArchiveToSelect);
        if (row >= 0)
            selectArchiveRow(row);
    }
    const int row = selectedArchiveRow();
    if (row < 0)
        return;
    env_.state.StopRequested = false;
    const ArchiveRow &archive = archives_->rowAt(row);
    state_.OpenArchiveIndex = row + 1;
    state_.OpenArchivePath = JoinPath(currentFolder(), archive.name);
    state_.OpenArchiveName = archive.name;
    state_.OpenArchiveType = ClassifyArchive(env_.archivers, state_.OpenArchivePath);
    txtTitle->setText(kNoArchiveOpen + archive.name);
    lvArcFile->scrollTo(archives_->index(row, 0));
}

void frmMain::ShowSelectedFolder()
{
    if (state_.DriveSyncActive || state_.busy())
        return;
    const QString key = tree_->selectedKey();
    const QString folder = tree_->folderOfKey(key);
    if (folder.isEmpty()) {
        ClearPanes();
        state_.ListingFolder = false;
        state_.DriveSyncActive = false;
        return;
    }
    entries_->clear();
    FillArchiveList(folder, false);
    if (!archives_->isEmpty())
        SelectFirstArchive();
    else
        ShowNoArchives(folder);
    if (state_.FolderFileCount > 15)
        HideProgress();
    state_.FolderFileCount = 0;
    state_.ProgressCount = 0;
    state_.ListingFolder = false;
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
    if (clicked->isChecked())
        return;
    clicked->setChecked(true);
    other->setChecked(false);

    QString openName;
    if (!archives_->isEmpty()) {
        const int row = state_.OpenArchiveIndex > 0 ? state_.OpenArchiveIndex - 1 : selectedArchiveRow();
        if (row >= 0 && row < archives_->rowCount())
            openName = archives_->rowAt(row).name;
    }
    const QString status = statusText();
    picLvFileListMask->setGeometry(lvFileList->geometry());
    picLvFileListMask->show();
    FillArchiveList(folder, false);
    picLvFileListMask->hide();
    if (!archives_->isEmpty()) {
        const int row = openName.isEmpty() ? -1 : archives_->rowOf(openName);
        if (row < 0) {
            state_.ArchiveToSelect.clear();
            SelectFirstArchive();
        } else {
            selectArchiveRow(row);
            state_.OpenArchiveIndex = row + 1;
            ResetTitles();
            if (!state_.OpenArchiveName.isEmpty())
                txtTitle->setText(kNoArchiveOpen + state_.OpenArchiveName);
            setStatus(status);
        }
        lvArcFile->setFocus();
    } else {
        ShowNoArchives(folder);
        tvwDir->setFocus();
    }
    if (state_.FolderFileCount > 15)
        HideProgress();
    state_.FolderFileCount = 0;
    state_.ProgressCount = 0;
    state_.ListingFolder = false;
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
        const int row = state_.OpenArchiveIndex > 0 ? state_.OpenArchiveIndex - 1 : selectedArchiveRow();
        if (row >= 0 && row < archives_->rowCount())
            state_.ArchiveToSelect = archives_->rowAt(row).name;
    }
    const QString status = statusText();
    const bool wasOpen = !state_.OpenArchiveName.isEmpty();
    entries_->clear();
    FillArchiveList(folder, false);
    if (!archives_->isEmpty()) {
        if (action(QStringLiteral("mnuViewEvery"))->isChecked()) {
            SelectFirstArchive();
        } else if (wasOpen) {
            ResetTitles();
            RefreshCommandState();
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
    if (state_.FolderFileCount > 15)
        HideProgress();
    state_.ArchiveToSelect.clear();
    env_.state.yz1.remembered.clear();
    state_.FolderFileCount = 0;
    state_.ProgressCount = 0;
    state_.ListingFolder = false;
    state_.WindowBusy = false;
}

void frmMain::AddSingleArchive(const QString &name)
{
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
    int row = archives_->rowOf(state_.ArchiveToSelect);
    if (row < 0) {
        AddSingleArchive(state_.ArchiveToSelect);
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
    entries_->clear();
    FillArchiveList(ReduceNetworkKey(folder), false);
    if (archives_->rowOf(state_.ArchiveToSelect) < 0)
        AddSingleArchive(state_.ArchiveToSelect);
    state_.WindowBusy = false;
    OpenSelectedArchive();
    if (state_.FolderFileCount > 15)
        HideProgress();
    state_.FolderFileCount = 0;
    state_.ProgressCount = 0;
    state_.ListingFolder = false;
}

void frmMain::ShowVolumes(const QString &folder, const QString &firstVolume, const QString &shownBefore)
{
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
    if (folder.compare(shownBefore, Qt::CaseInsensitive) != 0) {
        tree_->LocateFolderInTree(folder);
        if (!lzhOnly()) {
            sortByName();
            tvwDir->setFocus();
            ShowSelectedFolder();
        } else {
            entries_->clear();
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
        entries_->clear();
        MaskArchiveList();
        state_.FolderFileCount = static_cast<int>(volumes.size());
        if (state_.FolderFileCount > 15)
            ShowProgress();
        for (const QString &volume : volumes) {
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

void frmMain::armTimer(int action, int milliseconds)
{
    state_.TimerAction = action;
    Timer1->start(milliseconds);
}

void frmMain::runTimer()
{
    Timer1->stop();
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
        break;
    }
}

void frmMain::RunDeferredStart()
{
    if (!start_.StartFolder.isEmpty() && !start_.StartFileName.isEmpty()) {
        RelistAndOpen(WithTrailingSlash(tree_->folderOfKey(tree_->selectedKey())));
        lvArcFile->setFocus();
    } else {
        tvwDir->setFocus();
        ShowSelectedFolder();
    }
    start_ = {};
    state_.ArchiveToSelect.clear();
}

void frmMain::RefreshCommandState()
{
    // Commands of the open archive follow it once its entries are listed;
    // until then they stay as built.
}

void frmMain::ShowTreeMenu(const QPoint &)
{
}

void frmMain::openManual()
{
    const QString path = JoinPath(env_.folders.programFolder(), kManualFile);
    if (QFileInfo(path).isFile() && seams_.openInDesktop && seams_.openInDesktop(path))
        return;
    if (!QFileInfo(path).isFile())
        ShowInfoMessage(env_.prompts, QStringLiteral("\"%1\" が見あたりません。").arg(kManualFile), kManualTitle);
}

void frmMain::openFolderItem(const QString &folder, const QString &emptyText, const QString &emptyTitle,
                             const QString &missingText)
{
    if (folder.isEmpty()) {
        if (!emptyText.isEmpty())
            ShowInfoMessage(env_.prompts, emptyText, emptyTitle);
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        ShowInfoMessage(env_.prompts, missingText, texts::kTitle);
        return;
    }
    if (seams_.openInDesktop)
        seams_.openInDesktop(folder);
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == client_ && event->type() == QEvent::Resize) {
        if (!isMinimized() && isVisible())
            LayoutPanes(splitX_, splitY_);
    } else if (watched == imgSplitterX || watched == imgSplitterY) {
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
        if (state_.busy() && key->key() != Qt::Key_Escape)
            return true;
        if (key->key() == Qt::Key_Space) {
            OpenSelectedArchive();
            return true;
        }
        if (!archives_->isEmpty() && !action(QStringLiteral("mnuViewEvery"))->isChecked()) {
            state_.WindowBusy = true;
            armTimer(23, 100);
        }
    } else if (watched == lvArcFile->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (state_.busy())
            return true;
        if (mouse->button() == Qt::RightButton)
            return true;  // a right click never opens the archive under the pointer
    } else if (watched == picLvArcFileMask && event->type() == QEvent::FocusIn) {
        tvwDir->setFocus();
    } else if (watched == txtTitle && event->type() == QEvent::FocusIn) {
        RefreshCommandState();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible())
            w->close();
    }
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
    Write(env_.settings, keys::OpenDir1, OpenDirValueForKey(tree_->selectedKey(), tree_->desktopKey()));
    const QString temp = env_.temp.tempFolder();
    if (!temp.isEmpty()) {
        QDir work(JoinPath(temp, kWorkFolder));
        if (work.exists())
            work.removeRecursively();
    }
    event->accept();
}

}  // namespace zb
