// Extraction from the main window over the real modules: the set and the
// chosen destinations, selections, the module-file refusal, and archives
// dropped on the status bar with their reports.

#include "FakePlatform.h"
#include "QtPrinters.h"
#include "core/LibraryDetection.h"
#include "extract/EntryCopy.h"
#include "extract/EntryViewing.h"
#include "platform/Shell.h"
#include "extract/WindowExtraction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <filesystem>
#include <fstream>

namespace zb::test {
namespace {

const QString kCorpusDir = QStringLiteral(ZB_CORPUS_DIR);

// Returns true only when the tool started, finished within 30 seconds, exited normally and
// returned 0. If the program is not on PATH it never starts, waitForFinished returns false, and
// the caller's ASSERT reports it.
bool RunTool(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Gives an empty array for a missing or unreadable file, so a content check fails rather than
// crashing. An empty file reads the same way.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Paths are made relative by cutting the folder plus one separator, so folder must not end in a
// slash. Only files are listed, so empty folders never show. The list is sorted so comparisons
// ignore directory order.
QStringList FilesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

// Each test gets a fresh TestEnv and rebuilds w.zip. The archive holds four files: two under src,
// one under docs, and one at the top named like the unzip32 module. The refusal tests depend on
// that last entry.
class WindowExtractionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder points straight at the build's module folder, so detection finds the
        // real modules without copying them.
        t.folders.program = QStringLiteral(ZB_MODULE_DIR);
        DetectArchiverLibraries(t.archivers, t.folders);
        // A ZIP with a top folder, another folder, and a module's file name.
        const QString tree = t.folder(QStringLiteral("tree"));
        for (const char *name : {"src/a.txt", "src/sub/b.txt", "docs/c.txt", "unzip32.dll"}) {
            const QString path = tree + QLatin1Char('/') + QString::fromLatin1(name);
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Each file holds its own name plus " content", e.g. "src/sub/b.txt content", so its
            // bytes show which entry landed where.
            f.write(QByteArray(name) + " content");
        }
        // zip runs inside tree on ".", so entry names start at src/, docs/ or unzip32.dll, with no
        // tree/ prefix. A failed ASSERT here stops SetUp, and the test body does not run.
        ASSERT_TRUE(RunTool(QStringLiteral("zip"), {QStringLiteral("-qr"), t.folder(QStringLiteral("w.zip")), QStringLiteral(".")}, tree));
        // The window's view of the archive: its path (read later as zip.path), the type key "ZIP"
        // and the name w.zip. The set destination derives the folder "w" from it.
        zip = {t.folder(QStringLiteral("w.zip")), QStringLiteral("ZIP"), QStringLiteral("w.zip")};
        context.window = nullptr;
        context.treeFolder = t.folder(QString());
        out = t.folder(QStringLiteral("out"));
        QDir().mkpath(out);
    }
    // Writes a raw settings value. Tests set these before calling a command, which reads them
    // during the call.
    void setting(const char *key, const QString &value) { t.settings.values[QString::fromLatin1(key)] = value; }

    TestEnv t;
    OpenArchive zip;
    WindowExtractionContext context;
    QString out;
};

TEST_F(WindowExtractionTest, NoDestinationSettingExtractsNothing)
{
    setting("ExtOpt", QStringLiteral("0"));
    setting("ExtSet", QStringLiteral("1"));  // not read by the window's commands
    ExtractAllToSetDestination(t.env, context, zip);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("解凍先の取得に失敗しました。"));
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 書庫解凍"));
    // The failure box is the only effect: no extraction reaches the desktop.
    EXPECT_TRUE(FilesBelow(t.folder(QStringLiteral("desktop"))).isEmpty());
}

TEST_F(WindowExtractionTest, AllOfItIntoItsOwnFolderOnTheDesktop)
{
    // With no settings, the whole archive goes into a folder named after it on the desktop. The
    // folder is remembered with a trailing slash.
    ExtractAllToSetDestination(t.env, context, zip);
    const QString target = t.folder(QStringLiteral("desktop/w"));
    EXPECT_EQ(FilesBelow(target), (QStringList{"docs/c.txt", "src/a.txt", "src/sub/b.txt", "unzip32.dll"}));
    EXPECT_EQ(Read(target + QStringLiteral("/src/sub/b.txt")), QByteArray("src/sub/b.txt content"));
    EXPECT_EQ(t.state.LastExtractFolder, target + QLatin1Char('/'));
}

TEST_F(WindowExtractionTest, EntriesUnderOneTopFolderNeedNoFolderOfTheirOwn)
{
    // ExtOpt 3 with ExtDir selects the fixed folder out. MkFolderChk lets a selection under a
    // single top folder (here src) land without the extra w folder.
    setting("ExtOpt", QStringLiteral("3"));
    setting("ExtDir", out);
    setting("MkFolderChk", QStringLiteral("1"));
    ExtractSelectedToSetDestination(t.env, context, zip,
                                    {{QStringLiteral("src/a.txt"), false}, {QStringLiteral("src/sub/b.txt"), false}});
    EXPECT_EQ(FilesBelow(out), (QStringList{"src/a.txt", "src/sub/b.txt"}));
    // Entries of two top folders get the archive's folder; so does a folder
    // entry beside a file (a folder entry has no top of its own).
    ExtractSelectedToSetDestination(t.env, context, zip,
                                    {{QStringLiteral("src/a.txt"), false}, {QStringLiteral("docs/c.txt"), false}});
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/w/docs/c.txt")));
    // docs/c.txt plus the folder entry src/sub gives two tops, so w is made, and the folder entry
    // brings b.txt along.
    ExtractSelectedToSetDestination(t.env, context, zip,
                                    {{QStringLiteral("docs/c.txt"), false}, {QStringLiteral("src/sub"), true}});
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/w/src/sub/b.txt")));
}

TEST_F(WindowExtractionTest, AModuleFileInUseIsRefusedAndNothingElseIsSaid)
{
    // A file with known bytes is put at the target and marked busy in the fake file-use table. The
    // extraction must leave it untouched.
    QFile busy(out + QStringLiteral("/unzip32.dll"));
    ASSERT_TRUE(busy.open(QIODevice::WriteOnly));
    busy.write("in use");
    busy.close();
    t.fileUse.busy.insert(out + QStringLiteral("/unzip32.dll"));
    // Queues the folder the chooser dialog will return.
    t.prompts.answerFolder(out);
    ExtractSelectedToChosenFolder(t.env, context, zip, {{QStringLiteral("unzip32.dll"), false}});
    ASSERT_EQ(t.prompts.shown.size(), 1);  // the in-use box only
    EXPECT_TRUE(t.prompts.shown[0].text.contains(QStringLiteral("unzip32.dll")));
    // The bytes are still "in use", so the module did not overwrite the busy file.
    EXPECT_EQ(Read(out + QStringLiteral("/unzip32.dll")), QByteArray("in use"));
}

TEST_F(WindowExtractionTest, AnLzhSelectionIsByteForByteWhatLhasaExtracts)
{
    // A libarchive sample whose names are CP932. lhasa extracts it quietly into its own folder as
    // the reference.
    const QString lzh = kCorpusDir + QStringLiteral("/libarchive/test_read_format_lha_filename_cp932.lzh");
    const QString reference = t.folder(QStringLiteral("lhasa"));
    QDir().mkpath(reference);
    ASSERT_TRUE(RunTool(QStringLiteral("lhasa"), {QStringLiteral("xq"), lzh}, reference));
    t.prompts.answerFolder(out);
    // MkFolder 0 puts the entries directly in out, so the two trees hold the same files.
    setting("MkFolder", QStringLiteral("0"));
    ExtractSelectedToChosenFolder(t.env, context, {lzh, QStringLiteral("LZH"), QStringLiteral("a.lzh")},
                                  {{QStringLiteral("漢字.txt"), false}, {QStringLiteral("表.txt"), false}});
    // lhasa keeps the names' CP932 bytes; we write them in UTF-8. The
    // contents are the same, byte for byte.
    EXPECT_EQ(FilesBelow(out), (QStringList{QStringLiteral("漢字.txt"), QStringLiteral("表.txt")}));
    // Read by the bytes of the names, whatever their encoding.
    const auto contents = [](const QString &folder) {
        QList<QByteArray> all;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.toStdString())) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            all << QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        // Sorting makes the comparison independent of iteration order and of the differing name
        // encodings.
        std::sort(all.begin(), all.end());
        return all;
    };
    EXPECT_EQ(contents(out), contents(reference));
    // Also requires two files, so two empty folders cannot pass as equal.
    EXPECT_EQ(contents(out).size(), 2);
}

TEST_F(WindowExtractionTest, CopiesLandFlatInTheTarget)
{
    // The returned desktop path is used as the copy destination below.
    const QString desktop = CopyTargetFolder(t.env, context, CopyTarget::Desktop, 2);
    CopyEntriesToFolder(t.env, context, zip, {{QStringLiteral("docs/c.txt"), false}, {QStringLiteral("src/a.txt"), false}},
                        desktop);
    // Copies drop the entries' folders: only the base names a.txt and c.txt land.
    EXPECT_EQ(FilesBelow(t.folder(QStringLiteral("desktop"))), (QStringList{"a.txt", "c.txt"}));
    // A folder entry: everything below it, flattened.
    CopyEntriesToFolder(t.env, context, zip, {{QStringLiteral("src"), true}}, out + QLatin1Char('/'));
    EXPECT_EQ(FilesBelow(out), (QStringList{"a.txt", "b.txt"}));
    // A copy also updates the last extract folder. No box appears for a successful copy.
    EXPECT_EQ(t.state.LastExtractFolder, out + QLatin1Char('/'));
    EXPECT_TRUE(t.prompts.shown.isEmpty());
}

TEST_F(WindowExtractionTest, CopyTargetsThatAreMissingOrRefused)
{
    // No fixed folder set.
    EXPECT_TRUE(CopyTargetFolder(t.env, context, CopyTarget::OptionFolder, 1).isEmpty());
    // The box is read with last() because earlier tests in the fixture do not share prompts; this
    // call adds exactly one.
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("コピー先を取得できませんでした。"));
    // A module's file in use in the system module folder: refused, nothing else.
    const QString system = CopyTargetFolder(t.env, context, CopyTarget::System, 1);
    // The system target is the fake's system module folder with a trailing slash.
    EXPECT_EQ(system, t.folders.systemModules + QLatin1Char('/'));
    QFile loaded(system + QStringLiteral("unzip32.dll"));
    ASSERT_TRUE(loaded.open(QIODevice::WriteOnly));
    loaded.write("loaded");
    loaded.close();
    t.fileUse.busy.insert(system + QStringLiteral("unzip32.dll"));
    const qsizetype before = t.prompts.shown.size();
    CopyEntriesToFolder(t.env, context, zip, {{QStringLiteral("unzip32.dll"), false}}, system);
    // Exactly one box more, the sharing-violation one, and the loaded file keeps its bytes.
    ASSERT_EQ(t.prompts.shown.size(), before + 1);
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar - 共有違反"));
    EXPECT_EQ(Read(system + QStringLiteral("unzip32.dll")), QByteArray("loaded"));
    // The archive deleted after it was opened: told, nothing copied.
    QFile::remove(zip.path);
    CopyEntriesToFolder(t.env, context, zip, {{QStringLiteral("src/a.txt"), false}}, out + QLatin1Char('/'));
    // The message names the missing archive's path, and out stays empty.
    EXPECT_TRUE(t.prompts.shown.last().text.contains(zip.path));
    EXPECT_TRUE(FilesBelow(out).isEmpty());
}

// The desktop's part, as a transcript.
class FakeShell : public Shell {
public:
    void viewText(const QString &path, WindowHandle) override { calls << QStringLiteral("view ") + path; viewed << Read(path); }
    bool hasGenericViewer() const override { return genericViewer; }
    int openWithAssociation(const QString &path, WindowHandle) override
    {
        calls << QStringLiteral("open ") + path;
        return association;
    }
    void showProperties(const QString &path, const EntryDetails *entry, WindowHandle) override
    {
        calls << QStringLiteral("properties ") + path + (entry ? QStringLiteral(" of ") + entry->name : QString());
    }
    void chooseProgram(const QString &path, WindowHandle) override { calls << QStringLiteral("choose ") + path; }
    QStringList calls;
    QList<QByteArray> viewed;
    bool genericViewer = true;
    // kShellStarted by default. Tests switch to kShellNoAssociation to reach the chooser.
    int association = kShellStarted;
};

// Builds v.zip from a text file, a binary file, a program and inner.zip. inner.zip is a copy of
// w.zip, so extracting it yields src/a.txt.
class ViewingTest : public WindowExtractionTest {
protected:
    void SetUp() override
    {
        WindowExtractionTest::SetUp();
        // A ZIP with a text, a binary file, a program and an inner archive.
        const QString tree = t.folder(QStringLiteral("viewtree"));
        QDir().mkpath(tree + QStringLiteral("/docs"));
        const auto put = [&](const QString &name, const QByteArray &data) {
            QFile f(tree + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(data);
        };
        put(QStringLiteral("docs/readme.txt"), "first");
        // Six bytes including a NUL, so the entry is not plain text. The explicit size keeps the
        // bytes after the NUL, which construction from the bare pointer would cut off.
        put(QStringLiteral("data.bin"), QByteArray("\x01\x02\x00bin", 6));
        put(QStringLiteral("setup.exe"), "MZ program");
        QFile::copy(zip.path, tree + QStringLiteral("/inner.zip"));
        ASSERT_TRUE(RunTool(QStringLiteral("zip"), {QStringLiteral("-qr"), t.folder(QStringLiteral("v.zip")), QStringLiteral(".")}, tree));
        archive = {t.folder(QStringLiteral("v.zip")), QStringLiteral("ZIP"), QStringLiteral("v.zip")};
    }
    // Every list starts with an unselected docs folder row without details, then one row per given
    // path, each pointing at the shared details.
    QList<ViewRow> rows(std::initializer_list<std::pair<const char *, bool>> selected)
    {
        QList<ViewRow> list;
        list << ViewRow{{QStringLiteral("docs"), true}, false, nullptr};
        for (const auto &[path, folder] : selected)
            list << ViewRow{{QString::fromUtf8(path), folder}, true, &details};
        return list;
    }
    // Paths are built by appending names directly to this, so it ends in a separator.
    QString work() const { return ViewingWorkFolder(t.env); }

    FakeShell shell;
    OpenArchive archive;
    // The name set here is what the properties transcript shows after " of ".
    EntryDetails details = [] {
        EntryDetails d;
        d.name = QStringLiteral("docs/readme.txt");
        return d;
    }();
};

TEST_F(ViewingTest, ATextEntryIsShownFromTheWorkFolderAndASecondViewReplacesIt)
{
    // Though the docs folder is selected too, only the text entry is viewed, by its base name in
    // the work folder.
    ViewEntry(t.env, shell, context, archive, rows({{"docs", true}, {"docs/readme.txt", false}}), ViewAction::ViewFile);
    EXPECT_EQ(shell.calls, QStringList{QStringLiteral("view ") + work() + QStringLiteral("readme.txt")});
    // The work folder grants no read permission to group or others.
    EXPECT_EQ(QFileInfo(work()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // Changed in the work folder, viewed again: a fresh copy.
    QFile changed(work() + QStringLiteral("readme.txt"));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    changed.write("changed");
    changed.close();
    ViewEntry(t.env, shell, context, archive, rows({{"docs/readme.txt", false}}), ViewAction::ViewFile);
    // The viewer got "first", not "changed", so the second view rewrote the copy.
    EXPECT_EQ(shell.viewed.last(), QByteArray("first"));
}

TEST_F(ViewingTest, OtherEntriesAskForTheDesktopsViewer)
{
    t.prompts.answerResult(7);  // No: the text viewer
    ViewEntry(t.env, shell, context, archive, rows({{"data.bin", false}}), ViewAction::ViewFile);
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("ｸｲｯｸﾋﾞｭｰｱ で開きますか？"));
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar - 格納ﾌｧｲﾙ閲覧"));
    EXPECT_TRUE(shell.calls.last().startsWith(QStringLiteral("view ")));
    // Without a viewer of the desktop's: the text viewer, no question.
    shell.genericViewer = false;
    const qsizetype asked = t.prompts.shown.size();
    ViewEntry(t.env, shell, context, archive, rows({{"data.bin", false}}), ViewAction::ViewFile);
    // No new box when the desktop has no generic viewer.
    EXPECT_EQ(t.prompts.shown.size(), asked);
    EXPECT_TRUE(shell.calls.last().startsWith(QStringLiteral("view ")));
}

TEST_F(ViewingTest, OpeningAnInnerArchiveOffersToExtractIt)
{
    t.prompts.answerResult(1);
    t.prompts.answerFolder(out);
    setting("MkFolder", QStringLiteral("0"));
    // Opening inner.zip asks whether to extract it, then asks for a folder. It extracts into out
    // directly because MkFolder is 0. The shell is never called.
    ViewEntry(t.env, shell, context, archive, rows({{"inner.zip", false}}), ViewAction::ViewExecuteOpenFile);
    ASSERT_GE(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("\"inner.zip\" は書庫ﾌｧｲﾙです。\r\n 解凍しますか？"));
    EXPECT_EQ(t.prompts.folderTitles.last(),
              QStringLiteral("解凍先を指定して下さい。\r\n指定した場所に \"inner.zip\" の格納ﾌｧｲﾙを直接解凍します。"));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/src/a.txt")));
    EXPECT_TRUE(shell.calls.isEmpty());
}

TEST_F(ViewingTest, ProgramsAreNotRunAndUnassociatedFilesGetAChooser)
{
    // A program is not run: only the warning box appears and the shell has no calls.
    ViewEntry(t.env, shell, context, archive, rows({{"setup.exe", false}}), ViewAction::ViewExecuteOpenFile);
    EXPECT_TRUE(t.prompts.shown.last().text.startsWith(QStringLiteral("\"setup.exe\" は Windows のﾌﾟﾛｸﾞﾗﾑです。")));
    EXPECT_TRUE(shell.calls.isEmpty());
    shell.association = kShellNoAssociation;
    // The association attempt fails, so the chooser follows for the same work-folder file.
    ViewEntry(t.env, shell, context, archive, rows({{"data.bin", false}}), ViewAction::ViewExecuteOpenFile);
    EXPECT_EQ(shell.calls, (QStringList{QStringLiteral("open ") + work() + QStringLiteral("data.bin"),
                                        QStringLiteral("choose ") + work() + QStringLiteral("data.bin")}));
    // ViewProperty passes the row's details, so the transcript ends with the entry's name.
    ViewEntry(t.env, shell, context, archive, rows({{"docs/readme.txt", false}}), ViewAction::ViewProperty);
    EXPECT_EQ(shell.calls.last(), QStringLiteral("properties ") + work() + QStringLiteral("readme.txt of docs/readme.txt"));
}

// The drop folder holds three copies of w.zip at depths 0, 1 and 2, plus note.txt. The view
// callbacks record status texts and stop-button visibility.
class StatusBarDropTest : public WindowExtractionTest {
protected:
    void SetUp() override
    {
        WindowExtractionTest::SetUp();
        setting("ExtOpt", QStringLiteral("3"));
        setting("ExtDir", out);
        view.setStatus = [this](const QString &text) { statusTexts << text; };
        // The status before the drop is "before". The last recorded text shows it was restored.
        view.status = [] { return QStringLiteral("before"); };
        view.showStop = [this](bool shown) { stopShown << shown; };
        drop = t.folder(QStringLiteral("drop"));
        for (const char *name : {"one.zip", "deep/two.zip", "deep/er/three.zip"}) {
            const QString path = drop + QLatin1Char('/') + QString::fromLatin1(name);
            QDir().mkpath(QFileInfo(path).path());
            QFile::copy(zip.path, path);
        }
        QFile note(drop + QStringLiteral("/note.txt"));
        EXPECT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("no archive");
    }
    StatusBarDropView view;
    QStringList statusTexts;
    QList<bool> stopShown;
    QString drop;
};

TEST_F(StatusBarDropTest, OneArchiveIsNamedInTheReport)
{
    ExtractDroppedOnStatusBar(t.env, context, view, {drop + QStringLiteral("/one.zip")}, false);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("\"one.zip\" を解凍しました。"));
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 解凍状況"));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/one/src/a.txt")));
    // The stop button is shown for the run and hidden at its end.
    EXPECT_EQ(stopShown, (QList<bool>{true, false}));
    EXPECT_EQ(statusTexts.first(), QStringLiteral("書庫ﾌｧｲﾙ検出中．．．"));
    EXPECT_EQ(statusTexts.last(), QStringLiteral("before"));
}

TEST_F(StatusBarDropTest, CtrlTakesTheArchivesOfEverySubfolder)
{
    // Without the flag, only one.zip at the drop's top level is found. With it, the archives of
    // every subfolder are found too.
    ExtractDroppedOnStatusBar(t.env, context, view, {drop}, false);
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("\"one.zip\" を解凍しました。"));
    ExtractDroppedOnStatusBar(t.env, context, view, {drop}, true);
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("3個の書庫ﾌｧｲﾙを解凍しました。"));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/three/src/a.txt")));
}

TEST_F(StatusBarDropTest, AStopAfterTwoOfFiveCountsTheTwo)
{
    QStringList five;
    for (int i = 1; i <= 5; ++i) {
        five << drop + QStringLiteral("/n%1.zip").arg(i);
        QFile::copy(zip.path, five.last());
    }
    // Each archive pumps the window once before it starts.
    t.events.onPump = [this] {
        if (statusTexts.size() >= 1 && statusTexts.last().startsWith(QStringLiteral("3/5")))
            t.state.StopRequested = true;
    };
    ExtractDroppedOnStatusBar(t.env, context, view, five, false);
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("2個の書庫ﾌｧｲﾙを解凍しました。"));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/n2")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/n3")));
}

TEST_F(StatusBarDropTest, NoArchiveAmongTheDroppedFiles)
{
    ExtractDroppedOnStatusBar(t.env, context, view, {drop + QStringLiteral("/note.txt")}, false);
    // note.txt is no archive, so the box says none was detected, under the extract title.
    EXPECT_TRUE(t.prompts.shown.last().text.startsWith(QStringLiteral("書庫ﾌｧｲﾙを検出できませんでした。")));
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar - 書庫解凍"));
}

}  // namespace
}  // namespace zb::test
