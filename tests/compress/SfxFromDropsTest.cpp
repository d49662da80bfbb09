// Self-extracting archives from drops against the recording module: the
// conversion commands, the questions of a batch and the intermediate archive.

#include "compress/SfxFromDrops.h"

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

class SfxFromDrops : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sfx32gui.dat is installed alongside the modules, and ArcOpt 2 puts the output beside the
        // source.
        t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("Zip32j.dll"), QStringLiteral("Zip32.dll"),
                          QStringLiteral("unzip32.dll"), QStringLiteral("Sfx32gui.dat")});
        t.settings.values[QStringLiteral("ArcOpt")] = QStringLiteral("2");
        // The archive checks are scripted to answer 1, so the dropped .lzh files pass as archives
        // unless a test scripts a file by name.
        recorder.result(QStringLiteral("UnlhaCheckArchive"), 1, QStringLiteral(".lzh"));
        recorder.result(QStringLiteral("UnZipCheckArchive"), 1, QStringLiteral(".zip"));
        in = tree.path(QStringLiteral("in/"));
    }
    // The files hold plain text. Whether they count as archives is decided only by the scripted
    // checks.
    QStringList lzh(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << tree.file(QStringLiteral("in/") + name, "an archive");
        return paths;
    }
    // The EXE a conversion of name makes, as the module would.
    void makes(const QString &exe) { recorder.create(QStringLiteral("Unlha"), true, in + exe); }
    // Command lines of the Unlha calls in order. Archive checks are recorded under their own name
    // and do not appear here.
    QStringList conversions() const
    {
        QStringList lines;
        for (const test::RecordedCall &call : recorder.calls(QStringLiteral("Unlha")))
            lines << call.field(QStringLiteral("cmd"));
        return lines;
    }

    Recorder recorder;
    TestEnv t;
    TempTree tree;
    QString in;
};

TEST_F(SfxFromDrops, OneArchiveBesideItselfWithTheSettingsDialog)
{
    const QStringList paths = lzh({QStringLiteral("a.lzh")});
    makes(QStringLiteral("a.exe"));
    MakeSfxFromDroppedArchives(t.env, paths, 1);
    // A lone archive is converted in place with -gw3, while the batch below that leaves the
    // settings out uses -gw4.
    EXPECT_EQ(conversions(), QStringList{QStringLiteral("s -x1 -a1 -jsz1 -gw3 \"%1a.lzh\" \"%1\"").arg(in)});
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    EXPECT_TRUE(QFile::exists(in + QStringLiteral("a.exe")));
}

TEST_F(SfxFromDrops, ThreeArchivesWithoutOrWithTheSettings)
{
    const QStringList paths = lzh({QStringLiteral("a.lzh"), QStringLiteral("b.lzh"), QStringLiteral("c.lzh")});
    // For three archives, one question is asked first, and IdYes skips the settings for each
    // archive.
    t.prompts.answerResult(IdYes);  // leave the settings out
    MakeSfxFromDroppedArchives(t.env, paths, 3);
    ASSERT_GE(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("3個の LZH書庫がﾄﾞﾛｯﾌﾟされました。\r\nﾀﾞｲｱﾛｸﾞ設定を省略して自己解凍書庫を作成しますか？"));
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - LZH_SFX作成"));
    EXPECT_EQ(conversions().size(), 3);
    for (const QString &line : conversions())
        EXPECT_TRUE(line.startsWith(QStringLiteral("s -x1 -a1 -jsz1 -gw4 \""))) << line.toStdString();

    // With the settings: asked before each; Cancel stops the rest.
    recorder.clearLog();
    t.prompts.shown.clear();
    // The answers, in order: keep the settings, OK for a.exe, OK to the report that no EXE was
    // made (makes was not called), then Cancel at b.exe, so c.lzh is never converted.
    t.prompts.answerResult(IdNo);
    t.prompts.answerResult(IdOk);      // settings for a.exe
    t.prompts.answerResult(IdOk);      // no EXE came of it here: told
    t.prompts.answerResult(IdCancel);  // settings for b.exe: stop
    MakeSfxFromDroppedArchives(t.env, paths, 3);
    // One conversion and four boxes: the batch question, the settings for a.exe, the failure for
    // a.exe, and the settings for b.exe.
    EXPECT_EQ(conversions().size(), 1);
    ASSERT_EQ(t.prompts.shown.size(), 4);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("自己解凍書庫 \"a.exe\" を作成するための\r\n設定を行います。"));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[1]), QStringList({QStringLiteral("OK"), QStringLiteral("キャンセル")}));
    EXPECT_EQ(t.prompts.shown[2].text, QStringLiteral("\"a.exe\" を作成できませんでした。"));
    EXPECT_EQ(t.prompts.shown[3].text, QStringLiteral("自己解凍書庫 \"b.exe\" を作成するための\r\n設定を行います。"));
}

TEST_F(SfxFromDrops, AnExistingExeAndAFileThatIsNoArchive)
{
    const QStringList paths = lzh({QStringLiteral("a.lzh"), QStringLiteral("b.lzh"), QStringLiteral("c.lzh")});
    tree.file(QStringLiteral("in/b.exe"), "old");
    tree.file(QStringLiteral("in/c.exe"), "old");
    // Scripting a.lzh by name to answer 0 overrides the fixture's default for that one file.
    recorder.result(QStringLiteral("UnlhaCheckArchive"), 0, QStringLiteral("a.lzh"));  // a.lzh is no LZH archive
    t.prompts.answerResult(IdYes);  // leave the settings out
    t.prompts.answerResult(IdOk);   // a.lzh is no archive: told
    t.prompts.answerResult(IdNo);   // b.exe: ｽｷｯﾌﾟ
    // The box for the last item has only overwrite and skip, so IdCancel there acts as skip and
    // nothing is converted.
    t.prompts.answerResult(IdCancel);  // c.exe, the last: ｽｷｯﾌﾟ ends the batch
    MakeSfxFromDroppedArchives(t.env, paths, 3);
    EXPECT_TRUE(conversions().isEmpty());
    ASSERT_EQ(t.prompts.shown.size(), 4);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("自己解凍書庫を作成できません。\r\n\"a.lzh\" は書庫が破損しているか\r\nLZH書庫ではありません。"));
    EXPECT_EQ(t.prompts.shown[2].text, QStringLiteral("作成する書庫 \"b.exe\" と同じ名前のﾌｧｲﾙが\r\n書庫の作成先に既に存在します。\r\n\r\n上書きしますか？"));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[2]),
              QStringList({QStringLiteral("上書き"), QStringLiteral("ｽｷｯﾌﾟ"), QStringLiteral("作成中止")}));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[3]), QStringList({QStringLiteral("上書き"), QStringLiteral("ｽｷｯﾌﾟ")}));
}

TEST_F(SfxFromDrops, AFailedConversionPutsTheOldExeBack)
{
    const QStringList paths = lzh({QStringLiteral("a.lzh")});
    // a.exe already holds content, so the overwrite question is asked, and it is answered with
    // IdOk.
    tree.file(QStringLiteral("in/a.exe"), "the old exe");
    // The conversion returns a nonzero result after the overwrite was agreed.
    recorder.result(QStringLiteral("Unlha"), 0x8023);
    t.prompts.answerResult(IdOk);  // 上書き
    MakeSfxFromDroppedArchives(t.env, paths, 1);
    QFile old(in + QStringLiteral("a.exe"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old exe"));
    QStringList texts;
    for (const MessagePrompt &prompt : t.prompts.shown)
        texts << prompt.text;
    // After the overwrite question come the failure of the conversion and the report for a.exe.
    EXPECT_EQ(texts.mid(1), QStringList({QStringLiteral("自己解凍書庫の作成に失敗しました。"),
                                         QStringLiteral("\"a.exe\" を作成できませんでした。")}));
    // Only a.lzh and the restored a.exe remain, and no set-aside copy is left.
    EXPECT_EQ(QDir(in).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(SfxFromDrops, ADroppedFileThroughAnIntermediateZip)
{
    // ArcType 1 selects ZIP, so the intermediate is report.sfx$.zip beside the dropped file.
    t.settings.values[QStringLiteral("ArcType")] = QStringLiteral("1");
    const QString report = tree.file(QStringLiteral("in/report.txt"), "x");
    recorder.create(QStringLiteral("Zip"));  // creation makes the intermediate archive...
    // Two Zip calls follow: the creation, with base folder in/ and a list, then the --sfx
    // conversion of the intermediate.
    MakeSfxFromDroppedItems(t.env, {report}, 0, 1);
    const QList<test::RecordedCall> calls = recorder.calls(QStringLiteral("Zip"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].field(QStringLiteral("cmd")).contains(QStringLiteral("\"%1report.sfx$.zip\" \"%1\" \"@").arg(in)));
    EXPECT_EQ(calls[1].field(QStringLiteral("cmd")), QStringLiteral("--sfx \"%1report.sfx$.zip\"").arg(in));
    // ...but no EXE came of the conversion here: reported, and the intermediate is gone.
    EXPECT_FALSE(QFile::exists(in + QStringLiteral("report.sfx$.zip")));
    // One box for the whole run, titled for ZIP self-extraction.
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - ZIP_SFX作成"));
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("書庫を作成できませんでした。"));
}

TEST_F(SfxFromDrops, AnIntermediateLzhNamesItsExe)
{
    const QString report = tree.file(QStringLiteral("in/report.txt"), "x");
    recorder.create(QStringLiteral("Unlha"));  // the creation makes report.sfx$.lzh
    // The intermediate is converted with -gr naming report.exe after the dropped file, and the
    // intermediate is deleted afterwards.
    MakeSfxFromDroppedItems(t.env, {report}, 0, 1);
    const QStringList lines = conversions();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("s -x1 -a1 -jsz1 -gw3 \"%1report.sfx$.lzh\" \"%1\" \"-grreport.exe\"").arg(in));
    EXPECT_FALSE(QFile::exists(in + QStringLiteral("report.sfx$.lzh")));
}

TEST_F(SfxFromDrops, TheModulesExeTakesTheWantedName)
{
    // Modules other than Unlha32 name the EXE after the archive.
    const QString made = tree.file(QStringLiteral("in/report.sfx$.exe"), "MZ");
    // An EXE named after the intermediate, report.sfx$.exe, is renamed to the wanted report.exe,
    // and the call returns 0.
    EXPECT_EQ(RunSfxConversion(t.env, in + QStringLiteral("report.sfx$.zip"), in, nullptr, QStringLiteral("report.sfx$"),
                               QStringLiteral("report.exe"), CreationFormatIndex::Zip, QStringLiteral("T"), true, true),
              0);
    EXPECT_FALSE(QFile::exists(made));
    EXPECT_TRUE(QFile::exists(in + QStringLiteral("report.exe")));
    // The Tar call, with its last flag false, returns kCompressionNotStarted.
    EXPECT_EQ(RunSfxConversion(t.env, in + QStringLiteral("x.tar"), in, nullptr, QStringLiteral("x"), QStringLiteral("x.exe"),
                               CreationFormatIndex::Tar, QStringLiteral("T"), true, false),
              kCompressionNotStarted);
}

}  // namespace
}  // namespace zb
