// Every module, given a FIFO where an archive is expected, refuses it at
// once: the program hands the check functions whatever the user drops, and
// opening a FIFO to read waits for a writer that never comes. Each call runs
// in a child process with a deadline, so that a module that blocks fails the
// test instead of hanging it.

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zb::test::modules {
namespace {

constexpr int kDeadlineSeconds = 5;

struct ModuleCase {
    const char *name;
    ArchiverPrefix prefix;
    const char *path;
    // The main entry's extraction command, "%A" the archive, "%F" the folder.
    const char *extract;
};

void PrintTo(const ModuleCase &c, std::ostream *os)
{
    *os << c.name;
}

const ModuleCase kModules[] = {
    {"unzip32", ArchiverPrefix::UnZip, ZB_UNZIP32_MODULE, "-x %A %F"},
    {"cab32", ArchiverPrefix::Cab, ZB_CAB32_MODULE, "-x %A %F"},
    {"unrar32", ArchiverPrefix::Unrar, ZB_UNRAR32_MODULE, "-x %A %F"},
    {"tar32", ArchiverPrefix::Tar, ZB_TAR32_MODULE, "-xvf %A %F"},
    {"unlha32", ArchiverPrefix::Unlha, ZB_UNLHA32_MODULE, "x %A %F"},
    {"bga32", ArchiverPrefix::Bga, ZB_BGA32_MODULE, "x %A %F"},
    {"7-zip32", ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE, "x %A %F"},
};

std::string Replace(std::string text, const std::string &what, const std::string &with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

// What a call gave, as the child reported it through its exit status.
enum class Outcome { Refused, Accepted, Blocked, Crashed };

const char *Describe(Outcome o)
{
    switch (o) {
    case Outcome::Refused: return "refused";
    case Outcome::Accepted: return "accepted";
    case Outcome::Blocked: return "blocked past the deadline";
    case Outcome::Crashed: return "crashed";
    }
    return "?";
}

void PrintTo(Outcome o, std::ostream *os)
{
    *os << Describe(o);
}

// Runs call in a child process: it exits 0 when call says the module refused,
// 1 otherwise. A child still running at the deadline is killed.
Outcome InChild(const std::function<bool()> &call)
{
    const pid_t pid = fork();
    if (pid < 0)
        return Outcome::Crashed;
    if (pid == 0) {
        alarm(kDeadlineSeconds + 5);  // a second guard should the parent be gone
        _exit(call() ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0)
            return Outcome::Crashed;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return Outcome::Blocked;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status))
        return Outcome::Crashed;
    return WEXITSTATUS(status) == 0 ? Outcome::Refused : Outcome::Accepted;
}

class SpecialFileArchiveTest : public ::testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override
    {
        fifo = dir / "drop.zip";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(symlink(fifo.c_str(), (dir / "link.zip").c_str()), 0);
        // Loaded in the parent, so that every child only calls.
        ASSERT_TRUE(module.load()) << module.loadError().toStdString();
    }

    // Every call the program makes with an archive path, each in a child.
    void ExpectRefused(const fs::path &archive)
    {
        const QString path = QString::fromStdString(archive.string());
        EXPECT_EQ(InChild([&] { return module.checkArchive(path, 0) == 0; }), Outcome::Refused) << "CheckArchive";
        EXPECT_EQ(InChild([&] { return module.checkArchive(path, 1) == 0; }), Outcome::Refused) << "CheckArchive 1";
        EXPECT_EQ(InChild([&] { return module.getFileCount(path) == -1; }), Outcome::Refused) << "GetFileCount";
        EXPECT_EQ(InChild([&] { return module.openArchive(nullptr, path, 0) == nullptr; }), Outcome::Refused)
            << "OpenArchive";
        if (GetParam().prefix == ArchiverPrefix::Tar || GetParam().prefix == ArchiverPrefix::SevenZip) {
            EXPECT_EQ(InChild([&] { return module.getArchiveType(path) == 0; }), Outcome::Refused)
                << "GetArchiveType";
        }
        const std::string line = Replace(Replace(GetParam().extract, "%A", Quoted(archive)), "%F",
                                         QuotedFolder(dir / "out"));
        EXPECT_EQ(InChild([&] {
                      const std::optional<int32_t> r = module.run(nullptr, QString::fromStdString(line));
                      return r && (*r == ARCHIVER_ERROR_ARC_FILE_OPEN || *r == ARCHIVER_ERROR_NOT_ARC_FILE);
                  }),
                  Outcome::Refused)
            << line;
        EXPECT_FALSE(fs::exists(dir / "out" / "drop")) << line;
    }

    TempDir dir;
    fs::path fifo;
    ArchiverModule module{GetParam().prefix, QString::fromUtf8(GetParam().path)};
};

TEST_P(SpecialFileArchiveTest, AFifoIsRefusedAtOnce)
{
    ExpectRefused(fifo);
}

TEST_P(SpecialFileArchiveTest, ALinkToAFifoIsRefusedAtOnce)
{
    ExpectRefused(dir / "link.zip");
}

INSTANTIATE_TEST_SUITE_P(Modules, SpecialFileArchiveTest, ::testing::ValuesIn(kModules), CaseName());

}  // namespace
}  // namespace zb::test::modules
