// The window's creation and addition commands against the recording module:
// the command lines and response files, the dialogs' titles and answers, the
// refusals, and what the window is asked to show.

#include "compress/WindowCompression.h"

#include "FakePlatform.h"
#include "QtPrinters.h"
#include "Recorder.h"
#include "TempTree.h"
#include "core/Messages.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zb {
namespace {

// Texts compared as they read, so that a failure shows them.
std::string Text(const QString &text) { return text.toStdString(); }
// Joining with newlines turns a list into one string, so a failure prints both sides whole; an
// empty list and a list holding one empty string both become "" and compare equal.
std::string Text(const QStringList &list) { return list.join(QStringLiteral("\n")).toStdString(); }
// Both sides go through Text, so a QStringList can be compared with a QString, as in comparing
// texts() joined to one message.
#define EXPECT_TEXT(a, b) EXPECT_EQ(Text(a), Text(b))

// Sets a file's time a minute back, so that a change shows.
void Age(const QString &path)
{
    // Append mode keeps the content; the file is only opened because setFileTime needs an open
    // file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Moving the modification time 60 seconds back means a later write by the module leaves a
    // newer time, which the add commands read as a change. ASSERT_TRUE here ends only Age, not the
    // calling test.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
}

using test::Recorder;
using test::TempTree;
using test::TestEnv;

// Each test gets a fresh recorder, environment and temporary tree. The callbacks set in SetUp
// write into dialogs and shown, which the tests then read back as text.
class WindowCompression : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment is told these module files are installed, so no command is refused for a
        // missing module unless a test turns availability off.
        t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("cab32.dll"), QStringLiteral("unzip32.dll"),
                          QStringLiteral("zip32j.dll"), QStringLiteral("zip32.dll"), QStringLiteral("7-zip32.dll")});
        // Registers each function name that the tests later read back through call() or
        // callCount().
        for (const char *function : {"Unlha", "Cab", "Zip", "SevenZip"})
            recorder.create(QString::fromLatin1(function));
        // The trailing slash lets expected paths be built by appending a bare name, as in
        // "{desktop}Memo.lzh".
        desktop = t.folders.paths[SpecialFolder::Desktop] + QLatin1Char('/');
        context.treeFolder = tree.path(QString()) + QLatin1Char('/');
        // Each picker opening adds one "title|filter|folder" line and answers with whatever the
        // test put in picked beforehand.
        context.pickFiles = [this](const QString &title, const QString &filter, const QString &folder) {
            dialogs << title + QLatin1Char('|') + filter + QLatin1Char('|') + folder;
            return picked;
        };
        // Only the first '|' section of the filter is kept, which is the label of the first
        // format, e.g. "LZH形式 (*.lzh)", followed by folder, name and the starting filter position.
        // It answers with saved, which stays std::nullopt unless a test sets it.
        context.saveArchiveAs = [this](const QString &title, const QString &filter, const QString &folder,
                                       const QString &name, int position) -> std::optional<SaveArchiveChoice> {
            dialogs << title + QLatin1Char('|') + filter.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + folder
                    + QLatin1Char('|') + name + QLatin1Char('|') + QString::number(position);
            return saved;
        };
        // " (volumes)" marks a multi-volume result, so a case can expect "{desktop}Docs01.cab
        // (volumes)".
        context.showNewArchive = [this](const QString &folder, const QString &name, bool volumes) {
            shown << folder + name + (volumes ? QStringLiteral(" (volumes)") : QString());
        };
        context.reopenChangedArchive = [this] { shown << QStringLiteral("reopened"); };
    }

    // The first call's switches and archive, and its response file.
    QString call(const char *function, int index = 0) const
    {
        // An index past the recorded calls yields "(no call)", so a test can check that nothing
        // ran by comparing text.
        const QList<test::RecordedCall> calls = recorder.calls(QString::fromLatin1(function));
        if (index >= calls.size())
            return QStringLiteral("(no call)");
        const QString cmd = calls[index].field(QStringLiteral("cmd"));
        // Sections 0 and 1 split on '"' keep the switches and the opening-quoted archive path, and
        // the appended quote closes it. Anything after it is dropped: `a -r0 "D/Memo.lzh" "in/"`
        // becomes `a -r0 "D/Memo.lzh"`. The first response file, or "" if there is none, follows
        // the '|'.
        return cmd.section(QLatin1Char('"'), 0, 1) + QLatin1Char('"') + QLatin1Char('|') + calls[index].responseFiles.value(0);
    }
    QStringList texts() const
    {
        QStringList all;
        // One "title|text" line per prompt, in the order the prompts were shown.
        for (const MessagePrompt &prompt : t.prompts.shown)
            all << prompt.title + QLatin1Char('|') + prompt.text;
        return all;
    }

    Recorder recorder;
    TestEnv t;
    TempTree tree;
    QString desktop;
    WindowCompressionContext context;
    // Files the picker returns, set before a command runs.
    QStringList picked;
    std::optional<SaveArchiveChoice> saved;
    // Grows across commands within a test; nothing clears it.
    QStringList dialogs;
    // Folder+name for each new archive shown, or "reopened" for each changed archive.
    QStringList shown;
};

TEST_F(WindowCompression, NewArchivesFromTheFileMenu)
{
    struct Case {
        const char *name;
        NewArchiveCommand command;
        QMap<QString, QString> settings;
        const char *expected;  // module | switches and archive | response file
        const char *made;      // what the window shows
    };
    // tree.folder returns the path without a trailing slash, which is why fill adds one for
    // {docs}.
    const QString docs = tree.folder(QStringLiteral("Docs"));
    tree.file(QStringLiteral("Docs/a.txt"), "a");
    // A file in a subfolder makes the difference between -r0 and -r2 and between the "*" entries
    // visible.
    tree.file(QStringLiteral("Docs/Sub/b.txt"), "b");
    // Each expected string starts with the recorder's function name, which also selects the log
    // that call() reads.
    const Case cases[] = {
        {"one file to the desktop", NewArchiveCommand::ArcFile, {},
         "Unlha|a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r0 \"{desktop}Memo.lzh\"|\r\n\"Memo.txt\"\r\n", "{desktop}Memo.lzh"},
        {"uncompressed BZA is an LZH, beside the folder", NewArchiveCommand::NoCompFolder, {{"ArcType", "7"}, {"ArcOpt", "2"}},
         "Unlha|a -jm0 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"{docs}Docs.lzh\"|\r\n\"*\"\r\n", "{docs}Docs.lzh"},
        {"multi-volume from a folder", NewArchiveCommand::MultiFolder, {},
         "Cab|-a -r -v:1423 -mz \"{desktop}Docs.cab\"|\r\n\"*\"\r\n", "{desktop}Docs01.cab (volumes)"},
        {"a folder without subfolders", NewArchiveCommand::ArcFolder, {{"ArcSubFolder", "0"}, {"ArcType", "1"}},
         "Zip|-S -D -6 \"{desktop}Docs.zip\"|\r\n\"*\"\r\n", "{desktop}Docs.zip"},
    };
    // The file that every file command in the loop picks.
    const QString memo = tree.file(QStringLiteral("in/Memo.txt"), "m");
    const auto fill = [&](const char *text) {
        return QString::fromUtf8(text).replace(QStringLiteral("{desktop}"), desktop).replace(QStringLiteral("{docs}"), docs + QLatin1Char('/'));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Logs, show requests, prompts and settings are reset on each pass, so each case runs on
        // defaults plus its own settings.
        recorder.clearLog();
        shown.clear();
        t.prompts.shown.clear();
        t.settings.values.clear();
        for (auto it = c.settings.begin(); it != c.settings.end(); ++it)
            t.settings.values[it.key()] = it.value();
        // The CAB module names even a single volume "<name>01.cab".
        recorder.create(QStringLiteral("Cab"), true, desktop + QStringLiteral("Docs01.cab"));
        picked = {memo};
        // Both answers are set on each pass: file commands take picked, and folder commands take
        // the folder answer.
        t.prompts.answerFolder(docs);
        // false keeps the save dialog away, so the archive goes to the place the settings choose.
        RunNewArchiveCommand(t.env, context, c.command, false);
        // The first '|' field, e.g. "Cab", names the function whose call is read.
        const QString function = QString::fromLatin1(c.expected).section(QLatin1Char('|'), 0, 0);
        // The function name is put back in front so that the whole expected line is compared at
        // once.
        EXPECT_TEXT(function + QLatin1Char('|') + call(function.toLatin1().constData()), fill(c.expected));
        EXPECT_TEXT(shown, QStringList{fill(c.made)});
        // None of these cases may raise any prompt.
        EXPECT_TEXT(texts(), QStringList());
    }
}

TEST_F(WindowCompression, TheNameDialogSuggestsThePickedFilesName)
{
    // With ArcName at "0" the test expects the name dialog to appear.
    t.settings.values[QStringLiteral("ArcName")] = QStringLiteral("0");
    picked = {tree.file(QStringLiteral("in/Memo.txt"), "m")};
    // Only one answer is given, so the second run below finds none, which this test treats as a
    // cancel.
    t.nameDialog.answers = {QStringLiteral("別名")};
    RunNewArchiveCommand(t.env, context, NewArchiveCommand::ArcFile, false);
    ASSERT_EQ(t.nameDialog.shown.size(), 1);
    // The suggestion is the picked file's name without its extension.
    EXPECT_EQ(t.nameDialog.shown[0].initialName, QStringLiteral("Memo"));
    EXPECT_FALSE(t.nameDialog.shown[0].topMost);
    // The typed name is used as given, with the format's extension added, on the desktop.
    EXPECT_TRUE(call("Unlha").contains(desktop + QStringLiteral("別名.lzh")));
    // The picker starts on the drive of the folder the window shows.
    EXPECT_TEXT(dialogs, QStringList{QStringLiteral("Zelkobar - 新規書庫作成［ﾌｧｲﾙの指定］|すべてのﾌｧｲﾙ (*.*)|*|/")});
    // The folder of the picked files is where the next picker starts.
    EXPECT_TEXT(t.settings.values.value(QStringLiteral("OpenDlgFileDir")), tree.path(QStringLiteral("in/")));
    // Cancelled: nothing is made.
    recorder.clearLog();
    // The name dialog has no answer left, so no module call follows.
    RunNewArchiveCommand(t.env, context, NewArchiveCommand::ArcFile, false);
    EXPECT_TEXT(call("Unlha"), QStringLiteral("(no call)"));
}

TEST_F(WindowCompression, TheSaveDialogChoosesFolderNameAndFormat)
{
    // No module check before the dialog; the format chosen there is checked.
    t.archivers.availability.HasCab32 = false;
    picked = {tree.file(QStringLiteral("in/Memo.txt"), "m")};
    const QString out = tree.folder(QStringLiteral("out"));
    // Filter position 2 chosen in the save dialog has to lead to a CAB archive at the chosen path.
    saved = SaveArchiveChoice{out + QStringLiteral("/書類.cab"), 2};
    // true opens the save dialog after the picker, which is why two dialog lines are recorded.
    RunNewArchiveCommand(t.env, context, NewArchiveCommand::ArcFile, true);
    ASSERT_EQ(dialogs.size(), 2);
    // The save dialog opens on the desktop, with "Memo" as the name and filter position 0.
    EXPECT_TEXT(dialogs[1], QStringLiteral("Zelkobar - 書庫作成先・書庫ﾌｧｲﾙ名・書庫形式の指定|LZH形式 (*.lzh)|%1|Memo|0").arg(desktop));
    // The missing module is reported only after the format has been chosen.
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - CAB書庫作成|\"Cab32.dll\" が未導入です。\r\n CAB書庫を作成できません。")});
    EXPECT_TEXT(call("Cab"), QStringLiteral("(no call)"));

    // saved still holds the same answer, so the second run chooses the same path and format.
    t.archivers.availability.HasCab32 = true;
    t.prompts.shown.clear();
    RunNewArchiveCommand(t.env, context, NewArchiveCommand::ArcFile, true);
    // A single file with no -v switch: one plain CAB archive, not volumes.
    EXPECT_TEXT(call("Cab"), QStringLiteral("-a -mz \"%1/書類.cab\"|\r\n\"Memo.txt\"\r\n").arg(out));
    EXPECT_TEXT(shown, QStringList{out + QStringLiteral("/書類.cab")});

    // The self-extracting filter starts at LZH for a TAR-family format.
    EXPECT_EQ(SaveFilterPosition(CreationFormatIndex::Tgz, true), 0);
    // Gza sits at position 3 in the self-extracting filter; only these three mappings are checked.
    EXPECT_EQ(SaveFilterPosition(CreationFormatIndex::Gza, true), 3);
    EXPECT_EQ(FormatAtSaveFilterPosition(6, true), CreationFormatIndex::SevenZip);
}

TEST_F(WindowCompression, AnExistingFirstVolumeAsksWithoutTheAddLine)
{
    // The picked file's name gives the volume name "Docs01.cab" on the desktop.
    picked = {tree.file(QStringLiteral("in/Docs.txt"), "d")};
    tree.file(QStringLiteral("desk/x"), "");
    // A first volume already stands where the command will write.
    QFile old(desktop + QStringLiteral("Docs01.cab"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old volume");
    old.close();
    // CabCheckArchive answers 1 for the existing file.
    recorder.result(QStringLiteral("CabCheckArchive"), 1);
    // Cancel at the existing-volume question ends the command before any CAB call.
    t.prompts.answerResult(IdCancel);
    RunNewArchiveCommand(t.env, context, NewArchiveCommand::MultiFile, false);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_TEXT(t.prompts.shown[0].title, QStringLiteral("Zelkobar - CAB書庫作成"));
    EXPECT_TRUE(t.prompts.shown[0].text.contains(QStringLiteral("\"Docs01.cab\"")));
    // The question about an existing first volume leaves out the line about adding.
    EXPECT_FALSE(t.prompts.shown[0].text.contains(QStringLiteral("追加圧縮ができません")));
    EXPECT_TEXT(call("Cab"), QStringLiteral("(no call)"));
}

TEST_F(WindowCompression, AddFormatsAndRefusals)
{
    struct Case {
        const char *typeKey;
        bool zip32j;
        const char *message;  // title|text; empty: accepted
        // The AddFormat's format as an int, or -1 when the type is refused.
        int format;
    };
    // LZH_EXE adds as format 0; ZIP gives 1 with the zip module and 10 without it; CAB, TAR_GZ,
    // RAR_EXE and ISO are refused, each with its own message.
    const Case cases[] = {
        {"LZH_EXE", true, "", 0},
        {"7-ZIP", true, "", 9},
        {"ZIP", true, "", 1},
        {"ZIP", false, "", 10},  // through 7-zip32
        {"CAB", true, "Zelkobar - CAB追加圧縮|CAB書庫は、追加圧縮できません。", -1},
        {"TAR_GZ", true, "Zelkobar - TAR追加圧縮|TAR書庫は、追加圧縮できません。", -1},
        {"RAR_EXE", true, "Zelkobar - RAR追加圧縮|RAR書庫は、追加圧縮できません。", -1},
        {"ISO", true, "Zelkobar - 追加圧縮|追加圧縮できません。", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typeKey);
        t.prompts.shown.clear();
        // Only the zip module's availability changes between cases; the others stay installed.
        t.archivers.availability.HasZip32j = c.zip32j;
        const std::optional<AddFormat> add = PrepareAddFormat(t.env, QString::fromLatin1(c.typeKey));
        // Joined with nothing, an accepted case with no prompts gives "", which matches its empty
        // message.
        EXPECT_TEXT(texts().join(QString()), QString::fromUtf8(c.message));
        EXPECT_EQ(add ? static_cast<int>(add->format) : -1, c.format);
    }
    t.archivers.availability.HasZip32j = false;
    // With both modules that could add to ZIP turned off, ZIP_EXE is refused and the message names
    // the missing module.
    t.archivers.availability.Has7zip32 = false;
    t.prompts.shown.clear();
    EXPECT_FALSE(PrepareAddFormat(t.env, QStringLiteral("ZIP_EXE")));
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - ZIP_SFX追加圧縮|\"Zip32j.dll\" が未導入です。\r\n 追加圧縮できません。")});
}

TEST_F(WindowCompression, AddingToTheOpenArchive)
{
    const QString archivePath = tree.file(QStringLiteral("arc/書庫.lzh"), "old");
    // Aged so the module's write counts as a change and the window is asked to reopen.
    Age(archivePath);
    // Path, type key and the name used in messages.
    const OpenArchive archive{archivePath, QStringLiteral("LZH"), QStringLiteral("書庫.lzh")};
    picked = {tree.file(QStringLiteral("in/a.txt"), "a"), tree.file(QStringLiteral("in/b.txt"), "b")};
    AddFilesToOpenArchive(t.env, context, archive);
    // Picked files are listed by bare name, so the response entries are relative to their folder.
    EXPECT_TEXT(call("Unlha"), QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r0 \"%1\"|\r\n\"a.txt\"\r\n\"b.txt\"\r\n").arg(archivePath));
    EXPECT_TEXT(dialogs.value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("Zelkobar - 追加圧縮［ﾌｧｲﾙの指定］"));
    // One reopen request after a changed archive, and no new-archive show.
    EXPECT_TEXT(shown, QStringList{QStringLiteral("reopened")});
    EXPECT_TRUE(texts().isEmpty());

    // A folder: all it holds, with subfolders.
    recorder.clearLog();
    tree.file(QStringLiteral("src/x.txt"), "x");
    t.prompts.answerFolder(tree.path(QStringLiteral("src")));
    // Aged again, because the previous add has just set a current time.
    Age(archivePath);
    AddFolderToOpenArchive(t.env, context, archive);
    // With default settings, the whole folder is added with subfolders: -r2 and the single entry
    // "*".
    EXPECT_TEXT(call("Unlha"), QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1\"|\r\n\"*\"\r\n").arg(archivePath));
    // The folder question names the open archive.
    EXPECT_TEXT(t.prompts.folderTitles.value(0),
              QStringLiteral("ﾌｫﾙﾀﾞを指定して下さい。\r\n指定ﾌｫﾙﾀﾞ内のﾌｧｲﾙを圧縮して \"書庫.lzh\" に追加します。"));

    // The module answers 0 but the archive did not change.
    recorder.create(QStringLiteral("Unlha"), false);
    picked = {tree.path(QStringLiteral("in/a.txt"))};
    AddFilesToOpenArchive(t.env, context, archive);
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - LZH追加圧縮|追加圧縮できませんでした。")});
}

TEST_F(WindowCompression, AdditionsThatCannotStart)
{
    // Read-only: refused before any picker.
    const QString readOnly = tree.file(QStringLiteral("arc/ro.lzh"), "old");
    // Owner read only makes the archive read-only for this process.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    AddFilesToOpenArchive(t.env, context, {readOnly, QStringLiteral("LZH"), QStringLiteral("ro.lzh")});
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - LZH追加圧縮|\"ro.lzh\" は読み取り専用ﾌｧｲﾙです。\r\n 追加圧縮できません。")});
    // The refusal comes before any picker opens.
    EXPECT_TRUE(dialogs.isEmpty());

    // A folder with only subfolders, without subfolders: nothing to add.
    t.prompts.shown.clear();
    // Without subfolders, a folder that holds only a subfolder gives nothing to add.
    t.settings.values[QStringLiteral("ArcSubFolder")] = QStringLiteral("0");
    tree.folder(QStringLiteral("only/sub"));
    t.prompts.answerFolder(tree.path(QStringLiteral("only")));
    const QString lzh = tree.file(QStringLiteral("arc/a.lzh"), "old");
    AddFolderToOpenArchive(t.env, context, {lzh, QStringLiteral("LZH"), QStringLiteral("a.lzh")});
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - LZH追加圧縮|追加圧縮することができません。\r\n指定したﾌｫﾙﾀﾞには、ﾌｧｲﾙがありません。")});

    // Deleted outside the program: made anew after the question.
    t.prompts.shown.clear();
    // Only a path; no file is ever made here before the command runs.
    const QString gone = tree.path(QStringLiteral("arc/gone.lzh"));
    picked = {tree.file(QStringLiteral("in/a.txt"), "a")};
    // OK answers the question of whether to make the archive anew.
    t.prompts.answerResult(IdOk);
    AddFilesToOpenArchive(t.env, context, {gone, QStringLiteral("LZH"), QStringLiteral("gone.lzh")});
    // After OK no other prompt follows, not even an add confirmation.
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_TEXT(t.prompts.shown[0].text, QStringLiteral("\"%1\" が見あたりません。\r\n 移動、ﾘﾈｰﾑ、または削除されています。\r\n"
                                                      "\"gone.lzh\" を新規に作成しますか？").arg(gone));
    // The picker that follows carries the creation title, not the add title.
    EXPECT_TEXT(dialogs.value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("Zelkobar - 新規書庫作成［ﾌｧｲﾙの指定］"));
    EXPECT_TRUE(call("Unlha").startsWith(QStringLiteral("a ")));
    // The archive now exists on disk.
    EXPECT_TRUE(QFile::exists(gone));
    // The result is reported as a reopen of the open archive rather than a new-archive show.
    EXPECT_TEXT(shown, QStringList{QStringLiteral("reopened")});
}

}  // namespace
}  // namespace zb
