// Compression of dropped items against the recording module: names,
// destinations, entries, the existing-archive decisions and the judgement
// of the outcome, with every box kept by the fake prompts.

#include "compress/DropCompression.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"
#include "core/Messages.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::Recorder;
using test::TempTree;
using test::TestEnv;
using F = CreationFormatIndex;

// The eight module files installed into the fake environment, so the format lookups in these tests
// find a module.
const QStringList kModules = {
    QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll"), QStringLiteral("cab32.dll"),
    QStringLiteral("tar32.dll"),   QStringLiteral("bga32.dll"),   QStringLiteral("7-zip32.dll"),
    QStringLiteral("Zip32j.dll"),  QStringLiteral("Zip32.dll")};

class DropCompression : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.installModules(kModules);
        // Every archive command makes its archive, as a module would.
        for (const char *function : {"Unlha", "Zip", "Cab", "Tar", "Bga", "SevenZip"})
            recorder.create(QString::fromLatin1(function));
        // Ends with a slash, so expected paths can be built by plain concatenation.
        desktop = t.folders.paths[SpecialFolder::Desktop] + QLatin1Char('/');
    }

    // A null sfx passes false. A negative folders is replaced by the count of directories among
    // paths, so tests give it only to override that count.
    QString compress(const QStringList &paths, F format = F::Lzh, bool *sfx = nullptr, int folders = -1)
    {
        bool selfExtracting = sfx != nullptr && *sfx;
        int folderCount = 0;
        for (const QString &path : paths)
            folderCount += QFileInfo(path).isDir() ? 1 : 0;
        // The number of items is the size of paths. The value selfExtracting ends with is copied
        // back, so a test can see whether the call cleared it.
        const QString result = CompressDroppedItems(t.env, paths, static_cast<int>(paths.size()),
                                                    folders < 0 ? folderCount : folders, &selfExtracting, &format);
        if (sfx != nullptr)
            *sfx = selfExtracting;
        return result;
    }
    // The one archive call: its function, command line and list.
    test::RecordedCall onlyCall(const QString &function)
    {
        const QList<test::RecordedCall> calls = recorder.calls(function);
        EXPECT_EQ(calls.size(), 1) << function.toStdString();
        // value(0) yields a default call when none was recorded, so the checks after a failed
        // count fail instead of indexing out of range.
        return calls.value(0);
    }
    // The first response file is the list that the command passes after its trailing "@ argument.
    QString list(const test::RecordedCall &call) { return call.responseFiles.value(0); }

    Recorder recorder;
    TestEnv t;
    TempTree tree;
    QString desktop;
};

TEST_F(DropCompression, OneFileBesideItself)
{
    // ArcOpt 2 puts the archive beside the dropped file: the command names Work/Report.lzh and
    // uses Work/ as the base folder.
    t.settings.values[QStringLiteral("ArcOpt")] = QStringLiteral("2");
    const QString report = tree.file(QStringLiteral("Work/Report.doc"), "x");
    EXPECT_EQ(compress({report}), QString());
    const test::RecordedCall call = onlyCall(QStringLiteral("Unlha"));
    const QString work = tree.path(QStringLiteral("Work/"));
    EXPECT_TRUE(call.field(QStringLiteral("cmd")).startsWith(
        QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"%1Report.lzh\" \"%1\" \"@").arg(work)));
    // A drop's list begins with an empty line, unlike the lists of individual compression.
    EXPECT_EQ(list(call), QStringLiteral("\r\n\"Report.doc\"\r\n"));
    EXPECT_EQ(call.field(QStringLiteral("owner")), QStringLiteral("0"));
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    EXPECT_TRUE(t.state.DropMode);
}

TEST_F(DropCompression, DefaultNames)
{
    // Several items: the parent folder's name, or the mount's when it is one.
    const QString a = tree.file(QStringLiteral("Parent/a.txt"), "x");
    const QString b = tree.file(QStringLiteral("Parent/b.txt"), "x");
    compress({a, b});
    // With ArcOpt unset, two files from Parent give Parent.lzh on the Desktop.
    EXPECT_TRUE(onlyCall(QStringLiteral("Unlha")).field(QStringLiteral("cmd")).contains(QStringLiteral("\"%1Parent.lzh\"").arg(desktop)));

    // Clearing the log keeps onlyCall's count of one to the next drop.
    recorder.clearLog();
    // Scripting STICK as an existing, ready drive makes the items' parent a mount root, so the
    // name becomes STICK_Drive.
    DriveState stick;
    stick.drive = tree.path(QStringLiteral("STICK"));
    stick.exists = stick.ready = true;
    t.drives.script(tree.path(QStringLiteral("STICK")), {stick});
    compress({tree.file(QStringLiteral("STICK/a.txt"), "x"), tree.file(QStringLiteral("STICK/b.txt"), "x")});
    EXPECT_TRUE(onlyCall(QStringLiteral("Unlha")).field(QStringLiteral("cmd")).contains(QStringLiteral("\"%1STICK_Drive.lzh\"").arg(desktop)));

    // A lone folder keeps its whole name; a lone file loses its extension.
    recorder.clearLog();
    tree.file(QStringLiteral("Release.old/x.txt"), "x");
    compress({tree.path(QStringLiteral("Release.old"))});
    EXPECT_TRUE(onlyCall(QStringLiteral("Unlha")).field(QStringLiteral("cmd")).contains(QStringLiteral("\"%1Release.old.lzh\"").arg(desktop)));
    recorder.clearLog();
    // The file sits in a folder named file, so its path differs from the folder of the same name
    // above.
    compress({tree.file(QStringLiteral("file/Release.old"), "x")});
    EXPECT_TRUE(onlyCall(QStringLiteral("Unlha")).field(QStringLiteral("cmd")).contains(QStringLiteral("\"%1Release.lzh\"").arg(desktop)));
}

TEST_F(DropCompression, ALoneFolderAndAnEmptyOne)
{
    // For a lone folder, the folder itself becomes the base and the list holds only "*".
    t.settings.values[QStringLiteral("ArcOpt")] = QStringLiteral("2");
    tree.file(QStringLiteral("Data/a.txt"), "x");
    compress({tree.path(QStringLiteral("Data"))});
    const test::RecordedCall call = onlyCall(QStringLiteral("Unlha"));
    const QString data = tree.path(QStringLiteral("Data/"));
    EXPECT_TRUE(call.field(QStringLiteral("cmd")).contains(QStringLiteral("\"%1Data.lzh\" \"%1\" \"@").arg(data)));
    EXPECT_EQ(list(call), QStringLiteral("\r\n\"*\"\r\n"));

    recorder.clearLog();
    // An empty folder makes no call and shows one box, titled for LZH creation.
    compress({tree.folder(QStringLiteral("Empty"))});
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha")).isEmpty());
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - LZH書庫作成"));
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("書庫を作成することができません。\r\n指定したﾌｫﾙﾀﾞには、ﾌｧｲﾙがありません。"));
}

TEST_F(DropCompression, EntriesOfZipAndTar)
{
    const QString odd = tree.file(QStringLiteral("in/a[1].txt"), "x");
    const QString dash = tree.file(QStringLiteral("in/-x.txt"), "x");
    // ZIP entries are escaped: a[1].txt becomes a[[]1].txt and -x.txt gets ./ in front. The LZH
    // list below keeps both names as they are.
    compress({odd, dash}, F::Zip);
    EXPECT_EQ(list(onlyCall(QStringLiteral("Zip"))), QStringLiteral("\r\n\"a[[]1].txt\"\r\n\"./-x.txt\"\r\n"));
    recorder.clearLog();
    compress({odd, dash}, F::Lzh);
    EXPECT_EQ(list(onlyCall(QStringLiteral("Unlha"))), QStringLiteral("\r\n\"a[1].txt\"\r\n\"-x.txt\"\r\n"));

    // TAR without subfolders: a folder gives its own files only.
    t.settings.values[QStringLiteral("ArcSubFolder")] = QStringLiteral("0");
    tree.file(QStringLiteral("tar/Docs/a.txt"), "x");
    tree.file(QStringLiteral("tar/Docs/Sub/b.txt"), "x");
    const QString file = tree.file(QStringLiteral("tar/z.txt"), "x");
    recorder.clearLog();
    // The expected list puts the file z.txt before Docs/a.txt, although Docs was dropped first,
    // and Sub/b.txt is left out.
    compress({tree.path(QStringLiteral("tar/Docs")), file}, F::Tar);
    EXPECT_EQ(list(onlyCall(QStringLiteral("Tar"))), QStringLiteral("\r\n\"z.txt\"\r\n\"Docs/a.txt\"\r\n"));
    recorder.clearLog();
    // Dropped alone, Docs becomes the base folder, and its file is listed without the Docs/
    // prefix.
    compress({tree.path(QStringLiteral("tar/Docs"))}, F::Tar);
    const test::RecordedCall alone = onlyCall(QStringLiteral("Tar"));
    EXPECT_TRUE(alone.field(QStringLiteral("cmd")).contains(QStringLiteral("\" \"%1\" \"@").arg(tree.path(QStringLiteral("tar/Docs/")))));
    EXPECT_EQ(list(alone), QStringLiteral("\r\n\"a.txt\"\r\n"));
}

TEST_F(DropCompression, SelfExtractingRoutes)
{
    const QString report = tree.file(QStringLiteral("in/report.txt"), "x");
    bool sfx = true;
    // With sfx set, the result is the path of the intermediate archive on the Desktop, named with
    // .sfx$ before the extension, and sfx stays true.
    EXPECT_EQ(compress({report}, F::Lzh, &sfx), desktop + QStringLiteral("report.sfx$.lzh"));
    EXPECT_TRUE(sfx);

    // The intermediate name is taken: refused before anything is made.
    recorder.clearLog();
    // The recorder's creation left report.sfx$.lzh behind from the first call, so this call finds
    // the name taken.
    EXPECT_EQ(compress({report}, F::Lzh, &sfx), QString());
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha")).isEmpty());
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("書庫を作成することができません。\r\n別の名前で作成するか、作成先を\r\n変更して下さい。"));
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - LZH_SFX作成"));
    // Removed so that the next step does not meet the taken name again.
    QFile::remove(desktop + QStringLiteral("report.sfx$.lzh"));

    // report.exe is an LZH archive: adding goes into it directly.
    QFile exe(desktop + QStringLiteral("report.exe"));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.write("MZ existing");
    exe.close();
    // QFileDevice::setFileTime needs an open file, hence the reopen in Append mode, which leaves
    // the content as written.
    ASSERT_TRUE(exe.open(QIODevice::Append));  // made a minute ago
    exe.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    exe.close();
    // The archive check is scripted to answer 1 for report.exe, which makes the existing EXE count
    // as an LZH archive.
    recorder.result(QStringLiteral("UnlhaCheckArchive"), 1, QStringLiteral("report.exe"));
    t.prompts.shown.clear();
    // IdYes answers the add question. The add then writes into report.exe, clears sfx and returns
    // an empty string.
    t.prompts.answerResult(IdYes);
    recorder.clearLog();
    sfx = true;
    EXPECT_EQ(compress({report}, F::Lzh, &sfx), QString());
    EXPECT_FALSE(sfx);
    EXPECT_TRUE(onlyCall(QStringLiteral("Unlha")).field(QStringLiteral("cmd")).contains(QStringLiteral("\"%1report.exe\"").arg(desktop)));
    ASSERT_EQ(t.prompts.shown.size(), 1) << t.prompts.shown.last().text.toStdString();
    EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - LZH_SFX作成"));
}

TEST_F(DropCompression, ACancelledNameAndAFailedOverwrite)
{
    const QString report = tree.file(QStringLiteral("in/report.txt"), "x");
    // ArcName 0 shows the name dialog with report as its initial name. With no scripted answer the
    // dialog is cancelled, so no call is made and no box is shown.
    t.settings.values[QStringLiteral("ArcName")] = QStringLiteral("0");
    compress({report});
    ASSERT_EQ(t.nameDialog.shown.size(), 1);
    EXPECT_EQ(t.nameDialog.shown[0].mode, NameDialogMode::ArchiveName);
    EXPECT_EQ(t.nameDialog.shown[0].initialName, QStringLiteral("report"));
    EXPECT_TRUE(t.nameDialog.shown[0].topMost);
    EXPECT_TRUE(recorder.calls(QStringLiteral("Unlha")).isEmpty());
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    // Removing ArcName again lets the next drop take its default name without the dialog.
    t.settings.values.remove(QStringLiteral("ArcName"));

    // Overwriting an old archive with a module that fails: the old one is back.
    QFile old(desktop + QStringLiteral("report.lzh"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old archive");
    old.close();
    // A nonzero result from the Unlha call makes the creation fail.
    recorder.result(QStringLiteral("Unlha"), 0x8005);
    t.prompts.answerResult(IdOk);  // a file that is no LZH archive: 上書き
    recorder.clearLog();
    compress({report});
    // Two boxes: the overwrite question and the failure message.
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("書庫を作成できませんでした。"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old archive"));
    // Only report.lzh is left: the old archive was restored and no set-aside copy remains.
    EXPECT_EQ(QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.lzh")});
}

TEST_F(DropCompression, AnAddThatChangedNothingIsAFailure)
{
    const QString report = tree.file(QStringLiteral("in/report.txt"), "x");
    QFile old(desktop + QStringLiteral("report.lzh"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an lzh archive");
    old.close();
    // The check answers 1, so the existing file counts as an LZH archive and the add question is
    // asked.
    recorder.result(QStringLiteral("UnlhaCheckArchive"), 1, QStringLiteral("report.lzh"));
    recorder.create(QStringLiteral("Unlha"), false);  // the module answers 0 and writes nothing
    t.prompts.answerResult(IdYes);              // 追加圧縮
    compress({report});
    ASSERT_EQ(t.prompts.shown.size(), 2);
    EXPECT_EQ(t.prompts.shown[1].title, QStringLiteral("Zelkobar - LZH追加圧縮"));
    EXPECT_EQ(t.prompts.shown[1].text, QStringLiteral("追加圧縮できませんでした。"));
    // The add did run, as its a command shows. The file was left unchanged, and that alone is
    // judged a failure.
    EXPECT_TRUE(onlyCall(QStringLiteral("Unlha")).field(QStringLiteral("cmd")).startsWith(QStringLiteral("a -jm2 ")));
}

}  // namespace
}  // namespace zb
