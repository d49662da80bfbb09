/*
 * Checks the wrapper that calls an archiver module: the fixed byte layout of the entry record,
 * calls and UTF-8 text passed through to a recording module, answers when the module cannot be
 * loaded or lacks functions, and registration of host callbacks. Each test gives Recorder::Install
 * the tree folder and the module's file name, queues results and entries by function name, then
 * loads that file through ArchiverModule. Afterwards it reads back what the calls passed in.
 */
#include "archiver/ArchiverModule.h"

#include "Recorder.h"
#include "TempTree.h"

#include <QFile>
#include <cstddef>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::Recorder;
using test::TempTree;

TEST(ArchiveEntryRecord, LayoutIsPackedToFiveHundredSixtyBytes)
{
    // The module fills this record by byte position, so size and offsets are pinned. fileName
    // starts at 26 and attribute at 542, leaving 516 bytes for the name; mode at 550 ends the
    // record at 560.
    EXPECT_EQ(sizeof(ArchiveEntryRecord), 560u);
    EXPECT_EQ(offsetof(ArchiveEntryRecord, compressedSize), 4u);
    EXPECT_EQ(offsetof(ArchiveEntryRecord, ratio), 20u);
    EXPECT_EQ(offsetof(ArchiveEntryRecord, date), 22u);
    EXPECT_EQ(offsetof(ArchiveEntryRecord, time), 24u);
    EXPECT_EQ(offsetof(ArchiveEntryRecord, fileName), 26u);
    EXPECT_EQ(offsetof(ArchiveEntryRecord, attribute), 542u);
    EXPECT_EQ(offsetof(ArchiveEntryRecord, mode), 550u);
}

TEST(ArchiverModule, CallsReachTheModuleWithUtf8Text)
{
    Recorder recorder;
    TempTree tree;
    Recorder::Install(tree.path(), QStringLiteral("unlha32.dll"));
    recorder.result(QStringLiteral("Unlha"), 32777, QStringLiteral("-x1"));
    recorder.result(QStringLiteral("UnlhaCheckArchive"), 1, QStringLiteral("書庫"));
    recorder.result(QStringLiteral("UnlhaGetVersion"), 267);
    recorder.result(QStringLiteral("UnlhaGetFileCount"), 2);
    // The checks below read back original size 100, compressed size 40 and the date exactly as
    // queued here.
    recorder.entry(QStringLiteral("Unlha"), QStringLiteral("書庫.lzh"), QStringLiteral("文書/a.txt"), 100, 40,
                   0x5A21, 0x6000, QStringLiteral("--A--W"), QStringLiteral("-lh5-"));
    recorder.entry(QStringLiteral("Unlha"), QStringLiteral("書庫.lzh"), QStringLiteral("文書/"), 0, 0);

    ArchiverModule module(ArchiverPrefix::Unlha, tree.path(QStringLiteral("unlha32.dll")));
    ASSERT_TRUE(module.load()) << module.loadError().toStdString();
    const QString archive = tree.path(QStringLiteral("書庫.lzh"));
    const QString rsp = tree.file(QStringLiteral("list.tmp"), "\r\n\"文書\\*\"\r\n");
    // Only the command holding -x1 gets the queued 32777; the listing command without it gets 0.
    EXPECT_EQ(module.run(nullptr, QStringLiteral("x -x1 \"%1\" \"/out/\" \"@%2\"").arg(archive, rsp)), 32777);
    EXPECT_EQ(module.run(nullptr, QStringLiteral("l \"%1\"").arg(archive)), 0);
    EXPECT_EQ(module.checkArchive(archive, 1), 1);
    // This path does not contain the queued text, so the check answers 0.
    EXPECT_EQ(module.checkArchive(tree.path(QStringLiteral("other.lzh")), 1), 0);
    EXPECT_EQ(module.getVersion(), 267);
    EXPECT_EQ(module.getFileCount(archive), 2);

    void *handle = module.openArchive(nullptr, archive, 0);
    ASSERT_NE(handle, nullptr);
    ArchiveEntryRecord record{};
    // Entries come back in the order they were queued, and findNext past the last gives
    // ARCHIVER_FIND_END.
    ASSERT_EQ(module.findFirst(handle, QStringLiteral("*"), &record), 0);
    EXPECT_STREQ(record.fileName, "文書/a.txt");
    EXPECT_EQ(record.originalSize, 100u);
    EXPECT_EQ(record.date, 0x5A21);
    int64_t original = 0, compressed = 0;
    EXPECT_TRUE(module.getEntrySizesEx(handle, &original, &compressed));
    EXPECT_EQ(compressed, 40);
    ASSERT_EQ(module.findNext(handle, &record), 0);
    EXPECT_STREQ(record.fileName, "文書/");
    EXPECT_EQ(module.findNext(handle, &record), ARCHIVER_FIND_END);
    // The totals add the two entries: 100 + 0 original and 40 + 0 compressed.
    EXPECT_EQ(module.getArcOriginalSize(handle), 100u);
    int64_t total = 0;
    EXPECT_TRUE(module.getArcCompressedSizeEx(handle, &total));
    EXPECT_EQ(total, 40);
    EXPECT_EQ(module.closeArchive(handle), 0);

    const QList<test::RecordedCall> main = recorder.calls(QStringLiteral("Unlha"));
    // Only the two run calls reach the main function. A null owner is recorded as 0.
    ASSERT_EQ(main.size(), 2);
    EXPECT_EQ(main[0].field(QStringLiteral("cmd")), QStringLiteral("x -x1 \"%1\" \"/out/\" \"@%2\"").arg(archive, rsp));
    EXPECT_EQ(main[0].responseFiles, QStringList{QStringLiteral("\r\n\"文書\\*\"\r\n")});
    EXPECT_EQ(main[0].field(QStringLiteral("owner")), QStringLiteral("0"));
}

TEST(ArchiverModule, NullHandlesAreAnsweredNotCrashed)
{
    Recorder recorder;
    TempTree tree;
    Recorder::Install(tree.path(), QStringLiteral("cab32.dll"));
    // A result of 1 for the open call makes it fail, so the wrapper hands back a null handle.
    recorder.result(QStringLiteral("CabOpenArchive"), 1);  // the open fails
    ArchiverModule module(ArchiverPrefix::Cab, tree.path(QStringLiteral("cab32.dll")));
    void *handle = module.openArchive(nullptr, tree.path(QStringLiteral("x.cab")), 0);
    EXPECT_EQ(handle, nullptr);
    ArchiveEntryRecord record{};
    // findFirst on a null handle answers with a nonzero result, and closeArchive on it answers 0.
    EXPECT_NE(module.findFirst(handle, QStringLiteral("*"), &record), 0);
    EXPECT_EQ(module.closeArchive(handle), 0);
}

TEST(ArchiverModule, AModuleThatCannotBeLoadedGivesCallsThatCannotBeMade)
{
    TempTree tree;
    // Four ways to fail loading: non-ELF content, an empty file, an absent file and an empty path.
    const QString cases[] = {
        tree.file(QStringLiteral("text.dll"), "MZ not an ELF object"),
        tree.file(QStringLiteral("empty.dll"), ""),
        tree.path(QStringLiteral("missing.dll")),
        QString(),
    };
    for (const QString &path : cases) {
        ArchiverModule module(ArchiverPrefix::SevenZip, path);
        EXPECT_FALSE(module.load()) << path.toStdString();
        EXPECT_FALSE(module.loadError().isEmpty());
        // An empty optional, not a number, so a call that could not be made never looks like a
        // module's return code.
        EXPECT_EQ(module.run(nullptr, QStringLiteral("x \"a.7z\"")), std::nullopt);
        EXPECT_FALSE(module.canRun());
        EXPECT_EQ(module.getFileCount(QStringLiteral("a.7z")), -1);
        QString password = QStringLiteral("untouched");
        EXPECT_NE(module.getDefaultPassword(nullptr, &password), 0);
        EXPECT_NE(module.passwordDialog(nullptr, &password), 0);
        // Failed password calls leave the caller's string untouched.
        EXPECT_EQ(password, QStringLiteral("untouched"));
        EXPECT_EQ(module.checkArchive(QStringLiteral("a.7z"), 0), 0);
        EXPECT_EQ(module.getArchiveType(QStringLiteral("a.7z")), 0);
        EXPECT_EQ(module.getVersion(), 0);
        EXPECT_EQ(module.openArchive(nullptr, QStringLiteral("a.7z"), 0), nullptr);
        ArchiveEntryRecord record{};
        // Find calls answer with the end marker rather than an error code.
        EXPECT_EQ(module.findFirst(nullptr, QStringLiteral("*"), &record), ARCHIVER_FIND_END);
        EXPECT_EQ(module.findNext(nullptr, &record), ARCHIVER_FIND_END);
        int64_t size = 0;
        EXPECT_FALSE(module.getArcCompressedSizeEx(nullptr, &size));
    }
}

TEST(ArchiverModule, AModuleWithoutAFunctionGivesCallsThatCannotBeMade)
{
    // A real shared object that exports nothing of the archiver API.
    TempTree tree;
    const QString libc = tree.path(QStringLiteral("unzip32.dll"));
    // A system library copied under a module's file name, taken from whichever of two usual
    // locations exists.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"), libc)
                || QFile::copy(QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1"), libc));
    ArchiverModule module(ArchiverPrefix::UnZip, libc);
    // Loading succeeds; only the calls whose functions are absent cannot be made.
    EXPECT_TRUE(module.load());
    EXPECT_EQ(module.run(nullptr, QStringLiteral("-x \"a.zip\"")), std::nullopt);
    EXPECT_EQ(module.getFileCount(QStringLiteral("a.zip")), -1);
    ArchiveEntryRecord record{};
    EXPECT_EQ(module.findFirst(nullptr, QStringLiteral("*"), &record), ARCHIVER_FIND_END);
}

TEST(ArchiverModule, HostCallbacksAreRegisteredAtLoad)
{
    Recorder recorder;
    TempTree tree;
    Recorder::Install(tree.path(), QStringLiteral("tar32.dll"));
    ArchiverHostCallbacks callbacks{};
    // The size field is set to the structure's own size before it is handed over.
    callbacks.size = sizeof callbacks;
    {
        ArchiverModule module(ArchiverPrefix::Tar, tree.path(QStringLiteral("tar32.dll")));
        module.setHostCallbacks(&callbacks);
        // Setting callbacks does not load the module; getVersion loads it, and leaving the scope
        // destroys the module and unloads it.
        EXPECT_TRUE(recorder.calls().isEmpty());  // not loaded yet
        module.getVersion();
    }
    const QList<test::RecordedCall> registered = recorder.calls(QStringLiteral("TarSetHostCallbacks"));
    // Registered with the callbacks at load, then cleared with 0 at unload.
    ASSERT_EQ(registered.size(), 2);  // registered at load, removed at unload
    EXPECT_EQ(registered[0].field(QStringLiteral("callbacks")), QStringLiteral("set"));
    EXPECT_EQ(registered[1].field(QStringLiteral("callbacks")), QStringLiteral("0"));
}

}  // namespace
}  // namespace zb
