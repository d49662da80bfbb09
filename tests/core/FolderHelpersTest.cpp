/*
 * Tests the folder and file helpers: path joining, the drive-readiness prompt with its retry loop,
 * the archive-presence check, folder browsing, special folders, response files and the cursor mode
 * sent to modules. The TestEnv fakes answer for the platform. drives returns scripted DriveState
 * values and counts its queries, prompts records every message box and replays queued button or
 * folder answers, and temp and folders supply the temporary and special locations. Each test
 * checks what the helper returned together with what the fakes recorded.
 */
#include "core/FolderHelpers.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::FakePrompts;
using test::Recorder;
using test::TempTree;
using test::TestEnv;

// Builds a DriveState in one expression so the case tables below can list drives inline. floppy
// defaults to false, and only the floppy case sets it.
DriveState Drive(const QString &drive, bool exists, bool ready, DriveType type, bool floppy = false)
{
    DriveState state;
    state.drive = drive;
    state.exists = exists;
    state.ready = ready;
    state.type = type;
    state.floppy = floppy;
    return state;
}

TEST(FolderHelpers, JoinPath)
{
    // JoinPath adds a slash only when the folder lacks one, so '/' and '/tmp/' do not get a
    // doubled slash. A backslash stays part of the name and is not taken as a separator. Non-ASCII
    // names pass through unchanged.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"/", "a.lzh", "/a.lzh"},
        {"/tmp", "a.lzh", "/tmp/a.lzh"},
        {"/tmp/", "a.lzh", "/tmp/a.lzh"},
        {"/home/u/書類", "書庫.lzh", "/home/u/書類/書庫.lzh"},
        {"/odd\\name", "x", "/odd\\name/x"},
    };
    for (const auto &[folder, name, joined] : cases)
        EXPECT_EQ(JoinPath(QString::fromUtf8(folder), QString::fromUtf8(name)), QString::fromUtf8(joined));
    // An empty folder stays empty instead of becoming '/'.
    EXPECT_EQ(WithTrailingSlash(QString()), QString());
}

TEST(FolderHelpers, EnsureDriveReadyMessages)
{
    const QString title = QStringLiteral("Zelkobar - 解凍先");
    // The text depends on exists, floppy and type. A missing drive gets the not-found text
    // whatever its type, and a removable floppy gets the floppy text. A network drive is named
    // without the 'Drive' prefix and has no second line.
    const std::pair<DriveState, const char *> cases[] = {
        {Drive(QStringLiteral("/media/u/STICK"), false, false, DriveType::Removable),
         "\"Drive /media/u/STICK\" ﾄﾞﾗｲﾌﾞが見あたりません。\r\n ﾄﾞﾗｲﾌﾞの接続状態を確認して下さい。"},
        {Drive(QStringLiteral("/media/floppy"), true, false, DriveType::Removable, true),
         "\"Drive /media/floppy\" ﾌﾛｯﾋﾟｰﾃﾞｨｽｸにｱｸｾｽできません。\r\n ﾃﾞｨｽｸをｾｯﾄして下さい。"},
        {Drive(QStringLiteral("/mnt/usb"), true, false, DriveType::Removable),
         "\"Drive /mnt/usb\" ﾘﾑｰﾊﾞﾌﾞﾙﾃﾞｨｽｸにｱｸｾｽできません。\r\n ﾃﾞｨｽｸをｾｯﾄして下さい。"},
        {Drive(QStringLiteral("/data"), true, false, DriveType::Fixed),
         "\"Drive /data\" ﾊｰﾄﾞﾃﾞｨｽｸにｱｸｾｽできません。\r\n ﾃﾞﾊﾞｲｽの準備ができていません。"},
        {Drive(QStringLiteral("/net/share"), true, false, DriveType::Network),
         "\"/net/share\" にｱｸｾｽできません。"},
        {Drive(QStringLiteral("/media/cdrom"), true, false, DriveType::CdRom),
         "\"Drive /media/cdrom\" CD-ROMにｱｸｾｽできません。\r\n ﾃﾞｨｽｸをｾｯﾄして下さい。"},
        {Drive(QStringLiteral("/ram"), true, false, DriveType::RamDisk),
         "\"Drive /ram\" RAM ﾃﾞｨｽｸにｱｸｾｽできません。\r\n ﾃﾞﾊﾞｲｽの準備ができていません。"},
        {Drive(QStringLiteral("/x"), true, false, DriveType::Unknown),
         "\"Drive /x\" 指定ﾄﾞﾗｲﾌﾞにｱｸｾｽできません。\r\n ﾃﾞﾊﾞｲｽの準備ができていません。"},
    };
    for (const auto &[state, text] : cases) {
        TestEnv t;
        t.drives.script(QStringLiteral("/"), {state});
        // Only one state is scripted and the answer is Cancel, so each case shows exactly one box
        // and EnsureDriveReady returns false.
        t.prompts.answerButton(1);  // Cancel
        EXPECT_FALSE(EnsureDriveReady(t.drives, t.prompts, state.drive + QStringLiteral("/a.lzh"), title));
        ASSERT_EQ(t.prompts.shown.size(), 1);
        const MessagePrompt &box = t.prompts.shown[0];
        EXPECT_EQ(box.text, QString::fromUtf8(text));
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_TRUE(box.foreground);
        // The box uses the Retry/Cancel set, so Cancel is button index 1, and Escape gives 2, the
        // same result as Cancel.
        EXPECT_EQ(FakePrompts::Captions(box), (QStringList{QStringLiteral("再試行(&R)"), QStringLiteral("キャンセル")}));
        EXPECT_EQ(box.escapeResult, 2);
    }
}

TEST(FolderHelpers, EnsureDriveReadyRetriesUntilReady)
{
    TestEnv t;
    // The drive answers three times in turn: not ready, then missing, then ready. Each of the
    // first two draws a box, and both boxes are answered Retry, so the helper queries three times
    // before it returns true.
    t.drives.script(QStringLiteral("/media"),
                    {Drive(QStringLiteral("/media/cd"), true, false, DriveType::CdRom),
                     Drive(QStringLiteral("/media/cd"), false, false, DriveType::CdRom),
                     Drive(QStringLiteral("/media/cd"), true, true, DriveType::CdRom)});
    t.prompts.answerButton(0);  // Retry
    t.prompts.answerButton(0);  // Retry
    EXPECT_TRUE(EnsureDriveReady(t.drives, t.prompts, QStringLiteral("/media/cd/a.lzh"), QStringLiteral("T")));
    EXPECT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.drives.calls, 3);
    // A ready drive asks nothing.
    EXPECT_TRUE(EnsureDriveReady(t.drives, t.prompts, QStringLiteral("/home/a.lzh"), QStringLiteral("T")));
    EXPECT_EQ(t.prompts.shown.size(), 2);
}

TEST(FolderHelpers, ArchiveFileAvailable)
{
    TestEnv t;
    TempTree tree;
    const QString present = tree.file(QStringLiteral("a.lzh"), "x");
    EXPECT_TRUE(ArchiveFileAvailable(t.env, present, QStringLiteral("Zelkobar - 削除")));
    EXPECT_TRUE(t.prompts.shown.isEmpty());

    EXPECT_FALSE(ArchiveFileAvailable(t.env, tree.path(QStringLiteral("gone.lzh")), QStringLiteral("Zelkobar - 削除")));
    ASSERT_EQ(t.prompts.shown.size(), 1);
    // The missing-file box quotes the full path first and keeps the caller's title.
    EXPECT_TRUE(t.prompts.shown[0].text.startsWith(QStringLiteral("\"") + tree.path(QStringLiteral("gone.lzh"))));
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 削除"));

    // A drive that is not ready: its own box under its own title, then false.
    t.drives.script(tree.path(), {Drive(tree.path(), true, false, DriveType::Removable)});
    t.prompts.answerButton(1);
    EXPECT_FALSE(ArchiveFileAvailable(t.env, present, QStringLiteral("Zelkobar - 削除")));
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[1].title, QStringLiteral("Zelkobar - ﾄﾞﾗｲﾌﾞの状態"));
}

TEST(FolderHelpers, BrowseForFolderEndsWithSlashOrIsEmpty)
{
    TestEnv t;
    TempTree tree;
    const QString chosen = tree.folder(QStringLiteral("解凍先"));
    t.prompts.answerFolder(chosen);
    // A chosen folder comes back with a trailing slash, and the prompt receives the caller's text
    // as its title.
    EXPECT_EQ(BrowseForFolder(t.prompts, nullptr, QStringLiteral("解凍先を指定して下さい。")), chosen + QLatin1Char('/'));
    EXPECT_EQ(t.prompts.folderTitles, QStringList{QStringLiteral("解凍先を指定して下さい。")});
    t.prompts.answerFolder(QString());  // cancelled
    EXPECT_EQ(BrowseForFolder(t.prompts, nullptr, QStringLiteral("p")), QString());
    // A path that is not an existing folder is refused the same way as a cancel.
    t.prompts.answerFolder(tree.path(QStringLiteral("not-a-folder")));
    EXPECT_EQ(BrowseForFolder(t.prompts, nullptr, QStringLiteral("p")), QString());
}

TEST(FolderHelpers, SpecialFolderPathsEndWithSlash)
{
    TestEnv t;
    // Special folder paths end with a slash as well, and a folder the platform cannot supply gives
    // an empty string.
    EXPECT_EQ(GetSpecialFolderPath(t.folders, SpecialFolder::Desktop), t.folder(QStringLiteral("desktop/")));
    t.folders.paths.remove(SpecialFolder::SendTo);
    EXPECT_EQ(GetSpecialFolderPath(t.folders, SpecialFolder::SendTo), QString());
}

TEST(FolderHelpers, WriteResponseFileIsUtf8WithCrLf)
{
    TestEnv t;
    // The list starts with CRLF and keeps brackets and wildcards exactly as written.
    const QString list = QStringLiteral("\r\n\"Report.doc\"\r\n\"資料/*\"\r\n\"a[[]1].txt\"");
    const QString path = WriteResponseFile(t.temp, t.prompts, list, QStringLiteral("Zelkobar"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(QLatin1String(".tmp")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the list unchanged, in UTF-8, with one more CRLF at the end. The caller owns
    // the file and removes it.
    EXPECT_EQ(file.readAll(), QByteArray("\r\n\"Report.doc\"\r\n\"\xe8\xb3\x87\xe6\x96\x99/*\"\r\n\"a[[]1].txt\"\r\n"));
    file.close();
    QFile::remove(path);
    EXPECT_TRUE(t.prompts.shown.isEmpty());

    // Two calls never share a file.
    const QString a = WriteResponseFile(t.temp, t.prompts, QStringLiteral("\"a\""), QStringLiteral("T"));
    const QString b = WriteResponseFile(t.temp, t.prompts, QStringLiteral("\"b\""), QStringLiteral("T"));
    EXPECT_NE(a, b);
    QFile::remove(a);
    QFile::remove(b);
}

// A TempFiles whose createTempFile always returns an empty path, so WriteResponseFile takes its
// error branch.
class NoTempFiles : public TempFiles {
public:
    QString tempFolder() const override { return QStringLiteral("/nonexistent"); }
    QString createTempFile(const QString &) override { return {}; }
};

TEST(FolderHelpers, WriteResponseFileFailureIsReported)
{
    TestEnv t;
    NoTempFiles none;
    // On failure the helper returns an empty path and shows one generic error box under the
    // caller's title.
    EXPECT_EQ(WriteResponseFile(none, t.prompts, QStringLiteral("\"a\""), QStringLiteral("Zelkobar - 圧縮")), QString());
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("処理途中でエラーが発生しました。"));
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 圧縮"));
}

TEST(FolderHelpers, CursorModeReachesOnlyPresentModules)
{
    Recorder recorder;
    TestEnv t;
    // Tar32 is installed too, yet only UnZipSetCursorMode appears in the log. Each call passes its
    // on value through unchanged.
    t.installModules({QStringLiteral("unzip32.dll"), QStringLiteral("tar32.dll")});
    recorder.clearLog();
    SetLibraryCursorMode(t.archivers, 0);
    SetLibraryCursorMode(t.archivers, -1);
    EXPECT_EQ(recorder.functions(), (QStringList{QStringLiteral("UnZipSetCursorMode"), QStringLiteral("UnZipSetCursorMode")}));
    EXPECT_EQ(recorder.calls()[0].field(QStringLiteral("on")), QStringLiteral("0"));
    EXPECT_EQ(recorder.calls()[1].field(QStringLiteral("on")), QStringLiteral("-1"));
}

}  // namespace
}  // namespace zb
