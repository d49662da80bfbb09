// Dropped files compressed by the program as a user runs it: the real binary
// with the real modules beside it, no display. What it makes, the reference
// tools must extract as the items were.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

namespace {

using zb::test::FilesBelow;
using zb::test::ProgramHome;
using zb::test::ProgramResult;
using zb::test::RunTool;

// lhasa writes the names an LZH archive stores as they are: CP932, as the
// archives of Windows users hold them. Turns them into the system's UTF-8.
bool NamesFromCp932(const QString &root)
{
    // The walk is bottom-up, so a folder's entries are renamed before the folder itself and their
    // paths stay valid. Names that decode from CP932 to the same bytes, such as plain ASCII, are
    // left alone.
    return RunTool(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import os,sys\n"
                                "for d,subs,files in os.walk(os.fsencode(sys.argv[1]),topdown=False):\n"
                                "  for n in subs+files:\n"
                                "    u=n.decode('cp932').encode()\n"
                                "    if u!=n: os.rename(os.path.join(d,n),os.path.join(d,u))\n"),
                 root});
}

// Each test builds a work tree in a fresh home. It holds a CRLF text file, a nested folder with a
// Japanese name, a compressible list, a large random file and a file that is never dropped.
class DropCompressionRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("work/photos/旅行"));
        write(QStringLiteral("work/report.txt"), "報告書\r\n");
        QByteArray photo(150000, '\0');
        // The bytes are random, so they barely compress; seed 7 makes them the same on every run.
        QRandomGenerator generator(7);
        for (char &c : photo)
            c = static_cast<char>(generator.bounded(256));
        write(QStringLiteral("work/photos/旅行/海.jpg"), photo);
        // 500 repetitions make this file compress well, unlike the random one.
        write(QStringLiteral("work/photos/list.txt"), QByteArray("一\n二\n").repeated(500));
        // This file sits beside the dropped items but is not passed, so finding it in an archive
        // would mean the program took more than it was given.
        write(QStringLiteral("work/left out.txt"), "not dropped");
    }

    QString path(const QString &relative) const { return home.path(relative); }
    void write(const QString &relative, const QByteArray &bytes) { ASSERT_TRUE(home.write(relative, bytes)); }
    void setting(const QString &lines) { ASSERT_TRUE(home.setting(lines)); }
    // A crash or kill yields -1 instead of an exit code. The returned error output is where the
    // program's messages are looked for.
    QByteArray run(const QStringList &arguments, int *exitCode)
    {
        const ProgramResult result = home.run(arguments);
        *exitCode = result.status == QProcess::NormalExit ? result.exitCode : -1;
        return result.err;
    }

    ProgramHome home;
};

TEST_F(DropCompressionRun, EveryFormatFromAFileAndAFolderAsTheReferenceToolsExtract)
{
    struct Format {
        int arcType;
        const char *extension;
        std::function<bool(const QString &archive, const QString &into)> extract;
    };
    // arcType is the ArcType setting value for each format, and 8 has no entry. Each extract
    // lambda unpacks archive a into folder d and reports success.
    const Format formats[] = {
        {0, "lzh", [](const QString &a, const QString &d) { return RunTool(QStringLiteral("lhasa"), {QStringLiteral("xq"), a}, d) && NamesFromCp932(d); }},
        {1, "zip", [](const QString &a, const QString &d) { return RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), a, QStringLiteral("-d"), d}); }},
        {2, "cab", [](const QString &a, const QString &d) { return RunTool(QStringLiteral("cabextract"), {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("CP932"), QStringLiteral("-d"), d, a}); }},
        {3, "tar", [](const QString &a, const QString &d) { return RunTool(QStringLiteral("tar"), {QStringLiteral("xf"), a, QStringLiteral("-C"), d}); }},
        {4, "tgz", [](const QString &a, const QString &d) { return RunTool(QStringLiteral("tar"), {QStringLiteral("xzf"), a, QStringLiteral("-C"), d}); }},
        {5, "tbz", [](const QString &a, const QString &d) { return RunTool(QStringLiteral("tar"), {QStringLiteral("xjf"), a, QStringLiteral("-C"), d}); }},
        // No reference tool reads GZA or BZA: the module's own extraction.
        {6, "gza", [](const QString &a, const QString &d) { return RunTool(QStringLiteral(ZB_MODULE_CALL), {QStringLiteral(ZB_MODULE_DIR "/bga32.dll"), QStringLiteral("Bga"), QStringLiteral("x -a \"%1\" \"%2/\"").arg(a, d)}); }},
        {7, "bza", [](const QString &a, const QString &d) { return RunTool(QStringLiteral(ZB_MODULE_CALL), {QStringLiteral(ZB_MODULE_DIR "/bga32.dll"), QStringLiteral("Bga"), QStringLiteral("x -a \"%1\" \"%2/\"").arg(a, d)}); }},
        {9, "7z", [](const QString &a, const QString &d) { return RunTool(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-o") + d, a}); }},
    };
    // The archive is rooted at work, so expected holds report.txt and photos/… with the undropped
    // file taken out.
    QMap<QString, QByteArray> expected = FilesBelow(path(QStringLiteral("work")));
    expected.remove(QStringLiteral("left out.txt"));
    const QString desktop = home.desktop();
    for (const Format &format : formats) {
        SCOPED_TRACE(format.extension);
        // ArcType is rewritten before each run, so every pass makes one format.
        setting(QStringLiteral("ArcType=%1").arg(format.arcType));
        int exitCode = 0;
        // One file and one folder are dropped together.
        const QByteArray err = run({path(QStringLiteral("work/report.txt")), path(QStringLiteral("work/photos"))}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(err.isEmpty()) << err.constData();
        // Named after the items' folder, on the desktop.
        const QString archive = desktop + QStringLiteral("/work.") + QLatin1String(format.extension);
        ASSERT_TRUE(QFile::exists(archive));
        // Each format extracts into its own out- folder, so files from an earlier format cannot
        // make a later comparison pass.
        const QString out = path(QStringLiteral("out-")) + QLatin1String(format.extension);
        QDir().mkpath(out);
        ASSERT_TRUE(format.extract(archive, out));
        EXPECT_EQ(FilesBelow(out), expected);
        // Removing the archive leaves the desktop clear for the next format.
        QFile::remove(archive);
    }
}

TEST_F(DropCompressionRun, EachItemIntoAnArchiveOfItsOwn)
{
    // No ArcType is set here, and the archives come out as .lzh.
    int exitCode = 0;
    const QByteArray err = run({QStringLiteral("--each"), path(QStringLiteral("work/report.txt")),
                                path(QStringLiteral("work/photos"))}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(err.isEmpty()) << err.constData();
    const QString desktop = home.desktop();
    // QDir sorts by name by default, which is why photos.lzh comes before report.lzh.
    EXPECT_EQ(QDir(desktop).entryList(QDir::Files), QStringList({QStringLiteral("photos.lzh"), QStringLiteral("report.lzh")}));
    for (const char *name : {"photos", "report"}) {
        const QString out = path(QStringLiteral("each-")) + QLatin1String(name);
        QDir().mkpath(out);
        ASSERT_TRUE(RunTool(QStringLiteral("lhasa"), {QStringLiteral("xq"), desktop + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".lzh")}, out));
        ASSERT_TRUE(NamesFromCp932(out));
    }
    // The photos archive holds the photos folder itself, so its extraction matches work's photos/…
    // entries once both other files are removed.
    QMap<QString, QByteArray> photos = FilesBelow(path(QStringLiteral("work")));
    photos.remove(QStringLiteral("left out.txt"));
    photos.remove(QStringLiteral("report.txt"));
    EXPECT_EQ(FilesBelow(path(QStringLiteral("each-photos"))), photos);
    // Only the name is compared for the report archive.
    EXPECT_EQ(FilesBelow(path(QStringLiteral("each-report"))).keys(), QStringList{QStringLiteral("report.txt")});
}

TEST_F(DropCompressionRun, SelfExtractingArchivesAreMadeOrFailLeavingNothingBehind)
{
    struct Case {
        const char *arcType;
        bool made;  // our stub extracts LZH, ZIP, 7Z, CAB, GZA and BZA; YZ1 has no module
    };
    // ArcType 8 is the one case expected to fail; each other case must leave an executable.
    for (const Case c : {Case{"0", true}, Case{"1", true}, Case{"9", true}, Case{"2", true}, Case{"6", true},
                         Case{"7", true}, Case{"8", false}}) {
        SCOPED_TRACE(c.arcType);
        // The desktop is emptied before each case, so everything listed afterwards comes from that
        // run alone.
        QDir(home.desktop()).removeRecursively();
        QDir().mkpath(home.desktop());
        setting(QStringLiteral("ArcType=") + QLatin1String(c.arcType));
        int exitCode = 0;
        const QByteArray err = run({QStringLiteral("--sfx"), path(QStringLiteral("work/report.txt"))}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        // Hidden entries are listed too, so a hidden leftover file would also fail the check.
        const QStringList left = QDir(home.desktop()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.made) {
            // The EXE alone: no intermediate archive stays, nothing is said.
            EXPECT_TRUE(err.isEmpty()) << err.constData();
            ASSERT_EQ(left, QStringList{QStringLiteral("report.exe")});
            QFile exe(home.desktop() + QStringLiteral("/report.exe"));
            ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
            // "MZ" is the first two bytes of a DOS or Windows executable header.
            EXPECT_EQ(exe.read(2), QByteArray("MZ"));
        } else {
            // Refused before any module is called (YZ1: Yz1.dll is missing).
            EXPECT_TRUE(err.contains(QStringLiteral("作成できません").toUtf8())
                        || err.contains(QStringLiteral("作成に失敗しました。").toUtf8()))
                << err.constData();
            EXPECT_EQ(left, QStringList());
        }
    }
}

TEST_F(DropCompressionRun, ANewArchiveNeverReplacesAFileWithoutAsking)
{
    // Without a display the question answers "作成中止": the old file stays.
    write(QStringLiteral("Desktop/report.lzh"), "an old file");
    int exitCode = 0;
    // Only the file is dropped, so the new archive would be report.lzh and collide with the old
    // one.
    const QByteArray err = run({path(QStringLiteral("work/report.txt"))}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    // The overwrite question shows up on the error output when no display is present.
    EXPECT_TRUE(err.contains(QStringLiteral("上書きしますか？").toUtf8())) << err.constData();
    QFile old(path(QStringLiteral("Desktop/report.lzh")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an old file"));
    // Besides keeping the old contents, the refused run must create no other file on the desktop.
    EXPECT_EQ(QDir(home.desktop()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.lzh")});
}

}  // namespace
