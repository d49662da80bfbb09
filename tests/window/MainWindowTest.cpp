// The main window offscreen: its first start and saved state, the folder
// tree over real folders, and the archive list's fill, texts and stops.

#include "FakePlatform.h"
#include "NullFileTypes.h"
#include "QtPrinters.h"
#include "Recorder.h"
#include "TempTree.h"
#include "WidgetTestApplication.h"
#include "core/LibraryDetection.h"
#include "platform/FileTypes.h"
#include "platform/NetworkPlaces.h"
#include "platform/qt/IniSettingsBackend.h"
#include "window/ArchiveListModel.h"
#include "window/MainWindow.h"
#include "window/Twips.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QScreen>
#include <QTreeView>
#include <QTreeWidget>
#include <QCoreApplication>

namespace zb::test {
namespace {

// Registered as a global test environment, so its setup runs before any test here builds a window;
// the pointer is kept only so that the registration runs during static initialisation.
const auto *const kApplication = ::testing::AddGlobalTestEnvironment(new WidgetTestApplication);

// Only the top container (empty provider) enumerates to the providers; any container beneath one
// enumerates to nothing.
class FakeNetwork : public NetworkPlaces {
public:
    QStringList enumerate(const NetworkContainer &c) const override
    {
        return c.provider.isEmpty() ? providers : QStringList();
    }
    QString localFolder(const QString &) const override { return {}; }
    QStringList providers;
};

class MainWindowTest : public ::testing::Test {
protected:
    // Each call builds a new window, which reads the settings as they stand at that moment, so
    // setting() must come before open(). The seam appends every path the window asks to open and
    // reports success; showing the window gives it real geometry.
    std::unique_ptr<frmMain> open(StartRequest start = {})
    {
        opened.clear();
        auto window = std::make_unique<frmMain>(
            t.env, WindowSeams{types, network, [this](const QString &p) { opened.append(p); return true; }, {}, nullptr}, start);
        window->show();
        return window;
    }
    // A folder of files of the given sizes, under the temporary root.
    QString folderWith(const QString &name, const QList<QPair<QString, int>> &files)
    {
        const QString folder = t.folder(name);
        QDir().mkpath(folder);
        for (const auto &[file, size] : files) {
            QFile f(folder + QLatin1Char('/') + file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        }
        return folder;
    }
    // Writes straight into the stored settings values, which the next open() reads.
    void setting(const char *key, const QString &value) { t.settings.values[QString::fromLatin1(key)] = value; }
    QStringList rowNames(frmMain &w) const
    {
        QStringList names;
        // Row names in the model's current sort order.
        for (int row = 0; row < w.archiveModel().rowCount(); ++row)
            names.append(w.archiveModel().rowAt(row).name);
        return names;
    }
    QString selectedName(frmMain &w) const
    {
        const QModelIndex index = w.archiveList()->selectionModel()->currentIndex();
        // With no current index the result is an empty name.
        return index.isValid() ? w.archiveModel().rowAt(index.row()).name : QString();
    }

    TestEnv t;
    NullFileTypes types;
    FakeNetwork network;
    QStringList opened;
};

TEST_F(MainWindowTest, FirstStartWithAnEmptyStore)
{
    auto w = open();
    const double dpi = w->logicalDpiY();
    // A first start puts the window at the screen's top-left corner, 8800 twips wide at the
    // window's logical DPI.
    EXPECT_EQ(w->frameGeometry().topLeft(), w->screen()->geometry().topLeft());
    EXPECT_EQ(w->frameGeometry().width(), TwipsToPixels(8800, dpi));
    EXPECT_EQ(w->splitX(), 2300);
    EXPECT_EQ(w->splitY(), 2300);
    for (const char *on : {"mnuViewToolbar", "mnuViewSelect(1)", "mnuViewEvery", "mnuFileRecentAdd"})
        EXPECT_TRUE(w->action(QString::fromLatin1(on))->isChecked()) << on;
    for (const char *off : {"mnuViewSelect(0)", "mnuFileAddList", "mnuFileSelectArcType"})
        EXPECT_FALSE(w->action(QString::fromLatin1(off))->isChecked()) << off;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelkobar"));
    EXPECT_EQ(w->titleText(), QStringLiteral("開いている書庫："));
    // The home folder is the start folder; the tree shows it selected.
    EXPECT_EQ(w->folderTree().CurrentFolderKey(), t.folder(QStringLiteral("home")));
    // Commands that need an open archive, and those of later versions, are
    // there and disabled; nothing is a placeholder.
    for (const char *later : {"mnuExtAll", "mnuEditFileDelete", "mnuEditFileRename", "mnuEditAdd", "mnuEditSfxChange",
                              "ChangeSfx"})
        EXPECT_FALSE(w->action(QString::fromLatin1(later))->isEnabled()) << later;
    for (const char *now : {"Help", "OpenFile", "mnuFileArcFileOpen", "mnuSettingHelp", "Setting", "mnuSettingOptions",
                            "mnuSettingCompress", "mnuFileArcFile", "NewFile", "btnmnuNewFile", "mnuFileEachFolder",
                            "mnuPopFileMultiFile", "mnuFileSfxFile", "NewSfx", "btnmnuSfxFolder"})
        EXPECT_TRUE(w->action(QString::fromLatin1(now))->isEnabled()) << now;
}

TEST_F(MainWindowTest, SavedSplittersAreClampedAndALowWindowGrowsBack)
{
    // Worked through: a SplitX of 100 is raised to 1500 and a SplitY of 100000 is lowered to the
    // layout's bottom limit.
    setting("SplitX", QStringLiteral("100"));
    setting("SplitY", QStringLiteral("100000"));
    auto w = open();
    EXPECT_EQ(w->splitX(), 1500);
    EXPECT_EQ(w->splitY(), w->layout().splitterBottomLimit);

    // 9000 is more than the frame width in twips minus 1600, so the split stops there.
    setting("SplitX", QStringLiteral("9000"));
    auto wide = open();
    EXPECT_EQ(wide->splitX(), PixelsToTwips(wide->frameGeometry().width(), wide->logicalDpiY()) - 1600);

    // After the window is made 120 pixels high, the tree is still expected to be at least 3000
    // twips tall; the 15-twip allowance is one pixel at 96 DPI (1440 / 96).
    w->resize(w->width(), 120);
    const double tree = PixelsToTwips(w->treeWidget()->height(), w->logicalDpiY());
    EXPECT_GE(tree, 3000 - 15);
}

TEST_F(MainWindowTest, DraggingAHandleMovesOnlyTheBarUntilItIsReleased)
{
    auto w = open();
    const double dpi = w->logicalDpiY();
    const double top = w->layout().splitterTopLimit;
    const QRect listBefore = w->archiveList()->geometry();
    // false moves the horizontal bar (SplitY) and true moves the vertical one (SplitX), as the
    // checks after each drag show.
    w->beginSplitterDrag(false);
    w->moveSplitterDrag(0);  // far up
    // While the drag lasts only the bar moves; the list keeps its geometry until the release.
    EXPECT_EQ(w->archiveList()->geometry(), listBefore);
    w->endSplitterDrag();
    EXPECT_NEAR(w->splitY(), top, 15);  // the bar stopped 600 above the limit; the layout clamps
    EXPECT_FALSE(w->state().SplitterDragging);

    w->beginSplitterDrag(true);
    // Moving to the pixel position of 4000 twips gives a SplitX of 4000 within one pixel, and the
    // tree width follows it.
    w->moveSplitterDrag(TwipsToPixels(4000, dpi));
    w->endSplitterDrag();
    EXPECT_NEAR(w->splitX(), 4000, 15);
    EXPECT_EQ(w->treeWidget()->width(), TwipsToPixels(w->splitX(), dpi));

    // Without the toolbar the panes move up by its height.
    const int treeTop = w->treeWidget()->y();
    // Switching the toolbar off lifts the panes by 360 twips.
    w->action(QStringLiteral("mnuViewToolbar"))->trigger();
    EXPECT_EQ(w->treeWidget()->y(), treeTop - TwipsToPixels(360, dpi));
}

TEST_F(MainWindowTest, ClosingWritesTheStateAndTheNextStartRestoresIt)
{
    // Uses a real INI file instead of the fake store; the inner scope destroys the window and its
    // store before the file is read back.
    const QString ini = t.folder(QStringLiteral("Zelkobar.ini"));
    const QString data = folderWith(QStringLiteral("data"), {});
    QRect saved;
    {
        IniSettingsBackend store(ini);
        // The test environment's parts, with the INI store in place of the fake one, so whatever
        // the close writes goes into the file.
        Env env{t.prompts, t.prompts, t.folders, t.drives, t.temp, store, t.classes, t.archivers,
                t.keyboard, t.events, t.clock, t.nameDialog, t.fileUse, t.state};
        frmMain w(env, WindowSeams{types, network, {}, {}, nullptr}, {});
        w.show();
        w.move(w.screen()->geometry().topLeft() + QPoint(30, 40));
        w.resize(700, 500);
        // Sets both splits to 3000 twips, the values that are checked after the restart.
        w.LayoutPanes(3000, 3000);
        saved = w.frameGeometry();
        w.action(QStringLiteral("mnuViewToolbar"))->trigger();
        w.action(QStringLiteral("mnuFileAddList"))->trigger();
        ASSERT_TRUE(w.folderTree().LocateFolderInTree(data));
        w.close();
    }
    IniSettingsBackend store(ini);
    Env env{t.prompts, t.prompts, t.folders, t.drives, t.temp, store, t.classes, t.archivers,
            t.keyboard, t.events, t.clock, t.nameDialog, t.fileUse, t.state};
    // The folder is stored with a trailing slash, while the tree's key for it has none.
    EXPECT_EQ(store.value(QStringLiteral("OpenDir1")).value_or(QString()), data + QLatin1Char('/'));
    EXPECT_EQ(store.value(QStringLiteral("ToolBar")).value_or(QString()), QStringLiteral("False"));
    frmMain again(env, WindowSeams{types, network, {}, {}, nullptr}, {});
    again.show();
    EXPECT_EQ(again.frameGeometry(), saved);
    EXPECT_EQ(again.splitX(), 3000);
    EXPECT_EQ(again.splitY(), 3000);
    EXPECT_FALSE(again.action(QStringLiteral("mnuViewToolbar"))->isChecked());
    EXPECT_TRUE(again.action(QStringLiteral("mnuFileAddList"))->isChecked());
    EXPECT_EQ(again.folderTree().CurrentFolderKey(), data);
}

// When the window is closed maximised, MainLeft and SplitX keep their stored values and MainWidth
// is never written. The view mark (ViewEvery, switched off) and the start folder (DESKTOP) are
// still written.
TEST_F(MainWindowTest, ClosingWhileMaximisedKeepsThePositionButWritesTheMarks)
{
    setting("MainLeft", QStringLiteral("1500"));
    setting("SplitX", QStringLiteral("2700"));
    auto w = open();
    w->showMaximized();
    w->action(QStringLiteral("mnuViewEvery"))->trigger();
    ASSERT_TRUE(w->folderTree().LocateFolderInTree(QStringLiteral("DESKTOP")));
    w->close();
    EXPECT_EQ(t.settings.values.value(QStringLiteral("MainLeft")), QStringLiteral("1500"));
    EXPECT_EQ(t.settings.values.value(QStringLiteral("SplitX")), QStringLiteral("2700"));
    EXPECT_FALSE(t.settings.values.contains(QStringLiteral("MainWidth")));
    EXPECT_EQ(t.settings.values.value(QStringLiteral("ViewEvery")), QStringLiteral("False"));
    EXPECT_EQ(t.settings.values.value(QStringLiteral("OpenDir1")), QStringLiteral("DESKTOP"));
}

TEST_F(MainWindowTest, TheSavedStartFolderInItsForms)
{
    const QString data = folderWith(QStringLiteral("Data/Sub"), {});
    // Worked through: "DESKTOP" becomes the desktop folder with its slash kept; an existing folder
    // loses its slash; a folder that is gone falls back to home; both network forms fall back to
    // "/".
    const struct {
        QString value;
        QString expectedKey;
    } cases[] = {
        {QStringLiteral("DESKTOP"), t.folder(QStringLiteral("desktop")) + QLatin1Char('/')},
        {data + QLatin1Char('/'), data},
        {t.folder(QStringLiteral("gone/")), t.folder(QStringLiteral("home"))},
        // Without a network, My Network cannot be located.
        {QStringLiteral("\\\\MYNET\\x"), QStringLiteral("/")},
        {QStringLiteral("\\\\MYNET"), QStringLiteral("/")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        setting("OpenDir1", c.value);
        auto w = open();
        EXPECT_EQ(w->folderTree().CurrentFolderKey(), c.expectedKey);
    }
    // With no provider, the current folder is "/", yet the selection lands on the "\\MYCOM" node.
    setting("OpenDir1", QStringLiteral("\\\\MYNET"));
    auto w = open();
    EXPECT_EQ(w->folderTree().selectedKey(), QStringLiteral("\\\\MYCOM"));
    // Spelled in other capitals, the folders are found as stored.
    EXPECT_TRUE(w->folderTree().LocateFolderInTree(t.folder(QStringLiteral("DATA/sub/"))));
    EXPECT_EQ(w->folderTree().CurrentFolderKey(), data);
}

// Five subfolders are made. "recycled" and "RECYCLED/x" are skipped in any capitals, but
// "ReCyCled2" is not an exact match, so it stays.
TEST_F(MainWindowTest, TheTreeReadsOneLevelAtATimeAndSkipsRecycled)
{
    const QString base = folderWith(QStringLiteral("tree"), {});
    for (const char *sub : {"a/deep", "empty", "recycled", "ReCyCled2", "RECYCLED/x"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    auto w = open();
    ASSERT_TRUE(w->folderTree().LocateFolderInTree(base));
    QTreeWidgetItem *node = w->folderTree().nodeOf(base);
    ASSERT_NE(node, nullptr);
    w->folderTree().Expand(node);
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children.append(node->child(i)->text(0));
    EXPECT_EQ(children, (QStringList{"a", "empty", "ReCyCled2"}));  // by text, capitals aside
    // A placeholder stands for children that have not been read yet, so "a" can be expanded,
    // "empty" cannot, and "a/deep" has no node.
    EXPECT_TRUE(w->folderTree().hasPlaceholder(base + QStringLiteral("/a")));   // has subfolders: expandable
    EXPECT_EQ(w->folderTree().nodeOf(base + QStringLiteral("/empty"))->childCount(), 0);
    EXPECT_EQ(w->folderTree().nodeOf(base + QStringLiteral("/a/deep")), nullptr);  // not read yet
}

TEST_F(MainWindowTest, ADriveWithoutItsMediumStaysExpandableAndTheDriveBoxFollows)
{
    const QString media = folderWith(QStringLiteral("media"), {});
    // A removable floppy drive that exists but is not ready; the script answers for that path, and
    // driveList fills the drive box with two entries.
    DriveState floppy;
    floppy.drive = media;
    floppy.exists = true;
    floppy.ready = false;
    floppy.type = DriveType::Removable;
    floppy.floppy = true;
    t.drives.script(media, {floppy});
    t.drives.driveList = {QStringLiteral("/"), media};
    auto w = open();
    QTreeWidgetItem *drive = w->folderTree().nodeOf(media);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->text(0), QStringLiteral("3.5ｲﾝﾁ FD (") + media + QLatin1Char(')'));
    EXPECT_TRUE(w->folderTree().hasPlaceholder(media));

    // The answer is queued before the expand, so the not-ready prompt raised inside Expand is
    // cancelled at once.
    t.prompts.answerEscape();  // the not-ready box: cancel
    w->folderTree().Expand(drive);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - ﾄﾞﾗｲﾌﾞの状態"));
    EXPECT_TRUE(w->folderTree().hasPlaceholder(media));  // can be tried again

    // Choosing the drive in the box: not ready, so the tree keeps its folder.
    QComboBox *box = w->findChild<QComboBox *>(QStringLiteral("Drive1"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 2);
    const QString before = w->folderTree().CurrentFolderKey();
    // A second cancel for the prompt raised by choosing the same drive in the box; the box then
    // goes back to "/".
    t.prompts.answerEscape();
    w->folderTree().DriveChanged(box->findData(media));
    EXPECT_EQ(w->folderTree().CurrentFolderKey(), before);
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("/"));
    // The root drive in the box lists the root folder.
    w->folderTree().DriveChanged(box->findData(QStringLiteral("/")));
    EXPECT_EQ(w->folderTree().CurrentFolderKey(), QStringLiteral("/"));
    // No failed choice may leave the window marked busy.
    EXPECT_FALSE(w->state().WindowBusy);
}

TEST_F(MainWindowTest, ADeletedFolderIsReportedAndRemovedAndThePreviousOneStays)
{
    const QString keep = folderWith(QStringLiteral("keep"), {{QStringLiteral("a.lzh"), 10}});
    const QString gone = folderWith(QStringLiteral("gone"), {});
    auto w = open();
    // Runs the window's start-up timer work before any folder is shown, as the other listing tests
    // also do.
    w->runTimer();
    ASSERT_TRUE(w->folderTree().LocateFolderInTree(keep));
    w->ShowSelectedFolder();
    ASSERT_TRUE(w->folderTree().LocateFolderInTree(gone));
    // The folder that will be deleted is put back out of the selection, so the click reaches a
    // folder that is not current.
    w->folderTree().LocateFolderInTree(keep);
    QDir(gone).removeRecursively();
    // The click finds the folder gone. It is reported by path, its node is removed, and "keep"
    // stays current with its list unchanged.
    w->folderTree().NodeClick(w->folderTree().nodeOf(gone));
    ASSERT_FALSE(t.prompts.shown.isEmpty());
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar"));
    EXPECT_TRUE(t.prompts.shown.last().text.contains(gone));
    EXPECT_EQ(w->folderTree().nodeOf(gone), nullptr);
    EXPECT_EQ(w->folderTree().CurrentFolderKey(), keep);
    EXPECT_EQ(rowNames(*w), QStringList{"a.lzh"});
}

TEST_F(MainWindowTest, StatusTextsOfAFolderWithoutArchivesAndWithOneOrThree)
{
    // With ViewEvery off only archive types are listed, so "note.txt" gives the no-archive text.
    setting("ViewEvery", QStringLiteral("False"));
    const QString none = folderWith(QStringLiteral("none"), {{QStringLiteral("note.txt"), 5}});
    const QString one = folderWith(QStringLiteral("one"), {{QStringLiteral("a.lzh"), 3000}});
    const QString three = folderWith(QStringLiteral("three"), {{QStringLiteral("big.zip"), 5000},
                                                               {QStringLiteral("small.lzh"), 1026},
                                                               {QStringLiteral("mid.7z"), 2000}});
    auto w = open();
    w->runTimer();
    const auto show = [&](const QString &folder) {
        ASSERT_TRUE(w->folderTree().LocateFolderInTree(folder));
        w->ShowSelectedFolder();
    };
    show(none);
    EXPECT_EQ(w->statusText(), none + QStringLiteral("： 書庫ﾌｧｲﾙはありません。"));
    show(one);
    EXPECT_EQ(w->statusText(), one + QStringLiteral("： 1 Archive File （ｽﾍﾟｰｽ ｷｰで書庫を開く）"));
    show(three);
    EXPECT_EQ(w->statusText(), three + QStringLiteral("： 3 Archive Files （↑↓ｷｰで書庫を指定，ｽﾍﾟｰｽ ｷｰで開く）"));
    // Sorted by size, smallest first; selected, not opened.
    EXPECT_EQ(rowNames(*w), (QStringList{"small.lzh", "mid.7z", "big.zip"}));
    EXPECT_EQ(selectedName(*w), QStringLiteral("small.lzh"));
    EXPECT_TRUE(w->state().OpenArchiveName.isEmpty());
    EXPECT_EQ(w->state().OpenArchiveIndex, 1);
    // 1026 bytes show as 2, right-aligned in nine characters, so a part of a unit counts as a
    // whole one.
    EXPECT_EQ(w->archiveModel().rowAt(0).sizeText, QStringLiteral("        2"));
    EXPECT_EQ(w->archiveModel().rowAt(0).typeName, QStringLiteral("LZH ファイル"));
    EXPECT_EQ(w->archiveModel().rowAt(0).attributes, QStringLiteral("A--W"));

    // View 0 keeps LZH only; the status text of an empty folder then names LZH.
    w->ChooseView(0);
    EXPECT_EQ(rowNames(*w), QStringList{"small.lzh"});
    show(none);
    EXPECT_EQ(w->statusText(), none + QStringLiteral("： LZH書庫はありません。"));
}

TEST_F(MainWindowTest, ColumnClicksFlipOneSharedOrderAndFollowTheOpenArchive)
{
    const QString folder = folderWith(QStringLiteral("sort"), {{QStringLiteral("b.lzh"), 1025},
                                                               {QStringLiteral("a.zip"), 9000},
                                                               {QStringLiteral("c.cab"), 0}});
    auto w = open();
    w->runTimer();
    ASSERT_TRUE(w->folderTree().LocateFolderInTree(folder));
    w->ShowSelectedFolder();
    // Opened at once: the smallest. Without its module it cannot be listed.
    EXPECT_EQ(selectedName(*w), QStringLiteral("c.cab"));
    EXPECT_EQ(w->state().OpenArchivePath, folder + QStringLiteral("/c.cab"));
    EXPECT_EQ(w->statusText(), QStringLiteral("書庫操作に必要な \"Cab32.dll\" が導入されていません。"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelkobar - c.cab [CAB]"));
    w->ArchiveColumnClick(ArchiveListModel::NameColumn);  // ascending was on: now descending
    EXPECT_EQ(rowNames(*w), (QStringList{"c.cab", "b.lzh", "a.zip"}));
    // The index follows the open archive: c.cab is first when sorted descending (1) and last when
    // sorted ascending (3).
    EXPECT_EQ(w->state().OpenArchiveIndex, 1);
    w->ArchiveColumnClick(ArchiveListModel::NameColumn);
    EXPECT_EQ(rowNames(*w), (QStringList{"a.zip", "b.lzh", "c.cab"}));
    EXPECT_EQ(w->state().OpenArchiveIndex, 3);
    // A row added later takes its place in the current order.
    QFile(folder + QStringLiteral("/bb.tar")).open(QIODevice::WriteOnly);
    w->AddSingleArchive(QStringLiteral("bb.tar"));
    EXPECT_EQ(rowNames(*w), (QStringList{"a.zip", "b.lzh", "bb.tar", "c.cab"}));
}

TEST_F(MainWindowTest, AZipWithoutItsModuleNamesTheModuleItNeeds)
{
    const QString folder = folderWith(QStringLiteral("nodll"), {});
    QFile zip(folder + QStringLiteral("/a.zip"));
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    // The ZIP local header signature followed by 60 zero bytes, enough for the folder listing to
    // take it as a ZIP; without the module its type becomes ZIP_NODLL.
    zip.write(QByteArray("PK\x03\x04") + QByteArray(60, '\0'));
    zip.close();
    auto w = open();
    w->runTimer();
    ASSERT_TRUE(w->folderTree().LocateFolderInTree(folder));
    w->ShowSelectedFolder();
    EXPECT_EQ(w->state().OpenArchiveType, QStringLiteral("ZIP_NODLL"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelkobar - a.zip [ZIP]"));
    EXPECT_TRUE(w->statusText().contains(QStringLiteral("\"Unzip32.dll\" が導入されていません。")));
    EXPECT_TRUE(w->state().OpenArchiveName.isEmpty());
    EXPECT_TRUE(w->entryModel().isEmpty());
}

TEST_F(MainWindowTest, ExecutablesAreListedOnlyWhenAModuleRecognisesThem)
{
    Recorder recorder;
    t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll")});
    // Each module's check answers 0 in general and 1 for one named file, so each self-extractor is
    // recognised by a single module and "tool.exe" by none.
    recorder.result(QStringLiteral("UnlhaCheckArchive"), 0);
    recorder.result(QStringLiteral("UnlhaCheckArchive"), 1, QStringLiteral("lzhsfx.exe"));
    recorder.result(QStringLiteral("UnZipCheckArchive"), 0);
    recorder.result(QStringLiteral("UnZipCheckArchive"), 1, QStringLiteral("zipsfx.exe"));
    const QString folder = folderWith(QStringLiteral("exe"), {{QStringLiteral("lzhsfx.exe"), 100},
                                                              {QStringLiteral("zipsfx.exe"), 200},
                                                              {QStringLiteral("tool.exe"), 300}});
    auto w = open();
    w->runTimer();
    ASSERT_TRUE(w->folderTree().LocateFolderInTree(folder));
    w->ShowSelectedFolder();
    EXPECT_EQ(rowNames(*w), (QStringList{"lzhsfx.exe", "zipsfx.exe"}));
    w->ChooseView(0);
    // View 0 keeps only what the LZH module recognised.
    EXPECT_EQ(rowNames(*w), QStringList{"lzhsfx.exe"});
    // Each executable has its own icon key; the probe switched the cursors back on.
    EXPECT_EQ(w->archiveModel().rowAt(0).iconKey, QStringLiteral("lzhsfx.exe"));
    const QStringList cursor = recorder.functions().filter(QStringLiteral("SetCursorMode"));
    ASSERT_FALSE(cursor.isEmpty());
}

TEST_F(MainWindowTest, AStopDuringALargeFillKeepsWhatWasAdded)
{
    QList<QPair<QString, int>> files;
    // Forty ZIPs, a00 to a39, of 100 to 139 bytes.
    for (int i = 0; i < 40; ++i)
        files.append({QStringLiteral("a%1.zip").arg(i, 2, 10, QLatin1Char('0')), 100 + i});
    const QString folder = folderWith(QStringLiteral("large"), files);
    auto w = open();
    w->runTimer();
    ASSERT_TRUE(w->folderTree().LocateFolderInTree(folder));
    bool progressSeen = false;
    // Runs on every event pump during the fill. The progress bar is seen only here, because it is
    // hidden again by the time the fill returns; a stop is asked for at the tenth pump.
    t.events.onPump = [&] {
        progressSeen = progressSeen || w->progressShown();
        if (t.events.pumps == 10)
            t.state.StopRequested = true;
    };
    w->ShowSelectedFolder();
    EXPECT_TRUE(progressSeen);
    // The stop comes at the tenth pump and ten rows are kept, so one row is added per pump. Both
    // busy flags are cleared.
    EXPECT_EQ(w->archiveModel().rowCount(), 10);
    EXPECT_FALSE(w->progressShown());
    EXPECT_FALSE(w->state().ListingFolder);
    EXPECT_FALSE(w->state().WindowBusy);
}

TEST_F(MainWindowTest, ABrowseStartOpensTheFolderWithTheArchiveSelected)
{
    const QString folder = folderWith(QStringLiteral("browse"), {{QStringLiteral("x.zip"), 10},
                                                                 {QStringLiteral("a.lzh"), 5000}});
    // The archive to select waits until the timer work runs and is then cleared. "a.lzh" is chosen
    // even though "x.zip" is smaller (5000 against 10 bytes).
    auto w = open(StartRequest{folder + QLatin1Char('/'), QStringLiteral("a.lzh")});
    EXPECT_EQ(w->state().ArchiveToSelect, QStringLiteral("a.lzh"));
    w->runTimer();
    EXPECT_EQ(w->folderTree().CurrentFolderKey(), folder);
    EXPECT_EQ(selectedName(*w), QStringLiteral("a.lzh"));
    EXPECT_EQ(w->state().OpenArchivePath, folder + QStringLiteral("/a.lzh"));
    EXPECT_TRUE(w->state().ArchiveToSelect.isEmpty());

    // A start folder that does not exist falls back to the saved one.
    auto missing = open(StartRequest{t.folder(QStringLiteral("nowhere/")), QStringLiteral("a.lzh")});
    EXPECT_EQ(missing->folderTree().CurrentFolderKey(), t.folder(QStringLiteral("home")));
    EXPECT_TRUE(missing->state().ArchiveToSelect.isEmpty());
}

TEST_F(MainWindowTest, TheManualAndTheFolderItemsReportWhatIsMissing)
{
    auto w = open();
    w->action(QStringLiteral("mnuSettingHelp"))->trigger();
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 使用説明"));
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("\"Zelkobar.txt\" が見あたりません。"));
    EXPECT_TRUE(opened.isEmpty());

    // Once the manual exists in the program folder, Help passes its path to the open seam rather
    // than prompting.
    QFile(t.folders.program + QStringLiteral("/Zelkobar.txt")).open(QIODevice::WriteOnly);
    w->action(QStringLiteral("Help"))->trigger();
    EXPECT_EQ(opened, QStringList{t.folders.program + QStringLiteral("/Zelkobar.txt")});

    // No extraction has happened yet, so nothing is opened and a prompt says so.
    w->action(QStringLiteral("mnuFileOpenExtExplorer"))->trigger();
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("解凍されたﾌｧｲﾙはありません。"));
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar - 解凍状況"));
    // An extract folder that does not exist gets a different text.
    t.state.LastExtractFolder = t.folder(QStringLiteral("moved"));
    w->action(QStringLiteral("mnuFileOpenExtExplorer"))->trigger();
    EXPECT_EQ(t.prompts.shown.last().text,
              QStringLiteral("解凍先が見あたりません。\r\n移動、ﾘﾈｰﾑ、または削除されています。"));
}

TEST_F(MainWindowTest, MyNetworkAppearsOnlyWithAProvider)
{
    auto without = open();
    EXPECT_EQ(without->folderTree().nodeOf(QStringLiteral("\\\\MYNET")), nullptr);
    network.providers = {QStringLiteral("Microsoft Windows Network")};
    // A second window built after a provider is added shows the network node under the first
    // top-level item.
    auto with = open();
    QTreeWidgetItem *node = with->folderTree().nodeOf(QStringLiteral("\\\\MYNET"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QStringLiteral("ﾏｲ ﾈｯﾄﾜｰｸ"));
    EXPECT_EQ(node->parent(), with->treeWidget()->topLevelItem(0));
    // A network node selected at close is written as its key.
    with->folderTree().NodeClick(node);
    with->treeWidget()->setCurrentItem(node);
    with->close();
    EXPECT_EQ(t.settings.values.value(QStringLiteral("OpenDir1")), QStringLiteral("\\\\MYNET"));
}

// Data dragged from the desktop: local files, or anything else.
std::unique_ptr<QMimeData> FilesData(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// A drag entering and moving over a pane: whether it was taken, and the
// action it was taken with.
struct DragAnswer {
    bool entered = false;
    bool moved = false;
    Qt::DropAction action = Qt::IgnoreAction;
};
// Offers copy, move and link but proposes move, so a pane that answers with copy has changed the
// action itself. The move event is ignored before it is sent, so its accepted state is the pane's
// own.
DragAnswer DragOver(QWidget *pane, const QMimeData *data)
{
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(QPoint(4, 4), offered, data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(pane, &enter);
    QDragMoveEvent move(QPoint(6, 6), offered, data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(Qt::MoveAction);
    move.ignore();
    QCoreApplication::sendEvent(pane, &move);
    return {enter.isAccepted(), move.isAccepted(), move.dropAction()};
}

// A drag that enters a pane and is dropped there, as the desktop sends them:
// the drop reaches the pane only when the drag was taken. Whether the drop
// was taken as a copy; the pane's work runs once the events are processed.
bool DropOn(QWidget *pane, const QMimeData *data, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Mirrors the desktop: without an accepted enter the drop is never sent.
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(pane, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, modifiers);
    drop.setDropAction(Qt::MoveAction);
    drop.ignore();
    QCoreApplication::sendEvent(pane, &drop);
    // The drop is proposed as a move; only a pane that accepted it and turned it into a copy
    // counts as taking it.
    const bool taken = drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    // Work the pane queued during the drop runs only here, after the drop event has returned.
    QCoreApplication::processEvents();
    return taken;
}

TEST_F(MainWindowTest, FilesDraggedOverThePanesAreCopiedAndTextIsRefused)
{
    const QString folder = folderWith(QStringLiteral("dragged"), {{QStringLiteral("a.txt"), 3}});
    auto w = open();
    w->runTimer();
    const auto files = FilesData({folder + QStringLiteral("/a.txt"), folder});
    QMimeData text;
    text.setText(QStringLiteral("テキスト"));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.lzh"))});
    // The same checks run for each of the three panes: local files are taken as a copy, while
    // plain text and a remote https URL are refused on enter, on move and on drop.
    for (QAbstractItemView *pane : {static_cast<QAbstractItemView *>(w->treeWidget()), static_cast<QAbstractItemView *>(w->archiveList()),
                                    static_cast<QAbstractItemView *>(w->contentsList())}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        EXPECT_TRUE(pane->viewport()->acceptDrops());
        const DragAnswer onFiles = DragOver(pane->viewport(), files.get());
        EXPECT_TRUE(onFiles.entered);
        EXPECT_TRUE(onFiles.moved);
        EXPECT_EQ(onFiles.action, Qt::CopyAction);
        for (const QMimeData *refused : {static_cast<const QMimeData *>(&text), static_cast<const QMimeData *>(&remote)}) {
            const DragAnswer answer = DragOver(pane->viewport(), refused);
            EXPECT_FALSE(answer.entered);
            EXPECT_FALSE(answer.moved);
            EXPECT_FALSE(DropOn(pane->viewport(), refused));
        }
    }
    // None of these drags or refused drops may raise a prompt.
    EXPECT_TRUE(t.prompts.shown.isEmpty());
}

TEST_F(MainWindowTest, DropsOnThePanesRunTheirWorkOnceTheDropHasReturned)
{
    Recorder recorder;
    t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("Sfx32gui.dat")});
    recorder.create(QStringLiteral("Unlha"));
    setting("ArcOpt", QStringLiteral("2"));
    setting("ArcDlg", QStringLiteral("0"));
    setting("SfxDlg", QStringLiteral("0"));
    const QString folder = folderWith(QStringLiteral("dropped"), {{QStringLiteral("Memo.txt"), 5}});
    const QString memo = folder + QStringLiteral("/Memo.txt");
    auto w = open();
    w->runTimer();

    // A folder on the tree: it is shown.
    const auto onTree = FilesData({folder, memo});
    // A dropped folder along with a file: the folder becomes current, with its trailing slash.
    EXPECT_TRUE(DropOn(w->treeWidget()->viewport(), onTree.get()));
    EXPECT_EQ(w->currentFolder(), folder + QLatin1Char('/'));

    // A file on the archive list: a new archive beside it, shown in the list.
    const auto onList = FilesData({memo});
    // One archiver call per drop; the new "Memo.lzh" is written beside the source and appears in
    // the archive list.
    EXPECT_TRUE(DropOn(w->archiveList()->viewport(), onList.get()));
    QList<RecordedCall> calls = recorder.calls(QStringLiteral("Unlha"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].field(QStringLiteral("cmd")).startsWith(QStringLiteral("a -jm2 ")));
    EXPECT_TRUE(calls[0].field(QStringLiteral("cmd")).contains(QLatin1Char('"') + folder + QStringLiteral("/Memo.lzh\"")));
    EXPECT_GE(w->archiveModel().rowOf(QStringLiteral("Memo.lzh")), 0);

    // With Ctrl: through the intermediate archive to the conversion; this
    // module makes no EXE, which is reported, and nothing is left over.
    recorder.clearLog();
    // Clears the log and the prompts, so only the Ctrl drop's calls and its single prompt are
    // counted.
    t.prompts.shown.clear();
    EXPECT_TRUE(DropOn(w->archiveList()->viewport(), onList.get(), Qt::ControlModifier));
    calls = recorder.calls(QStringLiteral("Unlha"));
    ASSERT_EQ(calls.size(), 2);
    // The first call builds the intermediate "Memo.sfx$.lzh"; the second, starting with "s ",
    // converts it.
    EXPECT_TRUE(calls[0].field(QStringLiteral("cmd")).contains(QStringLiteral("/Memo.sfx$.lzh\"")));
    EXPECT_TRUE(calls[1].field(QStringLiteral("cmd")).startsWith(QStringLiteral("s ")));
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - LZH_SFX作成"));
    // Hidden files are listed too, so no intermediate file, hidden or not, can be left behind
    // unseen.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Memo.lzh"), QStringLiteral("Memo.txt")}));
}

}  // namespace
}  // namespace zb::test
