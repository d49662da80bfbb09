// Deleting and renaming over the recording module: the exact command lines
// and response files, the questions and refusals with their texts, and the
// judgement of what the module did to the file.

#include "edit/EditTexts.h"
#include "edit/EntryDeletion.h"
#include "edit/Renaming.h"

#include "FakePlatform.h"
#include "QtPrinters.h"
#include "Recorder.h"
#include "TempTree.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::Recorder;
using test::TempTree;
using test::TestEnv;

// Tests entry deletion, archive deletion and renaming over recording fakes of the archiver
// modules, through DeleteSelectedEntries, DeleteArchiveFile, AfterEntryLabelEdit,
// AfterArchiveLabelEdit and RenameArchiveOnDisk. The EditCommands fixture installs kModules and
// registers the main functions Unlha, Zip, Bga and SevenZip with the recorder. It also routes
// context.moveToTrash through a lambda that logs paths and whose answer and removal are steered by
// two flags. Archives get a modification time an hour old, so a module that rewrites one changes
// it. Cases check recorded command lines and response files, prompt texts and titles, and the
// returned outcome or LabelEditEnd.
const QStringList kModules = {QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll"), QStringLiteral("bga32.dll"),
                              QStringLiteral("7-zip32.dll"), QStringLiteral("Zip32j.dll"),  QStringLiteral("Zip32.dll"),
                              QStringLiteral("tar32.dll"),   QStringLiteral("cab32.dll")};

// Gives an empty array when the file cannot be opened, so a missing archive never matches the
// saved bytes it is compared with.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ListedRow File(const char *path, const char *name)
{
    // path is the folder prefix, empty or ending in a slash, so path + name is the entry's full
    // name, as in "doc/a.txt".
    return {QString::fromUtf8(path), QString::fromUtf8(name), false};
}

ListedRow Folder(const char *path, const char *name)
{
    return {QString::fromUtf8(path), QString::fromUtf8(name), true};
}

class EditCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.installModules(kModules);
        for (const char *function : {"Unlha", "Zip", "Bga", "SevenZip"})
            recorder.create(QString::fromLatin1(function));
        // The && chain only calls QFile::remove when both flags are set. With trashAnswer false
        // the trash refuses. With trashRemoves false it reports success while the file stays,
        // which DeleteArchiveFile has to notice by itself.
        context.moveToTrash = [this](const QString &path) {
            trashed << path;
            return trashAnswer && (!trashRemoves || QFile::remove(path));
        };
    }
    // An archive file with an old time, so that any change shows.
    QString archive(const QString &name)
    {
        const QString path = tree.file(name, "archive bytes");
        QFile f(path);
        // ReadWrite opens without truncating, so the archive bytes stay the same while only the
        // time is moved back.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        return path;
    }
    // Leaves only owner read; a test that later removes the file first gives write back, as the
    // failure test does before QFile::remove.
    void readOnly(const QString &path) { QFile(path).setPermissions(QFileDevice::ReadOwner); }
    QString lastText() const { return t.prompts.shown.isEmpty() ? QString() : t.prompts.shown.last().text; }
    QString lastTitle() const { return t.prompts.shown.isEmpty() ? QString() : t.prompts.shown.last().title; }

    Recorder recorder;
    TestEnv t;
    TempTree tree;
    EditContext context;
    QStringList trashed;
    bool trashAnswer = true;
    bool trashRemoves = true;
};

struct DeleteCase {
    const char *label;
    const char *typeKey;
    const char *archiveName;
    QList<ListedRow> selected;
    // zip32j sets HasZip32j for the case; only the 7ZIPDll_ZIP_EXE case turns it off and expects
    // SevenZip instead.
    bool zip32j = true;
    const char *function;
    // switches is the exact text before the quoted archive path, trailing space included.
    const char *switches;
    const char *title;
    const char *list;        // the response file's text
    QString question;
};

TEST_F(EditCommands, DeleteCommandLinesResponseFilesAndQuestions)
{
    const QList<DeleteCase> cases = {
        {"one LZH file", "LZH", "a.lzh", {File("doc/", "a.txt")}, true, "Unlha", "d -n1 -p1 -r0 ",
         "Zelkobar - LZH格納ﾌｧｲﾙ削除", "\"doc/a.txt\"\r\n", texts::DeleteOneFile(QStringLiteral("a.txt"))},
        {"one folder names everything below it", "LZH", "b.lzh", {Folder("doc/", "abc")}, true, "Unlha",
         "d -n1 -p1 -r0 ", "Zelkobar - LZH格納ﾌｧｲﾙ削除", "\"doc/abc/*\"\r\n",
         QStringLiteral("ﾌｫﾙﾀﾞ \"abc\" と \"doc/abc/\" 以下の\r\nすべてのﾌｧｲﾙを書庫から削除します。\r\n\r\nよろしいですか？")},
        {"files and one folder: the folder is named", "LZH_EXE", "c.exe",
         {File("", "a.txt"), Folder("", "doc"), File("", "b.txt")}, true, "Unlha", "d -n1 -p1 -r0 ",
         "Zelkobar - LZH_SFX格納ﾌｧｲﾙ削除", "\r\n\"a.txt\"\r\n\"doc/*\"\r\n\"b.txt\"\r\n",
         QStringLiteral("指定したﾌｧｲﾙ、ﾌｫﾙﾀﾞと \"doc\" 以下の\r\nすべてのﾌｧｲﾙを書庫から削除します。\r\n\r\nよろしいですか？")},
        {"ZIP by Zip32j, files and two folders", "ZIP", "d.zip",
         {File("", "a.txt"), Folder("", "x[1]"), File("", "b.txt"), Folder("p/", "q")}, true, "Zip", "-d -q ",
         "Zelkobar - ZIP格納ﾌｧｲﾙ削除", "\r\n\"a.txt\"\r\n\"x[1]/*\"\r\n\"b.txt\"\r\n\"p/q/*\"\r\n",
         QStringLiteral("指定したﾌｧｲﾙ、ﾌｫﾙﾀﾞと、ﾌｫﾙﾀﾞ内の\r\nすべてのﾌｧｲﾙを削除します。\r\n\r\nよろしいですか？")},
        {"ZIP by 7-zip32 without Zip32j", "7ZIPDll_ZIP_EXE", "e.exe", {File("", "a.txt"), File("", "b.txt")}, false,
         "SevenZip", "d -hide ", "Zelkobar - ZIP_SFX格納ﾌｧｲﾙ削除", "\r\n\"a.txt\"\r\n\"b.txt\"\r\n",
         QStringLiteral("指定した 2個のﾌｧｲﾙを書庫から削除します。\r\nよろしいですか？")},
        {"7Z, folders only", "7-ZIP", "f.7z", {Folder("", "a"), Folder("", "b")}, true, "SevenZip",
         "d -hide -ms=off ", "Zelkobar - 7Z格納ﾌｧｲﾙ削除", "\r\n\"a/*\"\r\n\"b/*\"\r\n",
         QStringLiteral("指定した 2個のﾌｫﾙﾀﾞと、ﾌｫﾙﾀﾞ内の\r\nすべてのﾌｧｲﾙを削除します。\r\n\r\nよろしいですか？")},
        {"GZA", "BGA_GZA", "g.gza", {File("s/", "a.c")}, true, "Bga", "d -i ", "Zelkobar - GZA格納ﾌｧｲﾙ削除",
         "\"s/a.c\"\r\n", texts::DeleteOneFile(QStringLiteral("a.c"))},
        {"BZA self-extracting", "BGA_BZA_EXE", "h.exe", {File("", "a.c")}, true, "Bga", "d -i ",
         "Zelkobar - BZA_SFX格納ﾌｧｲﾙ削除", "\"a.c\"\r\n", texts::DeleteOneFile(QStringLiteral("a.c"))},
    };
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.label);
        recorder.clearLog();
        t.prompts.shown.clear();
        t.archivers.availability.HasZip32j = c.zip32j;
        const QString path = archive(QString::fromLatin1(c.archiveName));
        const OpenArchive open{path, QString::fromLatin1(c.typeKey), QString::fromLatin1(c.archiveName)};
        // 1 is the edit level and 10 the number of listed entries, so one to four selected rows
        // never cover the whole archive and a module call is expected.
        EXPECT_EQ(DeleteSelectedEntries(t.env, context, open, 1, 10, c.selected, true), DeleteOutcome::EntriesDeleted);
        const QList<test::RecordedCall> calls = recorder.calls(QString::fromLatin1(c.function));
        ASSERT_EQ(calls.size(), 1);
        const QString cmd = calls[0].field(QStringLiteral("cmd"));
        // The command is the switches, the quoted archive path, then a quoted response file name
        // starting with @, for example d -n1 -p1 -r0 "<path>" "@<name>.tmp".
        const QString lead = QString::fromLatin1(c.switches) + QLatin1Char('"') + path + QStringLiteral("\" \"@");
        EXPECT_TRUE(cmd.startsWith(lead)) << cmd.toStdString();
        EXPECT_TRUE(cmd.endsWith(QStringLiteral(".tmp\""))) << cmd.toStdString();
        EXPECT_EQ(calls[0].responseFiles.value(0), QString::fromUtf8(c.list));
        // The response file lived for the call only.
        EXPECT_FALSE(QFileInfo::exists(cmd.mid(lead.size()).chopped(1)));
        ASSERT_EQ(t.prompts.shown.size(), 1);
        EXPECT_EQ(t.prompts.shown[0].text, c.question);
        EXPECT_EQ(t.prompts.shown[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(t.prompts.shown[0].icon, MessageIcon::Question);
        EXPECT_TRUE(t.prompts.shown[0].foreground);
        // The question offers exactly two buttons.
        EXPECT_EQ(test::FakePrompts::Captions(t.prompts.shown[0]).size(), 2);
    }
}

TEST_F(EditCommands, DeletionRefusedPerModuleAndType)
{
    struct Refusal {
        const char *typeKey;
        bool zip32j, zip32, sevenZip;
        QString text;
        const char *title;
    };
    const QList<Refusal> cases = {
        {"TAR_GZ", true, true, true, QStringLiteral("削除できません。"), "Zelkobar - 格納ﾌｧｲﾙ削除"},
        {"CAB", true, true, true, QStringLiteral("削除できません。"), "Zelkobar - 格納ﾌｧｲﾙ削除"},
        {"RAR", true, true, true, QStringLiteral("削除できません。"), "Zelkobar - 格納ﾌｧｲﾙ削除"},
        {"YZ1", true, true, true, QStringLiteral("削除できません。"), "Zelkobar - 格納ﾌｧｲﾙ削除"},
        {"ZIP", false, true, false, QStringLiteral("\"Zip32j.dll\" が未導入です。\r\n 削除できません。"),
         "Zelkobar - ZIP格納ﾌｧｲﾙ削除"},
        {"ZIP_EXE", true, false, false, QStringLiteral("\"Zip32.dll\" が未導入です。\r\n 削除できません。"),
         "Zelkobar - ZIP_SFX格納ﾌｧｲﾙ削除"},
    };
    const QString path = archive(QStringLiteral("x.arc"));
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.typeKey);
        t.archivers.availability.HasZip32j = c.zip32j;
        t.archivers.availability.HasZip32 = c.zip32;
        t.archivers.availability.Has7zip32 = c.sevenZip;
        // One row out of 3 listed entries, so the refusal is not the case where the whole archive
        // would be deleted.
        EXPECT_EQ(DeleteSelectedEntries(t.env, context, {path, QString::fromLatin1(c.typeKey), QStringLiteral("x.arc")}, 1,
                                        3, {File("", "a")}, true),
                  DeleteOutcome::Nothing);
        EXPECT_EQ(lastText(), c.text);
        EXPECT_EQ(lastTitle(), QString::fromUtf8(c.title));
    }
    // The anchored pattern matches only the main function names, so any other recorded queries are
    // ignored; an empty result means that no refused case reached a main function.
    EXPECT_EQ(recorder.functions().filter(QRegularExpression(QStringLiteral("^(Unlha|Zip|SevenZip|Bga|Tar|Cab)$"))),
              QStringList());
}

TEST_F(EditCommands, DeletionFailuresLeaveTheArchiveAndSaySo)
{
    const QString path = archive(QStringLiteral("a.lzh"));
    const QByteArray before = Bytes(path);
    const OpenArchive lzh{path, QStringLiteral("LZH"), QStringLiteral("a.lzh")};
    const QString title = QStringLiteral("Zelkobar - LZH格納ﾌｧｲﾙ削除");

    // Success reported, but the file was not touched.
    recorder.create(QStringLiteral("Unlha"), false);
    EXPECT_EQ(DeleteSelectedEntries(t.env, context, lzh, 2, 3, {File("", "a.txt")}, true), DeleteOutcome::Nothing);
    EXPECT_EQ(lastText(), QStringLiteral("削除できませんでした。"));
    EXPECT_EQ(lastTitle(), title);
    // The module's error.
    recorder.create(QStringLiteral("Unlha"), true);
    // Now the call fails with a nonzero result; the bytes stay as saved, and two calls in total
    // show that both attempts reached the module.
    recorder.result(QStringLiteral("Unlha"), 0x8001);
    EXPECT_EQ(DeleteSelectedEntries(t.env, context, lzh, 2, 3, {File("", "a.txt")}, true), DeleteOutcome::Nothing);
    EXPECT_EQ(lastText(), QStringLiteral("削除できませんでした。"));
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(recorder.calls(QStringLiteral("Unlha")).size(), 2);

    // A solid 7Z archive says why.
    const QString sevenZip = archive(QStringLiteral("s.7z"));
    recorder.result(QStringLiteral("SevenZip"), 0x8001);
    // With the main call failing and this query set to return -1, the message must name the
    // archive as solid rather than give the plain failure text.
    recorder.result(QStringLiteral("SevenZipGetArcCompressedSizeEx"), -1);
    DeleteSelectedEntries(t.env, context, {sevenZip, QStringLiteral("7-ZIP"), QStringLiteral("s.7z")}, 1, 3,
                          {File("", "a.txt")}, true);
    EXPECT_EQ(lastText(), QStringLiteral("\"s.7z\" はｿﾘｯﾄﾞﾓｰﾄﾞで圧縮されています。\r\n 格納ﾌｧｲﾙを削除できません。"));
    EXPECT_EQ(lastTitle(), QStringLiteral("Zelkobar - 7Z格納ﾌｧｲﾙ削除"));

    // Refused before any entry is looked at: read-only, and gone.
    recorder.clearLog();
    readOnly(path);
    DeleteSelectedEntries(t.env, context, lzh, 2, 3, {File("", "a.txt")}, true);
    EXPECT_EQ(lastText(), QStringLiteral("\"a.lzh\" は読み取り専用ﾌｧｲﾙです。\r\n 格納ﾌｧｲﾙを削除できません。"));
    EXPECT_EQ(lastTitle(), title);
    // Write permission is given back so that the file can be removed for the missing-file case.
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(path);
    DeleteSelectedEntries(t.env, context, lzh, 2, 3, {File("", "a.txt")}, true);
    // The missing-file text carries the full path, not just the display name.
    EXPECT_EQ(lastText(), texts::FileMissing(path));
    // Nothing asked, nothing called; a cancelled question calls nothing either.
    const QString other = archive(QStringLiteral("b.lzh"));
    // Cancel is queued for the question, so Unlha must never be called.
    t.prompts.answerResult(IdCancel);
    DeleteSelectedEntries(t.env, context, {other, QStringLiteral("LZH"), QStringLiteral("b.lzh")}, 2, 3,
                          {File("", "a.txt")}, true);
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha")).isEmpty());
    // An entry list that cannot be written stops before the question.
    const qsizetype shown = t.prompts.shown.size();
    DeleteSelectedEntries(t.env, context, {other, QStringLiteral("LZH"), QStringLiteral("b.lzh")}, 2, 3,
                          {File("", "a.txt"), File("", "new\nline")}, true);
    EXPECT_EQ(t.prompts.shown.size(), shown + 1);
    EXPECT_EQ(lastText(), QStringLiteral("格納ﾌｧｲﾙの削除に失敗しました。"));
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha")).isEmpty());
    // An edit level of 0 does nothing at all.
    DeleteSelectedEntries(t.env, context, {other, QStringLiteral("LZH"), QStringLiteral("b.lzh")}, 0, 3,
                          {File("", "a.txt")}, true);
    EXPECT_EQ(t.prompts.shown.size(), shown + 1);
}

TEST_F(EditCommands, EveryEntryChosenDeletesTheArchiveFileWithoutTheModule)
{
    const QString path = archive(QStringLiteral("all.lzh"));
    const OpenArchive lzh{path, QStringLiteral("LZH"), QStringLiteral("all.lzh")};
    const QList<ListedRow> both{File("", "a.txt"), File("", "b.txt")};
    t.prompts.answerResult(IdCancel);
    // Two rows out of 2 listed, with the listing complete, turn the deletion into removing the
    // archive file; Cancel keeps it.
    EXPECT_EQ(DeleteSelectedEntries(t.env, context, lzh, 2, 2, both, true), DeleteOutcome::Nothing);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(lastText(), QStringLiteral("格納ﾌｧｲﾙが、すべて削除指定されました。\r\n書庫ﾌｧｲﾙ \"all.lzh\" を削除します。\r\n\r\nよろしいですか？"));
    EXPECT_EQ(lastTitle(), QStringLiteral("Zelkobar - LZH格納ﾌｧｲﾙ削除"));
    // A listing stopped early: the rows are not every entry, so only they go.
    EXPECT_EQ(DeleteSelectedEntries(t.env, context, lzh, 2, 2, both, false), DeleteOutcome::EntriesDeleted);
    EXPECT_EQ(recorder.calls(QStringLiteral("Unlha")).size(), 1);
    EXPECT_EQ(lastText(), texts::DeleteFiles(2));
    recorder.clearLog();
    // Now the archive is removed with no module call; an empty trashed list shows that it did not
    // go through moveToTrash.
    EXPECT_EQ(DeleteSelectedEntries(t.env, context, lzh, 2, 2, both, true), DeleteOutcome::ArchiveRemoved);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha")).isEmpty());
    EXPECT_TRUE(trashed.isEmpty());
}

TEST_F(EditCommands, TheArchiveFileGoesToTheTrash)
{
    const QString path = archive(QStringLiteral("t.zip"));
    // DeleteArchiveFile goes through context.moveToTrash, and on success it shows no prompt.
    EXPECT_TRUE(DeleteArchiveFile(t.env, context, path));
    EXPECT_EQ(trashed, QStringList{path});
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    // The trash refused and the file is still there: told.
    const QString kept = archive(QStringLiteral("k.zip"));
    trashAnswer = false;
    // A refusing trash gives false and one failure message, shown in the foreground with the
    // archive-delete title.
    EXPECT_FALSE(DeleteArchiveFile(t.env, context, kept));
    EXPECT_EQ(lastText(), QStringLiteral("書庫ﾌｧｲﾙの削除に失敗しました。"));
    EXPECT_EQ(lastTitle(), QStringLiteral("Zelkobar - 書庫削除"));
    EXPECT_TRUE(t.prompts.shown.last().foreground);
    // Reported as moved, but the file stays: nothing changes, nothing said.
    trashAnswer = true;
    trashRemoves = false;
    const qsizetype shown = t.prompts.shown.size();
    // The trash claims success but the file remains; the result is false and no new prompt
    // appears.
    EXPECT_FALSE(DeleteArchiveFile(t.env, context, kept));
    EXPECT_EQ(t.prompts.shown.size(), shown);
    EXPECT_TRUE(QFileInfo::exists(kept));
}

struct EntryRenameCase {
    const char *label;
    const char *typeKey;
    ListedRow row;
    const char *edited;
    QStringList others;
    // action is the expected rename_action value, with 0 for none; stands tells whether the edited
    // label is kept.
    int action;
    bool stands;
    const char *command;  // after the quoted archive; nullptr: no module call
    const char *newName;
};

TEST_F(EditCommands, EntryRenames)
{
    using namespace rename_action;
    // The edited text is trimmed and a trailing dot dropped, so " b.txt " gives b.txt and "new."
    // gives new. "DOC/C.TXT" in others blocks doc/c.txt, so the clash check uses full paths and
    // ignores letter case.
    const QList<EntryRenameCase> cases = {
        {"same extension: columns fitted", "LZH", File("doc/", "a.txt"), " b.txt ", {}, EntryFitColumns, true,
         "\"doc/a.txt\" \"-grdoc/b.txt\"", "b.txt"},
        {"another extension: listed again", "LZH_EXE", File("doc/", "a.txt"), "b.doc", {}, EntryRelist, true,
         "\"doc/a.txt\" \"-grdoc/b.doc\"", "b.doc"},
        {"a trailing dot is dropped", "LZH", File("", "a.txt"), "new.", {}, EntryRelist, true,
         "\"a.txt\" \"-grnew\"", "new"},
        {"letter case only", "LZH", File("", "a.txt"), "A.TXT", {QStringLiteral("b.txt")}, EntryFitColumns, true,
         "\"a.txt\" \"-grA.TXT\"", "A.TXT"},
        {"GZA", "BGA_GZA", File("s/", "a.c"), "b.c", {}, EntryFitColumns, true, "\"s/a.c\" \"-fs/b.c\"", "b.c"},
        {"BZA self-extracting", "BGA_BZA_EXE", File("", "a.c"), "b.h", {}, EntryRelist, true, "\"a.c\" \"-fb.h\"", "b.h"},
        {"a name another entry has", "LZH", File("doc/", "a.txt"), "c.txt",
         {QStringLiteral("b.txt"), QStringLiteral("DOC/C.TXT")}, EntryExists, false, nullptr, "c.txt"},
        {"a path in the name", "LZH", File("", "a.txt"), "../x.txt", {}, EntryEmptyName, false, nullptr, "../x.txt"},
        {"a folder in the name", "LZH", File("", "a.txt"), "sub/x.txt", {}, EntryForbidden, false, nullptr, "sub/x.txt"},
        {"a forbidden character", "LZH", File("", "a.txt"), "a?.txt", {}, EntryForbidden, false, nullptr, "a?.txt"},
        {"nothing typed", "LZH", File("", "a.txt"), "  ", {}, EntryEmptyName, false, nullptr, ""},
        {"a folder entry", "LZH", Folder("", "doc"), "docs", {}, EntryFolder, false, nullptr, "docs"},
        {"unchanged", "LZH", File("", "a.txt"), "a.txt", {}, 0, false, nullptr, "a.txt"},
    };
    for (const EntryRenameCase &c : cases) {
        SCOPED_TRACE(c.label);
        recorder.clearLog();
        const QString path = archive(QStringLiteral("r.arc"));
        RenameState rename;
        // 4 is the entry index, expected back in RenameEntryIndex once a rename is sent.
        const LabelEditEnd end = AfterEntryLabelEdit(t.env, context, {path, QString::fromLatin1(c.typeKey), QStringLiteral("r.arc")},
                                                     rename, QString::fromUtf8(c.edited), 4, c.row, c.others);
        EXPECT_EQ(end.action, c.action);
        // arm is expected exactly when an action is reported.
        EXPECT_EQ(end.arm, c.action != 0);
        EXPECT_EQ(end.stands, c.stands);
        EXPECT_EQ(rename.RenameNewName, QString::fromUtf8(c.newName));
        QStringList mains = recorder.functions().filter(QRegularExpression(QStringLiteral("^(Unlha|Bga)$")));
        if (c.command == nullptr) {
            EXPECT_TRUE(mains.isEmpty());
            continue;
        }
        ASSERT_EQ(mains.size(), 1);
        // Unlha renames with n -n1 -p1 -r0 and a -gr switch, Bga with n and a -f switch, each
        // carrying the full new path, for example "doc/a.txt" "-grdoc/b.txt".
        const QString switches = mains[0] == QLatin1String("Unlha") ? QStringLiteral("n -n1 -p1 -r0 ") : QStringLiteral("n ");
        EXPECT_EQ(recorder.calls(mains[0])[0].field(QStringLiteral("cmd")),
                  switches + QLatin1Char('"') + path + QStringLiteral("\" ") + QString::fromUtf8(c.command));
        // RenameNewPath is the row's folder prefix plus the cleaned new name.
        EXPECT_EQ(rename.RenameNewPath, c.row.path + QString::fromUtf8(c.newName));
        EXPECT_EQ(rename.RenameEntryIndex, 4);
    }
}

TEST_F(EditCommands, EntryRenamesThatTheArchiveOrTheModuleRefuse)
{
    const QString path = archive(QStringLiteral("r.lzh"));
    const OpenArchive lzh{path, QStringLiteral("LZH"), QStringLiteral("r.lzh")};
    RenameState rename;
    // A failing module call makes the label snap back with no action and no prompt.
    recorder.result(QStringLiteral("Unlha"), 0x8001);
    LabelEditEnd end = AfterEntryLabelEdit(t.env, context, lzh, rename, QStringLiteral("b.txt"), 0, File("", "a.txt"), {});
    EXPECT_FALSE(end.stands);
    EXPECT_EQ(end.action, 0);
    EXPECT_EQ(recorder.calls(QStringLiteral("Unlha")).size(), 1);
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    // An old name the command line cannot carry is never sent.
    end = AfterEntryLabelEdit(t.env, context, lzh, rename, QStringLiteral("b.txt"), 0, File("", "-x.txt"), {});
    EXPECT_FALSE(end.stands);
    EXPECT_EQ(recorder.calls(QStringLiteral("Unlha")).size(), 1);
    // Read-only.
    recorder.clearLog();
    readOnly(path);
    end = AfterEntryLabelEdit(t.env, context, lzh, rename, QStringLiteral("b.txt"), 0, File("", "a.txt"), {});
    EXPECT_EQ(end.action, rename_action::EntryReadOnly);
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha")).isEmpty());
    // A type without an entry rename of its module calls nothing and lets it stand.
    end = AfterEntryLabelEdit(t.env, context, {archive(QStringLiteral("z.zip")), QStringLiteral("ZIP"), QStringLiteral("z.zip")},
                              rename, QStringLiteral("b.txt"), 0, File("", "a.txt"), {});
    EXPECT_TRUE(end.stands);
    EXPECT_EQ(end.action, rename_action::EntryFitColumns);
    EXPECT_TRUE(recorder.calls().isEmpty());
}

struct ArchiveRenameCase {
    const char *label;
    const char *typeKey;
    const char *oldName;
    const char *edited;
    int action;
    bool renameNow;
    const char *newName;
    // stale is the expected RenameRowStale: true when the name gained or changed its extension,
    // false when only the base name or letter case changed.
    bool stale;
};

TEST_F(EditCommands, ArchiveRenames)
{
    using namespace rename_action;
    // taken.lzh exists, so typing "taken" collides once .lzh is added.
    tree.file(QStringLiteral("taken.lzh"), "another archive");
    const QList<ArchiveRenameCase> cases = {
        {"no extension: the type's is added", "LZH", "x.lzh", "y", 0, true, "y.lzh", true},
        {"same extension", "LZH", "x.lzh", " y.lzh ", 0, true, "y.lzh", false},
        {"another archive extension", "LZH", "x.lzh", "y.zip", 0, true, "y.zip", true},
        {"a self-extracting archive", "LZH_EXE", "x.exe", "y", 0, true, "y.exe", true},
        {"a trailing dot: the row is rebuilt", "7-ZIP", "x.7z", "new.", ArchiveReadOnly, true, "new.7z", true},
        {"letter case only", "LZH", "X.LZH", "x.lzh", 0, true, "x.lzh", false},
        {"a name a file has", "LZH", "x.lzh", "taken", ArchiveExists, false, "taken.lzh", true},
        {"a folder in the name", "LZH", "x.lzh", "../y.lzh", ArchiveEmptyName, false, "../y.lzh", false},
        {"a separator in the name", "LZH", "x.lzh", "a/y.lzh", ArchiveForbidden, false, "a/y.lzh", false},
        {"nothing typed", "LZH", "x.lzh", "", ArchiveEmptyName, false, "", false},
        {"unchanged", "LZH", "x.lzh", "x.lzh", 0, false, "x.lzh", false},
        {"unchanged once the extension is added", "LZH", "x.lzh", "x", 0, false, "x.lzh", true},
    };
    for (const ArchiveRenameCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = archive(QString::fromUtf8(c.oldName));
        RenameState rename;
        const LabelEditEnd end =
            AfterArchiveLabelEdit({path, QString::fromLatin1(c.typeKey), QString::fromUtf8(c.oldName)}, rename, QString::fromUtf8(c.edited));
        EXPECT_EQ(end.action, c.action);
        EXPECT_EQ(end.renameNow, c.renameNow);
        // stands always follows renameNow; arm is expected only when nothing is renamed now and an
        // action is reported.
        EXPECT_EQ(end.stands, c.renameNow);
        EXPECT_EQ(end.arm, !c.renameNow && c.action != 0);
        EXPECT_EQ(rename.RenameNewName, QString::fromUtf8(c.newName));
        EXPECT_EQ(rename.RenameRowStale, c.stale);
        if (c.renameNow)
            EXPECT_EQ(rename.RenameNewPath, tree.path(QString::fromUtf8(c.newName)));
        // Each case's archive is removed, so that only taken.lzh counts as an existing name in
        // later cases.
        QFile::remove(path);
    }
}

TEST_F(EditCommands, ArchiveFilesRenamedOnDisk)
{
    // Read-only: asked about later, not renamed now.
    const QString locked = archive(QStringLiteral("ro.lzh"));
    // A read-only archive is not renamed now; ArchiveReadOnly with arm set leaves the question for
    // later.
    readOnly(locked);
    RenameState rename;
    LabelEditEnd end = AfterArchiveLabelEdit({locked, QStringLiteral("LZH"), QStringLiteral("ro.lzh")}, rename,
                                             QStringLiteral("rw"));
    EXPECT_EQ(end.action, rename_action::ArchiveReadOnly);
    EXPECT_TRUE(end.arm);
    EXPECT_FALSE(end.renameNow);

    // Letter case only, through a temporary name; nothing else left behind.
    const QString upper = archive(QStringLiteral("CASE.LZH"));
    const QByteArray bytes = Bytes(upper);
    // A change in letter case only goes through a temporary name; the bytes arrive under the new
    // name and the old name is gone.
    EXPECT_TRUE(RenameArchiveOnDisk(upper, QStringLiteral("case.lzh")));
    EXPECT_EQ(Bytes(tree.path(QStringLiteral("case.lzh"))), bytes);
    EXPECT_FALSE(QFileInfo::exists(upper));
    // Where letter case tells files apart, another file of that name is kept.
    const QString other = archive(QStringLiteral("Case.lzh"));
    // Where letter case tells files apart, Case.lzh and case.lzh both exist, so both the label
    // edit and the rename on disk refuse.
    end = AfterArchiveLabelEdit({other, QStringLiteral("LZH"), QStringLiteral("Case.lzh")}, rename, QStringLiteral("case.lzh"));
    EXPECT_EQ(end.action, rename_action::ArchiveExists);
    EXPECT_FALSE(end.renameNow);
    EXPECT_FALSE(RenameArchiveOnDisk(other, QStringLiteral("case.lzh")));
    EXPECT_EQ(Bytes(tree.path(QStringLiteral("case.lzh"))), bytes);
    EXPECT_TRUE(QFileInfo::exists(other));
    // Hidden files are listed too, so exactly these three names show that no temporary file is
    // left behind.
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Case.lzh"), QStringLiteral("case.lzh"), QStringLiteral("ro.lzh")}));
    // A plain rename.
    EXPECT_TRUE(RenameArchiveOnDisk(other, QStringLiteral("plain.lzh")));
    EXPECT_TRUE(QFileInfo::exists(tree.path(QStringLiteral("plain.lzh"))));
}

}  // namespace
}  // namespace zb
