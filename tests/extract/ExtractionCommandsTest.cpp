// The command lines of every extraction, exactly, and read back by the
// modules' own parser: what the program writes is what a module reads.

#include "extract/ExtractionCommands.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"
#include "common/CommandLine.h"
#include "core/MessageTexts.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::Recorder;
using test::TempTree;
using test::TestEnv;
using Use = ExtractionUse;

// The spaces, brackets and non-ASCII characters in these three paths make every rendered line show
// its quoting. kDest has no trailing slash, and each line adds one.
const QString kArchive = QStringLiteral("/書庫/a [1].arc");
const QString kDest = QStringLiteral("/出力先/x");
const QString kList = QStringLiteral("/tmp/zb list.tmp");

// One expected line per module and use: the key is one of the module's format keys, and the line
// must match character for character.
struct Row {
    const char *key;
    Use use;
    const char *line;
};

// Every module and use, by one of its keys; the line the module receives.
const Row kRows[] = {
    {"LZH", Use::Drop, "x -a1 -jf0 -jd0 -jc1 -c1 -jn1 \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"LZH_EXE", Use::WindowAll, "x -a1 -jf0 -jd0 -jc1 -c1 -jyo0 \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"LZH", Use::Unattended, "x -a1 -jf0 -jd0 -jc1 -c1 -jn1 -n1 \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"LZH", Use::WindowSelected, "x -a1 -jf0 -jd0 -jc1 -p1 -r0 -c1 -jyo0 \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"LZH", Use::CopyFlat, "e -a1 -jf0 -jd0 -p1 -r0 -c1 -jyo0 \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"LZH", Use::ViewEntry, "e -a1 -jf0 -jd0 -p1 -r0 -jyo1 -n1 -ga1 \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"ZIP", Use::Drop, "-x -n -a \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"ZIP_EXE", Use::WindowAll, "-x -a \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"ZIP", Use::Unattended, "-x -n -a --i \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"ZIP", Use::WindowSelected, "-x -a \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"ZIP", Use::CopyFlat, "-x -j -a \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"ZIP", Use::ViewEntry, "-x -j -o -a --i \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"CAB", Use::Drop, "-x -n \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"CAB_EXE", Use::WindowAll, "-x \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"CAB", Use::Unattended, "-x -n -i \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"CAB", Use::WindowSelected, "-x \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"CAB", Use::CopyFlat, "-x -j \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"CAB", Use::ViewEntry, "-x -j -o -i \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"TAR", Use::Drop, "-xvaf \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"TAR_GZ", Use::WindowAll, "-xvaf \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"TAR_BZ2_EXE", Use::Unattended, "--display-dialog=0 -xvaf \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"GZ", Use::WindowSelected, "--check-all-path=1 -xvaf \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"BZ2", Use::CopyFlat, "--check-all-path=1 --use-directory=0 -xvaf \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"Z", Use::ViewEntry, "--use-directory=0 --check-all-path=1 --display-dialog=0 -xvaf \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"BGA", Use::Drop, "x -a -n \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"BGA_GZA", Use::WindowAll, "x -a \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"BGA_BZA", Use::Unattended, "x -a -n -i \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"BGA_GZA_EXE", Use::WindowSelected, "x -a \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"BGA_BZA_EXE", Use::CopyFlat, "x -a -j \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"BGA_GZA", Use::ViewEntry, "x -a -j -o -i \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"RAR", Use::Drop, "-x -o- \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"RAR_EXE", Use::WindowAll, "-x \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"RAR", Use::Unattended, "-x -o- \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"RAR", Use::WindowSelected, "-x -s -r \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"RAR", Use::CopyFlat, "-e -s -r \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"RAR", Use::ViewEntry, "-e -s -r -o \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"YZ1", Use::Drop, "x -x1 -y0 \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"YZ1_EXE", Use::WindowAll, "x -x1 -c2 \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"YZ1", Use::Unattended, "x -x1 -y0 -i2 \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"YZ1", Use::WindowSelected, "x -x1 -c2 -z1 \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"YZ1", Use::CopyFlat, "x -c2 -x0 -z1 \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"YZ1", Use::ViewEntry, "x -c1 -i2 -x0 -z1 \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"7-ZIP", Use::Drop, "x -aos \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"7-ZIP_EXE", Use::WindowAll, "x \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"7ZIPDll_ZIP", Use::Unattended, "x -aos -hide \"/書庫/a [1].arc\" \"/出力先/x/\""},
    {"7ZIPDll_ZIP_EXE", Use::WindowSelected, "x \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"7-ZIP", Use::CopyFlat, "e \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
    {"7-ZIP", Use::ViewEntry, "e -aoa -hide \"/書庫/a [1].arc\" \"/出力先/x/\" \"@/tmp/zb list.tmp\""},
};

// Each rendered line must also parse back with the modules' parser. Parse returns 0 on success.
// The "@list" argument is a response file, not a positional, so the archive and destination are
// always the last two positionals.
TEST(ExtractionCommands, EveryModuleAndUseRendersExactlyAndParsesBack)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.line);
        const std::optional<ArchiverCommand> command =
            BuildExtractionCommand(QString::fromLatin1(row.key), row.use, kArchive, kDest, kList);
        ASSERT_TRUE(command);
        const std::optional<QString> line = command->render();
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, QString::fromUtf8(row.line));

        arc::CommandLine parsed;
        ASSERT_EQ(arc::CommandLine::Parse(line->toStdString(), &parsed), 0);
        const std::vector<std::string> &positionals = parsed.positionals();
        ASSERT_GE(positionals.size(), 2u);
        EXPECT_EQ(positionals[positionals.size() - 2], kArchive.toStdString());
        EXPECT_EQ(positionals.back(), (kDest + QLatin1Char('/')).toStdString());
        // Only these three uses carry the list file; the other three must have no response file at
        // all.
        const bool list = row.use == Use::WindowSelected || row.use == Use::CopyFlat || row.use == Use::ViewEntry;
        EXPECT_EQ(parsed.responseFiles(), list ? std::vector<std::string>{kList.toStdString()}
                                               : std::vector<std::string>{});
    }
}

TEST(ExtractionCommands, UnknownKeysAndUnwritableNamesMakeNoCommand)
{
    // Keys match exactly: a lowercase "zip", an empty key, _NODLL keys and a bare "EXE" each give
    // no command.
    for (const char *key : {"", "ZIP_NODLL", "RAR32_NODLL", "EXE", "zip"})
        EXPECT_FALSE(BuildExtractionCommand(QString::fromLatin1(key), Use::Drop, kArchive, kDest)) << key;
    // A name that would end the quoted argument, or a line break, renders nothing.
    for (const QString &archive : {QStringLiteral("/a/x\" -o- \"y.zip"), QStringLiteral("/a/x\ny.zip"),
                                   QStringLiteral("-n.zip")}) {
        const std::optional<ArchiverCommand> command = BuildExtractionCommand(QStringLiteral("ZIP"), Use::Drop, archive, kDest);
        ASSERT_TRUE(command);
        EXPECT_FALSE(command->render()) << archive.toStdString();
    }
}

TEST(ExtractionCommands, ListFileEntries)
{
    EXPECT_EQ(ListFileEntry(QStringLiteral("a[1].txt"), false, QStringLiteral("ZIP")), QStringLiteral("a[[]1].txt"));
    EXPECT_EQ(ListFileEntry(QStringLiteral("a[1].txt"), false, QStringLiteral("ZIP_EXE")), QStringLiteral("a[[]1].txt"));
    EXPECT_EQ(ListFileEntry(QStringLiteral("a[1].txt"), false, QStringLiteral("7ZIPDll_ZIP")), QStringLiteral("a[1].txt"));
    EXPECT_EQ(ListFileEntry(QStringLiteral("doc/img"), true, QStringLiteral("LZH")), QStringLiteral("doc/img/*"));
    EXPECT_EQ(ListFileEntry(QStringLiteral("/doc/img/"), true, QStringLiteral("ZIP")), QStringLiteral("doc/img/*"));
    EXPECT_EQ(EntryListText({QStringLiteral("doc/img/*"), QStringLiteral("表.txt")}),
              QStringLiteral("\r\n\"doc/img/*\"\r\n\"表.txt\""));
    EXPECT_FALSE(EntryListText({QStringLiteral("a\"b")}));
    EXPECT_FALSE(EntryListText({QStringLiteral("a\r\nb")}));
}

// Nine modules, including Yz1.dll. The log is cleared after installation so that only the test's
// own calls are counted.
class ExtractionCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll"), QStringLiteral("cab32.dll"),
                          QStringLiteral("tar32.dll"), QStringLiteral("bga32.dll"), QStringLiteral("unrar32.dll"),
                          QStringLiteral("unrar.dll"), QStringLiteral("Yz1.dll"), QStringLiteral("7-zip32.dll")});
        recorder.clearLog();
    }
    Recorder recorder;
    TestEnv t;
    TempTree tree;
};

// With the drop use, each key reaches its module function exactly once, with owner "0" and the
// archive and destination last.
TEST_F(ExtractionCalls, DropUseReachesEachModuleWithoutAWindow)
{
    const std::pair<const char *, const char *> keys[] = {
        {"LZH", "Unlha"}, {"ZIP", "UnZip"}, {"CAB", "Cab"}, {"TAR", "Tar"}, {"BGA", "Bga"},
        {"RAR", "Unrar"}, {"YZ1", "Yz1"}, {"7-ZIP", "SevenZip"},
    };
    for (const auto &[key, function] : keys) {
        recorder.clearLog();
        EXPECT_EQ(ExtractArchiveToFolder(t.env, QString::fromLatin1(key), kArchive, kDest, nullptr), 0);
        const QList<test::RecordedCall> calls = recorder.calls(QString::fromLatin1(function));
        ASSERT_EQ(calls.size(), 1) << key;
        EXPECT_EQ(calls[0].field(QStringLiteral("owner")), QStringLiteral("0"));
        EXPECT_TRUE(calls[0].field(QStringLiteral("cmd")).endsWith(QStringLiteral(" \"/書庫/a [1].arc\" \"/出力先/x/\"")));
    }
    // An unknown key makes no call and counts as done.
    recorder.clearLog();
    EXPECT_EQ(ExtractArchiveToFolder(t.env, QStringLiteral("EXE"), kArchive, kDest, nullptr), 0);
    EXPECT_TRUE(recorder.calls().isEmpty());
}

// The first call, with nothing pending, has no -p. Pending "secret" becomes -psecret before the
// archive and is then cleared. A ZIP call with a password pending neither calls Yz1 nor adds it.
TEST_F(ExtractionCalls, TheYz1PasswordIsAddedOnlyWhenPendingAndClearedAfter)
{
    EXPECT_EQ(ExtractArchiveToFolder(t.env, QStringLiteral("YZ1"), kArchive, kDest, nullptr), 0);
    t.state.yz1.pending = QStringLiteral("secret");
    EXPECT_EQ(ExtractArchiveToFolder(t.env, QStringLiteral("YZ1"), kArchive, kDest, nullptr), 0);
    EXPECT_TRUE(t.state.yz1.pending.isEmpty());
    t.state.yz1.pending = QStringLiteral("secret");
    EXPECT_EQ(ExtractArchiveToFolder(t.env, QStringLiteral("ZIP"), kArchive, kDest, nullptr), 0);
    const QList<test::RecordedCall> yz1 = recorder.calls(QStringLiteral("Yz1"));
    ASSERT_EQ(yz1.size(), 2);
    EXPECT_EQ(yz1[0].field(QStringLiteral("cmd")), QStringLiteral("x -x1 -y0 \"/書庫/a [1].arc\" \"/出力先/x/\""));
    EXPECT_EQ(yz1[1].field(QStringLiteral("cmd")), QStringLiteral("x -x1 -y0 -psecret \"/書庫/a [1].arc\" \"/出力先/x/\""));
    EXPECT_EQ(recorder.calls(QStringLiteral("UnZip"))[0].field(QStringLiteral("cmd")),
              QStringLiteral("-x -n -a \"/書庫/a [1].arc\" \"/出力先/x/\""));
}

// A cab32.dll that is not a loadable object must give a nonzero result, not 0.
TEST_F(ExtractionCalls, AModuleThatCannotBeCalledIsAFailureNotASuccess)
{
    QFile::remove(t.folders.program + QStringLiteral("/cab32.dll"));
    QFile junk(t.folders.program + QStringLiteral("/cab32.dll"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an object");
    junk.close();
    EXPECT_NE(ExtractArchiveToFolder(t.env, QStringLiteral("CAB"), kArchive, kDest, nullptr), 0);
}

TEST_F(ExtractionCalls, WindowExtractionListsMessagesAndRemembersTheFolder)
{
    // The same result code gives a different text for each module, as the three expected messages
    // show. The title stays the same.
    recorder.result(QStringLiteral("Unlha"), 32777);
    recorder.result(QStringLiteral("Cab"), 32777);
    recorder.result(QStringLiteral("UnZip"), 32777);
    const QString list = *EntryListText({QStringLiteral("doc/img/*"), QStringLiteral("a[[]1].txt")});
    for (const char *key : {"LZH", "CAB", "ZIP"})
        ExtractFromWindow(t.env, nullptr, kArchive, kDest, list, QString::fromLatin1(key), false);
    ASSERT_EQ(t.prompts.shown.size(), 3);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("未知の形式で圧縮されています。\r\n解凍することができません。"));
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("解凍できませんでした。"));
    EXPECT_EQ(t.prompts.shown[2].text, QStringLiteral("解凍処理が中断されました。"));
    for (const MessagePrompt &shown : t.prompts.shown)
        EXPECT_EQ(shown.title, QStringLiteral("Zelkobar - 指定ﾌｧｲﾙ解凍"));
    const QList<test::RecordedCall> lzh = recorder.calls(QStringLiteral("Unlha"));
    ASSERT_EQ(lzh.size(), 1);
    // The module receives the list text with one CRLF added at its end.
    EXPECT_EQ(lzh[0].responseFiles, QStringList{QStringLiteral("\r\n\"doc/img/*\"\r\n\"a[[]1].txt\"\r\n")});
    // After three failures, no destination is remembered.
    EXPECT_TRUE(t.state.LastExtractFolder.isEmpty());

    // Unattended: no message; success remembers the destination; the list file is gone.
    recorder.result(QStringLiteral("Tar"), 1);
    t.prompts.shown.clear();
    ExtractFromWindow(t.env, nullptr, kArchive, kDest, {}, QStringLiteral("TAR_GZ"), true);
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    EXPECT_EQ(ExtractFromWindow(t.env, nullptr, kArchive, kDest, {}, QStringLiteral("RAR"), false), 0);
    EXPECT_EQ(t.state.LastExtractFolder, kDest + QLatin1Char('/'));
    // The list file's path is taken from the Unlha command line: the text after "\"@", minus its
    // closing quote. The file must be gone after the call.
    const QString listPath = recorder.calls(QStringLiteral("Unlha"))[0].field(QStringLiteral("cmd")).section(QStringLiteral("\"@"), 1).chopped(1);
    EXPECT_FALSE(QFile::exists(listPath)) << listPath.toStdString();
}

// In a window use the remembered "pw" becomes -ppw; an unattended use gets no password. With
// something pending, the window call adds neither the pending value nor the remembered one, and
// pending is cleared.
TEST_F(ExtractionCalls, TheYz1PasswordOfWindowUses)
{
    t.state.yz1.remembered = QStringLiteral("pw");
    ExtractFromWindow(t.env, nullptr, kArchive, kDest, {}, QStringLiteral("YZ1"), false);          // B
    ExtractFromWindow(t.env, nullptr, kArchive, kDest, {}, QStringLiteral("YZ1"), true);           // C
    t.state.yz1.pending = QStringLiteral("ViewExecuteArcFile");
    ExtractFromWindow(t.env, nullptr, kArchive, kDest, {}, QStringLiteral("YZ1_EXE"), false);      // B, nested
    const QList<test::RecordedCall> calls = recorder.calls(QStringLiteral("Yz1"));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_TRUE(calls[0].field(QStringLiteral("cmd")).startsWith(QStringLiteral("x -x1 -c2 -ppw \"")));
    EXPECT_TRUE(calls[1].field(QStringLiteral("cmd")).startsWith(QStringLiteral("x -x1 -y0 -i2 \"")));
    EXPECT_TRUE(calls[2].field(QStringLiteral("cmd")).startsWith(QStringLiteral("x -x1 -c2 \"")));
    EXPECT_TRUE(t.state.yz1.pending.isEmpty());
}

// An absent file, or one present but not in use, passes. A file marked busy is refused, and
// exactly one sharing message names it.
TEST_F(ExtractionCalls, ReplacingAFileInUseIsRefused)
{
    const QString folder = tree.folder(QStringLiteral("out"));
    EXPECT_TRUE(CheckReplaceInUse(t.env, folder, QStringLiteral("unlha32.dll"), false));  // absent
    const QString busy = tree.file(QStringLiteral("out/unlha32.dll"), "x");
    EXPECT_TRUE(CheckReplaceInUse(t.env, folder, QStringLiteral("unlha32.dll"), false));  // not in use
    t.fileUse.busy.insert(busy);
    EXPECT_FALSE(CheckReplaceInUse(t.env, folder, QStringLiteral("unlha32.dll"), true));
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 共有違反"));
    EXPECT_EQ(t.prompts.shown[0].text,
              QStringLiteral("ｺﾋﾟｰするﾌｧｲﾙと同じ名前のﾌｧｲﾙが、\r\nｺﾋﾟｰ先に既に存在します。\r\n"
                             "受け側のﾌｧｲﾙは、現在使用中です。\r\n\"unlha32.dll\" を置換できません。"));
    // Module names match without regard to case. Zip32j.dll is not counted as an archiver module.
    EXPECT_TRUE(IsArchiverModuleName(QStringLiteral("UNRAR.DLL")));
    EXPECT_TRUE(IsArchiverModuleName(QStringLiteral("7-Zip32.dll")));
    EXPECT_FALSE(IsArchiverModuleName(QStringLiteral("Zip32j.dll")));
}

}  // namespace
}  // namespace zb
