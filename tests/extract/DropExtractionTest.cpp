// The drop extraction driver and its folder rules, with the recording module
// standing in for the archivers and the fake prompts keeping every box shown.

#include "extract/DropExtraction.h"
#include "extract/ExtractionFolders.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::Recorder;
using test::TempTree;
using test::TestEnv;
using test::FakePrompts;

// The eight archiver modules each fixture installs. A missing module is simulated by deleting one
// of these files from the program folder after installation.
const QStringList kModules = {
    QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll"), QStringLiteral("cab32.dll"),
    QStringLiteral("tar32.dll"),   QStringLiteral("bga32.dll"),   QStringLiteral("unrar32.dll"),
    QStringLiteral("unrar.dll"),   QStringLiteral("7-zip32.dll")};

// Fixture that drops files on the extraction driver and checks two things: the Unlha calls the
// recorder logged and the prompts the fake platform kept. Each test queues its answers first, then
// drops, then compares.
class DropExtraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the recorder is given its rules, so every format the tests drop has a
        // module present.
        t.installModules(kModules);
        // Files whose path holds "good" are LZH archives to Unlha32; the rest
        // are accepted by nobody.
        recorder.result(QStringLiteral("UnlhaCheckArchive"), 1, QStringLiteral("good"));
        // The trailing slash matches the destinations the driver writes. The default destination
        // folder per archive reads as desktop + "good_a/".
        desktop = t.folders.paths[SpecialFolder::Desktop] + QLatin1Char('/');
    }

    // The content is the same for every file. Whether Unlha32 accepts one depends only on "good"
    // being in its path, per the rule set up above.
    QString archive(const QString &name) { return tree.file(QStringLiteral("in/") + name, "-lh5- archive"); }
    // Paths come back in the order given, which is the order the driver handles them and the order
    // the expected folder lists follow.
    QStringList archives(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << archive(name);
        return paths;
    }
    // No format keys and the automatic action, so each file goes through detection. Only the
    // ExtractOnly test passes keys itself.
    void drop(const QStringList &paths) { ExtractDroppedArchives(t.env, paths, {}, DropAction::Automatic); }
    // The destination is the fourth '"'-separated section of each recorded command. For x -a1
    // "in/good_a.lzh" "desk/good_a/", the sections are 0 = options, 1 = archive, 2 = the space
    // between, and 3 = the destination.
    QStringList extractedInto() const
    {
        QStringList folders;
        for (const test::RecordedCall &call : recorder.calls(QStringLiteral("Unlha")))
            folders << call.field(QStringLiteral("cmd")).section(QLatin1Char('"'), 3, 3);
        return folders;
    }
    QStringList texts() const
    {
        // Title and text are joined with " | " so that one list comparison checks both for every
        // prompt, in the order shown.
        QStringList shown;
        for (const MessagePrompt &prompt : t.prompts.shown)
            shown << prompt.title + QStringLiteral(" | ") + prompt.text;
        return shown;
    }

    Recorder recorder;
    TestEnv t;
    TempTree tree;
    QString desktop;
};

// Three detected archives: each goes into its own folder, named after the file up to its first
// dot, under the desktop. No prompt appears, not even a summary.
TEST_F(DropExtraction, ThreeArchivesExtractWithoutAnyMessage)
{
    drop(archives({QStringLiteral("good_a.lzh"), QStringLiteral("good_b.lzh"), QStringLiteral("good_c.lzh")}));
    EXPECT_EQ(extractedInto(), QStringList({desktop + QStringLiteral("good_a/"), desktop + QStringLiteral("good_b/"),
                                            desktop + QStringLiteral("good_c/")}));
    EXPECT_TRUE(t.prompts.shown.isEmpty()) << texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QDir(desktop + QStringLiteral("good_b")).exists());
    EXPECT_TRUE(t.state.DropMode);
}

TEST_F(DropExtraction, TwoDamagedOfFiveWithGoOnOrStopAsking)
{
    // With 3 of the 5 extracted and 2 failed, the summary counts "files", because the driver was
    // given plain paths without keys.
    const QString summary = QStringLiteral("Zelkobar - 解凍状況 | 3個の書庫ﾌｧｲﾙを解凍しました。\r\n"
                                           "指定した 5個のﾌｧｲﾙ中、2個については\r\n解凍できませんでした。");
    const QStringList five = archives({QStringLiteral("good1.lzh"), QStringLiteral("bad1.lzh"), QStringLiteral("good2.lzh"),
                                       QStringLiteral("bad2.lzh"), QStringLiteral("good3.lzh")});
    // The damage question names the archive and the format detection tried, and comes once per
    // undetected LZH unless further asking is turned off.
    const QString ask = QStringLiteral("Zelkobar - 書庫解凍 | \"%1\" は書庫が破損しているか、\r\n LZH書庫ではありません。");

    // Two answers are queued, one for each damage question. IdYes picks the first of the three
    // buttons checked below, so the batch goes on.
    t.prompts.answerResult(IdYes);
    t.prompts.answerResult(IdYes);
    drop(five);
    EXPECT_EQ(texts(), QStringList({ask.arg(QStringLiteral("bad1.lzh")), ask.arg(QStringLiteral("bad2.lzh")), summary}));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[0]),
              QStringList({QStringLiteral("次を解凍"), QStringLiteral("以降確認しない"), QStringLiteral("解凍中止")}));
    // The summary keeps the information icon even though some of the archives failed.
    EXPECT_EQ(t.prompts.shown[2].icon, MessageIcon::Information);

    // "以降確認しない": the second is counted silently.
    t.prompts.shown.clear();
    // IdNo is the second button. After it, bad2.lzh shows no question but still counts in the same
    // summary.
    t.prompts.answerResult(IdNo);
    drop(five);
    EXPECT_EQ(texts(), QStringList({ask.arg(QStringLiteral("bad1.lzh")), summary}));
}

// Cancelling at bad.lzh leaves good1 as the only extraction. The three archives not yet reached
// are added to the failures, giving 4 of 5.
TEST_F(DropExtraction, StopAtTheSecondOfFiveCountsTheRestAsFailed)
{
    t.prompts.answerResult(IdCancel);
    drop(archives({QStringLiteral("good1.lzh"), QStringLiteral("bad.lzh"), QStringLiteral("good2.lzh"),
                   QStringLiteral("good3.lzh"), QStringLiteral("good4.lzh")}));
    // A single Unlha call shows that the archives after the cancelled one were never passed to the
    // module.
    EXPECT_EQ(extractedInto().size(), 1);
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("1個の書庫ﾌｧｲﾙを解凍しました。\r\n"
                                                      "指定した 5個のﾌｧｲﾙ中、4個については\r\n解凍できませんでした。"));
    // Stopped before anything was extracted: the cancel wording.
    t.prompts.shown.clear();
    // Cancelled when no archive had been extracted yet: the summary uses the cancel text instead
    // of counts, and good9.lzh is not tried.
    t.prompts.answerResult(IdCancel);
    drop(archives({QStringLiteral("bad.lzh"), QStringLiteral("good9.lzh")}));
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("解凍処理をｷｬﾝｾﾙしました。"));
}

TEST_F(DropExtraction, AMissingModuleIsNamedOnceAndASingleReportedItemHasNoSummary)
{
    QFile::remove(t.folders.program + QStringLiteral("/unrar32.dll"));
    // The environment is set up again with no new module files, now without unrar32.dll.
    t.installModules({});
    drop(archives({QStringLiteral("a.rar"), QStringLiteral("b.rar")}));
    // Two RAR files give one message naming the module, then a summary. With nothing extracted,
    // the summary has no counts.
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Zelkobar - 書庫解凍 | \"Unrar32.dll\" が未導入です。\r\n RAR書庫を解凍できません。"),
                                    QStringLiteral("Zelkobar - 解凍状況 | 解凍できませんでした。")}));
    // Unrar32 present, its engine missing: the engine is named.
    t.prompts.shown.clear();
    // Unrar32 is restored and its engine file removed. The message now names the engine, and with
    // only one file dropped there is no summary.
    t.installModules({QStringLiteral("unrar32.dll")});
    QFile::remove(t.folders.program + QStringLiteral("/unrar.dll"));
    t.installModules({});
    drop(archives({QStringLiteral("c.rar")}));
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Zelkobar - 書庫解凍 | \"Unrar.dll\" が未導入です。\r\n RAR書庫を解凍できません。")}));

    // One undetected LZH, reported and answered: no summary. A plain file
    // that is no archive counts silently.
    t.prompts.shown.clear();
    // One reported item, once answered, is the whole outcome: a summary appears only when more
    // than one file was dropped.
    drop(archives({QStringLiteral("bad.lzh")}));
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Zelkobar - 書庫解凍 | \"bad.lzh\" は書庫が破損しているか、\r\n LZH書庫ではありません。")}));
    t.prompts.shown.clear();
    // note.txt has no "good" in its path and is not an .lzh, so no question is asked. It still
    // counts as the failed 1 of 2.
    drop(archives({QStringLiteral("good.lzh"), QStringLiteral("note.txt")}));
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Zelkobar - 解凍状況 | 1個の書庫ﾌｧｲﾙを解凍しました。\r\n"
                                                   "指定した 2個のﾌｧｲﾙ中、1個については\r\n解凍できませんでした。")}));
}

TEST_F(DropExtraction, ExtractOnlyUsesTheGivenKeysAndWordsTheSummaryForArchives)
{
    // This UnZip result makes b.zip fail. The ZIP folder the driver made for it is then removed.
    recorder.result(QStringLiteral("UnZip"), 0x8019);
    const QStringList paths = archives({QStringLiteral("a.lzh"), QStringLiteral("b.zip")});
    // a.lzh lacks "good" in its path, so the given LZH key, not detection, is what lets it be
    // extracted. With keys given, the summary counts "archive files".
    ExtractDroppedArchives(t.env, paths, {QStringLiteral("LZH"), QStringLiteral("ZIP")}, DropAction::ExtractOnly);
    EXPECT_EQ(extractedInto(), QStringList{desktop + QStringLiteral("a/")});
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Zelkobar - 解凍状況 | 1個の書庫ﾌｧｲﾙを解凍しました。\r\n"
                                                   "指定した 2個の書庫ﾌｧｲﾙ中、1個については\r\n解凍できませんでした。")}));
    // The folder made for the failed archive is gone again.
    EXPECT_FALSE(QFileInfo::exists(desktop + QStringLiteral("b")));
    EXPECT_TRUE(QFileInfo::exists(desktop + QStringLiteral("a")));
}

// ExtOpt 2 puts each archive's folder beside the archive. ExtSet 1 asks for the destination once
// per drop through the folder picker.
TEST_F(DropExtraction, DestinationsFromTheSettings)
{
    // The folder of each archive.
    t.settings.values[QStringLiteral("ExtOpt")] = QStringLiteral("2");
    const QString a = tree.file(QStringLiteral("one/good_a.lzh"), "x");
    const QString b = tree.file(QStringLiteral("two/good_b.lzh"), "x");
    drop({a, b});
    EXPECT_EQ(extractedInto(), QStringList({tree.path(QStringLiteral("one/good_a/")), tree.path(QStringLiteral("two/good_b/"))}));

    // Asked once; a cancelled picker stops quietly.
    recorder.clearLog();
    t.settings.values[QStringLiteral("ExtSet")] = QStringLiteral("1");
    // Only one folder answer is queued. The second drop uses it for both archives; the third drop
    // extracts nothing and shows no message.
    t.prompts.answerFolder(tree.folder(QStringLiteral("picked")));
    drop({a, b});
    EXPECT_EQ(extractedInto(), QStringList({tree.path(QStringLiteral("picked/good_a/")), tree.path(QStringLiteral("picked/good_b/"))}));
    EXPECT_EQ(t.prompts.folderTitles, QStringList{QStringLiteral("解凍先を指定して下さい。")});
    recorder.clearLog();
    drop({a, b});
    EXPECT_TRUE(extractedInto().isEmpty());
    EXPECT_TRUE(t.prompts.shown.isEmpty());

    // No folder per archive.
    t.settings.values.clear();
    t.settings.values[QStringLiteral("MkFolder")] = QStringLiteral("0");
    drop({a});
    EXPECT_EQ(extractedInto(), QStringList{desktop});
}

// ExtOpt 3 with a missing ExtDir three levels deep. One OK creates the whole chain, and both
// archives then use it without a second question.
TEST_F(DropExtraction, TheFixedFolderIsCreatedOnRequest)
{
    const QString fixed = tree.path(QStringLiteral("out/new/deep/"));
    t.settings.values[QStringLiteral("ExtOpt")] = QStringLiteral("3");
    t.settings.values[QStringLiteral("ExtDir")] = fixed;
    t.prompts.answerResult(IdOk);
    drop(archives({QStringLiteral("good1.lzh"), QStringLiteral("good2.lzh")}));
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 任意設定解凍先"));
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("解凍先に指定されているﾃﾞｨﾚｸﾄﾘ\r\n\"%1\"\r\nが存在しません。\r\n\r\n作成しますか？").arg(fixed));
    EXPECT_TRUE(t.prompts.shown[0].foreground);
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[0]), QStringList({QStringLiteral("OK"), QStringLiteral("キャンセル")}));
    EXPECT_TRUE(QDir(fixed).exists());
    EXPECT_EQ(extractedInto(), QStringList({fixed + QStringLiteral("good1/"), fixed + QStringLiteral("good2/")}));

    // Refused: the batch ends, no summary. A file in the chain: told, nothing made.
    recorder.clearLog();
    t.prompts.shown.clear();
    t.settings.values[QStringLiteral("ExtDir")] = tree.path(QStringLiteral("other/"));
    // Cancelling creation ends the batch: the question is the only prompt, and nothing is
    // extracted.
    t.prompts.answerResult(IdCancel);
    drop(archives({QStringLiteral("good1.lzh")}));
    EXPECT_EQ(t.prompts.shown.size(), 1);
    EXPECT_TRUE(extractedInto().isEmpty());
    // A file called "blocked" stands where the first folder of the chain should be. The error
    // names that file's path, not the full destination.
    tree.file(QStringLiteral("blocked"), "a file");
    t.prompts.shown.clear();
    t.settings.values[QStringLiteral("ExtDir")] = tree.path(QStringLiteral("blocked/sub/"));
    t.prompts.answerResult(IdOk);
    drop(archives({QStringLiteral("good1.lzh")}));
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("\"%1\" を作成できません。\r\n 作成するﾌｫﾙﾀﾞと同じ名前のﾌｧｲﾙが存在します。")
                                           .arg(tree.path(QStringLiteral("blocked"))));
    EXPECT_TRUE(extractedInto().isEmpty());
}

// A file named "good" stands where good.lzh's folder would be made on the desktop, which is moved
// into the tree.
TEST_F(DropExtraction, AFileInTheWayOfTheFolder)
{
    tree.file(QStringLiteral("desk/good"), "a file named like the folder");
    t.folders.paths[SpecialFolder::Desktop] = tree.path(QStringLiteral("desk"));
    const QString desk = tree.path(QStringLiteral("desk/"));
    // "作成しない": straight into the destination.
    t.prompts.answerResult(IdYes);
    drop(archives({QStringLiteral("good.lzh")}));
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 解凍ﾌｫﾙﾀﾞ作成"));
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("解凍先のﾌｫﾙﾀﾞ \"good\" を作成できません。\r\n"
                                                      "作成するﾌｫﾙﾀﾞと同じ名前のﾌｧｲﾙが存在します。\r\n"
                                                      "ﾌｫﾙﾀﾞを作成せずに \"good.lzh\" を解凍しますか？"));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[0]),
              QStringList({QStringLiteral("作成しない"), QStringLiteral("ﾌｫﾙﾀﾞ名変更"), QStringLiteral("解凍中止")}));
    EXPECT_EQ(t.prompts.shown[0].defaultIndex, 1);
    EXPECT_EQ(extractedInto(), QStringList{desk});

    // "ﾌｫﾙﾀﾞ名変更": the name dialog in folder mode, on top without an owner.
    recorder.clearLog();
    // IdNo is the rename. The folder name dialog opens with "good" as its initial text, and its
    // answer becomes the folder.
    t.prompts.answerResult(IdNo);
    t.nameDialog.answers = {QStringLiteral("renamed")};
    drop(archives({QStringLiteral("good.lzh")}));
    ASSERT_EQ(t.nameDialog.shown.size(), 1);
    EXPECT_EQ(t.nameDialog.shown[0].mode, NameDialogMode::FolderName);
    EXPECT_EQ(t.nameDialog.shown[0].initialName, QStringLiteral("good"));
    EXPECT_TRUE(t.nameDialog.shown[0].topMost);
    EXPECT_EQ(extractedInto(), QStringList{desk + QStringLiteral("renamed/")});

    // "解凍中止": the item fails and the batch ends with the rest counted.
    recorder.clearLog();
    t.prompts.shown.clear();
    // IdCancel fails good.lzh and ends the batch before good2.lzh. Since nothing was extracted,
    // the summary uses the cancel wording.
    t.prompts.answerResult(IdCancel);
    drop(archives({QStringLiteral("good.lzh"), QStringLiteral("good2.lzh")}));
    EXPECT_TRUE(extractedInto().isEmpty());
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("解凍処理をｷｬﾝｾﾙしました。"));
}

TEST_F(DropExtraction, AskingForTheFolderName)
{
    // MkFolderName 0 asks for each folder name. "good.tar.lzh" is offered as "good", cut at the
    // first dot.
    t.settings.values[QStringLiteral("MkFolderName")] = QStringLiteral("0");
    t.nameDialog.answers = {QStringLiteral("名前")};
    drop(archives({QStringLiteral("good.tar.lzh")}));
    EXPECT_EQ(t.nameDialog.shown[0].initialName, QStringLiteral("good"));
    EXPECT_EQ(extractedInto(), QStringList{desktop + QStringLiteral("名前/")});
    // An empty answer stops: no extraction, the cancel summary.
    recorder.clearLog();
    t.prompts.shown.clear();
    // The one queued name was used by the first drop, so this drop's dialog returns empty. Neither
    // archive is extracted.
    drop(archives({QStringLiteral("good.lzh"), QStringLiteral("good2.lzh")}));
    EXPECT_TRUE(extractedInto().isEmpty());
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Zelkobar - 解凍状況 | 解凍処理をｷｬﾝｾﾙしました。")});
}

// The folder name is the file name up to its first dot after position 0. "my.photos.lzh" gives
// "my" and ".hidden.lzh" gives ".hidden". When the only dot is the leading one (".lzh") or there
// is no dot at all ("archive"), the whole name is kept.
TEST(ExtractionFolders, FolderNames)
{
    const std::pair<const char *, const char *> cases[] = {
        {"photos.lzh", "photos"}, {"data.tar.gz", "data"}, {"my.photos.lzh", "my"},
        {"archive", "archive"},   {".hidden.lzh", ".hidden"}, {".lzh", ".lzh"}, {"書庫 1.zip", "書庫 1"},
    };
    for (const auto &[file, folder] : cases)
        EXPECT_EQ(ArchiveFolderName(QString::fromUtf8(file)), QString::fromUtf8(folder)) << file;
}

// Adds listed entry names per archive to the recorder, so the single-top-folder rule has contents
// to inspect.
class SingleTopFolder : public DropExtraction {
protected:
    void entries(const QString &archive, const QStringList &names)
    {
        for (const QString &name : names)
            recorder.entry(QStringLiteral("Unlha"), archive, name, 1, 1);
    }
};

// With MkFolderChk 1, good_one has everything under photos/ and goes straight to the desktop.
// good_two has two tops, good_flat has a file at the top, and good_empty lists nothing, so each of
// these gets its own folder.
TEST_F(SingleTopFolder, NoFolderWhenEverythingLiesUnderOneTop)
{
    t.settings.values[QStringLiteral("MkFolderChk")] = QStringLiteral("1");
    entries(QStringLiteral("good_one"), {QStringLiteral("photos/"), QStringLiteral("photos/a.jpg"), QStringLiteral("photos/sub/b.jpg")});
    entries(QStringLiteral("good_two"), {QStringLiteral("photos/a.jpg"), QStringLiteral("other/b.jpg")});
    entries(QStringLiteral("good_flat"), {QStringLiteral("a.jpg")});
    drop(archives({QStringLiteral("good_one.lzh"), QStringLiteral("good_two.lzh"), QStringLiteral("good_flat.lzh"),
                   QStringLiteral("good_empty.lzh")}));
    EXPECT_EQ(extractedInto(), QStringList({desktop, desktop + QStringLiteral("good_two/"),
                                            desktop + QStringLiteral("good_flat/"), desktop + QStringLiteral("good_empty/")}));
    // Every listing was closed again.
    EXPECT_EQ(recorder.calls(QStringLiteral("UnlhaOpenArchive")).size(), recorder.calls(QStringLiteral("UnlhaCloseArchive")).size());
}

// A desktop file named "photos" blocks the single top folder. The archive stops, good_two is not
// reached, and the batch ends with the cancel wording.
TEST_F(SingleTopFolder, AFileNamedLikeTheTopStopsTheArchive)
{
    t.settings.values[QStringLiteral("MkFolderChk")] = QStringLiteral("1");
    tree.file(QStringLiteral("desk/photos"), "in the way");
    t.folders.paths[SpecialFolder::Desktop] = tree.path(QStringLiteral("desk"));
    entries(QStringLiteral("good_one"), {QStringLiteral("photos/a.jpg")});
    drop(archives({QStringLiteral("good_one.lzh"), QStringLiteral("good_two.lzh")}));
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 格納ﾃﾞｨﾚｸﾄﾘ構築"));
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("ﾌｫﾙﾀﾞ \"photos\" を作成できません。\r\n解凍先に同じ名前のﾌｧｲﾙが存在します。"));
    EXPECT_TRUE(extractedInto().isEmpty());
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("解凍処理をｷｬﾝｾﾙしました。"));
}

// true means the chosen entries need a folder of their own. A top-level file, or two different
// tops, needs one; entries sharing the top "doc" do not.
TEST_F(SingleTopFolder, TheRuleForChosenEntries)
{
    const QString dest = tree.folder(QStringLiteral("dest"));
    bool blocked = false;
    EXPECT_TRUE(SelectionNeedsFolder(t.env, {QStringLiteral("a.txt")}, dest, &blocked));
    EXPECT_TRUE(SelectionNeedsFolder(t.env, {QStringLiteral("doc/a.txt"), QStringLiteral("img/b.png")}, dest, &blocked));
    EXPECT_FALSE(SelectionNeedsFolder(t.env, {QStringLiteral("doc/a.txt"), QStringLiteral("doc/sub/b.png")}, dest, &blocked));
    EXPECT_FALSE(blocked);
    // Folder entries carry "/" in front: their top is empty.
    EXPECT_FALSE(SelectionNeedsFolder(t.env, {QStringLiteral("/doc/"), QStringLiteral("/img/")}, dest, &blocked));
    // "/doc/" has an empty top while "doc/a.txt" has "doc". The tops differ, so a folder is
    // needed.
    EXPECT_TRUE(SelectionNeedsFolder(t.env, {QStringLiteral("/doc/"), QStringLiteral("doc/a.txt")}, dest, &blocked));
    // A file named like the shared top "doc": the result is false, blocked is set, and the one
    // message is shown.
    tree.file(QStringLiteral("dest/doc"), "x");
    EXPECT_FALSE(SelectionNeedsFolder(t.env, {QStringLiteral("doc/a.txt")}, dest, &blocked));
    EXPECT_TRUE(blocked);
    EXPECT_EQ(t.prompts.shown.size(), 1);
}

}  // namespace
}  // namespace zb
