// Individual compression against the recording module: one archive per item,
// the questions about files in the way, and the outcome of the run.

#include "compress/EachCompression.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"
#include "core/Messages.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::FakePrompts;
using test::Recorder;
using test::TempTree;
using test::TestEnv;

class EachCompression : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the LZH and TAR modules are installed, and both commands are set to make their
        // archives.
        t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("tar32.dll")});
        recorder.create(QStringLiteral("Unlha"));
        recorder.create(QStringLiteral("Tar"));
        desktop = t.folders.paths[SpecialFolder::Desktop] + QLatin1Char('/');
    }
    // created is cleared before each run because CompressEachItem fills it with the file names of
    // the archives it made. The result is the destination folder, or empty when nothing was made.
    QString run(const QStringList &items, int folders = 0)
    {
        created.clear();
        return CompressEachItem(t.env, items, static_cast<int>(items.size()), folders, &created, nullptr);
    }
    // Archive file name and list of every call, in order.
    QStringList calls() const
    {
        // All Unlha calls come before all Tar calls in the result, whatever order they ran in.
        QStringList made;
        // The archive's name is the text between the first pair of double quotes in the command.
        // For a's call that is the path ending in a.lzh, reduced to a.lzh.
        for (const test::RecordedCall &call : recorder.calls(QStringLiteral("Unlha")) + recorder.calls(QStringLiteral("Tar")))
            made << QFileInfo(call.field(QStringLiteral("cmd")).section(QLatin1Char('"'), 1, 1)).fileName()
                        + QLatin1Char('|') + call.responseFiles.value(0);
        return made;
    }

    Recorder recorder;
    TestEnv t;
    TempTree tree;
    QString desktop;
    QStringList created;
};

TEST_F(EachCompression, OneArchivePerItem)
{
    const QString a = tree.file(QStringLiteral("in/a.txt"), "x");
    const QString b = tree.file(QStringLiteral("in/b.doc"), "x");
    // Each item gets its own archive on the Desktop, and its list holds just that item, with no
    // leading empty line.
    EXPECT_EQ(run({a, b}), desktop);
    EXPECT_EQ(calls(), QStringList({QStringLiteral("a.lzh|\"a.txt\"\r\n"), QStringLiteral("b.lzh|\"b.doc\"\r\n")}));
    EXPECT_EQ(created, QStringList({QStringLiteral("a.lzh"), QStringLiteral("b.lzh")}));
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    // The command's base folder is the items' folder in/, not the Desktop.
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha"))[0].field(QStringLiteral("cmd")).contains(
        QStringLiteral("\"%1a.lzh\" \"%2\" \"@").arg(desktop, tree.path(QStringLiteral("in/")))));
}

TEST_F(EachCompression, ALoneFolderStandsForItsContents)
{
    t.settings.values[QStringLiteral("ArcOpt")] = QStringLiteral("2");
    tree.file(QStringLiteral("Photos/sea.jpg"), "x");
    tree.file(QStringLiteral("Photos/Old/x.jpg"), "x");
    tree.folder(QStringLiteral("Photos/Empty"));
    const QString photos = tree.path(QStringLiteral("Photos/"));
    EXPECT_EQ(run({tree.path(QStringLiteral("Photos"))}, 1), photos);
    EXPECT_EQ(calls(), QStringList({QStringLiteral("Old.lzh|\"Old/*\"\r\n"), QStringLiteral("sea.lzh|\"sea.jpg\"\r\n")}));
    EXPECT_TRUE(QFile::exists(photos + QStringLiteral("sea.lzh")));
    EXPECT_TRUE(t.prompts.shown.isEmpty());  // the empty folder is passed over

    // Only empty folders: the individual-compression wording.
    recorder.clearLog();
    // Dropping only empty folders makes no archive, returns an empty string and shows one box.
    EXPECT_EQ(run({tree.folder(QStringLiteral("e1")), tree.folder(QStringLiteral("e2"))}, 2), QString());
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - LZH個別圧縮"));
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("圧縮することができません。\r\n指定したﾌｫﾙﾀﾞには、圧縮対象の\r\nﾌｧｲﾙがありません。"));
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(EachCompression, TarWithoutSubfoldersListsAFoldersFiles)
{
    // ArcType 4 gives .tgz archives. With ArcSubFolder 0, Docs lists its two files with the Docs/
    // prefix and leaves Sub/c.txt out.
    t.settings.values[QStringLiteral("ArcType")] = QStringLiteral("4");
    t.settings.values[QStringLiteral("ArcSubFolder")] = QStringLiteral("0");
    tree.file(QStringLiteral("in/Docs/a.txt"), "x");
    tree.file(QStringLiteral("in/Docs/b.txt"), "x");
    tree.file(QStringLiteral("in/Docs/Sub/c.txt"), "x");
    run({tree.path(QStringLiteral("in/Docs")), tree.file(QStringLiteral("in/z.txt"), "x")}, 1);
    EXPECT_EQ(calls(), QStringList({QStringLiteral("Docs.tgz|\r\n\"Docs/a.txt\"\r\n\"Docs/b.txt\"\r\n"),
                                    QStringLiteral("z.tgz|\"z.txt\"\r\n")}));
}

TEST_F(EachCompression, FilesInTheWay)
{
    const QStringList items = {tree.file(QStringLiteral("in/a.txt"), "x"), tree.file(QStringLiteral("in/b.txt"), "x"),
                               tree.file(QStringLiteral("in/c.txt"), "x")};
    for (const char *name : {"a.lzh", "c.lzh"}) {
        QFile file(desktop + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.close();
        // Owner read and write, so these count as files in the way rather than read-only ones.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    // Skipping a.lzh keeps the old one, and overwriting c.lzh replaces it, so b and c are
    // compressed and recorded in created.
    t.prompts.answerResult(IdNo);   // a.lzh: ｽｷｯﾌﾟ
    t.prompts.answerResult(IdOk);   // c.lzh, the last item: 上書き
    EXPECT_EQ(run(items), desktop);
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("作成先には、作成する圧縮ﾌｧｲﾙ \"a.lzh\" と\r\n同じ名前のﾌｧｲﾙが既に存在します。\r\n\r\n上書きしますか？"));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[0]),
              QStringList({QStringLiteral("上書き"), QStringLiteral("ｽｷｯﾌﾟ"), QStringLiteral("圧縮中止")}));
    // The box for the last item has no skip button, and its default index is 1.
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[1]), QStringList({QStringLiteral("上書き"), QStringLiteral("圧縮中止")}));
    EXPECT_EQ(t.prompts.shown[1].defaultIndex, 1);
    EXPECT_TRUE(t.prompts.shown[1].foreground);
    EXPECT_EQ(calls(), QStringList({QStringLiteral("b.lzh|\"b.txt\"\r\n"), QStringLiteral("c.lzh|\"c.txt\"\r\n")}));
    EXPECT_EQ(created, QStringList({QStringLiteral("b.lzh"), QStringLiteral("c.lzh")}));
    // Nothing set aside stays behind.
    EXPECT_EQ(QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(EachCompression, ReadOnlyFilesAskedOnceThenPassedOverSilently)
{
    QStringList items;
    for (const char *name : {"a", "b", "c"}) {
        items << tree.file(QStringLiteral("in/%1.txt").arg(QLatin1String(name)), "x");
        QFile file(desktop + QLatin1String(name) + QStringLiteral(".lzh"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // Owner read only, so these are the read-only files that cannot be replaced.
        file.setPermissions(QFileDevice::ReadOwner);
    }
    // The single answer skips a.lzh and stops the asking, so b and c are passed over without a
    // box. With nothing made, the run ends in a failure box.
    t.prompts.answerResult(IdNo);  // 以降確認しない
    EXPECT_EQ(run(items), QString());  // nothing made
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("作成先に、作成する圧縮ﾌｧｲﾙと同じ名前の\r\n読み取り専用ﾌｧｲﾙが存在します。\r\n\"a.lzh\" を作成できません。"));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[0]),
              QStringList({QStringLiteral("次を圧縮"), QStringLiteral("以降確認しない"), QStringLiteral("圧縮中止")}));
    EXPECT_EQ(t.prompts.shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("圧縮できませんでした。"));
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(EachCompression, EveryItemFailingIsToldOnce)
{
    // Every Unlha call returns a nonzero result. Both items are still tried, and one box reports
    // the failure.
    recorder.result(QStringLiteral("Unlha"), 0x8013);
    EXPECT_EQ(run({tree.file(QStringLiteral("in/a.txt"), "x"), tree.file(QStringLiteral("in/b.txt"), "x")}), QString());
    EXPECT_EQ(calls().size(), 2);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("圧縮できませんでした。"));
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - LZH個別圧縮"));
}

TEST_F(EachCompression, TheStopButtonKeepsWhatWasMade)
{
    const QStringList items = {tree.file(QStringLiteral("in/a.txt"), "x"), tree.file(QStringLiteral("in/b.txt"), "x"),
                               tree.file(QStringLiteral("in/c.txt"), "x")};
    int pumps = 0;
    // The stop flag is set on the second pump. The expectations show this lands after a.lzh is
    // made and before the call for b.txt.
    t.events.onPump = [&] {
        if (++pumps == 2)
            t.state.StopRequested = true;
    };
    // A stopped run still returns the Desktop because a.lzh was made, and it shows no box.
    EXPECT_EQ(run(items), desktop);
    EXPECT_EQ(calls(), QStringList{QStringLiteral("a.lzh|\"a.txt\"\r\n")});
    EXPECT_TRUE(QFile::exists(desktop + QStringLiteral("a.lzh")));
    EXPECT_TRUE(t.prompts.shown.isEmpty());
}

}  // namespace
}  // namespace zb
