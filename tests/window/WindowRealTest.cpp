// The window over the real modules: opening archives by path and from the
// recent list, what a listing that fails shows, and the selection commands.

#include "FakePlatform.h"
#include "NullFileTypes.h"
#include "QtPrinters.h"
#include "WidgetTestApplication.h"
#include "core/LibraryDetection.h"
#include "core/Messages.h"
#include "platform/FileTypes.h"
#include "platform/NetworkPlaces.h"
#include "window/MainWindow.h"
#include "edit/EditTexts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

namespace zb::test {
namespace {

// Registered during static initialisation, so gtest sets the widget application up before any test
// runs and owns the environment object.
const auto *const kApplication = ::testing::AddGlobalTestEnvironment(new WidgetTestApplication);
// Folder of the sample archives, fixed at build time through ZB_CORPUS_DIR.
const QString kCorpusDir = QStringLiteral(ZB_CORPUS_DIR);

// A network service that answers every request with nothing, so the window finds no network
// places.
class NoNetwork : public NetworkPlaces {
public:
    QStringList enumerate(const NetworkContainer &) const override { return {}; }
    QString localFolder(const QString &) const override { return {}; }
};

class WindowRealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module folder is set before DetectArchiverLibraries reads t.folders, so the archiver
        // modules found are the real ones.
        t.folders.program = QStringLiteral(ZB_MODULE_DIR);
        DetectArchiverLibraries(t.archivers, t.folders);
        // Each test gets its own archives folder with the four sample archives. section(-1) drops
        // the corpus subfolders so the copies sit side by side.
        folder = t.folder(QStringLiteral("archives"));
        QDir().mkpath(folder);
        for (const char *name : {"libarchive/test_read_format_lha_filename_cp932.lzh", "libarchive/test_read_format_zip_filename_cp932.zip",
                                 "libarchive/test_read_format_cab_1.cab", "libarchive/test_read_format_7zip_lzma2.7z"})
            QFile::copy(kCorpusDir + QLatin1Char('/') + QString::fromLatin1(name),
                        folder + QLatin1Char('/') + QString::fromLatin1(name).section(QLatin1Char('/'), -1));
    }
    // Builds the window on NullFileTypes and NoNetwork and routes its file picker to picked. It
    // then shows the window and runs the pending timer step once, so that step has run before a
    // test acts.
    std::unique_ptr<frmMain> open()
    {
        WindowSeams seams{types, network, {}, {}, nullptr};
        // Captures this, so a test can set picked after open and the next picker call answers with
        // it.
        seams.pickFiles = [this](const QString &, const QString &, const QString &) { return picked; };
        auto w = std::make_unique<frmMain>(t.env, seams, StartRequest{});
        w->show();
        w->runTimer();
        return w;
    }
    QString path(const char *name) const { return folder + QLatin1Char('/') + QString::fromLatin1(name); }
    bool enabled(frmMain &w, const char *name) const { return w.action(QString::fromLatin1(name))->isEnabled(); }

    TestEnv t;
    NullFileTypes types;
    NoNetwork network;
    QString folder;
    QStringList picked;  // what the file picker answers
};

TEST_F(WindowRealTest, AnLzhWithJapaneseNamesOpensWithItsTotalsAndTitles)
{
    auto w = open();
    w->OpenArchiveFile(path("test_read_format_lha_filename_cp932.lzh"), false);
    ASSERT_EQ(w->entryModel().rowCount(), 2);
    // Names are sorted first because the row order is not what this test checks.
    QStringList names{w->entryModel().cellText(0, 0), w->entryModel().cellText(1, 0)};
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("漢字.txt"), QStringLiteral("表.txt")}));
    EXPECT_EQ(w->state().OpenArchiveType, QStringLiteral("LZH"));
    EXPECT_EQ(w->state().EntryEditLevel, 2);
    // The status line starts with the archive name and its totals. Only this prefix is compared,
    // since the compressed size follows it.
    EXPECT_TRUE(w->statusText().startsWith(QStringLiteral("test_read_format_lha_filename_cp932.lzh： Total 2 Object,  Compressed ")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelkobar - test_read_format_lha_filename_cp932.lzh [LZH]"));
    EXPECT_EQ(w->titleText(), QStringLiteral("開いている書庫：'") + path("test_read_format_lha_filename_cp932.lzh") + QLatin1Char('\''));
    // Entered in the recent list, and the dialog's folder remembered.
    EXPECT_EQ(w->state().RecentArchives[0], path("test_read_format_lha_filename_cp932.lzh"));
    // The dialog's folder is saved with a trailing slash.
    EXPECT_EQ(t.settings.values.value(QStringLiteral("OpenDlgDir")), folder + QLatin1Char('/'));
    // After the first open, the first recent item and the clear item become visible.
    EXPECT_TRUE(w->action(QStringLiteral("mnuFileRecentFile(1)"))->isVisible());
    EXPECT_TRUE(w->action(QStringLiteral("mnuFileDelRecentList"))->isVisible());
}

TEST_F(WindowRealTest, CommandStateFollowsTheKindAndTheSelection)
{
    auto w = open();
    w->OpenArchiveFile(path("test_read_format_cab_1.cab"), false);
    ASSERT_GT(w->entryModel().rowCount(), 0);
    // c is a reference, so each check below reads the state as it stands after the command before
    // it.
    const CommandState &c = w->commands();
    // A CAB cannot be added to or converted to plain form, but it can be made self-extracting.
    EXPECT_FALSE(c.isOn(CommandGroup::Add));
    EXPECT_TRUE(c.isOn(CommandGroup::ToSfx));
    EXPECT_FALSE(c.isOn(CommandGroup::ToPlain));
    // Select-all marks every row, yet delete and rename stay off for a CAB. Inverting then leaves
    // nothing selected and every entry command off.
    w->SelectAllEntries();
    EXPECT_EQ(w->SelectedEntryCount(), w->entryModel().rowCount());
    EXPECT_FALSE(c.isOn(CommandGroup::EntryDelete));
    EXPECT_FALSE(c.isOn(CommandGroup::RenameMain));
    w->InvertEntrySelection();
    EXPECT_EQ(w->SelectedEntryCount(), 0);
    EXPECT_FALSE(c.isOn(CommandGroup::EntryCommands));

    w->OpenArchiveFile(path("test_read_format_lha_filename_cp932.lzh"), false);
    w->SelectAllEntries();
    // For an LZH the same selection enables delete, rename and the rename popup, along with every
    // menu, popup and toolbar action tied to them.
    EXPECT_TRUE(c.isOn(CommandGroup::EntryDelete) && c.isOn(CommandGroup::RenameMain) && c.isOn(CommandGroup::EntryRenamePopup));
    for (const char *on : {"mnuEditFileDelete", "mnuPopEditFileDelete", "DelFile", "mnuEditFileRename", "mnuPopEditFileRename"})
        EXPECT_TRUE(enabled(*w, on)) << on;
    // Back in the archive list: the entries are deselected.
    w->RefreshCommandState();
    EXPECT_EQ(w->SelectedEntryCount(), 0);
    EXPECT_FALSE(c.isOn(CommandGroup::EntryCommands));
    // Entry commands go off with the selection, while ToSfx, an archive-level group, stays on.
    EXPECT_TRUE(c.isOn(CommandGroup::ToSfx));

    // A ZIP allows deleting entries but neither rename group, so the rename items stay disabled.
    w->OpenArchiveFile(path("test_read_format_zip_filename_cp932.zip"), false);
    w->SelectAllEntries();
    EXPECT_TRUE(c.isOn(CommandGroup::EntryDelete));
    EXPECT_FALSE(c.isOn(CommandGroup::RenameMain));
    EXPECT_FALSE(c.isOn(CommandGroup::EntryRenamePopup));
    EXPECT_TRUE(enabled(*w, "mnuEditFileDelete") && enabled(*w, "DelFile"));
    EXPECT_FALSE(enabled(*w, "mnuEditFileRename") || enabled(*w, "mnuPopEditFileRename"));
    // The archive's own items whatever its kind; none without an open archive.
    for (const char *on : {"mnuPopLvArcFileDelete", "mnuPopLvArcFileRename"})
        EXPECT_TRUE(enabled(*w, on)) << on;
    // ClearPanes leaves no archive open, which turns off the archive's own items and the entry
    // items alike.
    w->ClearPanes();
    for (const char *off : {"mnuPopLvArcFileDelete", "mnuPopLvArcFileRename", "mnuEditFileRename", "mnuEditFileDelete"})
        EXPECT_FALSE(enabled(*w, off)) << off;
}

// The row of the contents list that shows an entry, or -1.
int EntryRowOf(frmMain &w, const QString &name)
{
    // Compares ownName row by row and returns the first match, so a duplicated name resolves to
    // the lowest row.
    for (int row = 0; row < w.entryModel().rowCount(); ++row) {
        if (w.entryModel().rowAt(row).ownName == name)
            return row;
    }
    return -1;
}

// Types a name into the label editor that is open in a list and ends the edit.
void TypeLabel(QAbstractItemView *list, const QString &text)
{
    QLineEdit *editor = nullptr;
    // The last visible QLineEdit child wins, so hidden editors left from earlier edits are
    // skipped.
    for (QLineEdit *e : list->findChildren<QLineEdit *>()) {
        if (e->isVisible())
            editor = e;
    }
    // An ASSERT in a helper returns only from the helper, so the calling test goes on after the
    // failure is recorded.
    ASSERT_NE(editor, nullptr) << "no label edit";
    editor->setText(text);
    // Return commits the text through the item delegate.
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate ends the edit from the event loop.
    QCoreApplication::processEvents();
}

TEST_F(WindowRealTest, LabelEditsRenameTheEntryAndTheArchiveAndDeleteTakesAnEntry)
{
    auto w = open();
    const QString lzh = path("test_read_format_lha_filename_cp932.lzh");
    w->OpenArchiveFile(lzh, false);
    ASSERT_EQ(w->entryModel().rowCount(), 2);
    // One entry selected: the rename edits its label; Enter renames it.
    w->SelectAllEntries();
    // Select-all followed by ClearAndSelect on one row leaves exactly that row selected.
    const int row = EntryRowOf(*w, QStringLiteral("表.txt"));
    ASSERT_GE(row, 0);
    w->contentsList()->selectionModel()->select(w->entryModel().index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Triggering rename opens the label editor that TypeLabel then fills.
    w->action(QStringLiteral("mnuEditFileRename"))->trigger();
    TypeLabel(w->contentsList(), QStringLiteral("一覧.csv"));
    // The rename leaves EntryRelist as the pending timer action, and runTimer performs the relist.
    EXPECT_EQ(w->state().TimerAction, rename_action::EntryRelist);
    w->runTimer();
    EXPECT_EQ(EntryRowOf(*w, QStringLiteral("表.txt")), -1);
    const int renamed = EntryRowOf(*w, QStringLiteral("一覧.csv"));
    ASSERT_GE(renamed, 0);
    // The count stays at two, and after the relist the renamed row is selected again.
    EXPECT_EQ(w->entryModel().rowCount(), 2);
    EXPECT_TRUE(w->contentsList()->selectionModel()->isRowSelected(renamed, {}));
    // Listed from the file, it is there under its new name.
    w->state().ArchiveToSelect = QStringLiteral("test_read_format_lha_filename_cp932.lzh");
    w->OpenSelectedArchive();
    EXPECT_GE(EntryRowOf(*w, QStringLiteral("一覧.csv")), 0);
    EXPECT_GE(EntryRowOf(*w, QStringLiteral("漢字.txt")), 0);
    // No prompt appeared during the whole rename.
    EXPECT_TRUE(t.prompts.shown.isEmpty());

    // A name with a separator: refused, the row keeps its name, and asked again.
    w->SelectAllEntries();
    w->contentsList()->selectionModel()->select(w->entryModel().index(EntryRowOf(*w, QStringLiteral("一覧.csv")), 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w->action(QStringLiteral("mnuPopEditFileRename"))->trigger();
    // Before the timer runs, the row still shows its old name. The refusal prompt appears only on
    // runTimer, which also opens the editor again.
    TypeLabel(w->contentsList(), QStringLiteral("sub/x.csv"));
    EXPECT_GE(EntryRowOf(*w, QStringLiteral("一覧.csv")), 0);
    w->runTimer();
    EXPECT_EQ(t.prompts.shown.last().text, texts::ForbiddenNameCharacters());
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar - ﾌｧｲﾙ名変更"));
    TypeLabel(w->contentsList(), QStringLiteral("一覧.csv"));  // the new edit, left as it was

    // The archive: its label edited from the archive list's menu.
    w->action(QStringLiteral("mnuPopLvArcFileRename"))->trigger();
    // The archive name is typed without an extension. The window adds .lzh, renames the file, and
    // updates the open path, name, title and status straight away.
    TypeLabel(w->archiveList(), QStringLiteral("改名"));
    EXPECT_FALSE(QFileInfo::exists(lzh));
    EXPECT_TRUE(QFileInfo::exists((folder + QStringLiteral("/改名.lzh"))));
    EXPECT_EQ(w->state().OpenArchivePath, (folder + QStringLiteral("/改名.lzh")));
    EXPECT_EQ(w->state().OpenArchiveName, QStringLiteral("改名.lzh"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelkobar - 改名.lzh [LZH]"));
    EXPECT_TRUE(w->statusText().startsWith(QStringLiteral("改名.lzh： Total 2 Object")));
    w->runTimer();  // the extension was added: the row is made again
    // OpenArchiveIndex is one-based, so the remade row sits at that index less one.
    EXPECT_EQ(w->archiveModel().rowOf(QStringLiteral("改名.lzh")), w->state().OpenArchiveIndex - 1);
    EXPECT_EQ(w->archiveModel().rowOf(QStringLiteral("test_read_format_lha_filename_cp932.lzh")), -1);

    // Del on one selected entry: asked, deleted by the module, listed again.
    w->SelectAllEntries();
    w->contentsList()->selectionModel()->select(w->entryModel().index(EntryRowOf(*w, QStringLiteral("漢字.txt")), 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The question names the entry. After it, the module deletes the entry and the list is read
    // again with one row left.
    w->action(QStringLiteral("DelFile"))->trigger();
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("\"漢字.txt\" を書庫から削除します。\r\n よろしいですか？"));
    ASSERT_EQ(w->entryModel().rowCount(), 1);
    EXPECT_EQ(w->entryModel().rowAt(0).ownName, QStringLiteral("一覧.csv"));
    EXPECT_EQ(w->state().OpenArchiveName, QStringLiteral("改名.lzh"));
    // Every entry: the archive file goes and its row with it.
    w->SelectAllEntries();
    w->action(QStringLiteral("mnuEditFileDelete"))->trigger();
    EXPECT_FALSE(QFileInfo::exists((folder + QStringLiteral("/改名.lzh"))));
    EXPECT_EQ(w->archiveModel().rowOf(QStringLiteral("改名.lzh")), -1);
    // Three of the four copied archives remain in the archive list.
    EXPECT_EQ(w->archiveModel().rowCount(), 3);
}

TEST_F(WindowRealTest, ADeletedArchiveAndAMissingModuleAreReported)
{
    auto w = open();
    // Opening the 7z first lists the folder while the ZIP is still in it.
    w->OpenArchiveFile(path("test_read_format_7zip_lzma2.7z"), false);
    EXPECT_GT(w->entryModel().rowCount(), 0);
    // Gone after the folder was listed.
    QFile::remove(path("test_read_format_zip_filename_cp932.zip"));
    w->state().ArchiveToSelect = QStringLiteral("test_read_format_zip_filename_cp932.zip");
    // Selecting the removed ZIP by name reports it in the status line and in a prompt carrying its
    // full path, and leaves no archive open.
    w->OpenSelectedArchive();
    EXPECT_EQ(w->statusText(), QStringLiteral("test_read_format_zip_filename_cp932.zip： 移動、ﾘﾈｰﾑ、または削除されています。"));
    ASSERT_FALSE(t.prompts.shown.isEmpty());
    EXPECT_TRUE(t.prompts.shown.last().text.contains(path("test_read_format_zip_filename_cp932.zip")));
    EXPECT_TRUE(w->state().OpenArchiveName.isEmpty());
    // With nothing open, extract-all is off while the archive-file group stays on.
    EXPECT_FALSE(w->commands().isOn(CommandGroup::ExtractAll));
    EXPECT_TRUE(w->commands().isOn(CommandGroup::ArchiveFile));
}

TEST_F(WindowRealTest, TheRecentListOpensRemovesAndClears)
{
    auto w = open();
    const QString lzh = path("test_read_format_lha_filename_cp932.lzh");
    const QString cab = path("test_read_format_cab_1.cab");
    // Opening the CAB and then the LZH puts the newest one first in the recent list.
    w->OpenArchiveFile(cab, false);
    w->OpenArchiveFile(lzh, false);
    EXPECT_EQ(w->state().RecentArchives[0], lzh);
    EXPECT_EQ(w->state().RecentArchives[1], cab);
    // The open archive chosen again: nothing happens.
    const size_t shown = t.prompts.shown.size();
    w->OpenRecent(0);
    EXPECT_EQ(w->state().RecentArchives[0], lzh);
    EXPECT_EQ(t.prompts.shown.size(), shown);
    // Choosing the second entry opens the CAB and moves it to the front.
    w->OpenRecent(1);
    EXPECT_EQ(w->state().OpenArchivePath, cab);
    EXPECT_EQ(w->state().RecentArchives[0], cab);

    // A recent archive that is gone: asked, and removed on OK.
    QFile::remove(lzh);
    // Recent slot 1 is stored as RCFile2. It is set here so its removal from the settings can be
    // seen.
    t.settings.values[QStringLiteral("RCFile2")] = lzh;
    // Queues 1 as the next prompt's answer, which the window takes as OK.
    t.prompts.answerResult(1);
    w->OpenRecent(1);
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar - 履歴削除"));
    // The slot is emptied and its key deleted from the settings.
    EXPECT_TRUE(w->state().RecentArchives[1].isEmpty());
    EXPECT_FALSE(t.settings.values.contains(QStringLiteral("RCFile2")));
    // Clearing the only entry hides the clear item and its separator.
    t.prompts.answerResult(1);
    w->ClearRecentList();
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("履歴を消去します。\r\nよろしいですか？"));
    EXPECT_FALSE(w->action(QStringLiteral("mnuFileRecentFile(1)"))->isVisible());
    EXPECT_FALSE(w->action(QStringLiteral("mnuFileDelRecentList"))->isVisible());
    EXPECT_FALSE(w->action(QStringLiteral("mnuFileBar4"))->isVisible());
}

TEST_F(WindowRealTest, OnlyTheOpenedArchiveIsListedWhenTheMenuSaysSo)
{
    auto w = open();
    // With mnuFileAddList checked before opening, the archive list holds only the opened file, and
    // the tree moves to its folder, given without a trailing slash.
    w->action(QStringLiteral("mnuFileAddList"))->setChecked(true);
    w->OpenArchiveFile(path("test_read_format_cab_1.cab"), false);
    ASSERT_EQ(w->archiveModel().rowCount(), 1);
    EXPECT_EQ(w->archiveModel().rowAt(0).name, QStringLiteral("test_read_format_cab_1.cab"));
    EXPECT_EQ(w->folderTree().CurrentFolderKey(), folder);
    EXPECT_GT(w->entryModel().rowCount(), 0);
    // A plain executable chosen in the dialog: not a self-extracting archive.
    QFile exe(path("tool.exe"));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.write("MZ plain program");
    exe.close();
    w->OpenArchiveFile(path("tool.exe"), false);
    EXPECT_TRUE(t.prompts.shown.last().text.contains(QStringLiteral("tool.exe")));
}

// Every file below a folder by its path there, with its bytes.
QMap<QString, QByteArray> FilesBelow(const QString &root)
{
    // Recurses with hidden files included and keys each file by its path relative to root. Two
    // trees therefore compare equal when their names and bytes match, empty folders aside.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        files.insert(QDir(root).relativeFilePath(file), in.readAll());
    }
    return files;
}

// An archive made from the File menu, added to, shrunk and renamed in the
// window, as the format's reference tool extracts it after every step.
TEST_F(WindowRealTest, ANewArchiveGrowsAndShrinksAsTheReferenceToolSeesIt)
{
    // arcType is the ArcType setting value under which the window creates this extension. extract
    // builds the reference tool's command line for an archive and an output folder.
    struct Format {
        const char *arcType;
        const char *extension;
        QStringList (*extract)(const QString &archive, const QString &into);
    };
    const Format formats[] = {
        // libarchive's reader turns the LZH names (CP932) into this machine's UTF-8.
        {"0", ".lzh", [](const QString &a, const QString &d) { return QStringList{QStringLiteral("bsdtar"), QStringLiteral("-x"), QStringLiteral("--options"), QStringLiteral("hdrcharset=CP932"), QStringLiteral("-f"), a, QStringLiteral("-C"), d}; }},
        {"1", ".zip", [](const QString &a, const QString &d) { return QStringList{QStringLiteral("unzip"), QStringLiteral("-qo"), a, QStringLiteral("-d"), d}; }},
        {"9", ".7z", [](const QString &a, const QString &d) { return QStringList{QStringLiteral("7zz"), QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"), QStringLiteral("-o") + d, a}; }},
    };
    for (const Format &format : formats) {
        SCOPED_TRACE(format.extension);
        // Each format works in its own temporary folder, so no file from one pass reaches the
        // next.
        QTemporaryDir work;
        // write creates missing parent folders first. A failed open ends only this lambda.
        const auto write = [&](const QString &relative, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(work.filePath(relative)).absolutePath());
            QFile out(work.filePath(relative));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
        write(QStringLiteral("資料/日本語 フォルダ/表.txt"), QByteArray("第一行\n").repeated(400));
        write(QStringLiteral("資料/readme.txt"), "hello\r\n");
        write(QStringLiteral("extra/追加1.txt"), "one");
        write(QStringLiteral("extra/追加2.bin"), QByteArray(70000, '\x5a'));
        // expected is keyed relative to the source folder, so the archive must hold the folder's
        // contents without the folder's own name in front.
        QMap<QString, QByteArray> expected = FilesBelow(work.filePath(QStringLiteral("資料")));
        const auto referenceSees = [&](const QString &archive) {
            QTemporaryDir out;
            QStringList command = format.extract(archive, out.path());
            // takeFirst splits off the program, and the rest are its arguments.
            const QString program = command.takeFirst();
            QProcess tool;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // LC_ALL=C.UTF-8 makes the tools write the extracted names in UTF-8.
            environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
            tool.setProcessEnvironment(environment);
            tool.start(program, command);
            // Waits up to 60 seconds. A nonzero exit prints the program and its error output.
            EXPECT_TRUE(tool.waitForFinished(60000));
            EXPECT_EQ(tool.exitCode(), 0) << program.toStdString() << tool.readAllStandardError().toStdString();
            return FilesBelow(out.path());
        };
        // Compared by names first, so that a failure reads.
        const auto same = [](const QMap<QString, QByteArray> &seen, const QMap<QString, QByteArray> &wanted) {
            EXPECT_EQ(seen.keys().join(QLatin1Char(',')).toStdString(), wanted.keys().join(QLatin1Char(',')).toStdString());
            EXPECT_TRUE(seen == wanted);
        };

        // ArcType is set before open so this window creates the format under test. Clearing the
        // prompts limits the final check to this pass.
        t.settings.values[QStringLiteral("ArcType")] = QString::fromLatin1(format.arcType);
        t.prompts.shown.clear();
        auto w = open();
        // New archive from a folder: made on the desktop and shown there.
        t.prompts.answerFolder(work.filePath(QStringLiteral("資料")));
        w->action(QStringLiteral("mnuFileArcFolder"))->trigger();
        const QString name = QStringLiteral("資料") + QString::fromLatin1(format.extension);
        const QString archive = t.folders.paths[SpecialFolder::Desktop] + QLatin1Char('/') + name;
        // On failure the first prompt's text explains why the archive is missing.
        ASSERT_TRUE(QFileInfo::exists(archive)) << t.prompts.shown.value(0).text.toStdString();
        EXPECT_EQ(w->state().OpenArchiveName, name);
        // currentFolder reports the desktop with a trailing slash.
        EXPECT_EQ(w->currentFolder(), t.folders.paths[SpecialFolder::Desktop] + QLatin1Char('/'));
        same(referenceSees(archive), expected);

        // Two files added: the window lists them.
        picked = {work.filePath(QStringLiteral("extra/追加1.txt")), work.filePath(QStringLiteral("extra/追加2.bin"))};
        w->action(QStringLiteral("mnuEditFileAdd"))->trigger();
        expected.insert(QStringLiteral("追加1.txt"), "one");
        expected.insert(QStringLiteral("追加2.bin"), QByteArray(70000, '\x5a'));
        EXPECT_GE(EntryRowOf(*w, QStringLiteral("追加2.bin")), 0);
        EXPECT_EQ(w->state().OpenArchiveName, name);
        same(referenceSees(archive), expected);

        // One entry deleted.
        ASSERT_GE(EntryRowOf(*w, QStringLiteral("readme.txt")), 0);
        w->SelectAllEntries();
        // ClearAndSelect after select-all leaves only readme.txt selected for the delete.
        w->contentsList()->selectionModel()->select(w->entryModel().index(EntryRowOf(*w, QStringLiteral("readme.txt")), 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        w->action(QStringLiteral("mnuEditFileDelete"))->trigger();
        expected.remove(QStringLiteral("readme.txt"));
        EXPECT_EQ(EntryRowOf(*w, QStringLiteral("readme.txt")), -1);
        same(referenceSees(archive), expected);

        // LZH entries are renamed in place.
        if (QLatin1String(format.extension) == QLatin1String(".lzh")) {
            // runTimer performs the relist the rename leaves pending. The entry's bytes then move
            // to the new name in expected.
            w->SelectAllEntries();
            w->contentsList()->selectionModel()->select(w->entryModel().index(EntryRowOf(*w, QStringLiteral("追加1.txt")), 0),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            w->action(QStringLiteral("mnuEditFileRename"))->trigger();
            TypeLabel(w->contentsList(), QStringLiteral("一番.txt"));
            w->runTimer();
            expected.insert(QStringLiteral("一番.txt"), expected.take(QStringLiteral("追加1.txt")));
            same(referenceSees(archive), expected);
        }

        // Made self-extracting (the source deleted), then normal again.
        // unzip reads the ZIP's program as the ZIP it is; the LZH, whose
        // program is larger than libarchive looks into, is read back
        // through the conversion.
        const QString exe = t.folders.paths[SpecialFolder::Desktop] + QStringLiteral("/資料.exe");
        // ZIP and LZH go through SfxDelete and NormalDelete. The queued IdOk answers the question
        // saying the source is not kept, and each step replaces one file and its archive list row
        // with the other.
        if (QLatin1String(format.extension) != QLatin1String(".7z")) {
            t.prompts.answerResult(IdOk);  // the source is not kept
            w->action(QStringLiteral("mnuEditSfxDelete"))->trigger();
            ASSERT_TRUE(QFileInfo::exists(exe)) << t.prompts.shown.value(t.prompts.shown.size() - 1).text.toStdString();
            EXPECT_FALSE(QFileInfo::exists(archive));
            QFile program(exe);
            ASSERT_TRUE(program.open(QIODevice::ReadOnly));
            // The converted file starts with the two bytes MZ.
            EXPECT_EQ(program.read(2), QByteArray("MZ"));
            program.close();
            EXPECT_GE(w->archiveModel().rowOf(QStringLiteral("資料.exe")), 0);
            EXPECT_LT(w->archiveModel().rowOf(name), 0);
            if (QLatin1String(format.extension) == QLatin1String(".zip"))
                same(referenceSees(exe), expected);

            w->OpenArchiveFile(exe, false);
            // Reopened, the EXE's kind ends in _EXE before it is converted back.
            ASSERT_TRUE(w->state().OpenArchiveType.endsWith(QStringLiteral("_EXE")));
            t.prompts.answerResult(IdOk);
            w->action(QStringLiteral("mnuEditNormalDelete"))->trigger();
            ASSERT_TRUE(QFileInfo::exists(archive));
            EXPECT_FALSE(QFileInfo::exists(exe));
            same(referenceSees(archive), expected);
        } else {
            // 7Z archives are not converted; a self-extracting one is made
            // from the File menu, and 7zz reads it.
            t.prompts.answerFolder(work.filePath(QStringLiteral("資料")));
            w->action(QStringLiteral("mnuFileSfxFolder"))->trigger();
            ASSERT_TRUE(QFileInfo::exists(exe)) << t.prompts.shown.value(t.prompts.shown.size() - 1).text.toStdString();
            expected.remove(QStringLiteral("追加1.txt"));
            expected.remove(QStringLiteral("追加2.bin"));
            expected.insert(QStringLiteral("readme.txt"), "hello\r\n");
            same(referenceSees(exe), expected);
        }
        // A prompt with an empty title passes. Any other prompt must contain or start with one of
        // the two texts given, and its text is printed if it does not.
        for (const MessagePrompt &prompt : t.prompts.shown)
            EXPECT_TRUE(prompt.title.isEmpty() || prompt.text.contains(QStringLiteral("削除します"))
                        || prompt.text.startsWith(QStringLiteral("変換元書庫は保存されません。")))
                << prompt.text.toStdString();
    }
}

// A self-extracting LZH made normal again from the window, keeping the EXE
// and then deleting it; libarchive extracts what went in.
TEST_F(WindowRealTest, ASelfExtractingLzhBecomesNormalAgain)
{
    QTemporaryDir work;
    // The source holds one file in a Japanese-named subfolder and one at its top, each written
    // with an ASSERT on its open.
    QDir().mkpath(work.filePath(QStringLiteral("in/日本語")));
    for (const auto &[name, bytes] : {std::pair{"in/日本語/表.txt", QByteArray("第一行\n").repeated(300)},
                                      std::pair{"in/readme.txt", QByteArray("hello\r\n")}}) {
        QFile out(work.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    auto w = open();
    // The archive, made by our module, behind a program's first bytes.
    picked.clear();
    t.settings.values[QStringLiteral("ArcType")] = QStringLiteral("0");
    t.settings.values[QStringLiteral("ArcOpt")] = QStringLiteral("3");
    // With these three values the folder command writes in.lzh into made/, which the lines below
    // read; made is created first.
    t.settings.values[QStringLiteral("ArcDir")] = work.filePath(QStringLiteral("made/"));
    QDir().mkpath(work.filePath(QStringLiteral("made")));
    t.prompts.answerFolder(work.filePath(QStringLiteral("in")));
    w->action(QStringLiteral("mnuFileArcFolder"))->trigger();
    QFile lzh(work.filePath(QStringLiteral("made/in.lzh")));
    ASSERT_TRUE(lzh.open(QIODevice::ReadOnly));
    const QByteArray archive = lzh.readAll();
    lzh.close();
    QFile exe(folder + QStringLiteral("/配布.exe"));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    // The EXE is MZ and 8190 zero bytes, 8192 in all, followed by the LZH unchanged, so the
    // archive starts at offset 8192.
    exe.write(QByteArray("MZ") + QByteArray(8190, '\0') + archive);
    exe.close();

    w->OpenArchiveFile(exe.fileName(), false);
    // It opens as LZH_EXE, with both ways back to normal enabled and the self-extracting change
    // disabled.
    ASSERT_EQ(w->state().OpenArchiveType, QStringLiteral("LZH_EXE"));
    EXPECT_TRUE(enabled(*w, "mnuEditNormalChange") && enabled(*w, "mnuEditNormalSave"));
    EXPECT_FALSE(enabled(*w, "mnuEditSfxChange"));
    // NormalSave writes 配布.lzh beside the EXE and keeps the EXE, and the window moves to the new
    // LZH.
    w->action(QStringLiteral("mnuEditNormalSave"))->trigger();
    const QString made = folder + QStringLiteral("/配布.lzh");
    ASSERT_TRUE(QFileInfo::exists(made));
    EXPECT_TRUE(QFileInfo::exists(exe.fileName()));
    EXPECT_EQ(w->state().OpenArchiveName, QStringLiteral("配布.lzh"));
    EXPECT_EQ(w->state().OpenArchiveType, QStringLiteral("LZH"));

    QTemporaryDir out;
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    tool.setProcessEnvironment(environment);
    // bsdtar, told the headers are CP932, must give back exactly the files that went in.
    tool.start(QStringLiteral("bsdtar"), {QStringLiteral("-x"), QStringLiteral("--options"), QStringLiteral("hdrcharset=CP932"),
                                          QStringLiteral("-f"), made, QStringLiteral("-C"), out.path()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_TRUE(FilesBelow(out.path()) == FilesBelow(work.filePath(QStringLiteral("in"))));

    // Again, deleting the EXE: asked, the LZH of that name overwritten after its question.
    w->OpenArchiveFile(exe.fileName(), false);
    // The prompt log is cleared so that exactly this conversion's questions are counted. The two
    // queued answers are used in the order the questions come.
    t.prompts.shown.clear();
    t.prompts.answerResult(IdOk);  // 変換元書庫は保存されません。
    t.prompts.answerResult(IdOk);  // 上書き
    w->action(QStringLiteral("mnuEditNormalDelete"))->trigger();
    ASSERT_EQ(t.prompts.shown.size(), 2);
    // The second question asks to overwrite, since 配布.lzh already exists from the save above.
    EXPECT_TRUE(t.prompts.shown[1].text.contains(QStringLiteral("上書きしますか？")));
    EXPECT_FALSE(QFileInfo::exists(exe.fileName()));
    EXPECT_EQ(w->archiveModel().rowOf(QStringLiteral("配布.exe")), -1);
    EXPECT_EQ(w->state().OpenArchiveName, QStringLiteral("配布.lzh"));
    // LastArchiveFolder is recorded with a trailing slash.
    EXPECT_EQ(w->state().LastArchiveFolder, folder + QLatin1Char('/'));
}

// Two files with Japanese names dropped on the contents list of an open
// LZH: added after the question, listed, and extracted byte for byte by the
// reference tools.
TEST_F(WindowRealTest, FilesDroppedOnTheContentsListAreAddedToTheOpenLzh)
{
    auto w = open();
    const QString lzh = path("test_read_format_lha_filename_cp932.lzh");
    w->OpenArchiveFile(lzh, false);
    ASSERT_EQ(w->entryModel().rowCount(), 2);
    QTemporaryDir work;
    const QByteArray first = QByteArray("一行目\n").repeated(300);
    const QByteArray second(50000, '\x7f');
    // Returns the file's full path for the drop list. A failed open is recorded, but the test goes
    // on.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile out(work.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    const QStringList dropped{write(QStringLiteral("日本語の文書.txt"), first), write(QStringLiteral("データ　表.bin"), second)};
    // The answer is queued before the drop because the question is asked inside
    // DropOnContentsList.
    t.prompts.answerResult(1);  // OK to the question
    w->DropOnContentsList(dropped);
    // Exactly one prompt appears: the add question naming the archive.
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text,
              QStringLiteral("指定したﾌｧｲﾙを \"test_read_format_lha_filename_cp932.lzh\" に追加します。\r\nよろしいですか？"));
    // The two sample entries plus the two dropped files.
    EXPECT_EQ(w->entryModel().rowCount(), 4);
    EXPECT_GE(EntryRowOf(*w, QStringLiteral("日本語の文書.txt")), 0);
    EXPECT_GE(EntryRowOf(*w, QStringLiteral("データ　表.bin")), 0);
    EXPECT_EQ(w->state().OpenArchiveName, QStringLiteral("test_read_format_lha_filename_cp932.lzh"));

    // Each tool extracts into a fresh folder; a shell then names every file
    // by the hex of its name's bytes and the MD5 of its contents, since
    // lhasa keeps the names' CP932 bytes, which are no text here.
    const QString listing = QStringLiteral(
        "for f in *; do printf '%s' \"$f\" | od -An -tx1 | tr -d ' \\n'; printf ' '; md5sum < \"$f\" | cut -d' ' -f1; done");
    // hex and md5 rebuild the shell's two columns on this side, so each expected line is the
    // name's bytes in hex, a space, and the MD5 of the contents.
    const auto hex = [](const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); };
    const auto md5 = [](const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    };
    // Each tool is paired with the exact name bytes it should write; for bsdtar these are the
    // UTF-8 of the names.
    const struct {
        QString extract;
        QByteArray firstName, secondName;
    } tools[] = {
        {QStringLiteral("bsdtar -x --options hdrcharset=CP932 -f \"$1\""), QStringLiteral("日本語の文書.txt").toUtf8(),
         QStringLiteral("データ　表.bin").toUtf8()},
        // In CP932; the second byte of 表 is a backslash.
        {QStringLiteral("lhasa xq \"$1\""), QByteArray("\x93\xfa\x96{\x8c\xea\x82\xcc\x95\xb6\x8f\x91.txt"),
         QByteArray("\x83" "f\x81[\x83^\x81@\x95\\.bin")},
    };
    for (const auto &tool : tools) {
        SCOPED_TRACE(tool.extract.toStdString());
        QTemporaryDir out;
        QProcess shell;
        // Each run extracts into its own empty folder, so the listing sees only this archive's
        // files.
        shell.setWorkingDirectory(out.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        shell.setProcessEnvironment(environment);
        // With "sh -c script sh path", $0 is sh and $1 is the archive, which the extract command
        // quotes. The && skips the listing when extraction fails.
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), tool.extract + QStringLiteral(" && ") + listing,
                                           QStringLiteral("sh"), lzh});
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        // The output is only hex digits and spaces, so reading it as Latin-1 loses nothing, and
        // blank lines are dropped.
        const QStringList lines = QString::fromLatin1(shell.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Four files: the two sample entries and the two dropped.
        EXPECT_EQ(lines.size(), 4) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines.contains(hex(tool.firstName) + QLatin1Char(' ') + md5(first))) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines.contains(hex(tool.secondName) + QLatin1Char(' ') + md5(second))) << lines.join(QLatin1Char('|')).toStdString();
    }
}

// Ctrl held over the archive list with the real modules: the intermediate
// LZH becomes the EXE (our stub in front of it) and does not stay.
TEST_F(WindowRealTest, ASelfExtractingDropMakesTheExeAndLeavesNoIntermediateArchive)
{
    // ArcOpt and SfxDlg are stored before open so the window reads them when it starts.
    t.settings.values[QStringLiteral("ArcOpt")] = QStringLiteral("2");
    t.settings.values[QStringLiteral("SfxDlg")] = QStringLiteral("0");
    auto w = open();
    QTemporaryDir work;
    QFile memo(work.filePath(QStringLiteral("Memo.txt")));
    ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
    memo.write("memo");
    memo.close();
    // true stands for Ctrl held, which asks for a self-extracting archive of the dropped file.
    w->DropOnArchiveList({memo.fileName()}, true);
    // Only the source and the EXE remain, so the intermediate LZH was removed, and no prompt was
    // shown on the way.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Memo.exe"), QStringLiteral("Memo.txt")}));
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    QFile exe(work.filePath(QStringLiteral("Memo.exe")));
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
    // The EXE starts with MZ and is then open as LZH_EXE.
    EXPECT_EQ(exe.read(2), QByteArray("MZ"));
    EXPECT_EQ(w->state().OpenArchiveName, QStringLiteral("Memo.exe"));
    EXPECT_EQ(w->state().OpenArchiveType, QStringLiteral("LZH_EXE"));
}

}  // namespace
}  // namespace zb::test
