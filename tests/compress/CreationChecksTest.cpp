// The checks every way of making an archive shares: module presence and
// titles, extensions, the existing-archive boxes, the set-aside file and the
// judgement of the outcome.

#include "compress/CreationChecks.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"
#include "core/Messages.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::FakePrompts;
using test::Recorder;
using test::TempTree;
using test::TestEnv;
using F = CreationFormatIndex;

// These are the module files a fully installed system has. Without removes some of them so a case
// can model a partial install.
const QStringList kAll = {
    QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll"), QStringLiteral("cab32.dll"),
    QStringLiteral("tar32.dll"),   QStringLiteral("bga32.dll"),   QStringLiteral("7-zip32.dll"),
    QStringLiteral("Zip32j.dll"),  QStringLiteral("Zip32.dll"),   QStringLiteral("Sfx32gui.dat"),
    QStringLiteral("Yz1.dll")};

// removeAll drops every copy of each name, and names that are not in the list are ignored.
QStringList Without(const QStringList &names)
{
    QStringList kept = kAll;
    for (const QString &name : names)
        kept.removeAll(name);
    return kept;
}

TEST(CreationChecks, ModulesTitlesAndRefusals)
{
    // sfx asks for a self-extracting archive and each asks for per-file compression. ready is the
    // expected return value, becomes is the format expected after the call, and message is the
    // single refusal expected.
    struct Case {
        const char *name;
        QStringList modules;
        F format;
        bool sfx, each;
        int sevenZipVersion;
        bool ready;
        F becomes;
        const char *title;
        const char *message;  // "" when ready
    };
    // Some outcomes traced from the table. With both Zip32 modules gone, ZIP is rewritten to
    // ZipThroughSevenZip. An SFX ZIP instead names Zip32j.dll as missing. Per-file mode changes
    // the title for LZH and TGZ, but TAR keeps its creation title. A 7Z SFX needs 7zC.sfx at
    // version 311 but not at 312. Format 12 passes with an empty title and no prompt.
    const Case cases[] = {
        {"LZH", kAll, F::Lzh, false, false, 0, true, F::Lzh, "Zelkobar - LZH書庫作成", ""},
        {"LZH missing", Without({"unlha32.dll"}), F::Lzh, false, false, 0, false, F::Lzh, "Zelkobar - LZH書庫作成",
         "\"Unlha32.dll\" が未導入です。\r\n LZH書庫を作成できません。"},
        {"LZH missing, each", Without({"unlha32.dll"}), F::Lzh, false, true, 0, false, F::Lzh, "Zelkobar - LZH個別圧縮",
         "\"Unlha32.dll\" が未導入です。\r\n LZH圧縮できません。"},
        {"ZIP through 7-zip32", Without({"Zip32j.dll", "Zip32.dll"}), F::Zip, false, false, 0, true,
         F::ZipThroughSevenZip, "Zelkobar - ZIP書庫作成", ""},
        {"ZIP without any", Without({"Zip32.dll", "7-zip32.dll"}), F::Zip, false, false, 0, false, F::Zip,
         "Zelkobar - ZIP書庫作成", "\"Zip32.dll\" が未導入です。\r\n ZIP書庫を作成できません。"},
        {"ZIP SFX names Zip32j", Without({"Zip32j.dll", "Zip32.dll"}), F::Zip, true, false, 0, false, F::Zip,
         "Zelkobar - ZIP_SFX作成", "\"Zip32j.dll\" が未導入です。\r\n ZIP書庫を作成できません。"},
        {"ZIP SFX without the stub, each", Without({"Sfx32gui.dat"}), F::Zip, true, true, 0, false, F::Zip,
         "Zelkobar - ZIP_SFX作成", "\"Sfx32gui.dat\" が未導入です。\r\n ZIP書庫を作成できません。"},
        {"TBZ SFX", kAll, F::Tbz, true, false, 0, false, F::Tbz, "Zelkobar - TBZ_SFX作成",
         "TBZ形式の自己解凍書庫は、\r\n作成できません。"},
        {"TAR each keeps the creation title", Without({"tar32.dll"}), F::Tar, false, true, 0, false, F::Tar,
         "Zelkobar - TAR書庫作成", "\"Tar32.dll\" が未導入です。\r\n TAR書庫を作成できません。"},
        {"TGZ each", kAll, F::Tgz, false, true, 0, true, F::Tgz, "Zelkobar - TGZ個別圧縮", ""},
        {"7Z SFX, version 311", kAll, F::SevenZip, true, false, 311, false, F::SevenZip, "Zelkobar - 7Z_SFX作成",
         "\"7zC.sfx\" が未導入です。\r\n 7Z書庫を作成できません。"},
        {"7Z SFX, version 312", kAll, F::SevenZip, true, false, 312, true, F::SevenZip, "Zelkobar - 7Z_SFX作成", ""},
        {"YZ1 SFX without yzdec", kAll, F::Yz1, true, true, 0, false, F::Yz1, "Zelkobar - YZ1_SFX作成",
         "\"yzdec.exe\" が未導入です。\r\n YZ1書庫を作成できません。"},
        {"an unknown format", kAll, static_cast<F>(12), false, false, 0, true, static_cast<F>(12), "", ""},
    };
    // Each case gets its own Recorder and TestEnv, so installed modules and recorded prompts never
    // carry over from one case to the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        TestEnv t;
        t.installModules(c.modules);
        t.archivers.availability.SevenZipVersion = c.sevenZipVersion;
        F format = c.format;
        QString title;
        // The format is rewritten in place and the title is filled in even when the call refuses.
        // The refusal prompt carries that same title, which the else branch checks.
        EXPECT_EQ(PrepareCreationFormat(t.env, &format, c.sfx, c.each, &title), c.ready);
        EXPECT_EQ(format, c.becomes);
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        if (c.ready) {
            EXPECT_TRUE(t.prompts.shown.isEmpty());
        } else {
            ASSERT_EQ(t.prompts.shown.size(), 1);
            EXPECT_EQ(t.prompts.shown[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(t.prompts.shown[0].title, title);
        }
    }
}

TEST(CreationChecks, ExtensionsAndPaths)
{
    // Without sfx, the extension is added only when the name does not already end in the format's
    // own extension, ignoring case. So Docs.LZH and Docs.7Z stay unchanged, Docs.tar.gz is kept
    // for Tgz but gains .tar for Tar, and ZipThroughSevenZip adds .zip. With sfx, the extension is
    // always appended, so Docs.lzh becomes Docs.lzh.lzh.
    const std::tuple<const char *, F, bool, const char *> extensions[] = {
        {"Docs", F::Lzh, false, "Docs.lzh"},          {"Docs.LZH", F::Lzh, false, "Docs.LZH"},
        {"Docs.zip", F::Lzh, false, "Docs.zip.lzh"},  {"Docs.7Z", F::SevenZip, false, "Docs.7Z"},
        {"Docs.tar.gz", F::Tgz, false, "Docs.tar.gz"}, {"Docs.tar.gz", F::Tar, false, "Docs.tar.gz.tar"},
        {"Docs.tar.bz2", F::Tbz, false, "Docs.tar.bz2"}, {"Docs", F::ZipThroughSevenZip, false, "Docs.zip"},
        {"report.sfx$", F::Lzh, true, "report.sfx$.lzh"}, {"Docs.lzh", F::Lzh, true, "Docs.lzh.lzh"},
    };
    for (const auto &[name, format, sfx, expected] : extensions)
        EXPECT_EQ(AddArchiveExtension(QString::fromUtf8(name), format, sfx), QString::fromUtf8(expected)) << name;

    // A trailing slash is ignored when taking the last component, and the parent keeps its own
    // trailing slash. For "/" the last component is "/" and the parent is empty.
    const std::tuple<const char *, const char *, const char *> paths[] = {
        {"/a/b/", "b", "/a/"}, {"/a/b", "b", "/a/"}, {"/a", "a", "/"}, {"/", "/", ""}, {"/書類/報告.doc", "報告.doc", "/書類/"},
    };
    for (const auto &[path, last, parent] : paths) {
        EXPECT_EQ(LastPathComponent(QString::fromUtf8(path)), QString::fromUtf8(last)) << path;
        EXPECT_EQ(ParentFolderOf(QString::fromUtf8(path)), QString::fromUtf8(parent)) << path;
    }
}

// Every module is installed. The LZH and CAB archive checks are scripted to return 1 for the
// "isarc" key, so files under isarc/ count as archives and files under plain/ do not.
class ExistingArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.installModules(kAll);
        recorder.result(QStringLiteral("UnlhaCheckArchive"), 1, QStringLiteral("isarc"));
        recorder.result(QStringLiteral("CabCheckArchive"), 1, QStringLiteral("isarc"));
    }
    Recorder recorder;
    TestEnv t;
    TempTree tree;
};

TEST_F(ExistingArchives, TheBoxesOfTheDropForm)
{
    QString title = QStringLiteral("Zelkobar - LZH書庫作成");
    // An LZH archive: add, overwrite or stop; adding changes the title.
    const QString lzh = tree.file(QStringLiteral("isarc/Docs.lzh"), "x");
    // IdYes maps to Add, and the archive's modification time is kept so the outcome can later be
    // compared against it. The title's creation word becomes the adding word.
    t.prompts.answerResult(IdYes);
    ExistingArchive existing = ConfirmExistingArchive(t.env, lzh, F::Lzh, &title, false, nullptr, false);
    EXPECT_EQ(existing.decision, ExistingArchiveDecision::Add);
    EXPECT_EQ(existing.modified, QFileInfo(lzh).lastModified());
    EXPECT_EQ(title, QStringLiteral("Zelkobar - LZH追加圧縮"));
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("作成する書庫 \"Docs.lzh\" と同じ名前の書庫が\r\n書庫の作成先に既に存在します。\r\n\r\n"
                                                      "指定したﾌｧｲﾙを既存の書庫に追加しますか？"));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[0]),
              QStringList({QStringLiteral("追加圧縮"), QStringLiteral("上書き"), QStringLiteral("作成中止")}));
    // There are three buttons (add, overwrite, stop), and the default is index 2, the stop button.
    EXPECT_EQ(t.prompts.shown[0].defaultIndex, 2);
    EXPECT_TRUE(t.prompts.shown[0].foreground);
    EXPECT_EQ(t.prompts.shown[0].icon, MessageIcon::Question);

    // A CAB archive cannot be added to: overwrite or stop.
    const QString cab = tree.file(QStringLiteral("isarc/Docs.cab"), "x");
    title = QStringLiteral("Zelkobar - CAB書庫作成");
    // For a CAB archive, where adding is impossible, IdOk maps to Overwrite. There are two
    // buttons, and the default is again the stop button.
    t.prompts.answerResult(IdOk);
    existing = ConfirmExistingArchive(t.env, cab, F::Cab, &title, false, nullptr, false);
    EXPECT_EQ(existing.decision, ExistingArchiveDecision::Overwrite);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("作成する書庫 \"Docs.cab\" と同じ名前の書庫が\r\n書庫の作成先に既に存在します。\r\n"
                                                      "作成書庫の形式は、追加圧縮ができません。\r\n\r\n上書きしますか？"));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[1]), QStringList({QStringLiteral("上書き"), QStringLiteral("作成中止")}));
    EXPECT_EQ(t.prompts.shown[1].defaultIndex, 1);

    // A text file named like the archive: overwrite or stop; Esc stops.
    const QString text = tree.file(QStringLiteral("plain/Docs.lzh"), "text");
    title = QStringLiteral("Zelkobar - LZH書庫作成");
    // Escape yields a decision that tests false, so nothing is created.
    t.prompts.answerEscape();
    existing = ConfirmExistingArchive(t.env, text, F::Lzh, &title, false, nullptr, false);
    EXPECT_FALSE(existing.decision);
    EXPECT_EQ(t.prompts.shown[2].text, QStringLiteral("作成する書庫 \"Docs.lzh\" と同じ名前のﾌｧｲﾙが\r\n書庫の作成先に既に存在します。\r\n\r\n上書きしますか？"));

    // Read-only: refused without a question.
    QFile(text).setPermissions(QFileDevice::ReadOwner);
    existing = ConfirmExistingArchive(t.env, text, F::Lzh, &title, false, nullptr, false);
    EXPECT_FALSE(existing.decision);
    EXPECT_EQ(t.prompts.shown[3].text, QStringLiteral("書庫の作成先に、作成する書庫と同じ名前の\r\n読み取り専用ﾌｧｲﾙ \"Docs.lzh\" が存在します。\r\n書庫を作成できません。"));
    EXPECT_EQ(FakePrompts::Captions(t.prompts.shown[3]), QStringList{QStringLiteral("OK")});
}

TEST_F(ExistingArchives, TheWindowFormAndTheAddTitles)
{
    const QString lzh = tree.file(QStringLiteral("isarc/Docs.lzh"), "x");
    QString title = QStringLiteral("Zelkobar - LZH_SFX作成");
    t.prompts.answerResult(IdYes);
    // With both flags set, the message starts with the quoted full path, later lines are indented,
    // and the box is not forced to the foreground. The SFX marker stays in the title while the
    // creation word changes.
    ConfirmExistingArchive(t.env, lzh, F::Lzh, &title, true, nullptr, true);
    EXPECT_EQ(title, QStringLiteral("Zelkobar - LZH_SFX追加圧縮"));
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("\"%1\"\r\n 作成する書庫 \"Docs.lzh\" と同じ名前の書庫が\r\n 書庫の作成先に既に存在します。\r\n\r\n"
                                                      " 指定したﾌｧｲﾙを既存の書庫に追加しますか？").arg(lzh));
    EXPECT_FALSE(t.prompts.shown[0].foreground);

    // Recognising the 7z file needs the archive check and the archive-type query both scripted.
    recorder.result(QStringLiteral("SevenZipCheckArchive"), 1, QStringLiteral("isarc"));
    recorder.result(QStringLiteral("SevenZipGetArchiveType"), 2, QStringLiteral("isarc"));
    const QString sevenZip = tree.file(QStringLiteral("isarc/Docs.7z"), "x");
    for (const auto &[sfx, from, to] : {std::tuple{false, "Zelkobar - 7Z書庫作成", "Zelkobar - 7Z追加圧縮"},
                                        std::tuple{true, "Zelkobar - 7Z_SFX作成", "Zelkobar - 7Z_SFX追加圧縮"}}) {
        title = QString::fromUtf8(from);
        t.prompts.answerResult(IdYes);
        ConfirmExistingArchive(t.env, sevenZip, F::SevenZip, &title, false, nullptr, sfx);
        EXPECT_EQ(title, QString::fromUtf8(to));
    }
}

TEST(CreationChecksOnDisk, AFailedOverwriteLeavesTheOldArchiveAsItWas)
{
    TempTree tree;
    const QString archive = tree.file(QStringLiteral("out/Docs.lzh"), "the old archive");
    // The archive is moved to a name in the same folder, so the original path is free for the new
    // archive. An empty return means the move failed.
    const QString aside = SetAsideArchive(archive);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_EQ(QFileInfo(aside).absolutePath(), QFileInfo(archive).absolutePath());
    // Because nothing was made at the original path, the set-aside copy is moved back byte for
    // byte.
    PutBackOrDiscard(aside, archive);  // nothing new was made: it comes back
    QFile back(archive);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("the old archive"));
    EXPECT_FALSE(QFileInfo::exists(aside));

    // A new archive was made: the old one goes.
    const QString again = SetAsideArchive(archive);
    tree.file(QStringLiteral("out/Docs.lzh"), "the new archive");
    PutBackOrDiscard(again, archive);
    EXPECT_FALSE(QFileInfo::exists(again));
    // The listing includes hidden entries, so even a hidden set-aside file would show up here.
    // Only the new archive remains.
    EXPECT_EQ(QDir(tree.path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Docs.lzh")});
}

TEST(CreationChecksOnDisk, TheOutcomeIsJudgedByResultFileAndTime)
{
    TestEnv t;
    TempTree tree;
    const QString archive = tree.path(QStringLiteral("Docs.lzh"));
    const QString title = QStringLiteral("Zelkobar - LZH書庫作成");
    // A nonzero code fails. The already-reported code and the stop code fail silently, while
    // 0x8019 shows a message.
    EXPECT_FALSE(VerifyCompression(t.env, 0x8019, archive, {}, ExistingArchiveDecision::None, title, false));
    EXPECT_FALSE(VerifyCompression(t.env, kCompressionFailedReported, archive, {}, ExistingArchiveDecision::None, title, false));
    EXPECT_FALSE(VerifyCompression(t.env, 0x8020, archive, {}, ExistingArchiveDecision::None, title, false));  // stopped
    // A zero code with no archive on disk still fails and shows a message.
    EXPECT_FALSE(VerifyCompression(t.env, 0, archive, {}, ExistingArchiveDecision::None, title, false));  // no file
    tree.file(QStringLiteral("Docs.lzh"), "x");
    const QDateTime before = QFileInfo(archive).lastModified();
    // When adding, an unchanged modification time means nothing was added, so the call fails with
    // the adding wording.
    EXPECT_FALSE(VerifyCompression(t.env, 0, archive, before, ExistingArchiveDecision::Add, title, false));  // unchanged
    EXPECT_TRUE(VerifyCompression(t.env, 0, archive, {}, ExistingArchiveDecision::None, title, false));
    QStringList shown;
    for (const MessagePrompt &prompt : t.prompts.shown)
        shown << prompt.text;
    // Only three of the five failures produced a message, which matches the silent codes above.
    EXPECT_EQ(shown, QStringList({QStringLiteral("書庫を作成できませんでした。"), QStringLiteral("書庫を作成できませんでした。"),
                                  QStringLiteral("追加圧縮できませんでした。")}));
    // The long form when the settings may explain it, unless the list is plain.
    t.settings.values[QStringLiteral("AddSysFile")] = QStringLiteral("0");
    ShowCompressionFailed(t.env, title, ExistingArchiveDecision::Overwrite, false);
    EXPECT_TRUE(t.prompts.shown.last().text.startsWith(QStringLiteral("書庫を作成できませんでした。\r\n\r\n隠し属性")));
    ShowCompressionFailed(t.env, title, ExistingArchiveDecision::Add, true);
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("追加圧縮できませんでした。"));
    // A quoted ZIP name with bracket escapes, or an LZH name starting with '-', counts as plain,
    // but an LZH name with simple brackets does not.
    EXPECT_TRUE(PlainFailureMessage(QStringLiteral("\r\n\"a[[]1].txt\""), F::Zip));
    EXPECT_FALSE(PlainFailureMessage(QStringLiteral("\r\n\"a[1].txt\""), F::Lzh));
    EXPECT_TRUE(PlainFailureMessage(QStringLiteral("\r\n\"-x.txt\""), F::Lzh));
}

TEST(CreationChecksOnDisk, RootsAndEmptyFolders)
{
    TestEnv t;
    // Only the root is refused, so the check on the other path adds no prompt.
    EXPECT_TRUE(RefuseDriveRoot(t.env, QStringLiteral("/"), QStringLiteral("T")));
    EXPECT_FALSE(RefuseDriveRoot(t.env, QStringLiteral("/media/stick"), QStringLiteral("T")));
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("ﾄﾞﾗｲﾌﾞは、圧縮対象として指定できません。"));
    // The wording depends on the decision and the per-file flag. Overwrite and None with per-file
    // give the creation and per-file messages; Add gives the adding message.
    ShowNothingToCompress(t.env, ExistingArchiveDecision::Overwrite, QStringLiteral("T"), false);
    ShowNothingToCompress(t.env, ExistingArchiveDecision::None, QStringLiteral("T"), true);
    ShowNothingToCompress(t.env, ExistingArchiveDecision::Add, QStringLiteral("T"), false);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("書庫を作成することができません。\r\n指定したﾌｫﾙﾀﾞには、ﾌｧｲﾙがありません。"));
    EXPECT_EQ(t.prompts.shown[2].text, QStringLiteral("圧縮することができません。\r\n指定したﾌｫﾙﾀﾞには、圧縮対象の\r\nﾌｧｲﾙがありません。"));
    EXPECT_EQ(t.prompts.shown[3].text, QStringLiteral("追加圧縮することができません。\r\n指定したﾌｫﾙﾀﾞには、ﾌｧｲﾙがありません。"));

    TempTree tree;
    tree.file(QStringLiteral("f/b.txt"), "x");
    tree.file(QStringLiteral("f/.hidden"), "x");
    tree.file(QStringLiteral("f/sub/c.txt"), "x");
    QStringList list{QStringLiteral("kept")};
    // The call appends after the existing "kept" entry and puts the prefix on each name. It lists
    // only files directly in the folder, hidden ones included, in the order shown. The subfolder
    // and its file are left out.
    ListFolderEntries(t.env, tree.path(QStringLiteral("f/")), QStringLiteral("f/"), &list, false);
    EXPECT_EQ(list, QStringList({QStringLiteral("kept"), QStringLiteral("f/.hidden"), QStringLiteral("f/b.txt")}));
    // The stop button ends the listing.
    t.events.onPump = [&t] { t.state.StopRequested = true; };
    list.clear();
    ListFolderEntries(t.env, tree.path(QStringLiteral("f/")), QString(), &list, true);
    EXPECT_TRUE(list.isEmpty());
}

}  // namespace
}  // namespace zb
