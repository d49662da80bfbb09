// Converting the open archive to a self-extracting one and back, over the
// recording module: the refusals, the exact command lines, the questions,
// a file of the new name, and the ZIP source that the module changes in place.

#include "edit/ArchiveConversion.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"
#include "core/Messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::Recorder;
using test::TempTree;
using test::TestEnv;

// Drives PrepareConversion and ConvertOpenArchive against recording fakes of the archiver modules.
// It checks the refusals, the exact command lines, the questions shown and what is left on disk.
// The Conversion fixture installs the module files, makes an arc folder in a temporary tree, and
// creates sources whose modification time is an hour back. Each case first tells the Recorder
// which file a named module function should create. It then converts and reads back the recorded
// cmd field and the prompts. Answers to questions are queued on t.prompts before the call that
// asks them.
std::string Text(const QString &text) { return text.toStdString(); }

// Reads a whole file, or gives an empty array when it cannot be opened, so a missing file never
// equals the non-empty contents the tests expect.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Conversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with this same set of module files installed; a test takes one away by
        // clearing its availability flag, as the refusal test does with HasZip32.
        t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("Zip32j.dll"), QStringLiteral("Zip32.dll"),
                          QStringLiteral("bga32.dll"), QStringLiteral("cab32.dll"), QStringLiteral("Sfx32gui.dat")});
        // The trailing slash lets folder be joined directly with a file name and compared with the
        // {dir} part of expected command lines.
        folder = tree.folder(QStringLiteral("arc")) + QLatin1Char('/');
    }
    QString file(const char *name, const QByteArray &bytes = "old")
    {
        const QString path = tree.file(QStringLiteral("arc/") + QString::fromUtf8(name), bytes);
        QFile f(path);
        // Append mode opens the file without truncating the bytes just written, so setFileTime has
        // an open handle and the content stays as given.
        f.open(QIODevice::Append);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        return path;
    }
    QString command(const char *function) const
    {
        // The marker "(no call)" lets a test assert with a plain string compare that the module
        // function was never reached.
        const auto calls = recorder.calls(QString::fromLatin1(function));
        return calls.isEmpty() ? QStringLiteral("(no call)") : calls.first().field(QStringLiteral("cmd"));
    }
    std::optional<ConversionDone> convert(const char *name, const char *typeKey, bool toSfx, bool deleteSource)
    {
        const QString path = folder + QString::fromUtf8(name);
        // Every conversion reads its source from the arc folder and also writes its result there,
        // so done->folder is expected to equal folder.
        return ConvertOpenArchive(t.env, nullptr, {path, QString::fromLatin1(typeKey), QString::fromUtf8(name)}, folder,
                                  toSfx, deleteSource);
    }
    QStringList texts() const
    {
        QStringList all;
        // Title and text are joined with a bar so that one comparison checks both; joined without
        // a separator, a single prompt gives exactly one such string.
        for (const MessagePrompt &prompt : t.prompts.shown)
            all << prompt.title + QLatin1Char('|') + prompt.text;
        return all;
    }

    Recorder recorder;
    TestEnv t;
    TempTree tree;
    QString folder;
};

TEST_F(Conversion, KindsThatCannotBeConvertedAreRefused)
{
    struct Case {
        const char *typeKey;
        bool toSfx;
        const char *message;
    };
    const Case cases[] = {
        {"TAR_GZ", true, "Zelkobar - SFX変換|自己解凍書庫に変換できません。"},
        {"7-ZIP", true, "Zelkobar - SFX変換|自己解凍書庫に変換できません。"},
        {"CAB_EXE", false, "Zelkobar - 通常書庫変換|通常書庫に変換できません。"},
        {"YZ1_EXE", false, "Zelkobar - 通常書庫変換|通常書庫に変換できません。"},
        {"YZ1", true, "Zelkobar - YZ1_SFX変換|\"yzdec.exe\" が未導入です。\r\n 自己解凍書庫に変換できません。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typeKey);
        // Cleared per case so that only this case's prompt is joined and compared.
        t.prompts.shown.clear();
        EXPECT_FALSE(PrepareConversion(t.env, QString::fromLatin1(c.typeKey), c.toSfx));
        EXPECT_EQ(Text(texts().join(QString())), Text(QString::fromUtf8(c.message)));
    }
    // The last refusal depends on availability: without Zip32, turning a self-extracting ZIP back
    // into a plain one is refused with a message naming the missing module.
    t.archivers.availability.HasZip32 = false;
    t.prompts.shown.clear();
    EXPECT_FALSE(PrepareConversion(t.env, QStringLiteral("ZIP_EXE"), false));
    EXPECT_EQ(Text(texts().join(QString())),
              "Zelkobar - ZIP書庫変換|\"Zip32.dll\" が未導入です。\r\n 通常書庫に変換できません。");
}

TEST_F(Conversion, CommandLinesOfEachDirection)
{
    struct Case {
        const char *name;
        const char *typeKey;
        bool toSfx;
        const char *function;
        const char *made;     // the file the module makes
        const char *command;  // with {src} and {dir}
        const char *result;   // the new archive's name
    };
    const Case cases[] = {
        {"a.exe", "LZH_EXE", false, "Unlha", "arc/a.lzh", "j \"{dir}a.lzh\" \"{src}\"", "a.lzh"},
        {"b.exe", "BGA_GZA_EXE", false, "Bga", "arc/b.gza", "j \"{src}\" \"{dir}\"", "b.gza"},
        {"c.lzh", "LZH", true, "Unlha", "arc/c.exe", "s -x1 -a1 -jsz1 -gw3 \"{src}\" \"{dir}\"", "c.exe"},
        {"d.cab", "CAB", true, "Cab", "arc/d.exe", "-f \"{src}\" \"{dir}\"", "d.exe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clearLog();
        const QString source = file(c.name);
        // The fake call reports success and creates the made file. For a.exe the expected command
        // becomes j "<folder>a.lzh" "<folder>a.exe" once {dir} and {src} are replaced at the check
        // below.
        recorder.create(QString::fromLatin1(c.function), true, tree.path(QString::fromLatin1(c.made)));
        const std::optional<ConversionDone> done = convert(c.name, c.typeKey, c.toSfx, false);
        ASSERT_TRUE(done);
        EXPECT_EQ(Text(done->name), c.result);
        EXPECT_EQ(Text(done->folder), Text(folder));
        // deleteSource is false here, so the source must still exist and no question may be shown.
        EXPECT_FALSE(done->sourceDeleted);
        EXPECT_TRUE(QFileInfo::exists(source));
        EXPECT_EQ(Text(command(c.function)),
                  Text(QString::fromUtf8(c.command).replace(QStringLiteral("{src}"), source).replace(QStringLiteral("{dir}"), folder)));
        EXPECT_TRUE(t.prompts.shown.isEmpty());
    }
}

TEST_F(Conversion, DeletingTheSourceAsksAndTakesItAfterSuccess)
{
    const QString source = file("a.exe");
    recorder.create(QStringLiteral("Unlha"), true, folder + QStringLiteral("a.lzh"));
    // Cancel on the question about dropping the source ends the conversion before any module call.
    t.prompts.answerResult(IdCancel);
    EXPECT_FALSE(convert("a.exe", "LZH_EXE", false, true));
    EXPECT_EQ(Text(t.prompts.shown.value(0).text),
              Text(QStringLiteral("変換元書庫は保存されません。\r\n変換元書庫： ") + source + QStringLiteral("\r\n\r\nよろしいですか？")));
    EXPECT_EQ(Text(command("Unlha")), "(no call)");

    t.prompts.answerResult(IdOk);
    const std::optional<ConversionDone> done = convert("a.exe", "LZH_EXE", false, true);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->sourceDeleted);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("a.lzh")));

    // A conversion that made nothing keeps the source and says so.
    const QString again = file("b.exe");
    // This time the call reports success but creates nothing, so even with OK given the source
    // must survive.
    recorder.create(QStringLiteral("Unlha"), false);
    t.prompts.shown.clear();
    t.prompts.answerResult(IdOk);
    EXPECT_FALSE(convert("b.exe", "LZH_EXE", false, true));
    EXPECT_TRUE(QFileInfo::exists(again));
    EXPECT_EQ(Text(t.prompts.shown.last().text), "変換できませんでした。");
}

TEST_F(Conversion, AFileOfTheNewNameIsAskedAboutAndKeptWhenTheConversionFails)
{
    file("a.lzh");
    // A file already holds the new archive's name, so converting a.lzh to a.exe must ask before
    // replacing it.
    const QString exe = file("a.exe", "the old program");
    // 作成中止: nothing changes.
    t.prompts.answerResult(IdCancel);
    EXPECT_FALSE(convert("a.lzh", "LZH", true, false));
    EXPECT_EQ(Text(t.prompts.shown.value(0).text),
              Text(QLatin1Char('"') + exe + QStringLiteral("\"\r\n 作成する書庫 \"a.exe\" と同じ名前のﾌｧｲﾙが\r\n"
                                                           " 書庫の作成先に既に存在します。\r\n\r\n 上書きしますか？")));
    EXPECT_EQ(Text(command("Unlha")), "(no call)");
    // 上書き, the module fails: the old file is back as it was.
    recorder.result(QStringLiteral("Unlha"), 0x8020);
    t.prompts.answerResult(IdOk);
    EXPECT_FALSE(convert("a.lzh", "LZH", true, false));
    EXPECT_EQ(Bytes(exe), "the old program");
    EXPECT_EQ(Text(t.prompts.shown.last().text), "変換できませんでした。");
    // Read-only: refused after the question.
    QFile::setPermissions(exe, QFileDevice::ReadOwner);
    t.prompts.answerResult(IdOk);
    EXPECT_FALSE(convert("a.lzh", "LZH", true, false));
    EXPECT_EQ(Text(t.prompts.shown.last().text), "既存のﾌｧｲﾙ \"a.exe\" は読み取り専用ﾌｧｲﾙです。\r\n上書きできません。");
    EXPECT_EQ(Bytes(exe), "the old program");
}

TEST_F(Conversion, AZipSourceKeptIsRestoredAfterTheModuleStripsItInPlace)
{
    const QString source = file("z.exe", "program and archive");
    // The module changes the source itself (here: it writes it anew).
    recorder.create(QStringLiteral("Zip"), true, source);
    const std::optional<ConversionDone> done = convert("z.exe", "ZIP_EXE", false, false);
    ASSERT_TRUE(done);
    EXPECT_EQ(Text(command("Zip")), Text(QStringLiteral("-J \"") + source + QStringLiteral("\"")));
    EXPECT_EQ(Text(done->name), "z.zip");
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("z.zip")));
    EXPECT_EQ(Bytes(source), "program and archive");  // the source as it was
    // Hidden files are counted too, so the two entries, z.exe and z.zip, prove that no extra copy
    // of the source remains.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no backup left behind
}

}  // namespace
}  // namespace zb
