// Bad input and failures: broken archives, switches and places of 7-zip32's
// own, a missing 7zz, self-extractor switches, runs killed half-way. Missing
// archives, handles and long lists: common/ModuleConformanceTest.cpp.

#include "SevenZipFixture.h"
#include "SevenZipCraft.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace zb::test::modules {
namespace {

int owner = 0;  // any non-NULL owner

// The running children of this process.
std::vector<std::string> Children()
{
    std::vector<std::string> found;
    DIR *proc = opendir("/proc");
    const std::string self = std::to_string(getpid());
    while (struct dirent *e = proc == nullptr ? nullptr : readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state, ppid;
        fields >> state >> ppid;
        if (ppid == self)
            found.push_back(e->d_name);
    }
    if (proc != nullptr)
        closedir(proc);
    return found;
}

// What 7zz prints, in success and in failure, is the module's to read: none
// of it reaches the program's own standard output or error.
TEST_F(SevenZipTest, SevenZipOutputNeverReachesTheTerminal)
{
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "broken.7z", "7z\xBC\xAF\x27\x1C not an archive");
    const fs::path captured = dir / "captured.txt";
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    const int sink = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(sink, 0);
    dup2(sink, 1);
    dup2(sink, 2);
    const int32_t created = create("a -t7z -r0 -mx=5 ", dir / "ok.7z", dir / "src", {"a.txt"});
    const int32_t removed = remove("d -hide -ms=off ", dir / "broken.7z", {"a.txt"});
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    close(sink);
    EXPECT_EQ(created, ARCHIVER_OK);
    EXPECT_NE(removed, ARCHIVER_OK);
    EXPECT_EQ(ReadFile(captured), "");
}

TEST_F(SevenZipTest, TruncatedAndCorruptArchives)
{
    WriteFile(dir / "src/text.txt", std::string(200000, 'a') + "end");
    WriteFile(dir / "src/noise.bin", NoiseBytes(100000, 9));
    for (const char *kind : {"a -t7z -r0 -ms=off -mx=5 ", "a -t7z -r0 -ms=on -mx=5 ", "a -tzip -r0 -mx=5 "}) {
        SCOPED_TRACE(kind);
        const bool zip = std::string(kind).find("zip") != std::string::npos;
        const fs::path good = dir / (zip ? "good.zip" : "good.7z");
        fs::remove(good);
        ASSERT_EQ(create(kind, good, dir / "src", {"noise.bin", "text.txt"}), ARCHIVER_OK);
        const std::string bytes = ReadFile(good);

        // Cut in half: not claimed, not extracted, nothing half-written.
        const fs::path cut = dir / (zip ? "cut.zip" : "cut.7z");
        WriteFile(cut, bytes.substr(0, bytes.size() / 2));
        EXPECT_EQ(check(cut, 1), 0);
        EXPECT_EQ(count(cut), -1);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        EXPECT_NE(extract("x -aos ", cut, out), ARCHIVER_OK);
        EXPECT_TRUE(!fs::exists(out) || Leftovers(out).empty());

        // Data damaged in the middle: the headers still read, the damaged
        // entry fails and leaves no file.
        std::string damaged = bytes;
        const size_t at = zip ? bytes.find("noise.bin") + 9 + 5000 : 32 + 5000;
        for (size_t i = 0; i < 64; ++i)
            damaged[at + i] = static_cast<char>(damaged[at + i] ^ 0x5A);
        const fs::path bad = dir / (zip ? "bad.zip" : "bad.7z");
        WriteFile(bad, damaged);
        EXPECT_NE(check(bad, 1), 0);
        fs::remove_all(out);
        const int32_t r = extract("x -aos ", bad, out);
        EXPECT_TRUE(r == ARCHIVER_ERROR_BROKEN_DATA || r == ARCHIVER_ERROR_FILE_CRC) << std::hex << r;
        EXPECT_FALSE(fs::exists(out / "noise.bin") && ReadFile(out / "noise.bin") != ReadFile(dir / "src/noise.bin"));
        EXPECT_TRUE(Leftovers(out).empty());
    }
}

// Missing archives, handles, unknown commands, places that cannot be
// written, missing and climbing entries: ModuleConformanceTest. What is
// 7-zip32's own:
TEST_F(SevenZipTest, UnknownSwitchesAndPlacesOfItsOwn)
{
    WriteFile(dir / "src/a.txt", "a");
    ASSERT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", dir / "a.7z", dir / "src", {"a.txt"}), ARCHIVER_OK);
    // An overwrite mode 7zz has and the module does not take.
    EXPECT_EQ(run("x -aot " + Quoted(dir / "a.7z") + " " + QuotedFolder(dir / "o")), ARCHIVER_ERROR_COMMAND);
    EXPECT_FALSE(fs::exists(dir / "o"));
    // An archive in a folder that does not exist, or where a folder is.
    EXPECT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", dir / "no/such/folder/x.7z", dir / "src", {"a.txt"}),
              ARCHIVER_ERROR_CANNOT_WRITE);
    fs::create_directories(dir / "folder.7z");
    EXPECT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", dir / "folder.7z", dir / "src", {"a.txt"}),
              ARCHIVER_ERROR_CANNOT_WRITE);
    // A base that is not there: nothing to find.
    EXPECT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", dir / "n.7z", dir / "nowhere", {"*"}), ARCHIVER_ERROR_NOT_FIND_FILE);
    EXPECT_FALSE(fs::exists(dir / "n.7z"));
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(SevenZipTest, ArchivesOfOtherKindsAreLeftAlone)
{
    WriteFile(dir / "src/a.txt", "a");
    WriteTar(dir / "t.tar", {File("x.txt", "x")});
    const std::string tar = ReadFile(dir / "t.tar");
    EXPECT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", dir / "t.tar", dir / "src", {"a.txt"}), ARCHIVER_ERROR_NOT_ARC_FILE);
    EXPECT_EQ(remove("d -hide ", dir / "t.tar", {"x.txt"}), ARCHIVER_ERROR_NOT_ARC_FILE);
    EXPECT_EQ(ReadFile(dir / "t.tar"), tar);
    // A 7Z is not updated as a ZIP, nor the other way round.
    ASSERT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", dir / "s.7z", dir / "src", {"a.txt"}), ARCHIVER_OK);
    EXPECT_EQ(create("a -tzip -r0 -mx=5 ", dir / "s.7z", dir / "src", {"a.txt"}), ARCHIVER_ERROR_NOT_ARC_FILE);
    // Bad values and foreign types.
    EXPECT_EQ(create("a -t7z -r0 -ms=on -mx=12 ", dir / "v.7z", dir / "src", {"a.txt"}), ARCHIVER_ERROR_COMMAND);
    EXPECT_EQ(create("a -tcab -r0 ", dir / "v.cab", dir / "src", {"a.txt"}), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_FALSE(fs::exists(dir / "v.7z"));
}

TEST_F(SevenZipTest, Without7zz)
{
    WriteFile(dir / "src/a.txt", "a");
    ASSERT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", dir / "a.7z", dir / "src", {"a.txt"}), ARCHIVER_OK);
    ASSERT_EQ(create("a -tzip -r0 -mx=5 ", dir / "a.zip", dir / "src", {"a.txt"}), ARCHIVER_OK);
    const std::string before7z = ReadFile(dir / "a.7z"), beforeZip = ReadFile(dir / "a.zip");
    fs::create_directories(dir / "emptybin");
    ScopedPath path((dir / "emptybin").string());
    EXPECT_EQ(module.getVersion(), 0);
    EXPECT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", dir / "new.7z", dir / "src", {"a.txt"}), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_EQ(create("u -t7z -r0 -ms=off -mx=5 ", dir / "a.7z", dir / "src", {"a.txt"}), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_EQ(create("a -tzip -r0 -mx=5 ", dir / "a.zip", dir / "src", {"a.txt"}), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_EQ(remove("d -hide -ms=off ", dir / "a.7z", {"a.txt"}), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_EQ(remove("d -hide ", dir / "a.zip", {"a.txt"}), ARCHIVER_ERROR_NOT_SUPPORT);
    ScriptedHost host;
    host.password = "12345678";
    module.setHostCallbacks(host.table());
    EXPECT_EQ(extract("x ", fs::path(ZB_CORPUS_DIR) / "test_read_format_7zip_encryption.7z", dir / "enc", nullptr,
                      &owner),
              ARCHIVER_ERROR_NOT_SUPPORT);
    // What needs no 7zz still works.
    EXPECT_EQ(extract("x -aos ", dir / "a.7z", dir / "plain"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "plain/a.txt"), "a");
    EXPECT_EQ(names(dir / "a.zip"), (std::set<std::string>{"a.txt"}));
    EXPECT_FALSE(fs::exists(dir / "new.7z"));
    EXPECT_EQ(ReadFile(dir / "a.7z"), before7z);
    EXPECT_EQ(ReadFile(dir / "a.zip"), beforeZip);
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// -sfx (whatever module name it gives) puts our extractor stub, beside the
// module, in front of a new 7Z archive; a ZIP is not made self-extracting.
TEST_F(SevenZipTest, SelfExtractorSwitchesPutOurStubInFront)
{
    WriteFile(dir / "src/a.txt", "a");
    const std::string stub = ReadFile(fs::path(ZB_SEVENZIP32_MODULE).parent_path() / "zelkobar-sfx.exe");
    ASSERT_GT(stub.size(), 1024u) << "the stub is built beside the module";
    for (const char *sfx : {"-sfx7zC.sfx ", "-sfx7z.sfx ", "-sfx "}) {
        SCOPED_TRACE(sfx);
        fs::remove(dir / "New.exe");
        ASSERT_EQ(create(std::string("a -t7z ") + sfx + "-r0 -ms=on -mhc=on -mhcf=on -mx=5 ", dir / "New.exe",
                         dir / "src", {"a.txt"}),
                  ARCHIVER_OK);
        const std::string exe = ReadFile(dir / "New.exe");
        EXPECT_EQ(exe.substr(0, stub.size()), stub);
        EXPECT_EQ(exe.substr(stub.size(), 6), std::string("7z\xBC\xAF\x27\x1C", 6));
    }
    EXPECT_EQ(create("a -tzip -sfx -r0 -mx=5 ", dir / "Zip.exe", dir / "src", {"a.txt"}), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_FALSE(fs::exists(dir / "Zip.exe"));
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(SevenZipTest, KilledHalfWayLeavesTheArchiveAsItWas)
{
    WriteFile(dir / "src/small.txt", "small");
    WriteFile(dir / "big/big.bin", NoiseBytes(32 << 20, 11));
    ASSERT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", dir / "old.7z", dir / "src", {"small.txt"}), ARCHIVER_OK);
    ASSERT_EQ(create("a -tzip -r0 -mx=5 ", dir / "old.zip", dir / "src", {"small.txt"}), ARCHIVER_OK);
    ASSERT_EQ(create("a -t7z -r0 -ms=on -mx=1 ", dir / "solid.7z", dir / "big", {"big.bin"}), ARCHIVER_OK);
    ASSERT_EQ(create("a -t7z -r0 -ms=on -mx=1 ", dir / "solid.7z", dir / "src", {"small.txt"}), ARCHIVER_OK);
    const std::string old7z = ReadFile(dir / "old.7z"), oldZip = ReadFile(dir / "old.zip");
    const std::string solid = ReadFile(dir / "solid.7z");

    const struct {
        const char *name;
        std::function<int32_t()> command;
        fs::path archive;
        const std::string *before;  // nullptr: no archive before
    } cases[] = {
        {"new 7z", [&] { return create("a -t7z -r0 -ms=on -mx=9 ", dir / "new.7z", dir / "big", {"*"}); },
         dir / "new.7z", nullptr},
        {"update 7z", [&] { return create("u -t7z -r0 -ms=off -mx=9 ", dir / "old.7z", dir / "big", {"*"}); },
         dir / "old.7z", &old7z},
        {"add to zip", [&] { return create("a -tzip -r0 -mx=9 -mfb=160 -mpass=3 ", dir / "old.zip", dir / "big", {"*"}); },
         dir / "old.zip", &oldZip},
        {"delete from a solid 7z", [&] { return remove("d -hide -ms=off ", dir / "solid.7z", {"small.txt"}); },
         dir / "solid.7z", &solid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        host.cancelAtProgress = 0;  // the first report, while 7zz runs
        module.setHostCallbacks(host.table());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.command(), ARCHIVER_ERROR_USER_CANCEL);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // killed, not waited for
        if (c.before == nullptr) {
            EXPECT_FALSE(fs::exists(c.archive));
        } else {
            EXPECT_EQ(ReadFile(c.archive), *c.before);
        }
        EXPECT_TRUE(Leftovers(dir.path()).empty());
        EXPECT_TRUE(Children().empty());
    }
    // Uncancelled, the same update goes through.
    module.setHostCallbacks(nullptr);
    EXPECT_EQ(remove("d -hide -ms=off ", dir / "solid.7z", {"small.txt"}), ARCHIVER_OK);
    EXPECT_EQ(names(dir / "solid.7z"), (std::set<std::string>{"big.bin"}));
}

// A process of this test's making: its pid, state letter and command line.
struct Process {
    pid_t pid = 0;
    char state = '?';
    std::string cmdline;
};

// The processes below root (children, grandchildren, ...).
std::vector<Process> Below(pid_t root)
{
    struct Entry {
        pid_t ppid;
        char state;
    };
    std::map<pid_t, Entry> all;
    DIR *proc = opendir("/proc");
    while (struct dirent *e = proc == nullptr ? nullptr : readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), {});
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = '?';
        pid_t ppid = 0;
        fields >> state >> ppid;
        all[static_cast<pid_t>(std::stol(e->d_name))] = Entry{ppid, state};
    }
    if (proc != nullptr)
        closedir(proc);
    std::set<pid_t> below = {root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &[pid, e] : all)
            if (below.count(e.ppid) != 0 && below.insert(pid).second)
                grew = true;
    }
    std::vector<Process> found;
    for (const pid_t pid : below) {
        if (pid == root)
            continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        found.push_back(Process{pid, all[pid].state, std::string((std::istreambuf_iterator<char>(in)), {})});
    }
    return found;
}

// The 7zz below root working in folder, still running (not a zombie).
std::optional<pid_t> RunningTool(pid_t root, const fs::path &folder)
{
    for (const Process &p : Below(root))
        if (p.cmdline.find("7zz") != std::string::npos && p.cmdline.find(folder.string()) != std::string::npos
            && p.state != 'Z')
            return p.pid;
    return std::nullopt;
}

// A 7zz that stands still (stopped) must not stop the user from
// cancelling: the host keeps hearing from the module while 7zz is silent.
TEST_F(SevenZipTest, ACancelReachesA7zzThatSaysNothing)
{
    WriteFile(dir / "big/big.bin", NoiseBytes(32 << 20, 5));
    struct Script {
        fs::path folder;
        std::optional<pid_t> stopped;
        static int32_t Progress(void *context, void *, const char *, uint64_t, uint64_t)
        {
            auto *self = static_cast<Script *>(context);
            if (self->stopped)
                return 1;  // the next report cancels
            // The first report while 7zz runs stops it.
            self->stopped = RunningTool(getpid(), self->folder);
            if (self->stopped)
                kill(*self->stopped, SIGSTOP);
            return 0;
        }
    } script;
    script.folder = dir.path();
    ArchiverHostCallbacks table{};
    table.size = sizeof table;
    table.context = &script;
    table.progress = &Script::Progress;
    module.setHostCallbacks(&table);
    for (const char *kind : {"a -tzip -r0 -mx=9 -mfb=160 -mpass=3 ", "a -t7z -r0 -ms=on -mx=9 "}) {
        SCOPED_TRACE(kind);
        script.stopped.reset();
        std::future<int32_t> result = std::async(std::launch::async, [&] {
            return create(kind, dir / "new.archive", dir / "big", {"*"});
        });
        // Should the cancel never come, the stopped 7zz is killed so that the test ends.
        const bool ended = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!ended)
            for (const Process &p : Below(getpid()))
                kill(p.pid, SIGKILL);
        EXPECT_TRUE(ended) << "the cancel never reached the module";
        ASSERT_TRUE(script.stopped.has_value()) << "7zz was not running at the first report";
        EXPECT_EQ(result.get(), ARCHIVER_ERROR_USER_CANCEL);
        EXPECT_FALSE(fs::exists(dir / "new.archive"));
        EXPECT_TRUE(Leftovers(dir.path()).empty());
        EXPECT_TRUE(Below(getpid()).empty());
    }
}

// A caller killed while 7zz works takes 7zz and the files of the run with it.
TEST_F(SevenZipTest, A7zzRunDiesWithItsCallerAndLeavesNothing)
{
    WriteFile(dir / "big/big.bin", NoiseBytes(32 << 20, 6));
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // what the caller leaves becomes ours to see and reap
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    struct Script {
        int fd;
        fs::path folder;
        static int32_t Progress(void *context, void *, const char *, uint64_t, uint64_t)
        {
            auto *self = static_cast<Script *>(context);
            if (!RunningTool(getpid(), self->folder))
                return 0;
            const char c = 'r';
            if (write(self->fd, &c, 1) != 1)
                _exit(3);
            for (;;)
                pause();  // held here until killed, while 7zz runs
        }
    } script{ready[1], dir.path()};
    ArchiverHostCallbacks table{};
    table.size = sizeof table;
    table.context = &script;
    table.progress = &Script::Progress;
    module.setHostCallbacks(&table);
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        create("a -tzip -r0 -mx=9 -mfb=160 -mpass=3 ", dir / "new.zip", dir / "big", {"*"});
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    const std::optional<pid_t> tool = RunningTool(caller, dir.path());
    if (tool)
        kill(*tool, SIGSTOP);  // it would never end by itself now
    kill(caller, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(caller, &status, 0), caller);

    // Everything the run started ends by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        const pid_t r = waitpid(-1, &status, WNOHANG);
        ended = r < 0 && errno == ECHILD;
        if (r == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended)
        for (const Process &p : Below(getpid()))
            kill(p.pid, SIGKILL);
    while (waitpid(-1, &status, 0) > 0) {
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(tool.has_value()) << "7zz was not running when its caller was killed";
    EXPECT_TRUE(ended) << "7zz outlived its caller";
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    EXPECT_FALSE(fs::exists(dir / "new.zip"));
}

void PutLe(std::string *out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t Crc(std::string_view data)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
}

std::string RawDeflate(const std::string &data)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One ZIP member written by hand: the local header with the sizes of the
// data, the central record with sizes of its own, both with the CRC given.
std::string HandMadeZip(const std::string &name, uint16_t method, const std::string &packed, uint64_t size,
                        uint32_t crc, uint64_t centralPacked, uint64_t centralSize)
{
    std::string zip = "PK\x03\x04";
    PutLe(&zip, 20, 2);
    PutLe(&zip, 0, 2);
    PutLe(&zip, method, 2);
    PutLe(&zip, 0x5A21, 4);  // time and date
    PutLe(&zip, crc, 4);
    PutLe(&zip, packed.size(), 4);
    PutLe(&zip, size, 4);
    PutLe(&zip, name.size(), 2);
    PutLe(&zip, 0, 2);
    zip += name + packed;
    const size_t central = zip.size();
    zip += "PK\x01\x02";
    PutLe(&zip, 20, 2);
    PutLe(&zip, 20, 2);
    PutLe(&zip, 0, 2);
    PutLe(&zip, method, 2);
    PutLe(&zip, 0x5A21, 4);
    PutLe(&zip, crc, 4);
    PutLe(&zip, centralPacked, 4);
    PutLe(&zip, centralSize, 4);
    PutLe(&zip, name.size(), 2);
    PutLe(&zip, 0, 2);  // extra
    PutLe(&zip, 0, 2);  // comment
    PutLe(&zip, 0, 2);  // disk
    PutLe(&zip, 0, 2);  // internal attributes
    PutLe(&zip, 0, 4);  // external attributes
    PutLe(&zip, 0, 4);  // local header offset
    zip += name;
    const size_t centralSize_ = zip.size() - central;
    zip += "PK\x05\x06";
    PutLe(&zip, 0, 4);
    PutLe(&zip, 1, 2);
    PutLe(&zip, 1, 2);
    PutLe(&zip, centralSize_, 4);
    PutLe(&zip, central, 4);
    PutLe(&zip, 0, 2);
    return zip;
}

// A member whose data fails its CRC fails the extraction and leaves no file,
// also when the central directory and the local header disagree on sizes.
TEST_F(SevenZipTest, ZipDataIsCheckedAgainstItsCrcWhateverTheSizesSay)
{
    const std::string data = std::string(3000, 'a') + "the end";
    const uint32_t good = Crc(data);
    const uint32_t wrong = good ^ 0x00010000u;
    struct Case {
        const char *what;
        uint16_t method;
        uint32_t crc;
        int64_t packedDelta, sizeDelta;  // central record minus local header
    };
    const Case cases[] = {
        {"stored, sizes agree", 0, wrong, 0, 0},
        {"stored, central sizes larger", 0, wrong, 5, 5},
        {"stored, central sizes smaller", 0, wrong, -5, -5},
        {"deflated, central sizes larger", 8, wrong, 7, 100},
        {"deflated, only the size differs", 8, wrong, 0, -1},
        {"deflated, good data, central sizes wrong", 8, good, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string packed = c.method == 0 ? data : RawDeflate(data);
        const fs::path archive = dir / "crc.zip";
        WriteFile(archive, HandMadeZip("member.txt", c.method, packed, data.size(), c.crc,
                                       static_cast<uint64_t>(static_cast<int64_t>(packed.size()) + c.packedDelta),
                                       static_cast<uint64_t>(static_cast<int64_t>(data.size()) + c.sizeDelta)));
        const fs::path out = dir / "out";
        fs::remove_all(out);
        const int32_t r = extract("x -aos ", archive, out);
        EXPECT_NE(r, ARCHIVER_OK);
        if (c.crc == wrong) {
            EXPECT_EQ(r, ARCHIVER_ERROR_FILE_CRC) << std::hex << r;
        }
        EXPECT_FALSE(fs::exists(out / "member.txt"));
        EXPECT_TRUE(!fs::exists(out) || Leftovers(out).empty());
    }
    // The same member, intact and consistent, is extracted.
    const fs::path archive = dir / "crc.zip";
    WriteFile(archive, HandMadeZip("member.txt", 0, data, data.size(), good, data.size(), data.size()));
    fs::remove_all(dir / "out");
    EXPECT_EQ(extract("x -aos ", archive, dir / "out"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out/member.txt"), data);
}

// A 7Z file with a packed header: one folder (LZMA) of packSize bytes at
// the start of the pack area, claiming unpackSize bytes once unpacked.
std::string SevenZipWithPackedHeader(uint64_t packSize, uint64_t unpackSize)
{
    return sevenzipcraft::WithPackedHeader(packSize, unpackSize);
}

// Runs f in a child process; how much the child's peak memory grew (KiB),
// or -1 when the child did not finish.
long PeakGrowthInChild(const std::function<void()> &f)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        struct rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        f();
        getrusage(RUSAGE_SELF, &after);
        const long growth = after.ru_maxrss - before.ru_maxrss;
        (void)!write(fds[1], &growth, sizeof growth);
        _exit(0);
    }
    close(fds[1]);
    long growth = -1;
    if (pid < 0 || read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth))
        growth = -1;
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

// A packed header claiming sizes far beyond the file: refused, without the
// memory it claims.
TEST_F(SevenZipTest, APackedHeaderClaimingHugeSizesIsRefusedCheaply)
{
    struct Case {
        const char *what;
        uint64_t packSize, unpackSize;
    };
    const Case cases[] = {
        {"huge unpack size", 10, (1ull << 30) - 16},
        {"huge pack size", (1ull << 30) - 16, 4096},
        {"both huge", (1ull << 30) - 16, (1ull << 30) - 16},
        {"absurd unpack size", 10, ~0ull >> 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = dir / "huge.7z";
        WriteFile(archive, SevenZipWithPackedHeader(c.packSize, c.unpackSize));
        if (c.what == std::string_view("huge unpack size")) {
            EXPECT_EQ(fs::file_size(archive), 72u);
        }
        // Every call, in a child process: the peak memory stays small.
        const long measured = PeakGrowthInChild([&] {
            check(archive, 1);
            count(archive);
            extract("x -aos ", archive, dir / "out");
        });
        ASSERT_GE(measured, 0);
        EXPECT_LT(measured, 64L * 1024) << "KiB";
        if (measured >= 64L * 1024)
            continue;  // not again in this process
        // In this process: refused by the check, not listed, not extracted.
        EXPECT_EQ(check(archive, 1), 0);
        EXPECT_EQ(count(archive), -1);
        EXPECT_NE(extract("x -aos ", archive, dir / "out"), ARCHIVER_OK);
        EXPECT_TRUE(!fs::exists(dir / "out") || Leftovers(dir / "out").empty());
    }
}

}  // namespace
}  // namespace zb::test::modules
