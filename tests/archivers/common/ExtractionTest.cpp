/*
 * Tests the extraction flow that writes archive entries under a destination folder. Each test
 * builds an Extraction from a Command whose host callbacks point at a Script, then calls open().
 * It feeds entries through createFile and commit, folder, claim and link, or copyHardLink, and
 * reads the verdict from finish(). Script records how often the overwrite and progress callbacks
 * ran and hands out queued answers, so cases can check prompts and cancellation. Looping tests
 * reset script and remove root/out on each row so nothing carries over. The last two tests check
 * how ReadArchivePaths splits a parsed command line into archive, folder and names.
 */
#include "common/Extraction.h"

#include "TestFolder.h"

#include <archiver_api.h>

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

namespace zb::arc {
namespace {

namespace fs = std::filesystem;

// Host callbacks with scripted answers.
struct Script {
    // Overwrite hands these out front first; once the queue is empty, every further prompt gets
    // ARCHIVER_OVERWRITE_NO.
    std::deque<int32_t> answers;
    int asked = 0;
    int progressCalls = 0;
    // Zero-based index of the progress call that returns 1 to cancel. The default -1 never
    // matches, because progressCalls starts at 0 and only grows.
    int cancelAt = -1;
    uint64_t lastDone = 0;
    uint64_t lastTotal = 0;

    // Counts each prompt before answering, so a test can check how many prompts a policy caused.
    static int32_t Overwrite(void *context, void *, const char *)
    {
        auto *s = static_cast<Script *>(context);
        ++s->asked;
        const int32_t a = s->answers.empty() ? ARCHIVER_OVERWRITE_NO : s->answers.front();
        if (!s->answers.empty())
            s->answers.pop_front();
        return a;
    }
    static int32_t Progress(void *context, void *, const char *, uint64_t done, uint64_t total)
    {
        auto *s = static_cast<Script *>(context);
        s->lastDone = done;
        s->lastTotal = total;
        // The post-increment compares this call's index before counting it, so with cancelAt 0 the
        // very first report cancels.
        return s->progressCalls++ == s->cancelAt ? 1 : 0;
    }
};

// Only its address is used, as a non-null owner for the command.
int owner = 0;

class ExtractionTest : public ::testing::Test {
protected:
    ExtractionTest()
    {
        ArchiverHostCallbacks table{};
        // The full struct size marks every callback slot as present; HostTest shows a smaller size
        // hiding the later slots.
        table.size = sizeof table;
        table.context = &script;
        table.overwrite = &Script::Overwrite;
        table.progress = &Script::Progress;
        callbacks.set(&table);
        command.owner = &owner;
        command.callbacks = &callbacks;
    }

    // Every run extracts into root/out. listed marks a run given names to match, which
    // ResultPrecedence shows makes finding none an error.
    ExtractionSettings settings(OverwritePolicy policy = OverwritePolicy::Ask, bool listed = false)
    {
        ExtractionSettings s;
        s.destination = root / "out";
        s.policy = policy;
        s.listed = listed;
        return s;
    }

    // One file entry written through the flow; false when nothing was written.
    static bool Write(Extraction &x, std::string_view name, std::string_view content)
    {
        // A null file is how the flow refuses or skips an entry, and Write reports that as false.
        // The mode and fixed time passed to commit are arbitrary values for these tests.
        std::unique_ptr<OutputFile> file = x.createFile(name);
        if (!file)
            return false;
        EXPECT_TRUE(file->write(content.data(), content.size()));
        x.commit(*file, 0644, 1600000000);
        return true;
    }

    test::TestFolder root;
    Script script;
    HostCallbacks callbacks;
    Command command;
};

// Leading slashes and drive prefixes are dropped and counted as relocated, and names that climb
// out are refused. The two refusals make finish report an unsafe path even though three files were
// written.
TEST_F(ExtractionTest, StoredNamesFollowOneRule)
{
    Extraction x(command, settings());
    ASSERT_EQ(x.open(), ARCHIVER_OK);
    // found() records a matched entry; ResultPrecedence shows that it decides the result only for
    // listed runs.
    x.found();
    EXPECT_TRUE(Write(x, "plain.txt", "p"));
    EXPECT_TRUE(Write(x, "/abs/a.txt", "a"));       // made relative
    EXPECT_TRUE(Write(x, "C:/drive.txt", "d"));     // the drive goes
    EXPECT_FALSE(Write(x, "../up.txt", "u"));       // refused
    // ok/.. cancels out, leaving one more step above the destination, so this is refused like
    // ../up.txt.
    EXPECT_FALSE(Write(x, "ok/../../up2.txt", "u"));
    EXPECT_EQ(x.resolver().relocated(), 2);
    EXPECT_EQ(x.resolver().refused(), 2);
    EXPECT_EQ(x.finish(), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_EQ(test::ReadAll(root / "out/plain.txt"), "p");
    EXPECT_EQ(test::ReadAll(root / "out/abs/a.txt"), "a");
    EXPECT_EQ(test::ReadAll(root / "out/drive.txt"), "d");
    EXPECT_FALSE(fs::exists(root / "up.txt"));
    EXPECT_FALSE(fs::exists(root / "up2.txt"));

    // The names alone, for entries another program unpacks.
    EXPECT_EQ(OutputResolver::RuleFor("a/b"), OutputResolver::NameRule::Plain);
    EXPECT_EQ(OutputResolver::RuleFor("/a/b"), OutputResolver::NameRule::Relocated);
    // A drive prefix without a following slash still counts as relocated.
    EXPECT_EQ(OutputResolver::RuleFor("c:a"), OutputResolver::NameRule::Relocated);
    // A parent step anywhere outranks the leading slash, so the name is refused rather than
    // relocated.
    EXPECT_EQ(OutputResolver::RuleFor("/a/../b"), OutputResolver::NameRule::Refused);
    // Dots that are only part of a name, as in ..x and y.., are not parent steps, so the name
    // stays plain.
    EXPECT_EQ(OutputResolver::RuleFor("..x/y.."), OutputResolver::NameRule::Plain);
}

TEST_F(ExtractionTest, AnAbsoluteNameAloneMakesTheResultUnsafe)
{
    Extraction x(command, settings());
    ASSERT_EQ(x.open(), ARCHIVER_OK);
    // The relocated folder is still created as out/top, yet relocation alone makes finish report
    // an unsafe path.
    x.folder("/top/", 0755, 0);
    EXPECT_EQ(x.finish(), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_TRUE(fs::is_directory(root / "out/top"));

    Extraction admitted(command, settings());
    ASSERT_EQ(admitted.open(), ARCHIVER_OK);
    // admit judges a name without writing anything. It admits the relocated name and refuses the
    // climbing one, and finish still reports unsafe.
    EXPECT_TRUE(admitted.admit("/elsewhere/x"));
    EXPECT_FALSE(admitted.admit("a/../../x"));
    EXPECT_EQ(admitted.finish(), ARCHIVER_ERROR_UNSAFE_PATH);
}

// The order traced by the rows is cancel, then the first failure, then unsafe, then not found. In
// the last row, a listed run with nothing found, a BROKEN_DATA failure and a refused entry still
// ends as USER_CANCEL. The "unsafe over not found" row shows that a recorded NOT_FIND_FILE ranks
// below unsafe, unlike PASSWORD.
TEST_F(ExtractionTest, ResultPrecedence)
{
    const struct {
        const char *name;
        bool listed;
        bool found;
        int32_t failure;     // recorded with fail(); ARCHIVER_OK: none
        bool unsafe;         // an entry refused
        bool cancel;         // the user cancels
        int32_t expected;
    } cases[] = {
        {"clean", false, true, ARCHIVER_OK, false, false, ARCHIVER_OK},
        {"nothing matched", true, false, ARCHIVER_OK, false, false, ARCHIVER_ERROR_NOT_FIND_FILE},
        {"no list: nothing to match", false, false, ARCHIVER_OK, false, false, ARCHIVER_OK},
        {"a failure", false, true, ARCHIVER_ERROR_FILE_CRC, false, false, ARCHIVER_ERROR_FILE_CRC},
        {"unsafe over clean", false, true, ARCHIVER_OK, true, false, ARCHIVER_ERROR_UNSAFE_PATH},
        {"unsafe over not found", true, true, ARCHIVER_ERROR_NOT_FIND_FILE, true, false, ARCHIVER_ERROR_UNSAFE_PATH},
        {"a failure over unsafe", false, true, ARCHIVER_ERROR_PASSWORD, true, false, ARCHIVER_ERROR_PASSWORD},
        {"cancel over everything", true, false, ARCHIVER_ERROR_BROKEN_DATA, true, true, ARCHIVER_ERROR_USER_CANCEL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing out and resetting script keeps each row from seeing files or counts left by the
        // previous one.
        fs::remove_all(root / "out");
        script = Script{};
        if (c.cancel)
            script.cancelAt = 0;
        Extraction x(command, settings(OverwritePolicy::Ask, c.listed));
        ASSERT_EQ(x.open(), ARCHIVER_OK);
        if (c.found)
            x.found();
        if (c.unsafe) {
            EXPECT_FALSE(Write(x, "../escape.txt", "x"));
        }
        // On clean rows this is fail(ARCHIVER_OK), and the clean row expecting OK shows that it
        // records nothing.
        x.fail(c.failure);
        if (c.failure != ARCHIVER_OK)
            x.fail(ARCHIVER_ERROR_CANNOT_WRITE);  // only the first failure counts
        if (c.cancel) {
            // With cancelAt 0 the first report is refused, so progress returns false and the run
            // is cancelled.
            EXPECT_FALSE(x.progress("entry", 0));
        }
        EXPECT_EQ(x.finish(), c.expected);
    }
}

// On success, finish makes one last report of total out of total: setTotal(42) reaches the host as
// done 42 and total 42. After a failure no report is made. A report the host cancels turns an
// otherwise clean run into USER_CANCEL.
TEST_F(ExtractionTest, TheLastProgressReportComesOnlyWhenNothingFailed)
{
    {
        Extraction x(command, settings());
        ASSERT_EQ(x.open(), ARCHIVER_OK);
        x.setTotal(42);
        EXPECT_EQ(x.finish(), ARCHIVER_OK);
        EXPECT_EQ(script.progressCalls, 1);
        EXPECT_EQ(script.lastDone, 42u);
        EXPECT_EQ(script.lastTotal, 42u);
    }
    script = Script{};
    {
        Extraction x(command, settings());
        ASSERT_EQ(x.open(), ARCHIVER_OK);
        x.fail(ARCHIVER_ERROR_BROKEN_DATA);
        EXPECT_EQ(x.finish(), ARCHIVER_ERROR_BROKEN_DATA);
        EXPECT_EQ(script.progressCalls, 0);
    }
    script = Script{};
    script.cancelAt = 0;  // cancelled at the last report
    {
        Extraction x(command, settings());
        ASSERT_EQ(x.open(), ARCHIVER_OK);
        EXPECT_EQ(x.finish(), ARCHIVER_ERROR_USER_CANCEL);
    }
}

// Old files a.txt and b.txt meet new entries. Each row fixes the text each file holds afterwards
// and how many prompts Script saw. Under Ask, ALL and NONE answer for the rest of the run, so one
// prompt covers both files, and CANCEL stops before b.txt.
TEST_F(ExtractionTest, ExistingFilesAndTheOverwritePolicy)
{
    const struct {
        const char *name;
        OverwritePolicy policy;
        std::deque<int32_t> answers;
        const char *a;  // a.txt afterwards
        const char *b;
        int asked;
        int32_t result;
    } cases[] = {
        {"never", OverwritePolicy::Never, {ARCHIVER_OVERWRITE_YES}, "old", "old", 0, ARCHIVER_OK},
        {"always", OverwritePolicy::Always, {ARCHIVER_OVERWRITE_NO}, "new", "new", 0, ARCHIVER_OK},
        {"ask: no, yes", OverwritePolicy::Ask, {ARCHIVER_OVERWRITE_NO, ARCHIVER_OVERWRITE_YES}, "old", "new", 2,
         ARCHIVER_OK},
        {"ask: all sticks", OverwritePolicy::Ask, {ARCHIVER_OVERWRITE_ALL}, "new", "new", 1, ARCHIVER_OK},
        {"ask: none sticks", OverwritePolicy::Ask, {ARCHIVER_OVERWRITE_NONE}, "old", "old", 1, ARCHIVER_OK},
        {"ask: cancel", OverwritePolicy::Ask, {ARCHIVER_OVERWRITE_CANCEL}, "old", "old", 1,
         ARCHIVER_ERROR_USER_CANCEL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "out");
        root.write("out/a.txt", "old");
        root.write("out/b.txt", "old");
        script = Script{};
        script.answers = c.answers;
        Extraction x(command, settings(c.policy));
        ASSERT_EQ(x.open(), ARCHIVER_OK);
        // Breaking once cancelled() is true means b.txt is never offered after a CANCEL answer,
        // which is why only one prompt is counted.
        for (const char *name : {"a.txt", "b.txt"}) {
            // The result is ignored because a skipped file is judged by its content afterwards.
            Write(x, name, "new");
            if (x.cancelled())
                break;
        }
        EXPECT_EQ(x.finish(), c.result);
        EXPECT_EQ(test::ReadAll(root / "out/a.txt"), c.a);
        EXPECT_EQ(test::ReadAll(root / "out/b.txt"), c.b);
        EXPECT_EQ(script.asked, c.asked);
    }
}

TEST_F(ExtractionTest, LinksAndHardLinks)
{
    Extraction x(command, settings(OverwritePolicy::Always));
    ASSERT_EQ(x.open(), ARCHIVER_OK);
    EXPECT_TRUE(Write(x, "dir/a.txt", "A"));
    // claim reserves the link's place under out before link creates it; a relative target that
    // stays inside is kept as given.
    if (const std::optional<Extraction::Claim> claim = x.claim("dir/in"))
        x.link(*claim, "a.txt", 0);
    // From out/out, ../../elsewhere resolves outside the destination, so no link is made and
    // finish reports an unsafe path.
    if (const std::optional<Extraction::Claim> claim = x.claim("out"))
        x.link(*claim, "../../elsewhere", 0);
    // The hard link is made by copying an entry already extracted in this run, so copy.txt gets
    // "A" from dir/a.txt.
    x.copyHardLink("copy.txt", "dir/a.txt", 0644, 0);
    EXPECT_EQ(x.finish(), ARCHIVER_ERROR_UNSAFE_PATH);  // the link pointing out
    EXPECT_EQ(fs::read_symlink(root / "out/dir/in"), "a.txt");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "out/out")));
    EXPECT_EQ(test::ReadAll(root / "out/copy.txt"), "A");

    // A hard link whose file was never extracted.
    Extraction missing(command, settings());
    ASSERT_EQ(missing.open(), ARCHIVER_OK);
    // The target was never written in this run, so finish reports NOT_FIND_FILE instead of
    // creating anything.
    missing.copyHardLink("copy2.txt", "nowhere.txt", 0644, 0);
    EXPECT_EQ(missing.finish(), ARCHIVER_ERROR_NOT_FIND_FILE);
}

// The index counts arguments that are not switches: with "x -a", index 1 is a.gza, and with "-x",
// index 0 is a.cab. out/ is taken as the folder. In the second line, name is not a folder, so the
// folder defaults to ./.
TEST(ArchivePaths, ArchiveFolderAndNames)
{
    CommandLine line;
    ASSERT_EQ(CommandLine::Parse("x -a \"a.gza\" \"out/\" one \"two\"", &line), ARCHIVER_OK);
    ArchivePaths paths;
    ASSERT_EQ(ReadArchivePaths(line, 1, &paths), ARCHIVER_OK);
    EXPECT_EQ(paths.archive, "a.gza");
    EXPECT_EQ(paths.folder, "out/");
    EXPECT_EQ(paths.names, (std::vector<std::string>{"one", "two"}));

    ASSERT_EQ(CommandLine::Parse("-x \"a.cab\" name", &line), ARCHIVER_OK);
    ArchivePaths other;
    ASSERT_EQ(ReadArchivePaths(line, 0, &other), ARCHIVER_OK);
    EXPECT_EQ(other.folder, "./");
    EXPECT_EQ(other.names, (std::vector<std::string>{"name"}));

    ASSERT_EQ(CommandLine::Parse("-x \"\" \"out/\"", &line), ARCHIVER_OK);
    ArchivePaths empty;
    // An empty archive name is a command error by default.
    EXPECT_EQ(ReadArchivePaths(line, 0, &empty), ARCHIVER_ERROR_COMMAND);
    EXPECT_EQ(ReadArchivePaths(line, 0, &empty, {.emptyArchive = true}), ARCHIVER_OK);
    // Index 5 lies past the three arguments, which is a command error rather than an empty result.
    EXPECT_EQ(ReadArchivePaths(line, 5, &empty), ARCHIVER_ERROR_COMMAND);
}

TEST(ArchivePaths, RulesForWritingAndForNamesOnly)
{
    CommandLine line;
    // An archive to write cannot be a folder.
    ASSERT_EQ(CommandLine::Parse("a \"out/\" \"src/\" one", &line), ARCHIVER_OK);
    ArchivePaths written;
    // archiveIsFile refuses an archive argument ending in a slash, which reading without that
    // option accepts.
    EXPECT_EQ(ReadArchivePaths(line, 1, &written, {.archiveIsFile = true}), ARCHIVER_ERROR_COMMAND);
    ArchivePaths read;
    EXPECT_EQ(ReadArchivePaths(line, 1, &read), ARCHIVER_OK);

    // Without a folder, "dir/" after the archive is a name like the others,
    // and the response file's entries follow.
    test::TestFolder dir;
    // The CRLF line end is stripped, as the expected name three shows.
    const std::string list = dir.write("list.txt", "three\r\n");
    ASSERT_EQ(CommandLine::Parse("d \"a.lzh\" \"dir/\" two \"@" + list + "\"", &line), ARCHIVER_OK);
    ArchivePaths names;
    // With folder set to false, dir/ is not taken as the destination, the folder stays ./ and the
    // names from @list follow the names on the line.
    ASSERT_EQ(ReadArchivePaths(line, 1, &names, {.folder = false}), ARCHIVER_OK);
    EXPECT_EQ(names.archive, "a.lzh");
    EXPECT_EQ(names.folder, "./");
    EXPECT_EQ(names.names, (std::vector<std::string>{"dir/", "two", "three"}));
}

}  // namespace
}  // namespace zb::arc
