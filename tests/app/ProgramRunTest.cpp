// The program run as a user runs it: a process with the arguments of a drop,
// without any display.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

namespace {

using RunResult = zb::test::ProgramResult;

// A fresh temporary home for each test. setting() replaces the whole settings file on each call.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    void setting(const QString &line) { ASSERT_TRUE(home.setting(line)); }
    RunResult run(const QStringList &arguments) { return home.run(arguments); }

    zb::test::ProgramHome home;
};

TEST_F(ProgramRun, HelpPrintsTheStartOptionsWithoutADisplay)
{
    const RunResult r = run({QStringLiteral("--help")});
    // A crash is reported in status, not only in the exit code, so both are checked.
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // Checks only that each option appears somewhere in standard output, not its wording or order.
    for (const char *option : {"--browse", "--sfx", "--each", "--command-line"})
        EXPECT_TRUE(r.out.contains(option)) << option;
}

TEST_F(ProgramRun, AnUnknownOptionIsAUsageError)
{
    const RunResult r = run({QStringLiteral("--frobnicate")});
    // Exit code 2 sets a usage error apart from the 0 of a normal run.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("unknown option: --frobnicate"));
}

TEST_F(ProgramRun, ASilentDropNeedsNoDisplay)
{
    setting(QStringLiteral("DropAct=3"));
    const QString archive = home.path(QStringLiteral("書庫 \"一\".lzh"));
    // The temporary QFile is closed when it goes away, leaving an empty file. Its name holds a
    // space and double quotes; note.txt is never created.
    QFile(archive).open(QIODevice::WriteOnly);
    const RunResult r = run({archive, home.path(QStringLiteral("note.txt"))});
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}

TEST_F(ProgramRun, AMessageWithoutADisplayGoesToStandardError)
{
    setting(QStringLiteral("DropAct=1"));
    const QString note = home.path(QStringLiteral("note.txt"));
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an archive");
    file.close();
    const RunResult r = run({note});
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // err holds raw bytes, so the expected prefix is written as UTF-8 bytes.
    EXPECT_TRUE(r.err.contains("Zelkobar - \xe6\x9b\xb8\xe5\xba\xab\xe8\xa7\xa3\xe5\x87\x8d: ")) << r.err.constData();
}

TEST_F(ProgramRun, TenThousandPathsAndABrokenModule)
{
    setting(QStringLiteral("DropAct=3"));
    // A roster file that is not a loadable object, in the user's module folder.
    QFile junk(home.path(QStringLiteral("data/zelkobar/archivers/tar32.dll")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("\x7f" "ELF but truncated");
    junk.close();
    QFile junk7z(home.path(QStringLiteral("data/zelkobar/archivers/7-zip32.dll")));
    ASSERT_TRUE(junk7z.open(QIODevice::WriteOnly));
    junk7z.write("not a module");
    junk7z.close();

    QStringList paths;
    // None of these 10000 files exist; the number keeps every path distinct.
    for (int i = 0; i < 10000; ++i)
        paths.append(home.path(QStringLiteral("ファイル %1.exe").arg(i)));
    const RunResult r = run(paths);
    EXPECT_EQ(r.status, QProcess::NormalExit);
    // A normal exit with 0 is all that is required.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}

}  // namespace
