// Extraction rules: the six uses, list files, passwords, safety, cancelling.

#include "SevenZipFixture.h"

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace zb::test::modules {
namespace {

int owner = 0;  // any non-NULL owner

// One extraction into a folder that already holds a.txt and b.txt with old content. c.txt is never
// there beforehand, so whether it appears shows whether extraction went on.
struct OverwriteCase {
    const char *name;
    const char *switches;
    bool withOwner;
    // Replies the host gives, in order, to each overwrite question.
    std::deque<int32_t> answers;
    int32_t result;
    const char *a;  // content of a.txt afterwards
    // Content of b.txt afterwards.
    const char *b;
    // How many overwrite questions the host must have received.
    size_t asked;
};

TEST_F(SevenZipTest, TheSixUsesAndExistingFiles)
{
    WriteFile(dir / "src/a.txt", "new-a");
    WriteFile(dir / "src/b.txt", "new-b");
    WriteFile(dir / "src/c.txt", "new-c");
    for (const char *ext : {".7z", ".zip"}) {
        SCOPED_TRACE(ext);
        const fs::path archive = dir / (std::string("new") + ext);
        // The same three files go into a 7Z and a ZIP; -ms=on applies only to the 7Z.
        ASSERT_EQ(create(std::string(ext) == ".7z" ? "a -t7z -r0 -ms=on -mx=5 " : "a -tzip -r0 -mx=5 ", archive,
                         dir / "src", {"*"}),
                  ARCHIVER_OK);
        // Worked case "B: ask, no then yes": a.txt is asked about and answered NO, so it stays
        // old-a; b.txt is asked about and answered YES, so it becomes new-b; that makes 2
        // questions. With ALL or NONE, the one answer also covers b.txt, so only 1 question is
        // asked. With -aoa, the queued NO is never used. With no owner, nothing is asked and both
        // files keep their old content.
        const OverwriteCase cases[] = {
            {"A: skip, never ask", "x -aos ", false, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old-a", "old-b", 0},
            {"A with an owner: still skip", "x -aos ", true, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old-a", "old-b", 0},
            {"B: ask, no then yes", "x ", true, {ARCHIVER_OVERWRITE_NO, ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old-a",
             "new-b", 2},
            {"B: all", "x ", true, {ARCHIVER_OVERWRITE_ALL}, ARCHIVER_OK, "new-a", "new-b", 1},
            {"B: none", "x ", true, {ARCHIVER_OVERWRITE_NONE}, ARCHIVER_OK, "old-a", "old-b", 1},
            {"B: cancel", "x ", true, {ARCHIVER_OVERWRITE_CANCEL}, ARCHIVER_ERROR_USER_CANCEL, "old-a", "old-b", 1},
            {"B without an owner: kept", "x ", false, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old-a", "old-b", 0},
            {"C: skip, no dialog", "x -aos -hide ", true, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old-a", "old-b", 0},
            {"D: ask", "x ", true, {ARCHIVER_OVERWRITE_YES, ARCHIVER_OVERWRITE_NO}, ARCHIVER_OK, "new-a", "old-b", 2},
            {"E: ask, flattened", "e ", true, {ARCHIVER_OVERWRITE_ALL}, ARCHIVER_OK, "new-a", "new-b", 1},
            {"F: overwrite silently", "e -aoa -hide ", true, {ARCHIVER_OVERWRITE_NO}, ARCHIVER_OK, "new-a", "new-b",
             0},
        };
        for (const OverwriteCase &c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path out = dir / "out";
            // Sets up out with the two old files and gives the host the case's answer queue;
            // scene.host records every overwrite question it is asked.
            ExistingFiles scene(module, out, {{"a.txt", "old-a"}, {"b.txt", "old-b"}}, c.answers);
            const std::vector<std::string> list = {"a.txt", "b.txt", "c.txt"};
            // Cases D, E and F, chosen by the first letter of their name, pass a list naming all
            // three entries; the others extract everything.
            const bool listed = c.name[0] == 'D' || c.name[0] == 'E' || c.name[0] == 'F';
            EXPECT_EQ(extract(c.switches, archive, out, listed ? &list : nullptr, c.withOwner ? &owner : nullptr),
                      c.result);
            EXPECT_EQ(ReadFile(out / "a.txt"), c.a);
            EXPECT_EQ(ReadFile(out / "b.txt"), c.b);
            EXPECT_EQ(scene.host.overwriteAsked.size(), c.asked);
            if (c.asked > 0) {
                // The first question must carry the full destination path of a.txt.
                EXPECT_EQ(scene.host.overwriteAsked[0], (out / "a.txt").string());
            }
            // c.txt exists exactly when the run succeeded; a cancel stops before it is written.
            EXPECT_EQ(fs::exists(out / "c.txt"), c.result == ARCHIVER_OK);
            EXPECT_TRUE(Leftovers(out).empty());
        }
    }
}

// List entries match full archive paths. "x" keeps directories and "e" drops them. A folder
// pattern takes everything beneath it.
TEST_F(SevenZipTest, ListFilesAndFlattening)
{
    WriteFile(dir / "src/doc/img/p.png", "png");
    WriteFile(dir / "src/doc/a.txt", "doc-a");
    WriteFile(dir / "src/a.txt", "top-a");
    WriteFile(dir / "src/docs/x.txt", "x");
    WriteFile(dir / "src/[1].txt", "bracket");
    WriteFile(dir / "src/表/名前.txt", "japanese");
    for (const char *ext : {".7z", ".zip"}) {
        SCOPED_TRACE(ext);
        const fs::path archive = dir / (std::string("tree") + ext);
        ASSERT_EQ(create(std::string(ext) == ".7z" ? "a -t7z -r0 -ms=on -mx=5 " : "a -tzip -r0 -mx=5 ", archive,
                         dir / "src", {"*"}),
                  ARCHIVER_OK);
        const struct {
            const char *name;
            const char *switches;
            std::vector<std::string> list;
            std::map<std::string, std::string> tree;
        } cases[] = {
            {"D: a folder and a file", "x ", {"doc/img/*", "doc/a.txt"},
             {{"doc", "folder"}, {"doc/img", "folder"}, {"doc/img/p.png", "file:png"}, {"doc/a.txt", "file:doc-a"}}},
            {"full paths only", "x ", {"a.txt"}, {{"a.txt", "file:top-a"}}},
            {"E: flattened", "e ", {"doc/*"}, {{"p.png", "file:png"}, {"a.txt", "file:doc-a"}}},
            {"F: one entry", "e -aoa -hide ", {"doc/img/p.png"}, {{"p.png", "file:png"}}},
            {"a bracket is an ordinary character", "x ", {"[1].txt"}, {{"[1].txt", "file:bracket"}}},
            {"Japanese", "x ", {"表/名前.txt"}, {{"表", "folder"}, {"表/名前.txt", "file:japanese"}}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path out = dir / "out";
            fs::remove_all(out);
            EXPECT_EQ(extract(c.switches, archive, out, &c.list), ARCHIVER_OK);
            EXPECT_EQ(Snapshot(out), c.tree);
        }
        // A list that matches no entry makes the whole run fail with ARCHIVER_ERROR_NOT_FIND_FILE.
        const std::vector<std::string> none = {"no/such/entry"};
        EXPECT_EQ(extract("x ", archive, dir / "none", &none), ARCHIVER_ERROR_NOT_FIND_FILE);
    }
}

// ---------------------------------------------------------------------------
// Passwords.

const char *kPasswordOf7z = "12345678";  // test_read_format_7zip_encryption.7z

TEST_F(SevenZipTest, Passwords)
{
    const fs::path corpus = ZB_CORPUS_DIR;
    // Names encrypted too: only 7zz with the password reads the archive.
    WriteFile(dir / "src/秘密.txt", "secret");
    // -mhe=on also encrypts the headers, yet check and type must still accept the archive without
    // any password.
    ASSERT_EQ(sevenZip({"a", "-t7z", "-mhe=on", "-pパス", (dir / "names.7z").string(), "秘密.txt"}, dir / "src"), 0);
    EXPECT_NE(check(dir / "names.7z", 1), 0);
    EXPECT_EQ(type(dir / "names.7z"), 2);

    const fs::path enc7z = corpus / "test_read_format_7zip_encryption.7z";
    const fs::path zipCrypto = corpus / "test_read_format_zip_traditional_encryption_data.zip";
    const fs::path zipAes = corpus / "test_read_format_zip_winzip_aes256.zip";
    // "declined" means the host returns an empty password. "no dialogs" fails even though the host
    // holds the right password, because under -hide no password is obtained.
    const struct {
        const char *name;
        fs::path archive;
        const char *switches;
        const char *password;
        int32_t result;
    } cases[] = {
        {"7z, right", enc7z, "x ", kPasswordOf7z, ARCHIVER_OK},
        {"7z, wrong", enc7z, "x ", "wrong", ARCHIVER_ERROR_PASSWORD},
        {"7z, declined", enc7z, "x ", "", ARCHIVER_ERROR_PASSWORD},
        {"7z, no dialogs", enc7z, "x -aos -hide ", kPasswordOf7z, ARCHIVER_ERROR_PASSWORD},
        {"7z names encrypted, right", dir / "names.7z", "x ", "パス", ARCHIVER_OK},
        {"7z names encrypted, wrong", dir / "names.7z", "x ", "パ", ARCHIVER_ERROR_PASSWORD},
        {"zip crypto, right", zipCrypto, "x ", "12345678", ARCHIVER_OK},
        {"zip crypto, wrong", zipCrypto, "x ", "87654321", ARCHIVER_ERROR_PASSWORD},
        {"zip AES, right", zipAes, "e ", "password", ARCHIVER_OK},
        {"zip AES, wrong", zipAes, "e ", "nope", ARCHIVER_ERROR_PASSWORD},
        {"zip AES, declined", zipAes, "x ", "", ARCHIVER_ERROR_PASSWORD},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        host.password = c.password;
        module.setHostCallbacks(host.table());
        const fs::path out = dir / "out";
        fs::remove_all(out);
        EXPECT_EQ(extract(c.switches, c.archive, out, nullptr, &owner), c.result);
        if (c.result == ARCHIVER_OK) {
            EXPECT_FALSE(fs::is_empty(out));
            if (c.archive == dir / "names.7z") {
                EXPECT_EQ(ReadFile(out / "秘密.txt"), "secret");
            }
        } else {
            // No file of a failed entry, nothing half-written.
            for (const auto &e : fs::recursive_directory_iterator(out))
                EXPECT_FALSE(e.is_regular_file()) << e.path();
        }
        EXPECT_TRUE(Leftovers(out).empty());
    }
}

// Watches the children of this process while 7zz runs: their command lines
// and environments must never hold the password.
struct ProcWatch {
    // The password that must not show up in any child's command line or environment.
    std::string secret;
    // The command line of every child seen, kept so the test can confirm that 7zz was actually
    // observed.
    std::vector<std::string> commandLines;
    bool leaked = false;

    // Returns the whole file as bytes; a file that cannot be opened, such as one of a process that
    // has already exited, reads as an empty string.
    static std::string Read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every process below this one (7zz runs under a keeper of the module's).
    void look()
    {
        // Without /proc nothing is recorded, so the sawTool check then fails.
        DIR *proc = opendir("/proc");
        if (proc == nullptr)
            return;
        std::map<std::string, std::string> parents;  // pid -> ppid
        while (struct dirent *e = readdir(proc)) {
            // Only directories named with digits are processes.
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            const std::string stat = Read(std::string("/proc/") + e->d_name + "/stat");
            // The command name in parentheses may itself contain spaces or parentheses, so the
            // last ')' marks its end.
            const size_t close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            // pid (comm) state ppid ...
            std::istringstream fields(stat.substr(close + 2));
            std::string state, ppid;
            fields >> state >> ppid;
            parents[e->d_name] = ppid;
        }
        closedir(proc);
        std::set<std::string> below = {std::to_string(getpid())};
        // Grows the set of descendants until a pass adds nothing. Example: this process is 100, a
        // keeper 200 has parent 100, and 7zz 300 has parent 200. The ordered map visits "200"
        // before "300", so both join in the first pass, and the second pass ends the loop.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto &[pid, ppid] : parents)
                if (below.count(ppid) != 0 && below.insert(pid).second)
                    grew = true;
        }
        // This process launched the test and holds the secret itself, so only its descendants are
        // checked.
        below.erase(std::to_string(getpid()));
        for (const std::string &pid : below) {
            const std::string base = "/proc/" + pid;
            const std::string cmdline = Read(base + "/cmdline");
            // An empty command line belongs to a process that has exited or has none; it is
            // skipped.
            if (cmdline.empty())
                continue;
            commandLines.push_back(cmdline);
            // cmdline holds NUL-separated arguments; the secret contains no NUL, so find still
            // locates it inside any one argument.
            if (cmdline.find(secret) != std::string::npos || Read(base + "/environ").find(secret) != std::string::npos)
                leaked = true;
        }
    }

    // Takes a snapshot of the process tree on every progress report, so children are seen only
    // while progress is being reported; it always returns 0.
    static int32_t Progress(void *context, void *, const char *, uint64_t, uint64_t)
    {
        static_cast<ProcWatch *>(context)->look();
        return 0;
    }
    // Copies the secret together with its terminating NUL. The secret is 25 bytes in UTF-8 (7 + 15
    // + 3), so size must be at least 26; otherwise 1 is returned and nothing is written.
    static int32_t Password(void *context, void *, const char *, const char *, char *buffer, uint32_t size)
    {
        const std::string &s = static_cast<ProcWatch *>(context)->secret;
        if (s.size() + 1 > size)
            return 1;
        std::memcpy(buffer, s.c_str(), s.size() + 1);
        return 0;
    }
};

TEST_F(SevenZipTest, ThePasswordIsNeverOnACommandLine)
{
    // An encrypted 7Z big enough for 7zz to run a while.
    const std::string secret = "s3cret-パスワード-42";
    // 48 MiB of noise stored with -mx=0 keeps 7zz running long enough for progress reports to
    // arrive while it is alive.
    WriteFile(dir / "src/big.bin", NoiseBytes(48 << 20, 3));
    WriteFile(dir / "src/small.txt", "small");
    ASSERT_EQ(sevenZip({"a", "-t7z", "-mx=0", "-p" + secret, (dir / "enc.7z").string(), "big.bin", "small.txt"},
                       dir / "src"),
              0);
    ProcWatch watch;
    watch.secret = secret;
    ArchiverHostCallbacks table{};
    table.size = sizeof table;
    table.context = &watch;
    table.progress = &ProcWatch::Progress;
    table.password = &ProcWatch::Password;
    module.setHostCallbacks(&table);
    ASSERT_EQ(extract("x ", dir / "enc.7z", dir / "out", nullptr, &owner), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out/small.txt"), "small");
    EXPECT_EQ(fs::file_size(dir / "out/big.bin"), 48u << 20);
    // Without at least one sighting of 7zz, a false value of leaked would prove nothing.
    bool sawTool = false;
    for (const std::string &c : watch.commandLines)
        sawTool = sawTool || c.find("7zz") != std::string::npos;
    EXPECT_TRUE(sawTool) << "7zz was never seen running";
    EXPECT_FALSE(watch.leaked);
}

// ---------------------------------------------------------------------------
// Safety.

TEST_F(SevenZipTest, NothingLandsOutsideTheDestination)
{
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    // Entries try to escape through an absolute name, through "..", and through links to outside
    // followed by files written through those links; the last link stays inside.
    const std::vector<Member> members = {
        File((dir / "abs/absolute.txt").string(), "abs"),
        File("../escape.txt", "x"),
        File("ok/../../escape2.txt", "x"),
        Symlink("evil", outside.string()),
        File("evil/file", "through the link"),
        Symlink("rel", "../../outside"),
        File("rel/file2", "through the other link"),
        File("good.txt", "good"),
        Symlink("sub/inside", "../good.txt"),
    };
    for (const char *format : {"7zip", "zip"}) {
        SCOPED_TRACE(format);
        const fs::path archive = dir / (std::string("evil.") + format);
        WriteArchive(archive, members, format);
        const fs::path out = dir / "work/dest";
        fs::remove_all(dir / "work");
        // The run as a whole reports ARCHIVER_ERROR_UNSAFE_PATH, while the safe entries still
        // land.
        EXPECT_EQ(extract("x -aos ", archive, out), ARCHIVER_ERROR_UNSAFE_PATH);
        EXPECT_TRUE(fs::is_empty(outside));
        // Resolved from work/dest, "../escape.txt" would land at work/escape.txt.
        EXPECT_FALSE(fs::exists(dir / "work/escape.txt"));
        EXPECT_FALSE(fs::exists(dir / "escape2.txt"));
        EXPECT_FALSE(fs::exists(dir / "abs"));
        // The absolute name is placed under out, with its root removed.
        EXPECT_EQ(ReadFile(out / dir.path().relative_path() / "abs/absolute.txt"), "abs");
        EXPECT_EQ(ReadFile(out / "good.txt"), "good");
        EXPECT_FALSE(fs::is_symlink(out / "evil"));
        EXPECT_FALSE(fs::is_symlink(out / "rel"));
        // A link whose target stays inside the destination is kept exactly as stored.
        EXPECT_EQ(fs::read_symlink(out / "sub/inside"), "../good.txt");
        EXPECT_TRUE(Leftovers(out).empty());
        // Flattened: the same refusals.
        fs::remove_all(dir / "work");
        EXPECT_EQ(extract("e -aoa -hide ", archive, out), ARCHIVER_ERROR_UNSAFE_PATH);
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

TEST_F(SevenZipTest, NothingLandsOutsideThroughThe7zzPath)
{
    // An encrypted 7Z (unpacked by 7zz) with links that point outside.
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    const fs::path src = dir / "src";
    WriteFile(src / "good.txt", "good");
    fs::create_directories(src / "sub");
    fs::create_directory_symlink(outside, src / "evil");
    fs::create_directory_symlink("../../outside", src / "rel");
    fs::create_symlink("../good.txt", src / "sub/inside");
    // -snl stores the links as links instead of following them.
    ASSERT_EQ(sevenZip({"a", "-t7z", "-snl", "-ppw", (dir / "links.7z").string(), "good.txt", "evil", "rel", "sub"}, src),
              0);
    ScriptedHost host;
    host.password = "pw";
    module.setHostCallbacks(host.table());
    const fs::path out = dir / "work/dest";
    EXPECT_EQ(extract("x ", dir / "links.7z", out, nullptr, &owner), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(ReadFile(out / "good.txt"), "good");
    for (const char *link : {"evil", "rel", "sub/inside"})  // refused by 7zz or by us, never an empty file
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / link))) << link;
    EXPECT_TRUE(Leftovers(out).empty());
    // The host is a local variable, so it is unregistered before it goes out of scope.
    module.setHostCallbacks(nullptr);
}

TEST_F(SevenZipTest, ZipMadeByPythonWithEscapingNames)
{
    // A ZIP such as a hostile tool writes: names with "..", absolute names,
    // and a symbolic link entry that points outside.
    if (!RequireTool("python3"))
        return;  // RequireTool has reported it
    const fs::path archive = dir / "py.zip";
    const std::string script =
        "import zipfile, sys\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "z.writestr('../../up.txt', 'up')\n"
        "z.writestr('/etc/zb-abs.txt', 'abs')\n"
        "i = zipfile.ZipInfo('link')\n"
        "i.create_system = 3\n"
        "i.external_attr = (0o120777 << 16)\n"
        "z.writestr(i, '/etc')\n"
        "z.writestr('link/passwd-copy', 'x')\n"
        "z.writestr('fine.txt', 'fine')\n"
        "z.close()\n";
    WriteFile(dir / "make.py", script);
    ASSERT_EQ(RunTool({"python3", (dir / "make.py").string(), archive.string()}), 0);
    // From a/b/dest, "../../up.txt" would resolve to dir/a/up.txt.
    const fs::path out = dir / "a/b/dest";
    EXPECT_EQ(extract("x -aos ", archive, out), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_FALSE(fs::exists(dir / "a/up.txt"));
    EXPECT_FALSE(fs::exists(dir / "up.txt"));
    EXPECT_EQ(ReadFile(out / "etc/zb-abs.txt"), "abs");
    EXPECT_FALSE(fs::is_symlink(out / "link"));
    EXPECT_EQ(ReadFile(out / "fine.txt"), "fine");
}

TEST_F(SevenZipTest, CancelStopsExtraction)
{
    WriteFile(dir / "src/first.txt", "first");
    WriteFile(dir / "src/second.bin", NoiseBytes(8 << 20, 5));
    for (const char *ext : {".7z", ".zip"}) {
        SCOPED_TRACE(ext);
        const fs::path archive = dir / (std::string("c") + ext);
        // -ms=off keeps the 7Z non-solid, and -mx=1 keeps compression light.
        ASSERT_EQ(create(std::string(ext) == ".7z" ? "a -t7z -r0 -ms=off -mx=1 " : "a -tzip -r0 -mx=1 ", archive,
                         dir / "src", {"first.txt", "second.bin"}),
                  ARCHIVER_OK);
        ScriptedHost host;
        host.cancelAtProgress = 3;  // within second.bin
        module.setHostCallbacks(host.table());
        const fs::path out = dir / "out";
        fs::remove_all(out);
        EXPECT_EQ(extract("x ", archive, out, nullptr, &owner), ARCHIVER_ERROR_USER_CANCEL);
        // The entry finished before the cancel stays; the partly written second.bin must be gone.
        EXPECT_EQ(ReadFile(out / "first.txt"), "first");
        EXPECT_FALSE(fs::exists(out / "second.bin"));
        EXPECT_TRUE(Leftovers(out).empty());
        ASSERT_FALSE(host.owners.empty());
        // The owner handed to extract is what the host callbacks receive.
        EXPECT_EQ(host.owners.front(), &owner);
        module.setHostCallbacks(nullptr);
    }
    // The same through 7zz (an encrypted 7Z): the child is killed, nothing stays.
    ASSERT_EQ(sevenZip({"a", "-t7z", "-mx=0", "-ppw", (dir / "enc.7z").string(), "first.txt", "second.bin"},
                       dir / "src"),
              0);
    ScriptedHost host;
    host.password = "pw";
    // Cancels at the first progress report, which comes while 7zz is unpacking.
    host.cancelAtProgress = 0;  // while 7zz runs
    module.setHostCallbacks(host.table());
    const fs::path out = dir / "out7";
    EXPECT_EQ(extract("x ", dir / "enc.7z", out, nullptr, &owner), ARCHIVER_ERROR_USER_CANCEL);
    // The destination either was never created or was left empty.
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
}

}  // namespace
}  // namespace zb::test::modules

namespace zb::test::modules {
namespace {

// A 7Z after a stub is extracted wherever it starts, as it is listed and
// checked: before, inside and beyond the offsets libarchive looks at.
TEST_F(SevenZipTest, ASelfExtractorsArchiveIsFoundWhereverItStarts)
{
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "src/dir/b.txt", "b");
    ASSERT_EQ(sevenZip({"a", "-t7z", (dir / "plain.7z").string(), "a.txt", "dir"}, dir / "src"), 0);
    const std::string archive = ReadFile(dir / "plain.7z");
    // The archive is placed at offsets of 4096, 196608 and 458752 bytes.
    for (const size_t stub : {0x1000u, 0x30000u, 0x70000u}) {
        SCOPED_TRACE(stub);
        const fs::path exe = dir / ("sfx" + std::to_string(stub) + ".exe");
        // "MZ" plus stub - 2 zero bytes puts the 7Z exactly at offset stub; for 0x1000 that is 2 +
        // 4094 = 4096.
        WriteFile(exe, "MZ" + std::string(stub - 2, '\0') + archive);
        EXPECT_NE(check(exe, 1), 0);
        // The directory entry is listed with its trailing slash.
        EXPECT_EQ(names(exe), (std::set<std::string>{"a.txt", "dir/", "dir/b.txt"}));
        const fs::path out = dir / ("out" + std::to_string(stub));
        EXPECT_EQ(extract("x -aos ", exe, out), ARCHIVER_OK);
        EXPECT_EQ(Snapshot(out), Snapshot(dir / "src"));
    }
}

}  // namespace
}  // namespace zb::test::modules
