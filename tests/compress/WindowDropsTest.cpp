// Files dropped on the main window's panes, against the recording module:
// the command lines and response files, the questions and their answers, the
// refusals, and what the window is asked to show.

#include "compress/WindowDrops.h"

#include "FakePlatform.h"
#include "QtPrinters.h"
#include "Recorder.h"
#include "TempTree.h"
#include "core/Messages.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zb {
namespace {

// Same helpers as in the compression tests: lists are compared as one newline-joined string.
std::string Text(const QString &text) { return text.toStdString(); }
std::string Text(const QStringList &list) { return list.join(QStringLiteral("\n")).toStdString(); }
// Lets a QString and a QStringList be compared as text.
#define EXPECT_TEXT(a, b) EXPECT_EQ(Text(a), Text(b))

// Sets a file's time a minute back, so that a change shows.
void Age(const QString &path)
{
    // Append keeps the content; opening is needed for setFileTime.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Moving the time 60 seconds back lets the module's write show as a change.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
}

// A question with OK and Cancel, brought to the front.
bool IsOkCancelQuestion(const MessagePrompt &prompt)
{
    // The buttons' results, in order, must be exactly OK then Cancel.
    QList<int> results;
    for (const MessageButton &button : prompt.buttons)
        results << button.result;
    // The prompt must also carry the question icon and the foreground flag; any other button order
    // fails.
    return results == QList<int>{IdOk, IdCancel} && prompt.icon == MessageIcon::Question && prompt.foreground;
}

using test::Recorder;
using test::TempTree;
using test::TestEnv;

// Each test starts with fresh logs, a tree holding in/a.txt, in/b[1].txt and in/Docs with a file
// and a subfolder, and callbacks that write into shown.
class WindowDrops : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Beyond the modules the compression tests install, the TAR module and the two
        // self-extracting support files are installed, so TAR and SFX cases are not refused.
        t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("cab32.dll"), QStringLiteral("unzip32.dll"),
                          QStringLiteral("zip32j.dll"), QStringLiteral("zip32.dll"), QStringLiteral("7-zip32.dll"),
                          QStringLiteral("tar32.dll"), QStringLiteral("Sfx32gui.dat"),
                          QStringLiteral("7z.sfx")});
        // Tar is registered too, so the TAR case can be read through call().
        for (const char *function : {"Unlha", "Cab", "Zip", "SevenZip", "Tar"})
            recorder.create(QString::fromLatin1(function));
        desktop = t.folders.paths[SpecialFolder::Desktop] + QLatin1Char('/');
        in = tree.path(QStringLiteral("in/"));
        a = tree.file(QStringLiteral("in/a.txt"), "a");
        // The brackets in this name check how a response file escapes "[".
        b = tree.file(QStringLiteral("in/b[1].txt"), "b");
        // docs has no trailing slash; tests add one where the module is expected to get one.
        docs = tree.folder(QStringLiteral("in/Docs"));
        tree.file(QStringLiteral("in/Docs/x.txt"), "x");
        tree.file(QStringLiteral("in/Docs/Sub/y.txt"), "y");
        context.treeFolder = tree.path(QString()) + QLatin1Char('/');
        context.showNewArchive = [this](const QString &folder, const QString &name, bool volumes) {
            shown << folder + name + (volumes ? QStringLiteral(" (volumes)") : QString());
        };
        context.reopenChangedArchive = [this] { shown << QStringLiteral("reopened"); };
    }
    // Settings are stored as strings, e.g. set("ArcType", "9").
    void set(const char *key, const char *value)
    {
        t.settings.values[QString::fromLatin1(key)] = QString::fromLatin1(value);
    }
    // Settings are not reset, so a value set earlier in a test stays in force for every later step
    // of that test.
    void reset()
    {
        recorder.clearLog();
        shown.clear();
        t.prompts.shown.clear();
    }
    // A call's switches and archive, and its response file.
    QString call(const char *function, int index = 0) const
    {
        const QList<test::RecordedCall> calls = recorder.calls(QString::fromLatin1(function));
        if (index >= calls.size())
            return QStringLiteral("(no call)");
        const QString cmd = calls[index].field(QStringLiteral("cmd"));
        // Sections 0 and 1 on '"' keep the switches and the quoted archive, so the base folder
        // that follows it is left out; the first response file, or "", follows the '|'.
        return cmd.section(QLatin1Char('"'), 0, 1) + QLatin1Char('"') + QLatin1Char('|')
            + calls[index].responseFiles.value(0);
    }
    // Used where only whether or how often a function ran matters.
    int callCount(const char *function) const { return recorder.calls(QString::fromLatin1(function)).size(); }
    QStringList texts() const
    {
        QStringList all;
        // One "title|text" line per prompt, in the order shown.
        for (const MessagePrompt &prompt : t.prompts.shown)
            all << prompt.title + QLatin1Char('|') + prompt.text;
        return all;
    }
    // An LZH archive that the window has open.
    OpenArchive lzh(const QString &name = QStringLiteral("書庫.lzh"))
    {
        const QString path = tree.file(QStringLiteral("arc/") + name, "old");
        Age(path);
        // Type key "LZH" and the bare name used in the messages.
        return {path, QStringLiteral("LZH"), name};
    }

    Recorder recorder;
    TestEnv t;
    TempTree tree;
    // Paths made in SetUp; in ends with a slash, and docs does not.
    QString desktop, in, a, b, docs;
    WindowCompressionContext context;
    QStringList shown;
};

TEST_F(WindowDrops, TheContentsListAddsToTheOpenArchiveAfterTheQuestion)
{
    // The open archive is aged, so the add below counts as a change.
    const OpenArchive archive = lzh();
    // OK answers the add question.
    t.prompts.answerResult(IdOk);
    DropOnContentsList(t.env, context, archive, {a, b, docs});
    EXPECT_TEXT(call("Unlha"), QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1\"|\r\n\"a.txt\"\r\n\"b[1].txt\"\r\n\"Docs/*\"\r\n")
                                   .arg(archive.path));
    // The entries are relative to the items' folder.
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha")).value(0).field(QStringLiteral("cmd")).contains(QLatin1Char('"') + in + QLatin1Char('"')));
    // The question names the open archive.
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - LZH追加圧縮|指定したﾌｧｲﾙを \"書庫.lzh\" に追加します。\r\nよろしいですか？")});
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_TRUE(IsOkCancelQuestion(t.prompts.shown[0]));
    // A successful add asks the window to reopen, not to show a new archive.
    EXPECT_TEXT(shown, QStringList{QStringLiteral("reopened")});

    // Cancel: nothing is called.
    reset();
    // Cancel at the question means no module is called and nothing is shown.
    t.prompts.answerResult(IdCancel);
    DropOnContentsList(t.env, context, archive, {a});
    EXPECT_EQ(callCount("Unlha"), 0);
    EXPECT_EQ(t.prompts.shown.size(), 1);
    EXPECT_TRUE(shown.isEmpty());

    // Without the question, a lone folder is the base of what it holds; a
    // ZIP archive takes "[" literally.
    reset();
    set("AddDlg", "0");
    set("ArcSubFolder", "0");
    // Aged again, because the first add has just touched the archive.
    Age(archive.path);
    DropOnContentsList(t.env, context, archive, {docs});
    // Without subfolders the lone folder gives -r0 and the single entry "*".
    EXPECT_TEXT(call("Unlha"), QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r0 \"%1\"|\r\n\"*\"\r\n").arg(archive.path));
    // The folder itself, with a trailing slash, is passed as the base.
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha")).value(0).field(QStringLiteral("cmd")).contains(QLatin1Char('"') + docs + QStringLiteral("/\"")));
    // AddDlg at "0" skips the question, so no prompt at all.
    EXPECT_TEXT(texts(), QStringList());
    const QString zip = tree.file(QStringLiteral("arc/z.zip"), "old");
    Age(zip);
    DropOnContentsList(t.env, context, {zip, QStringLiteral("ZIP"), QStringLiteral("z.zip")}, {b});
    // In the ZIP response file "[" is written as "[[]": b[1].txt becomes b[[]1].txt.
    EXPECT_TEXT(call("Zip"), QStringLiteral("-S -D -6 \"%1\"|\r\n\"b[[]1].txt\"\r\n").arg(zip));
    // shown was not reset between the two drops, so both reopens are listed.
    EXPECT_TEXT(shown, (QStringList{QStringLiteral("reopened"), QStringLiteral("reopened")}));
}

TEST_F(WindowDrops, DropsTheOpenArchiveCannotTake)
{
    const QString ro = tree.file(QStringLiteral("arc/ro.lzh"), "old");
    QFile::setPermissions(ro, QFileDevice::ReadOwner);
    // The CAB and TAR files exist, so these refusals come from the type alone.
    tree.file(QStringLiteral("arc/a.cab"), "old");
    tree.file(QStringLiteral("arc/a.tgz"), "old");
    // The root folder as the only dropped item.
    const QString root = QStringLiteral("/");
    const struct {
        const char *name;
        OpenArchive archive;
        QStringList items;
        QString message;
    } cases[] = {
        {"CAB", {tree.path(QStringLiteral("arc/a.cab")), QStringLiteral("CAB"), QStringLiteral("a.cab")}, {a},
         QStringLiteral("Zelkobar - CAB追加圧縮|CAB書庫は、追加圧縮できません。")},
        {"TAR", {tree.path(QStringLiteral("arc/a.tgz")), QStringLiteral("TAR_GZ"), QStringLiteral("a.tgz")}, {a},
         QStringLiteral("Zelkobar - TAR追加圧縮|TAR書庫は、追加圧縮できません。")},
        {"read-only", {ro, QStringLiteral("LZH"), QStringLiteral("ro.lzh")}, {a},
         QStringLiteral("Zelkobar - LZH追加圧縮|\"ro.lzh\" は読み取り専用ﾌｧｲﾙです。\r\n 追加圧縮できません。")},
        {"a vanished EXE", {tree.path(QStringLiteral("arc/gone.exe")), QStringLiteral("LZH_EXE"), QStringLiteral("gone.exe")}, {a},
         QStringLiteral("Zelkobar - LZH_SFX追加圧縮|\"%1\" が見あたりません。\r\n 移動、ﾘﾈｰﾑ、または削除されています。")
             .arg(tree.path(QStringLiteral("arc/gone.exe")))},
        // The root is refused before the vanished archive is asked about.
        {"the root", {tree.path(QStringLiteral("arc/gone.lzh")), QStringLiteral("LZH"), QStringLiteral("gone.lzh")}, {root},
         QStringLiteral("Zelkobar - LZH追加圧縮|ﾄﾞﾗｲﾌﾞは、圧縮対象として指定できません。")},
    };
    // Each case must give exactly its one message, run no compression function and show nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        DropOnContentsList(t.env, context, c.archive, c.items);
        EXPECT_TEXT(texts(), QStringList{c.message});
        // The anchored pattern matches only these bare names, so calls such as CabCheckArchive are
        // not counted.
        EXPECT_TRUE(recorder.functions().filter(QRegularExpression(QStringLiteral("^(Unlha|Zip|SevenZip|Cab|Tar)$"))).isEmpty());
        EXPECT_TRUE(shown.isEmpty());
    }

    // The items' drive not ready: the drop ends at the drive's question.
    reset();
    // A valid archive, so only the drive state can stop the drop.
    const OpenArchive archive = lzh();
    DriveState gone;
    gone.drive = tree.path(QStringLiteral("in"));
    gone.exists = true;
    // Queries about in get this scripted state, with exists set, which the test expects to bring
    // up the read error question.
    t.drives.script(in, {gone});
    // Cancel at that question ends the drop.
    t.prompts.answerResult(IdCancel);
    DropOnContentsList(t.env, context, archive, {a});
    // The drive question is the only prompt, and no add question follows.
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_TEXT(t.prompts.shown[0].title, QStringLiteral("Zelkobar - ﾌｧｲﾙ読込みエラー"));
    EXPECT_EQ(callCount("Unlha"), 0);
}

TEST_F(WindowDrops, AVanishedArchiveIsMadeAnewWithoutTheAddQuestion)
{
    const QString gone = tree.path(QStringLiteral("arc/gone.lzh"));
    // The folder exists, and only the archive file is missing.
    tree.folder(QStringLiteral("arc"));
    // OK at the make-anew question is enough, and no add question follows.
    t.prompts.answerResult(IdOk);
    DropOnContentsList(t.env, context, {gone, QStringLiteral("LZH"), QStringLiteral("gone.lzh")}, {a});
    // Asked under the title of adding; what follows is a creation.
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - LZH追加圧縮|\"%1\" が見あたりません。\r\n 移動、ﾘﾈｰﾑ、または削除されています。\r\n"
                                                    "\"gone.lzh\" を新規に作成しますか？").arg(gone)});
    // A creation call at the vanished path, with default -r2.
    EXPECT_TEXT(call("Unlha"), QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1\"|\r\n\"a.txt\"\r\n").arg(gone));
    EXPECT_TRUE(QFile::exists(gone));
    // A reopen is requested even though the archive was made anew.
    EXPECT_TEXT(shown, QStringList{QStringLiteral("reopened")});

    // Cancel: nothing is made.
    reset();
    // Removed again, so the second drop also finds the archive missing.
    QFile::remove(gone);
    t.prompts.answerResult(IdCancel);
    DropOnContentsList(t.env, context, {gone, QStringLiteral("LZH"), QStringLiteral("gone.lzh")}, {a});
    EXPECT_EQ(callCount("Unlha"), 0);
    // Cancel leaves no file behind.
    EXPECT_FALSE(QFile::exists(gone));
}

TEST_F(WindowDrops, TheArchiveListMakesANewArchiveInTheFolderTheSettingsChoose)
{
    // Two files beside each other: the archive goes there, named after the folder.
    set("ArcOpt", "2");
    // OK answers the creation question.
    t.prompts.answerResult(IdOk);
    // false means Ctrl was not held, so a plain archive is made.
    DropOnArchiveList(t.env, context, {a, b}, false);
    // With ArcOpt at "2" two files that share a folder give an archive in that folder, named after
    // it: in/in.lzh.
    EXPECT_TEXT(call("Unlha"), QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1in.lzh\"|\r\n\"a.txt\"\r\n\"b[1].txt\"\r\n").arg(in));
    // The question lists the archive name and the destination folder.
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - LZH書庫作成|新規に書庫を作成します。\r\n書庫名： in.lzh\r\n作成先： %1\r\n\r\nよろしいですか？").arg(in)});
    EXPECT_TRUE(IsOkCancelQuestion(t.prompts.shown.value(0)));
    EXPECT_TEXT(shown, QStringList{in + QStringLiteral("in.lzh")});

    // It stands there now: the same-name question; Cancel ends.
    reset();
    set("ArcDlg", "0");
    // in.lzh from the first run still stands; with CheckArchive answering 1 and ArcDlg at "0", the
    // same-name question is the only prompt.
    recorder.result(QStringLiteral("UnlhaCheckArchive"), 1);
    t.prompts.answerResult(IdCancel);
    DropOnArchiveList(t.env, context, {a, b}, false);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    // The question starts with the full quoted path of the existing archive.
    EXPECT_TRUE(t.prompts.shown[0].text.startsWith(QLatin1Char('"') + in + QStringLiteral("in.lzh\"")));
    EXPECT_EQ(callCount("Unlha"), 0);

    // Cancel at the first question: nothing is asked after it.
    reset();
    set("ArcDlg", "1");
    // ArcDlg is back at "1", and Cancel at the creation question stops before the same-name
    // question.
    t.prompts.answerResult(IdCancel);
    DropOnArchiveList(t.env, context, {a, b}, false);
    EXPECT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(callCount("Unlha"), 0);
}

TEST_F(WindowDrops, NamesDestinationsAndEntriesOfNewArchives)
{
    struct Case {
        const char *name;
        QMap<QString, QString> settings;
        QStringList items;
        QString expected;  // module | switches and archive | response file
    };
    // An existing archive file, dropped as an ordinary item.
    const QString archive = tree.file(QStringLiteral("in/old.lzh"), "an archive");
    // Default ArcOpt puts archives on the desktop; ArcOpt "2" with a lone folder puts Docs.lzh
    // inside that folder with entry "*"; TAR without subfolders lists Docs/x.txt but not
    // Docs/Sub/y.txt.
    const Case cases[] = {
        {"one file on the desktop, named after itself", {}, {a},
         QStringLiteral("Unlha|a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1a.lzh\"|\r\n\"a.txt\"\r\n").arg(desktop)},
        {"a dropped archive is compressed like any file", {}, {archive},
         QStringLiteral("Unlha|a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1old.lzh\"|\r\n\"old.lzh\"\r\n").arg(desktop)},
        {"a lone folder is the base and the name", {{"ArcOpt", "2"}}, {docs},
         QStringLiteral("Unlha|a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1/Docs.lzh\"|\r\n\"*\"\r\n").arg(docs)},
        {"ZIP takes [ literally", {{"ArcType", "1"}}, {b, docs},
         QStringLiteral("Zip|-r -S -D -6 \"%1in.zip\"|\r\n\"b[[]1].txt\"\r\n\"Docs/*\"\r\n").arg(desktop)},
        {"TAR without subfolders lists a folder's files", {{"ArcType", "3"}, {"ArcSubFolder", "0"}}, {a, docs},
         QStringLiteral("Tar|-c -v -AH \"%1in.tar\"|\r\n\"a.txt\"\r\n\"Docs/x.txt\"\r\n").arg(desktop)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Settings start empty on each pass, and ArcDlg "0" removes the creation question for
        // every case.
        t.settings.values.clear();
        t.settings.values[QStringLiteral("ArcDlg")] = QStringLiteral("0");
        for (auto it = c.settings.begin(); it != c.settings.end(); ++it)
            t.settings.values[it.key()] = it.value();
        DropOnArchiveList(t.env, context, c.items, false);
        const QString function = c.expected.section(QLatin1Char('|'), 0, 0);
        EXPECT_TEXT(function + QLatin1Char('|') + call(function.toLatin1().constData()), c.expected);
        EXPECT_TEXT(texts(), QStringList());
        // Exactly one new archive shown per case.
        EXPECT_EQ(shown.size(), 1);
        // Removing what was made keeps later cases clear of a same-name archive, and a false
        // return means the shown path did not exist.
        for (const QString &made : shown)
            EXPECT_TRUE(QFile::remove(made)) << made.toStdString();
    }
}

TEST_F(WindowDrops, WithCtrlTheArchiveListMakesASelfExtractingArchive)
{
    set("ArcOpt", "2");
    const QString memo = tree.file(QStringLiteral("in/Memo.txt"), "m");
    // OK answers the SFX creation question.
    t.prompts.answerResult(IdOk);
    // The module makes the intermediate archive but no EXE: reported, and
    // nothing is left behind.
    DropOnArchiveList(t.env, context, {memo}, true);
    // Two calls: one makes the intermediate archive and one converts it.
    ASSERT_EQ(callCount("Unlha"), 2);
    // The intermediate archive is named <name>.sfx$.lzh, beside the item because ArcOpt is "2".
    EXPECT_TEXT(call("Unlha"), QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1Memo.sfx$.lzh\"|\r\n\"Memo.txt\"\r\n").arg(in));
    // The second call takes the intermediate archive, the output folder and the EXE name given
    // with -gr.
    EXPECT_TEXT(recorder.calls(QStringLiteral("Unlha"))[1].field(QStringLiteral("cmd")),
                QStringLiteral("s -x1 -a1 -jsz1 -gw3 \"%1Memo.sfx$.lzh\" \"%1\" \"-grMemo.exe\"").arg(in));
    // The creation question and then the failure report.
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_TEXT(t.prompts.shown[0].title + QLatin1Char('|') + t.prompts.shown[0].text,
                QStringLiteral("Zelkobar - LZH_SFX作成|新規に自己解凍書庫を作成します。\r\n書庫名： Memo.exe\r\n作成先： %1\r\n\r\nよろしいですか？").arg(in));
    EXPECT_TRUE(shown.isEmpty());
    // Neither the intermediate archive nor an EXE is left behind after the failure.
    EXPECT_FALSE(QFile::exists(in + QStringLiteral("Memo.sfx$.lzh")));
    EXPECT_FALSE(QFile::exists(in + QStringLiteral("Memo.exe")));

    // 7-ZIP makes the EXE itself, without an intermediate archive.
    reset();
    set("ArcType", "9");
    t.prompts.answerResult(IdOk);
    DropOnArchiveList(t.env, context, {memo}, true);
    // For ArcType "9" only one call is made, with no intermediate step.
    ASSERT_EQ(callCount("SevenZip"), 1);
    // The archive written is Memo.exe itself.
    EXPECT_TRUE(call("SevenZip").contains(QLatin1Char('"') + in + QStringLiteral("Memo.exe\"|\r\n\"Memo.txt\"\r\n")))
        << Text(call("SevenZip"));
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - 7Z_SFX作成|新規に自己解凍書庫を作成します。\r\n書庫名： Memo.exe\r\n作成先： %1\r\n\r\nよろしいですか？").arg(in)});
    EXPECT_TEXT(shown, QStringList{in + QStringLiteral("Memo.exe")});
    // Removed, so the next step starts without an EXE in in/.
    QFile::remove(in + QStringLiteral("Memo.exe"));
    set("ArcType", "0");

    // An intermediate archive in the way: refused before anything is made.
    reset();
    set("SfxDlg", "0");
    // A file that already holds the intermediate name.
    tree.file(QStringLiteral("in/Memo.sfx$.lzh"), "someone's");
    // With SfxDlg at "0" the only prompt is the refusal, and no module runs.
    DropOnArchiveList(t.env, context, {memo}, true);
    EXPECT_TEXT(texts(), QStringList{QStringLiteral("Zelkobar - LZH_SFX作成|書庫を作成することができません。\r\n別の名前で作成するか、作成先を\r\n変更して下さい。")});
    EXPECT_EQ(callCount("Unlha"), 0);

    // The contents list never makes one, Ctrl or not.
    reset();
    // The blocking file is removed, so it cannot cause this drop to fail.
    QFile::remove(in + QStringLiteral("Memo.sfx$.lzh"));
    // An empty OpenArchive, meaning no archive is open: the drop makes a plain LZH in in/, where
    // ArcOpt "2" still points.
    DropOnContentsList(t.env, context, {}, {memo});
    EXPECT_TEXT(call("Unlha"), QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1Memo.lzh\"|\r\n\"Memo.txt\"\r\n").arg(in));
    EXPECT_TEXT(shown, QStringList{in + QStringLiteral("Memo.lzh")});
}

TEST_F(WindowDrops, TheFolderTreeShowsAFolderOrOpensAFile)
{
    // An archive file placed beside Docs, for the open case.
    const QString archive = tree.file(QStringLiteral("in/old.lzh"), "an archive");
    struct Case {
        const char *name;
        QStringList items;
        QString selected;
        FolderTreeDrop::Kind kind;
        QString path;
    };
    // The first item decides in these cases. A folder gives ShowFolder with a trailing slash; the
    // same folder typed in upper case counts as already shown; an archive or any other file gives
    // OpenFile; no items gives Nothing.
    const Case cases[] = {
        {"a folder", {docs, a}, in, FolderTreeDrop::ShowFolder, docs + QLatin1Char('/')},
        {"the folder shown already", {docs}, docs.toUpper() + QLatin1Char('/'), FolderTreeDrop::Nothing, {}},
        {"an archive", {archive, docs}, in, FolderTreeDrop::OpenFile, archive},
        {"any other file is opened as well", {a}, in, FolderTreeDrop::OpenFile, a},
        {"nothing", {}, in, FolderTreeDrop::Nothing, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the items and the selected folder are passed; no archive is involved.
        const FolderTreeDrop drop = DropOnFolderTree(t.env, c.items, c.selected);
        EXPECT_EQ(drop.kind, c.kind);
        EXPECT_TEXT(drop.path, c.path);
    }
    // A drive that is not ready: asked, and nothing when cancelled.
    DriveState gone;
    // in is reported as a drive with exists set, which the test expects to bring up the read error
    // question.
    gone.drive = in;
    gone.exists = true;
    t.drives.script(in, {gone});
    // Cancel at the drive question gives Nothing.
    t.prompts.answerResult(IdCancel);
    EXPECT_EQ(DropOnFolderTree(t.env, {a}, in).kind, FolderTreeDrop::Nothing);
    // The question carries the file read error title.
    EXPECT_TEXT(t.prompts.shown.value(0).title, QStringLiteral("Zelkobar - ﾌｧｲﾙ読込みエラー"));
}

}  // namespace
}  // namespace zb
