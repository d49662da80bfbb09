// Two processes adding to one archive at the same time, for every module that
// changes an archive in place: the second waits until the first has put its
// archive in place, then adds to that one, so that both sets of files end up
// in the archive.
//
// The first process is held inside its first progress report (the module is
// then in the middle of its change) while the second starts. That the second
// waits is seen in /proc/locks, where a process waiting for a lock is listed
// with "->" and its pid; the first is let go only then. A second process that
// does not wait ends before that is seen.

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zb::test::modules {
namespace {

struct Adder {
    const char *name;
    ArchiverPrefix prefix;
    const char *path;
    const char *add;  // the switches of an addition
    const char *extension;
    ArchiverPrefix listPrefix;  // the module that lists the archive
    const char *listPath;
};

void PrintTo(const Adder &a, std::ostream *os)
{
    *os << a.name;
}

const Adder kAdders[] = {
    {"unlha32", ArchiverPrefix::Unlha, ZB_UNLHA32_MODULE, "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 ", ".lzh",
     ArchiverPrefix::Unlha, ZB_UNLHA32_MODULE},
    {"zip32j", ArchiverPrefix::Zip, ZB_ZIP32J_MODULE, "-r -S -D -6 ", ".zip", ArchiverPrefix::UnZip,
     ZB_UNZIP32_MODULE},
    {"7-zip32", ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE, "a -t7z -r0 -ms=off -mhc=off -mhcf=off -mx=5 ",
     ".7z", ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE},
    {"bga32", ArchiverPrefix::Bga, ZB_BGA32_MODULE, "a -n- -a -r -m1 -l6 ", ".gza", ArchiverPrefix::Bga,
     ZB_BGA32_MODULE},
};

// Host callbacks of a child process: the first progress report says so on
// `started` and then waits for a byte (or the end) on `release`.
struct HoldingHost {
    int started = -1;
    int release = -1;
    bool held = false;
    ArchiverHostCallbacks table{};

    HoldingHost()
    {
        table.size = sizeof table;
        table.context = this;
        table.progress = [](void *context, void *, const char *, uint64_t, uint64_t) -> int32_t {
            auto *self = static_cast<HoldingHost *>(context);
            if (self->started >= 0 && !self->held) {
                self->held = true;
                const char byte = 's';
                if (write(self->started, &byte, 1) != 1)
                    _exit(3);
                char answer = 0;
                while (read(self->release, &answer, 1) < 0 && errno == EINTR) {
                }
            }
            return 0;
        };
    }
};

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    void closeRead()
    {
        if (read >= 0)
            close(read);
        read = -1;
    }
    void closeWrite()
    {
        if (write >= 0)
            close(write);
        write = -1;
    }
};

// Whether /proc/locks lists the process as waiting for a lock.
bool WaitsForALock(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advisory, mode;
        long owner = 0;
        if (fields >> number >> arrow >> kind >> advisory >> mode >> owner && arrow == "->" && owner == pid)
            return true;
    }
    return false;
}

class ConcurrentAdditionTest : public ::testing::TestWithParam<Adder> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.load()) << module.loadError().toStdString();
        ASSERT_TRUE(lister.load()) << lister.loadError().toStdString();
        if (GetParam().prefix == ArchiverPrefix::SevenZip) {
            ASSERT_TRUE(RequireTool("7zz"));
        }
    }
    void TearDown() override { module.setHostCallbacks(nullptr); }

    fs::path archive() const { return dir / "arc" / (std::string("shared") + GetParam().extension); }

    // The command line that adds the files in base named by entries.
    std::string addition(const std::string &tag, const fs::path &base, const std::vector<std::string> &entries)
    {
        std::string rsp;
        for (const std::string &e : entries)
            rsp += "\r\n\"" + e + "\"";
        const fs::path list = dir / (tag + ".tmp");
        WriteFile(list, rsp + "\r\n");
        return GetParam().add + Quoted(archive()) + " " + QuotedFolder(base) + " \"@" + list.string() + "\"";
    }

    // Runs the command in a child process with the host (nullptr: none);
    // the module's result comes on *result. The child closes every end of
    // the pipes in `others` but the two the host uses.
    pid_t start(const std::string &line, HoldingHost *host, Pipe *result, const std::vector<Pipe *> &others)
    {
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        result->closeRead();
        for (Pipe *p : others) {
            if (host == nullptr || p->read != host->release)
                p->closeRead();
            if (host == nullptr || p->write != host->started)
                p->closeWrite();
        }
        module.setHostCallbacks(host != nullptr ? &host->table : nullptr);
        const int32_t r = module.run(nullptr, QString::fromStdString(line)).value_or(-1);
        _exit(::write(result->write, &r, sizeof r) == sizeof r ? 0 : 2);
    }

    static std::optional<int32_t> ResultOf(Pipe &result)
    {
        int32_t r = 0;
        if (read(result.read, &r, sizeof r) != sizeof r)
            return std::nullopt;
        return r;
    }

    std::set<std::string> files() { return ListFileNames(lister, archive()); }

    TempDir dir;
    ArchiverModule module{GetParam().prefix, QString::fromUtf8(GetParam().path)};
    ArchiverModule lister{GetParam().listPrefix, QString::fromUtf8(GetParam().listPath)};
};

TEST_P(ConcurrentAdditionTest, TheSecondWaitsAndBothAdditionsAreKept)
{
    const fs::path base = dir / "base";
    WriteFile(base / "first.txt", "the archive's first file");
    WriteFile(base / "a1.txt", "a1 " + NoiseBytes(2000, 1));
    WriteFile(base / "a2.txt", "a2");
    WriteFile(base / "b1.txt", "b1 " + NoiseBytes(2000, 2));
    WriteFile(base / "b2.txt", "b2");
    fs::create_directories(archive().parent_path());
    ASSERT_EQ(module.run(nullptr, QString::fromStdString(addition("first", base, {"first.txt"}))).value_or(-1),
              ARCHIVER_OK);
    ASSERT_EQ(files(), (std::set<std::string>{"first.txt"}));
    const std::string lineA = addition("a", base, {"a1.txt", "a2.txt"});
    const std::string lineB = addition("b", base, {"b1.txt", "b2.txt"});

    Pipe started, release, resultA, resultB;
    ASSERT_GE(started.read, 0);
    ASSERT_GE(release.read, 0);
    ASSERT_GE(resultA.read, 0);
    ASSERT_GE(resultB.read, 0);
    HoldingHost holding;
    holding.started = started.write;
    holding.release = release.read;

    // The first, held in the middle of its change.
    const pid_t a = start(lineA, &holding, &resultA, {&started, &release, &resultB});
    ASSERT_GT(a, 0);
    started.closeWrite();
    release.closeRead();
    resultA.closeWrite();
    char byte = 0;
    const bool aHeld = read(started.read, &byte, 1) == 1;
    EXPECT_TRUE(aHeld) << "the first addition never reported progress";

    // The second, while the first is held: it has to wait for it.
    const pid_t b = start(lineB, nullptr, &resultB, {&started, &release, &resultA});
    ASSERT_GT(b, 0);
    resultB.closeWrite();
    bool waited = false;
    bool bEnded = false;
    int statusB = 0;
    while (aHeld) {
        if (WaitsForALock(b)) {
            waited = true;
            break;
        }
        if (waitpid(b, &statusB, WNOHANG) == b) {
            bEnded = true;
            break;
        }
        usleep(1000);
    }
    EXPECT_TRUE(waited) << "the second addition did not wait for the first";

    // Let the first go; the second follows it.
    release.closeWrite();
    int statusA = 0;
    ASSERT_EQ(waitpid(a, &statusA, 0), a);
    if (!bEnded) {
        ASSERT_EQ(waitpid(b, &statusB, 0), b);
    }
    EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
    EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);
    EXPECT_EQ(ResultOf(resultA), std::optional<int32_t>(ARCHIVER_OK));
    EXPECT_EQ(ResultOf(resultB), std::optional<int32_t>(ARCHIVER_OK));

    EXPECT_EQ(files(), (std::set<std::string>{"first.txt", "a1.txt", "a2.txt", "b1.txt", "b2.txt"}));
    // Nothing is left beside the archive.
    std::set<std::string> beside;
    for (const auto &e : fs::directory_iterator(archive().parent_path()))
        beside.insert(e.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{archive().filename().string()}));
}

INSTANTIATE_TEST_SUITE_P(Modules, ConcurrentAdditionTest, ::testing::ValuesIn(kAdders), CaseName());

}  // namespace
}  // namespace zb::test::modules
