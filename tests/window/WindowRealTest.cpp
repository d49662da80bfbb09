// The window over the real modules: opening archives by path and from the
// recent list, what a listing that fails shows, and the selection commands.

#include "FakePlatform.h"
#include "NullFileTypes.h"
#include "QtPrinters.h"
#include "WidgetTestApplication.h"
#include "core/LibraryDetection.h"
#include "platform/FileTypes.h"
#include "platform/NetworkPlaces.h"
#include "window/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTreeView>

namespace zb::test {
namespace {

const auto *const kApplication = ::testing::AddGlobalTestEnvironment(new WidgetTestApplication);
const QString kCorpusDir = QStringLiteral(ZB_CORPUS_DIR);

class NoNetwork : public NetworkPlaces {
public:
    QStringList enumerate(const NetworkContainer &) const override { return {}; }
    QString localFolder(const QString &) const override { return {}; }
};

class WindowRealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.folders.program = QStringLiteral(ZB_MODULE_DIR);
        DetectArchiverLibraries(t.archivers, t.folders);
        folder = t.folder(QStringLiteral("archives"));
        QDir().mkpath(folder);
        for (const char *name : {"libarchive/test_read_format_lha_filename_cp932.lzh", "libarchive/test_read_format_zip_filename_cp932.zip",
                                 "libarchive/test_read_format_cab_1.cab", "libarchive/test_read_format_7zip_lzma2.7z"})
            QFile::copy(kCorpusDir + QLatin1Char('/') + QString::fromLatin1(name),
                        folder + QLatin1Char('/') + QString::fromLatin1(name).section(QLatin1Char('/'), -1));
    }
    std::unique_ptr<frmMain> open()
    {
        auto w = std::make_unique<frmMain>(t.env, WindowSeams{types, network, {}, {}, nullptr}, StartRequest{});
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
};

TEST_F(WindowRealTest, AnLzhWithJapaneseNamesOpensWithItsTotalsAndTitles)
{
    auto w = open();
    w->OpenArchiveFile(path("test_read_format_lha_filename_cp932.lzh"), false);
    ASSERT_EQ(w->entryModel().rowCount(), 2);
    QStringList names{w->entryModel().cellText(0, 0), w->entryModel().cellText(1, 0)};
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("漢字.txt"), QStringLiteral("表.txt")}));
    EXPECT_EQ(w->state().OpenArchiveType, QStringLiteral("LZH"));
    EXPECT_EQ(w->state().EntryEditLevel, 2);
    EXPECT_TRUE(w->statusText().startsWith(QStringLiteral("test_read_format_lha_filename_cp932.lzh： Total 2 Object,  Compressed ")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zelkobar - test_read_format_lha_filename_cp932.lzh [LZH]"));
    EXPECT_EQ(w->titleText(), QStringLiteral("開いている書庫：'") + path("test_read_format_lha_filename_cp932.lzh") + QLatin1Char('\''));
    // Entered in the recent list, and the dialog's folder remembered.
    EXPECT_EQ(w->state().RecentArchives[0], path("test_read_format_lha_filename_cp932.lzh"));
    EXPECT_EQ(t.settings.values.value(QStringLiteral("OpenDlgDir")), folder + QLatin1Char('/'));
    EXPECT_TRUE(w->action(QStringLiteral("mnuFileRecentFile(1)"))->isVisible());
    EXPECT_TRUE(w->action(QStringLiteral("mnuFileDelRecentList"))->isVisible());
}

TEST_F(WindowRealTest, CommandStateFollowsTheKindAndTheSelection)
{
    auto w = open();
    w->OpenArchiveFile(path("test_read_format_cab_1.cab"), false);
    ASSERT_GT(w->entryModel().rowCount(), 0);
    const CommandState &c = w->commands();
    EXPECT_FALSE(c.isOn(CommandGroup::Add));
    EXPECT_TRUE(c.isOn(CommandGroup::ToSfx));
    EXPECT_FALSE(c.isOn(CommandGroup::ToPlain));
    w->SelectAllEntries();
    EXPECT_EQ(w->SelectedEntryCount(), w->entryModel().rowCount());
    EXPECT_FALSE(c.isOn(CommandGroup::EntryDelete));
    EXPECT_FALSE(c.isOn(CommandGroup::RenameMain));
    w->InvertEntrySelection();
    EXPECT_EQ(w->SelectedEntryCount(), 0);
    EXPECT_FALSE(c.isOn(CommandGroup::EntryCommands));

    w->OpenArchiveFile(path("test_read_format_lha_filename_cp932.lzh"), false);
    w->SelectAllEntries();
    EXPECT_TRUE(c.isOn(CommandGroup::EntryDelete) && c.isOn(CommandGroup::RenameMain) && c.isOn(CommandGroup::EntryRenamePopup));
    // Their commands come later: the items stay disabled meanwhile.
    EXPECT_FALSE(enabled(*w, "mnuEditFileDelete"));
    EXPECT_FALSE(enabled(*w, "DelFile"));
    // Back in the archive list: the entries are deselected.
    w->RefreshCommandState();
    EXPECT_EQ(w->SelectedEntryCount(), 0);
    EXPECT_FALSE(c.isOn(CommandGroup::EntryCommands));
    EXPECT_TRUE(c.isOn(CommandGroup::ToSfx));

    w->OpenArchiveFile(path("test_read_format_zip_filename_cp932.zip"), false);
    w->SelectAllEntries();
    EXPECT_TRUE(c.isOn(CommandGroup::EntryDelete));
    EXPECT_FALSE(c.isOn(CommandGroup::RenameMain));
    EXPECT_FALSE(c.isOn(CommandGroup::EntryRenamePopup));
}

TEST_F(WindowRealTest, ADeletedArchiveAndAMissingModuleAreReported)
{
    auto w = open();
    w->OpenArchiveFile(path("test_read_format_7zip_lzma2.7z"), false);
    EXPECT_GT(w->entryModel().rowCount(), 0);
    // Gone after the folder was listed.
    QFile::remove(path("test_read_format_zip_filename_cp932.zip"));
    w->state().ArchiveToSelect = QStringLiteral("test_read_format_zip_filename_cp932.zip");
    w->OpenSelectedArchive();
    EXPECT_EQ(w->statusText(), QStringLiteral("test_read_format_zip_filename_cp932.zip： 移動、ﾘﾈｰﾑ、または削除されています。"));
    ASSERT_FALSE(t.prompts.shown.isEmpty());
    EXPECT_TRUE(t.prompts.shown.last().text.contains(path("test_read_format_zip_filename_cp932.zip")));
    EXPECT_TRUE(w->state().OpenArchiveName.isEmpty());
    EXPECT_FALSE(w->commands().isOn(CommandGroup::ExtractAll));
    EXPECT_TRUE(w->commands().isOn(CommandGroup::ArchiveFile));
}

TEST_F(WindowRealTest, TheRecentListOpensRemovesAndClears)
{
    auto w = open();
    const QString lzh = path("test_read_format_lha_filename_cp932.lzh");
    const QString cab = path("test_read_format_cab_1.cab");
    w->OpenArchiveFile(cab, false);
    w->OpenArchiveFile(lzh, false);
    EXPECT_EQ(w->state().RecentArchives[0], lzh);
    EXPECT_EQ(w->state().RecentArchives[1], cab);
    // The open archive chosen again: nothing happens.
    const size_t shown = t.prompts.shown.size();
    w->OpenRecent(0);
    EXPECT_EQ(w->state().RecentArchives[0], lzh);
    EXPECT_EQ(t.prompts.shown.size(), shown);
    w->OpenRecent(1);
    EXPECT_EQ(w->state().OpenArchivePath, cab);
    EXPECT_EQ(w->state().RecentArchives[0], cab);

    // A recent archive that is gone: asked, and removed on OK.
    QFile::remove(lzh);
    t.settings.values[QStringLiteral("RCFile2")] = lzh;
    t.prompts.answerResult(1);
    w->OpenRecent(1);
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar - 履歴削除"));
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

}  // namespace
}  // namespace zb::test
