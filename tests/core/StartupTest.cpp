/*
 * Tests the startup path from raw command line to driver call. Arguments are split or resolved
 * into paths, and the held modifier keys are sampled. DecideStartup counts the paths and picks a
 * StartAction from the key and the DropAct setting. StartupTest puts nine module files in a
 * TestEnv and scripts the Recorder so that check calls report archives by path text, with real
 * files made under a TempTree. MainTest runs Main end to end through RecordingDrivers, whose text
 * log lets a test compare every driver call at once.
 */
#include "core/Startup.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"
#include "core/MessageTexts.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zb {
namespace {

using test::Recorder;
using test::TempTree;
using test::TestEnv;

// Each row pairs a raw line with its expected split. Two blanks in a row give an empty entry
// between the paths, an unclosed quote gives an empty last entry, and an empty line gives one
// empty path rather than none. Trace of "a  b": the first blank ends "a", the second ends an empty
// item, then "b" follows.
TEST(SplitCommandLine, Table)
{
    const std::pair<const char *, QStringList> cases[] = {
        {"a.lzh", {QStringLiteral("a.lzh")}},
        {"a.lzh b.zip", {QStringLiteral("a.lzh"), QStringLiteral("b.zip")}},
        {"\"/home/u/My Files/a.lzh\" b.zip",
         {QStringLiteral("/home/u/My Files/a.lzh"), QStringLiteral("b.zip")}},
        {"\"a b\" \"c d\"", {QStringLiteral("a b"), QStringLiteral("c d")}},
        {"a  b", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"a \"unclosed", {QStringLiteral("a"), QString()}},
        {"\"unclosed", {QString()}},
        {"\"a\"x b", {QStringLiteral("a"), QString(), QStringLiteral("b")}},  // the character after a quote is dropped
        {"\"\" b", {QString(), QStringLiteral("b")}},
        {"\"/写真/書庫 1.lzh\"", {QStringLiteral("/写真/書庫 1.lzh")}},
        {"", {QString()}},
    };
    // The raw line is streamed on failure so the failing row is named.
    for (const auto &[line, paths] : cases)
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(line)), paths) << line;
}

// The existence test is passed in as a predicate, so here a real file under the TempTree decides
// whether an unquoted line stays whole.
TEST(SplitCommandLine, WholeLineRules)
{
    TempTree tree;
    // The blank in the folder name is what would split an unquoted line.
    const QString withBlanks = tree.file(QStringLiteral("My Files/a.lzh"), "x");
    const auto exists = [](const QString &path) { return QFileInfo(path).isFile(); };
    // No quotes, and the whole line is an existing file: one path.
    EXPECT_EQ(PathsFromCommandLine(withBlanks, exists), QStringList{withBlanks});
    // No quotes, no such file: split at every blank.
    const QString missing = tree.path(QStringLiteral("My Files/b.lzh"));
    // tree.path only builds the path and creates nothing, so the predicate fails and the split
    // falls at the blank. The result is the tree path up to "My", then the relative remainder
    // "Files/b.lzh".
    EXPECT_EQ(PathsFromCommandLine(missing, exists),
              (QStringList{tree.path(QStringLiteral("My")), QStringLiteral("Files/b.lzh")}));
    // Quotes: the quote rules.
    EXPECT_EQ(PathsFromCommandLine(QStringLiteral("\"") + withBlanks + QStringLiteral("\""), exists),
              QStringList{withBlanks});
}

// Ten thousand quoted paths, each with a blank and non-ASCII text, check the splitter at scale.
TEST(SplitCommandLine, TenThousandPaths)
{
    QStringList paths;
    QString line;
    for (int i = 0; i < 10000; ++i) {
        paths.append(QStringLiteral("/tmp/書庫 %1.lzh").arg(i));
        line += QStringLiteral("\"") + paths.last() + QStringLiteral("\" ");
    }
    // Dropping the final blank leaves the line ending on a closing quote, like the table rows.
    line.chop(1);
    EXPECT_EQ(SplitCommandLine(line), paths);
}

// The bool fields go in the order Shift, Ctrl, Alt. Shift wins over both others and Ctrl wins over
// Alt, as the first two checks trace.
TEST(SampleModifiers, ShiftThenCtrlThenAlt)
{
    EXPECT_EQ(SampleModifiers({true, true, true}), HeldKey::Shift);
    EXPECT_EQ(SampleModifiers({false, true, true}), HeldKey::Ctrl);
    EXPECT_EQ(SampleModifiers({false, false, true}), HeldKey::Alt);
    // A default HeldModifiers means no key is held.
    EXPECT_EQ(SampleModifiers({}), HeldKey::None);
}

// A start with every extraction module present (the recording module), where
// files whose path contains ".lzh", ".zip" or "sfx" are recognised archives.
class StartupTest : public ::testing::Test {
protected:
    // Nine module files are installed, which is the ExtractLibraryCount that MainTest later sees
    // detected.
    void SetUp() override
    {
        t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll"), QStringLiteral("cab32.dll"),
                          QStringLiteral("tar32.dll"), QStringLiteral("bga32.dll"), QStringLiteral("unrar32.dll"),
                          QStringLiteral("unrar.dll"), QStringLiteral("Yz1.dll"), QStringLiteral("7-zip32.dll")});
        // Each check function is scripted to return 1 for paths containing the given text, so no
        // real archive content is needed.
        recorder.result(QStringLiteral("UnlhaCheckArchive"), 1, QStringLiteral(".lzh"));
        recorder.result(QStringLiteral("UnZipCheckArchive"), 1, QStringLiteral(".zip"));
        // Matching "sfx" makes x_sfx.exe count as an archive that is not LZH.
        recorder.result(QStringLiteral("TarCheckArchive"), 1, QStringLiteral("sfx"));
    }
    // DropAct is stored as text. Below, 1 is the extract-only mode and 2 the compress-only mode,
    // while 3 and 7 are unknown values.
    void setDropAct(int value) { t.settings.values[QStringLiteral("DropAct")] = QString::number(value); }
    StartupDecision decide(HeldKey key, const QStringList &paths) { return DecideStartup(t.env, key, paths); }
    QString file(const QString &name, const QByteArray &content = "PK\x03\x04") { return tree.file(name, content); }

    // Declared first, so it is built before t and tree and destroyed after them.
    Recorder recorder;
    TestEnv t;
    TempTree tree;
};

// With no paths nothing is counted and the window opens on no folder.
TEST_F(StartupTest, NoPathsOpenTheWindow)
{
    const StartupDecision d = decide(HeldKey::None, {});
    EXPECT_EQ(d.action, StartAction::OpenWindow);
    EXPECT_TRUE(d.startFolder.isEmpty());
}

// The rows show that one plain file among archives turns the result to compression whatever its
// place. They also show that counting can stop early: at the second folder, and right after a
// leading self-extracting file.
TEST_F(StartupTest, AutomaticModeDecisions)
{
    const QString lzhA = file(QStringLiteral("a.lzh"));
    const QString txtB = file(QStringLiteral("b.txt"), "text");
    const QString zipB = file(QStringLiteral("b.zip"));
    const QString lzhC = file(QStringLiteral("c.lzh"));
    const QString folder = tree.folder(QStringLiteral("docs"));
    const QString sfx = file(QStringLiteral("x_sfx.exe"), "MZ");
    const QString note = file(QStringLiteral("note.txt"), "text");
    const QString other = file(QStringLiteral("other.exe"), "MZ");

    struct Case {
        const char *name;
        QStringList paths;
        StartAction action;
        DropCounts counts;  // Folder, Lzh, Archive, Other, Total
    } cases[] = {
        {"lzh then txt", {lzhA, txtB}, StartAction::CompressDropped, {0, 1, 0, 1, 2}},
        {"txt then lzh", {txtB, lzhA}, StartAction::CompressDropped, {0, 1, 0, 1, 2}},
        {"three archives", {lzhA, zipB, lzhC}, StartAction::ExtractDropped, {0, 2, 1, 0, 3}},
        {"one folder", {folder}, StartAction::CompressDropped, {1, 0, 0, 0, 1}},
        {"two folders end at the second", {folder, folder, lzhA}, StartAction::CompressDropped, {2, 0, 0, 0, 2}},
        {"sfx then note", {sfx, note}, StartAction::ExtractDropped, {0, 0, 1, 0, 1}},
        {"note then sfx", {note, sfx}, StartAction::CompressDropped, {0, 0, 1, 1, 2}},
        {"an exe that is no archive", {other}, StartAction::CompressDropped, {0, 0, 0, 1, 1}},
        {"two plain files", {txtB, note}, StartAction::CompressDropped, {0, 0, 0, 2, 2}},
        {"folder then lzh", {folder, lzhA}, StartAction::CompressDropped, {1, 1, 0, 0, 2}},
    };
    // Paths are handed on unchanged even when counting stopped early, as in the "two folders" row
    // with three paths but a total of two.
    for (const Case &c : cases) {
        const StartupDecision d = decide(HeldKey::None, c.paths);
        EXPECT_EQ(d.action, c.action) << c.name;
        EXPECT_EQ(d.paths, c.paths) << c.name;
        EXPECT_EQ(d.counts.FolderCount, c.counts.FolderCount) << c.name;
        EXPECT_EQ(d.counts.LzhCount, c.counts.LzhCount) << c.name;
        EXPECT_EQ(d.counts.ArchiveCount, c.counts.ArchiveCount) << c.name;
        EXPECT_EQ(d.counts.OtherCount, c.counts.OtherCount) << c.name;
        EXPECT_EQ(d.counts.DropTotal, c.counts.DropTotal) << c.name;
    }
}

// Under Ctrl, only LZH archives give SfxFromArchives, while a ZIP or a folder gives SfxFromItems.
// Alt keeps all three paths for CompressEach.
TEST_F(StartupTest, ModifierDecisions)
{
    const QString lzhA = file(QStringLiteral("a.lzh"));
    const QString lzhB = file(QStringLiteral("b.lzh"));
    const QString zip = file(QStringLiteral("c.zip"));
    const QString folder = tree.folder(QStringLiteral("docs"));

    EXPECT_EQ(decide(HeldKey::Ctrl, {lzhA, lzhB}).action, StartAction::SfxFromArchives);
    EXPECT_EQ(decide(HeldKey::Ctrl, {lzhA, zip}).action, StartAction::SfxFromItems);
    EXPECT_EQ(decide(HeldKey::Ctrl, {folder}).action, StartAction::SfxFromItems);
    const StartupDecision each = decide(HeldKey::Alt, {lzhA, folder, zip});
    EXPECT_EQ(each.action, StartAction::CompressEach);
    EXPECT_EQ(each.paths.size(), 3);

    // Ctrl and Alt count even in extract-only mode, and an unknown drop action.
    setDropAct(1);
    EXPECT_EQ(decide(HeldKey::Ctrl, {lzhA, lzhB}).action, StartAction::SfxFromArchives);
    // 7 is an unknown drop action. Alt still compresses each item, but with no key held nothing is
    // done.
    setDropAct(7);
    EXPECT_EQ(decide(HeldKey::Alt, {lzhA}).action, StartAction::CompressEach);
    EXPECT_EQ(decide(HeldKey::None, {lzhA}).action, StartAction::Nothing);
}

// Only the first path is used. Its parent folder, ending in a separator, becomes startFolder and
// its name becomes startFileName.
TEST_F(StartupTest, ShiftOpensTheWindowOnTheItem)
{
    const QString archive = file(QStringLiteral("書類/a b.lzh"));
    StartupDecision d = decide(HeldKey::Shift, {archive, file(QStringLiteral("other.lzh"))});
    EXPECT_EQ(d.action, StartAction::OpenWindow);
    EXPECT_EQ(d.startFolder, tree.path(QStringLiteral("書類/")));
    EXPECT_EQ(d.startFileName, QStringLiteral("a b.lzh"));

    // A folder opens on itself, with a trailing separator and no file name.
    d = decide(HeldKey::Shift, {tree.folder(QStringLiteral("書類"))});
    EXPECT_EQ(d.action, StartAction::OpenWindow);
    EXPECT_EQ(d.startFolder, tree.path(QStringLiteral("書類/")));
    EXPECT_TRUE(d.startFileName.isEmpty());
    // Shift never reads the drop action.
    setDropAct(1);
    // Extract-only mode with no module would stop other routes, yet Shift still opens the window.
    t.archivers.availability.ExtractLibraryCount = 0;
    EXPECT_EQ(decide(HeldKey::Shift, {archive}).action, StartAction::OpenWindow);
}

// Compress-only mode reads ArcType, where the text "9" gives SevenZip.
TEST_F(StartupTest, CompressOnlyReadsTheCreationFormat)
{
    setDropAct(2);
    t.settings.values[QStringLiteral("ArcType")] = QStringLiteral("9");
    const StartupDecision d = decide(HeldKey::None, {file(QStringLiteral("a.lzh")), file(QStringLiteral("x_sfx.exe"))});
    EXPECT_EQ(d.action, StartAction::CompressDropped);
    EXPECT_EQ(d.arcType, CreationFormatIndex::SevenZip);
    // Outside automatic mode an EXE is a plain file.
    EXPECT_EQ(d.counts.OtherCount, 1);

    // With ArcType removed the format falls back to Lzh.
    setDropAct(0);
    t.settings.values.remove(QStringLiteral("ArcType"));
    EXPECT_EQ(decide(HeldKey::None, {tree.folder(QStringLiteral("f"))}).arcType, CreationFormatIndex::Lzh);
}

// In extract-only mode, folders are searched one level deep, so sub/deep.lzh is left out. Direct
// archives come first, then the archives found in the folder. a.lzh is listed before b.zip though
// it was made later, and typeKeys runs parallel to archivePaths.
TEST_F(StartupTest, ExtractOnlyCollectsRecognisedArchives)
{
    setDropAct(1);
    const QString folder = tree.folder(QStringLiteral("in"));
    const QString inside1 = file(QStringLiteral("in/b.zip"));
    const QString inside2 = file(QStringLiteral("in/a.lzh"));
    file(QStringLiteral("in/readme.txt"), "text");
    file(QStringLiteral("in/sub/deep.lzh"));
    const QString direct = file(QStringLiteral("c.lzh"));
    const QString plain = file(QStringLiteral("plain.txt"), "text");

    const StartupDecision d = decide(HeldKey::None, {direct, plain, folder});
    EXPECT_EQ(d.action, StartAction::ExtractCollected);
    EXPECT_EQ(d.archivePaths, (QStringList{direct, inside2, inside1}));
    EXPECT_EQ(d.typeKeys, (QStringList{QStringLiteral("LZH"), QStringLiteral("LZH"), QStringLiteral("ZIP")}));
    // Plain files are skipped without a prompt.
    EXPECT_TRUE(t.prompts.shown.isEmpty());

    // When nothing recognised is left, the result is NoArchiveFound.
    EXPECT_EQ(decide(HeldKey::None, {plain}).action, StartAction::NoArchiveFound);
}

// The missing-module result comes before any archive check is made.
TEST_F(StartupTest, ExtractOnlyWithoutAnyModule)
{
    setDropAct(1);
    t.archivers.availability.ExtractLibraryCount = 0;
    EXPECT_EQ(decide(HeldKey::None, {file(QStringLiteral("a.lzh"))}).action, StartAction::NoLibraryToExtract);
    EXPECT_EQ(recorder.calls(QStringLiteral("UnlhaCheckArchive")).size(), 0);
}

// A DriveState that sets only the drive reads as not ready. answerButton scripts the reply to the
// error prompt that follows. The start ends even though b.lzh exists.
TEST_F(StartupTest, FirstDriveNotReadyEndsTheStart)
{
    DriveState gone;
    gone.drive = QStringLiteral("/media/u/STICK");
    t.drives.script(QStringLiteral("/media/u/STICK"), {gone});
    t.prompts.answerButton(1);
    const StartupDecision d = decide(HeldKey::None, {QStringLiteral("/media/u/STICK/a.lzh"), file(QStringLiteral("b.lzh"))});
    EXPECT_EQ(d.action, StartAction::DriveNotReady);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - ﾌｧｲﾙ読込みエラー"));
    // The busy indication is on again.
    EXPECT_EQ(recorder.calls(QStringLiteral("UnlhaSetCursorMode")).last().field(QStringLiteral("on")), QStringLiteral("-1"));
    // Only the first path's drive is checked.
    EXPECT_EQ(t.drives.calls, 1);
}

// clearLog keeps only this call's log. The first cursor call must come before the check on
// x_sfx.exe and the last one after it.
TEST_F(StartupTest, BusyIndicationIsOffDuringTheClassification)
{
    recorder.clearLog();
    decide(HeldKey::None, {file(QStringLiteral("a.txt"), "t"), file(QStringLiteral("x_sfx.exe"), "MZ")});
    const QStringList functions = recorder.functions();
    const qsizetype off = functions.indexOf(QStringLiteral("UnlhaSetCursorMode"));
    const qsizetype check = functions.indexOf(QStringLiteral("TarCheckArchive"));
    const qsizetype on = functions.lastIndexOf(QStringLiteral("UnlhaSetCursorMode"));
    ASSERT_GE(off, 0);
    EXPECT_LT(off, check);
    EXPECT_GT(on, check);
}

// Quotes, blanks, backslashes and non-ASCII names are not altered. Every name matches a scripted
// archive text, so the result is extraction.
TEST_F(StartupTest, AwkwardPathsPassThroughUnchanged)
{
    const QStringList paths = {file(QStringLiteral("with \"quotes\".lzh")), file(QStringLiteral("  blanks  .zip")),
                               file(QStringLiteral("日本語の書庫.lzh")), file(QStringLiteral("back\\slash.lzh"))};
    const StartupDecision d = decide(HeldKey::None, paths);
    EXPECT_EQ(d.action, StartAction::ExtractDropped);
    EXPECT_EQ(d.paths, paths);
}

// The files are never created, yet they classify by path text. One added .txt turns ten thousand
// archives into compression of all 10001 paths.
TEST_F(StartupTest, TenThousandPaths)
{
    QStringList paths;
    for (int i = 0; i < 10000; ++i)
        paths.append(tree.path(QStringLiteral("書庫 %1.lzh").arg(i)));
    StartupDecision d = decide(HeldKey::None, paths);
    EXPECT_EQ(d.action, StartAction::ExtractDropped);
    EXPECT_EQ(d.counts.LzhCount, 10000);
    paths.append(tree.path(QStringLiteral("last.txt")));
    d = decide(HeldKey::None, paths);
    EXPECT_EQ(d.action, StartAction::CompressDropped);
    EXPECT_EQ(d.paths.size(), 10001);
}

// Drivers that note what was asked of them.
class RecordingDrivers : public StartupDrivers {
public:
    // Each override appends one line. Empty keys leave two blanks before the mode, as in "extract
    // a|b  0".
    void ExtractDroppedArchives(const QStringList &paths, const QStringList &keys, DropAction mode) override
    {
        calls.append(QStringLiteral("extract %1 %2 %3").arg(paths.join(QLatin1Char('|')), keys.join(QLatin1Char('|'))).arg(static_cast<int>(mode)));
    }
    void CompressDroppedItems(const QStringList &paths, int total, int folders, bool sfx,
                              CreationFormatIndex format) override
    {
        // A set failWith throws here so the test can reach Main's failure path.
        if (failWith)
            throw std::runtime_error(failWith);
        calls.append(QStringLiteral("compress %1 %2 %3 %4 %5").arg(paths.join(QLatin1Char('|'))).arg(total).arg(folders).arg(sfx).arg(static_cast<int>(format)));
    }
    void CompressEachItem(const QStringList &paths, int total, int folders) override
    {
        calls.append(QStringLiteral("each %1 %2 %3").arg(paths.join(QLatin1Char('|'))).arg(total).arg(folders));
    }
    void MakeSfxFromDroppedArchives(const QStringList &paths, int lzh) override
    {
        calls.append(QStringLiteral("sfx-archives %1 %2").arg(paths.join(QLatin1Char('|'))).arg(lzh));
    }
    void MakeSfxFromDroppedItems(const QStringList &paths, int folders, int total) override
    {
        calls.append(QStringLiteral("sfx-items %1 %2 %3").arg(paths.join(QLatin1Char('|'))).arg(folders).arg(total));
    }
    // The returned 0 matches the 0 that Main gives on every route the tests expect to succeed.
    int OpenMainWindow(const QString &folder, const QString &name) override
    {
        calls.append(QStringLiteral("window %1 %2").arg(folder, name));
        return 0;
    }
    QStringList calls;
    const char *failWith = nullptr;
};

class MainTest : public StartupTest {
protected:
    // Keys are set before Main runs because Main samples them itself.
    int run(const CommandLine &line, HeldModifiers keys = {})
    {
        t.keyboard.held = keys;
        return Main(t.env, line, drivers);
    }
    RecordingDrivers drivers;
};

// Clearing availability forces Main to detect the modules, reaching 9. The Ctrl run passes an LZH
// count of 2, and the folder run gives total 1, folders 1, sfx 0, format 0. An empty argument list
// with an empty whole line opens the window with an empty folder and name.
TEST_F(MainTest, DetectsModulesAndCallsTheDriver)
{
    const QString a = file(QStringLiteral("a.lzh"));
    const QString b = file(QStringLiteral("b.lzh"));
    t.archivers.availability = {};
    EXPECT_EQ(run({{a, b}, std::nullopt}), 0);
    EXPECT_EQ(t.archivers.availability.ExtractLibraryCount, 9);
    EXPECT_EQ(drivers.calls, QStringList{QStringLiteral("extract %1|%2  0").arg(a, b)});

    drivers.calls.clear();
    EXPECT_EQ(run({{a, b}, std::nullopt}, {false, true, false}), 0);
    EXPECT_EQ(drivers.calls, QStringList{QStringLiteral("sfx-archives %1|%2 2").arg(a, b)});

    drivers.calls.clear();
    const QString folder = tree.folder(QStringLiteral("f"));
    EXPECT_EQ(run({{folder}, std::nullopt}), 0);
    EXPECT_EQ(drivers.calls, QStringList{QStringLiteral("compress %1 1 1 0 0").arg(folder)});

    drivers.calls.clear();
    EXPECT_EQ(run({{}, QString()}), 0);
    EXPECT_EQ(drivers.calls, QStringList{QStringLiteral("window  ")});
}

// A whole line follows the quote rules. Unquoted, an existing file stays one path.
TEST_F(MainTest, WholeCommandLineIsSplit)
{
    const QString a = file(QStringLiteral("My Files/a.lzh"));
    const QString b = file(QStringLiteral("b.lzh"));
    EXPECT_EQ(run({{}, QStringLiteral("\"%1\" %2").arg(a, b)}), 0);
    EXPECT_EQ(drivers.calls, QStringList{QStringLiteral("extract %1|%2  0").arg(a, b)});
    drivers.calls.clear();
    EXPECT_EQ(run({{}, a}), 0);  // no quotes, an existing file: one path
    EXPECT_EQ(drivers.calls, QStringList{QStringLiteral("extract %1  0").arg(a)});
}

// Relative arguments are resolved against the working folder and normalised, so "../sub/./a.lzh"
// becomes the same path as "a.lzh".
TEST_F(MainTest, RelativePathsAreTakenFromTheWorkingFolder)
{
    const QString a = file(QStringLiteral("sub/a.lzh"));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tree.folder(QStringLiteral("sub"))));
    run({{QStringLiteral("a.lzh"), QStringLiteral("../sub/./a.lzh")}, std::nullopt});
    run({{}, QStringLiteral("a.lzh")});
    // The folder is restored before any check, so a failed check cannot leave it changed.
    QDir::setCurrent(saved);
    EXPECT_EQ(drivers.calls, QStringList({QStringLiteral("extract %1|%1  0").arg(a),
                                          QStringLiteral("extract %1  0").arg(a)}));
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    // ReadPaths keeps an empty argument empty and an absolute path as given.
    EXPECT_EQ(ReadPaths({{QString(), QStringLiteral("/abs/x")}, std::nullopt}),
              QStringList({QString(), QStringLiteral("/abs/x")}));
}

// The extract-only messages depend on how many modules Main detects on each run.
TEST_F(MainTest, ExtractOnlyMessages)
{
    setDropAct(1);
    const QString plain = file(QStringLiteral("plain.txt"), "text");
    EXPECT_EQ(run({{plain}, std::nullopt}), 0);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 書庫解凍"));
    EXPECT_EQ(t.prompts.shown[0].text,
              QStringLiteral("書庫ﾌｧｲﾙを検出できませんでした。\r\n指定したﾌｧｲﾙは書庫ﾌｧｲﾙでないか、\r\n書庫が破損しています。"));
    EXPECT_TRUE(drivers.calls.isEmpty());

    // With a module missing, the longer form.
    QFile::remove(t.folders.program + QStringLiteral("/Yz1.dll"));
    EXPECT_EQ(run({{plain}, std::nullopt}), 0);
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[1].text, texts::NoArchiveFound(8));
    EXPECT_TRUE(t.prompts.shown[1].text.endsWith(QStringLiteral("DLLの対応形式を検出、解凍できません。")));

    // No module at all.
    for (const QString &name : QDir(t.folders.program).entryList(QDir::Files))
        QFile::remove(t.folders.program + QLatin1Char('/') + name);
    EXPECT_EQ(run({{plain}, std::nullopt}), 0);
    ASSERT_EQ(t.prompts.shown.size(), 3);
    EXPECT_EQ(t.prompts.shown[2].text, QStringLiteral("DLLが導入されていないため、解凍できません。"));
    EXPECT_EQ(t.prompts.shown[2].title, QStringLiteral("Zelkobar - 書庫解凍"));
}

// An unknown DropAct gives exit code 0 with no driver call and no prompt.
TEST_F(MainTest, AnUnknownDropActionDoesNothingSilently)
{
    setDropAct(3);
    EXPECT_EQ(run({{file(QStringLiteral("a.lzh"))}, std::nullopt}), 0);
    EXPECT_TRUE(drivers.calls.isEmpty());
    EXPECT_TRUE(t.prompts.shown.isEmpty());
}

// A plain file leads to the compress driver, which throws. Main then returns 1 and shows the
// exception text as a warning under the short title.
TEST_F(MainTest, AnUnexpectedFailureEndsWithAWarning)
{
    drivers.failWith = "disk on fire";
    EXPECT_EQ(run({{file(QStringLiteral("a.txt"), "x")}, std::nullopt}), 1);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("disk on fire"));
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar"));
    EXPECT_EQ(t.prompts.shown[0].icon, MessageIcon::Warning);
}

}  // namespace
}  // namespace zb
