// Extraction: the six uses and their overwrite rules, lists, flattening,
// data left as it is, passwords, cancelling.

#include "ZipFixture.h"

namespace zb::test::modules {
namespace {

// Only its address matters: it is passed as the owner argument of extract, and the end of
// SixUsesAndExistingFiles expects no overwrite question when no owner is given.
int owner = 0;  // any non-NULL owner
const fs::path kCorpus = ZB_CORPUS_DIR;

// Each case puts an old a.txt and b.txt where the extraction will write, then checks the content
// of each file, the number of overwrite questions and whether the new c.txt appears. For example,
// "B yes / no" answers YES to a.txt and NO to b.txt, so a.txt holds new-a, b.txt keeps old-b, and
// two questions are asked.
TEST_F(UnzipTest, SixUsesAndExistingFiles)
{
    const fs::path archive = dir / "new.zip";
    WriteZip(archive, {{"a.txt", "new-a"}, {"sub/b.txt", "new-b"}, {"sub/c.txt", "new-c"}});
    // The list is not in archive order. In "E no / yes, flat" the first answer, NO, still lands on
    // a.txt and YES on b.txt, so the questions are expected in archive order, not list order.
    const std::vector<std::string> list = {"sub/b.txt", "a.txt", "sub/c.txt"};
    const struct {
        const char *name;
        const char *switches;
        bool withList;
        bool flat;
        // Scripted replies, one per overwrite question. asked is the number of questions expected:
        // "B none" answers NONE once and keeps both old files without a second question, and "D
        // all" answers ALL once and replaces both.
        std::deque<int32_t> answers;
        int32_t result;
        const char *a, *b;
        size_t asked;
    } cases[] = {
        {"A never overwrites", "-x -n -a ", false, false, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old-a", "old-b", 0},
        {"C never overwrites, no dialogs", "-x -n -a --i ", false, false, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK,
         "old-a", "old-b", 0},
        {"F overwrites silently, flat", "-x -j -o -a --i ", true, true, {ARCHIVER_OVERWRITE_NO}, ARCHIVER_OK,
         "new-a", "new-b", 0},
        {"B yes / no", "-x -a ", false, false, {ARCHIVER_OVERWRITE_YES, ARCHIVER_OVERWRITE_NO}, ARCHIVER_OK,
         "new-a", "old-b", 2},
        {"B none", "-x -a ", false, false, {ARCHIVER_OVERWRITE_NONE}, ARCHIVER_OK, "old-a", "old-b", 1},
        {"D all", "-x -a ", true, false, {ARCHIVER_OVERWRITE_ALL}, ARCHIVER_OK, "new-a", "new-b", 1},
        {"E cancel", "-x -j -a ", true, true, {ARCHIVER_OVERWRITE_CANCEL}, ARCHIVER_ERROR_USER_CANCEL, "old-a",
         "old-b", 1},
        {"E no / yes, flat", "-x -j -a ", true, true, {ARCHIVER_OVERWRITE_NO, ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK,
         "old-a", "new-b", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        // With -j, sub/b.txt lands at out/b.txt, so the old file is placed where the flattened
        // entry will go.
        const fs::path b = c.flat ? out / "b.txt" : out / "sub/b.txt";
        // The old files and the answers are set up for this case alone. scene.host is where the
        // questions are counted.
        ExistingFiles scene(unzip, out, {{"a.txt", "old-a"}, {c.flat ? "b.txt" : "sub/b.txt", "old-b"}}, c.answers);
        // The list is passed only in the cases that test it, while an owner is always passed, so
        // each case can be asked questions.
        EXPECT_EQ(extract(c.switches, archive, out, c.withList ? &list : nullptr, &owner), c.result);
        EXPECT_EQ(ReadFile(out / "a.txt"), c.a);
        EXPECT_EQ(ReadFile(b), c.b);
        // Cases whose switches expect no dialog also expect zero questions, even though an answer
        // is queued.
        EXPECT_EQ(scene.host.overwriteAsked.size(), c.asked);
        // A file that was not there is written unless the user cancelled.
        const fs::path cFile = c.flat ? out / "c.txt" : out / "sub/c.txt";
        // In "E cancel" the cancel comes at the first question, a.txt, so sub/c.txt, later in the
        // archive, must not be written.
        EXPECT_EQ(fs::exists(cFile), c.result == ARCHIVER_OK);
        // Flattened runs must not create sub, and full-path runs must not drop c.txt at the top.
        EXPECT_FALSE(fs::exists(c.flat ? out / "sub" : out / "c.txt"));
        EXPECT_TRUE(Leftovers(out).empty());
        // Both folders that entries can land in are checked, because a flattened run writes
        // everything into out.
        EXPECT_TRUE(Leftovers(c.flat ? out : out / "sub").empty());
    }
    // Without an owner nobody is asked and existing files stay.
    ScriptedHost host;
    // ALL would allow every overwrite if it were read. The check below expects it never to be
    // read, because extract gets no owner here.
    host.overwriteAnswers = {ARCHIVER_OVERWRITE_ALL};
    unzip.setHostCallbacks(host.table());
    EXPECT_EQ(extract("-x -a ", archive, dir / "out"), ARCHIVER_OK);
    EXPECT_TRUE(host.overwriteAsked.empty());
}

TEST_F(UnzipTest, ListEntries)
{
    const fs::path archive = dir / "tree.zip";
    // Both "[1].txt" and "1.txt" are stored, so a bracket pattern can match either a literal name
    // or a character class.
    WriteZip(archive, {{"doc/", ""},
                       {"doc/img/", ""},
                       {"doc/img/p.png", "png"},
                       {"doc/a.txt", "doc-a"},
                       {"a.txt", "top-a"},
                       {"docs/x.txt", "x"},
                       {"[1].txt", "bracket"},
                       {"1.txt", "one"},
                       {"x[1]/f.txt", "in x[1]"}});
    // tree is the expected destination. Folders appear only when full paths are kept, so flattened
    // runs list files alone.
    const struct {
        const char *name;
        const char *switches;
        std::vector<std::string> list;
        std::map<std::string, std::string> tree;
    } cases[] = {
        {"folders and files, full paths", "-x -a ", {"doc/img/*", "doc/a.txt"},
         {{"doc", "folder"}, {"doc/img", "folder"}, {"doc/img/p.png", "file:png"}, {"doc/a.txt", "file:doc-a"}}},
        {"a name matches the full path only", "-x -a ", {"a.txt"}, {{"a.txt", "file:top-a"}}},
        {"flattened", "-x -j -a ", {"doc/*"}, {{"p.png", "file:png"}, {"a.txt", "file:doc-a"}}},
        {"escaped bracket is literal", "-x -a ", {"[[]1].txt"}, {{"[1].txt", "file:bracket"}}},
        {"bracket is a class", "-x -a ", {"[12].txt"}, {{"1.txt", "file:one"}}},
        {"a name held literally wins", "-x -a ", {"[1].txt"}, {{"[1].txt", "file:bracket"}}},
        {"folder named with brackets", "-x -a ", {"x[1]/*"}, {{"x[1]", "folder"}, {"x[1]/f.txt", "file:in x[1]"}}},
        {"wildcards", "-x -a ", {"doc/*.txt"}, {{"doc", "folder"}, {"doc/a.txt", "file:doc-a"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        // The destination is emptied so each case's tree shows only what that case extracted.
        fs::remove_all(out);
        EXPECT_EQ(extract(c.switches, archive, out, &c.list), ARCHIVER_OK);
        EXPECT_EQ(Tree(out), c.tree);
    }
    // A pattern that matches no entry is expected to fail the whole run, not succeed with nothing
    // written.
    const std::vector<std::string> none = {"nothing.txt"};
    EXPECT_EQ(extract("-x -a ", archive, dir / "none", &none), ARCHIVER_ERROR_NOT_FIND_FILE);
}

// The text entry has CRLF endings and a trailing 0x1A byte, the binary ends in mixed line breaks,
// and the third uses bare LF. All three must come back byte for byte.
TEST_F(UnzipTest, ExtractionNeverConvertsData)
{
    const fs::path archive = dir / "data.zip";
    const std::string text = "line one\r\nline two\r\n\x1a";
    const std::string binary = NoiseBytes(100000, 7) + std::string("\r\n\n\r", 4);
    WriteZip(archive, {{"text.txt", text}, {"data.bin", binary}, {"unix.txt", "a\nb\n"}});
    EXPECT_EQ(extract("-x -n -a ", archive, dir / "out"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out/text.txt"), text);
    EXPECT_EQ(ReadFile(dir / "out/data.bin"), binary);
    EXPECT_EQ(ReadFile(dir / "out/unix.txt"), "a\nb\n");
}

// A password is expected to work only when callbacks exist and dialogs are allowed. With --i or a
// null callback table, even the right password ends in ARCHIVER_ERROR_PASSWORD.
TEST_F(UnzipTest, EncryptedEntries)
{
    const fs::path pkware = kCorpus / "test_read_format_zip_traditional_encryption_data.zip";
    const fs::path aes = kCorpus / "test_read_format_zip_winzip_aes256.zip";
    const struct {
        const char *name;
        fs::path archive;
        const char *switches;
        bool callbacks;
        std::string password;
        int32_t result;
        const char *file;
    } cases[] = {
        {"PKWARE, right password", pkware, "-x -a ", true, "12345678", ARCHIVER_OK, "foo.txt"},
        {"PKWARE, wrong password", pkware, "-x -a ", true, "wrong", ARCHIVER_ERROR_PASSWORD, "foo.txt"},
        {"PKWARE, no password given", pkware, "-x -a ", true, "", ARCHIVER_ERROR_PASSWORD, "foo.txt"},
        {"PKWARE, dialogs off", pkware, "-x -n -a --i ", true, "12345678", ARCHIVER_ERROR_PASSWORD, "foo.txt"},
        {"PKWARE, no callbacks", pkware, "-x -a ", false, "12345678", ARCHIVER_ERROR_PASSWORD, "foo.txt"},
        {"AES, right password", aes, "-x -a ", true, "password", ARCHIVER_OK, "README"},
        {"AES, wrong password", aes, "-x -a ", true, "passwort", ARCHIVER_ERROR_PASSWORD, "README"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        ScriptedHost host;
        host.password = c.password;
        // A null table removes the callbacks, so the host has no way to supply the password.
        unzip.setHostCallbacks(c.callbacks ? host.table() : nullptr);
        EXPECT_EQ(extract(c.switches, c.archive, out, nullptr, &owner), c.result);
        // A failed entry must not leave a file behind, and a successful one must exist.
        EXPECT_EQ(fs::exists(out / c.file), c.result == ARCHIVER_OK);
        EXPECT_TRUE(Leftovers(out).empty());
    }

    // The content is what reference tools decrypt.
    unzip.setHostCallbacks(nullptr);
    ScriptedHost host;
    host.password = "12345678";
    unzip.setHostCallbacks(host.table());
    // ASSERT, because the comparison below reads this output.
    ASSERT_EQ(extract("-x -a ", pkware, dir / "pk", nullptr, &owner), ARCHIVER_OK);
    // RequireTool is false when the tool is missing, and then only our own extraction is checked.
    if (RequireTool("unzip")) {
        std::string expected;
        // unzip -p writes the decrypted entry to standard output, captured into expected.
        ASSERT_EQ(RunTool({"unzip", "-p", "-P", "12345678", pkware.string(), "foo.txt"}, {}, &expected), 0);
        EXPECT_EQ(ReadFile(dir / "pk/foo.txt"), expected);
    }
    host.password = "password";
    ASSERT_EQ(extract("-x -a ", aes, dir / "aes", nullptr, &owner), ARCHIVER_OK);
    if (RequireTool("7zz")) {
        // 7zz extracts into a separate folder, aes7, so its README can be compared with ours.
        ASSERT_EQ(RunTool({"7zz", "x", "-y", "-ppassword", "-o" + (dir / "aes7").string(), aes.string()}), 0);
        EXPECT_EQ(ReadFile(dir / "aes/README"), ReadFile(dir / "aes7/README"));
    }
}

TEST_F(UnzipTest, CancelRemovesThePartialFile)
{
    const fs::path archive = dir / "big.zip";
    // The first entry is 3 << 20 = 3,145,728 bytes. The run is expected to stop inside it, leaving
    // neither that file in part nor the second file.
    WriteZip(archive, {{"first.bin", NoiseBytes(3 << 20, 3)}, {"second.bin", "2"}});
    ScriptedHost host;
    host.cancelAtProgress = 2;  // within the first entry
    unzip.setHostCallbacks(host.table());
    EXPECT_EQ(extract("-x -a ", archive, dir / "out", nullptr, &owner), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_FALSE(fs::exists(dir / "out/first.bin"));
    EXPECT_FALSE(fs::exists(dir / "out/second.bin"));
    EXPECT_TRUE(Leftovers(dir / "out").empty());
}

}  // namespace
}  // namespace zb::test::modules
