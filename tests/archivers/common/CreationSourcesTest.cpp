// What every module that writes archives makes of the files it is given,
// the modules loaded side by side through the ABI: special files among the
// sources are passed over with a warning to the host; a file whose size
// changes after it was taken fails the command; without subfolders, "*" and
// "dir/*" take only the folder's own files.

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zb::test::modules {
namespace {

struct Creator {
    const char *name;
    ArchiverPrefix prefix;
    const char *path;
    const char *recursive;  // the creation switches with subfolders
    const char *flat;       // without them; nullptr: the module always takes subfolders
    const char *extension;
    ArchiverPrefix listPrefix;  // the module that lists what it made
    const char *listPath;
};

void PrintTo(const Creator &c, std::ostream *os)
{
    *os << c.name;
}

const Creator kCreators[] = {
    {"unlha32", ArchiverPrefix::Unlha, ZB_UNLHA32_MODULE, "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 ", "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r0 ", ".lzh",
     ArchiverPrefix::Unlha, ZB_UNLHA32_MODULE},
    {"zip32j", ArchiverPrefix::Zip, ZB_ZIP32J_MODULE, "-r -S -6 ", "-S -6 ", ".zip", ArchiverPrefix::UnZip, ZB_UNZIP32_MODULE},
    {"cab32", ArchiverPrefix::Cab, ZB_CAB32_MODULE, "-a -r -mz ", "-a -mz ", ".cab", ArchiverPrefix::Cab, ZB_CAB32_MODULE},
    {"tar32", ArchiverPrefix::Tar, ZB_TAR32_MODULE, "-c -v -AH ", nullptr, ".tar", ArchiverPrefix::Tar, ZB_TAR32_MODULE},
    {"bga32", ArchiverPrefix::Bga, ZB_BGA32_MODULE, "a -n- -a -r -m1 -l6 ", "a -n- -a -r- -m1 -l6 ", ".gza", ArchiverPrefix::Bga,
     ZB_BGA32_MODULE},
    {"7-zip32 7z", ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE, "a -t7z -r0 -ms=off -mhc=off -mhcf=off -mx=5 ",
     "a -t7z -r- -ms=off -mhc=off -mhcf=off -mx=5 ", ".7z", ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE},
    {"7-zip32 zip", ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE, "a -tzip -r0 -mx=5 -mfb=56 -mpass=2 ",
     "a -tzip -r- -mx=5 -mfb=56 -mpass=2 ", ".zip",
     ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE},
};

// Host callbacks that keep the warnings and can act at a progress report.
struct RecordingHost {
    std::vector<std::pair<std::string, std::string>> warnings;  // subject, message
    std::function<int32_t(const std::string &entry)> onProgress;
    ArchiverHostCallbacks table{};

    RecordingHost()
    {
        table.size = sizeof table;
        table.context = this;
        table.progress = [](void *context, void *, const char *entry, uint64_t, uint64_t) -> int32_t {
            auto *self = static_cast<RecordingHost *>(context);
            return self->onProgress ? self->onProgress(entry) : 0;
        };
        table.warning = [](void *context, void *, const char *subject, const char *message) {
            static_cast<RecordingHost *>(context)->warnings.emplace_back(subject, message);
        };
    }
    std::set<std::string> subjects() const
    {
        std::set<std::string> s;
        for (const auto &w : warnings)
            s.insert(w.first);
        return s;
    }
};

// Opens each FIFO for writing from a thread of its own and closes it at
// once: a module that opens one to read then reads its end instead of
// waiting for ever. The threads end when the object goes.
class FifoWriters {
public:
    explicit FifoWriters(std::vector<fs::path> fifos) : fifos_(std::move(fifos))
    {
        for (const fs::path &f : fifos_)
            threads_.emplace_back([f] {
                const int fd = open(f.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0)
                    close(fd);
            });
    }
    ~FifoWriters()
    {
        // A reader of our own lets every writer still waiting go on.
        std::vector<int> readers;
        for (const fs::path &f : fifos_)
            readers.push_back(open(f.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        for (std::thread &t : threads_)
            t.join();
        for (const int fd : readers)
            if (fd >= 0)
                close(fd);
    }

private:
    std::vector<fs::path> fifos_;
    std::vector<std::thread> threads_;
};

void MakeSocket(const fs::path &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    ASSERT_LT(text.size(), sizeof address.sun_path);
    std::copy(text.begin(), text.end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    close(fd);
}

class CreationSourcesTest : public ::testing::TestWithParam<Creator> {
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

    int32_t create(const std::string &switches, const fs::path &base, const std::vector<std::string> &entries,
                   RecordingHost *host)
    {
        std::string rsp;
        for (const std::string &e : entries)
            rsp += "\r\n\"" + e + "\"";
        WriteFile(dir / "create.tmp", rsp + "\r\n");
        module.setHostCallbacks(host != nullptr ? &host->table : nullptr);
        const std::string line =
            switches + Quoted(archive()) + " " + QuotedFolder(base) + " \"@" + (dir / "create.tmp").string() + "\"";
        return module.run(nullptr, QString::fromStdString(line)).value_or(-1);
    }

    fs::path archive() const { return dir / (std::string("made") + GetParam().extension); }

    // The files (not folders) the archive holds.
    std::set<std::string> files() { return ListFileNames(lister, archive()); }

    TempDir dir;
    ArchiverModule module{GetParam().prefix, QString::fromUtf8(GetParam().path)};
    ArchiverModule lister{GetParam().listPrefix, QString::fromUtf8(GetParam().listPath)};
};

TEST_P(CreationSourcesTest, SpecialFilesArePassedOverWithAWarning)
{
    const fs::path base = dir / "base";
    WriteFile(base / "a.txt", "a");
    WriteFile(base / "dir/b.txt", "b");
    const std::vector<fs::path> fifos = {base / "pipe", base / "dir/pipe2"};
    for (const fs::path &f : fifos)
        ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
    MakeSocket(base / "dir/sock");
    RecordingHost host;
    {
        FifoWriters writers(fifos);
        EXPECT_EQ(create(GetParam().recursive, base, {"*"}, &host), ARCHIVER_OK);
    }
    EXPECT_EQ(files(), (std::set<std::string>{"a.txt", "dir/b.txt"}));
    EXPECT_EQ(host.subjects(), (std::set<std::string>{fifos[0].string(), fifos[1].string(), (base / "dir/sock").string()}));
    EXPECT_EQ(host.warnings.size(), 3u);
    for (const auto &w : host.warnings)
        EXPECT_FALSE(w.second.empty()) << w.first;
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// The file changes at the first progress report: after the module took it
// and before it (or 7zz) reads it.
TEST_P(CreationSourcesTest, AFileWhoseSizeChangesFailsTheCommand)
{
    const fs::path base = dir / "base";
    const std::string data = NoiseBytes(300000, 9);
    const struct {
        const char *name;
        std::function<void(const fs::path &)> change;
    } cases[] = {
        {"shrinks", [](const fs::path &f) { fs::resize_file(f, 1000); }},
        {"grows", [](const fs::path &f) { WriteFile(f, ReadFile(f) + "more"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(archive());
        WriteFile(base / "a.txt", "a");
        WriteFile(base / "big.bin", data);
        RecordingHost host;
        bool changed = false;
        host.onProgress = [&](const std::string &) {
            if (!changed)
                c.change(base / "big.bin");
            changed = true;
            return 0;
        };
        EXPECT_EQ(create(GetParam().recursive, base, {"a.txt", "big.bin"}, &host), ARCHIVER_ERROR_CANNOT_READ);
        EXPECT_TRUE(changed);
        EXPECT_FALSE(fs::exists(archive()));
        EXPECT_EQ(host.subjects(), (std::set<std::string>{(base / "big.bin").string()}));
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

TEST_P(CreationSourcesTest, WithoutSubfoldersAFolderGivesItsOwnFilesOnly)
{
    if (GetParam().flat == nullptr)
        GTEST_SKIP() << "the module always takes subfolders";
    const fs::path base = dir / "base";
    WriteFile(base / "top.txt", "top");
    WriteFile(base / "dir/a.txt", "a");
    WriteFile(base / "dir/sub/b.txt", "b");
    WriteFile(base / "dir/sub/deeper/c.txt", "c");
    const struct {
        std::vector<std::string> entries;
        std::set<std::string> flat, recursive;
    } cases[] = {
        {{"*"}, {"top.txt"}, {"top.txt", "dir/a.txt", "dir/sub/b.txt", "dir/sub/deeper/c.txt"}},
        {{"dir/*"}, {"dir/a.txt"}, {"dir/a.txt", "dir/sub/b.txt", "dir/sub/deeper/c.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries.front());
        fs::remove(archive());
        ASSERT_EQ(create(GetParam().flat, base, c.entries, nullptr), ARCHIVER_OK);
        EXPECT_EQ(files(), c.flat);
        fs::remove(archive());
        ASSERT_EQ(create(GetParam().recursive, base, c.entries, nullptr), ARCHIVER_OK);
        EXPECT_EQ(files(), c.recursive);
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, CreationSourcesTest, ::testing::ValuesIn(kCreators), CaseName());

}  // namespace
}  // namespace zb::test::modules
