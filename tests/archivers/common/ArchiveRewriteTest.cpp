/*
 * Checks ArchiveRewrite, which builds a replacement for a file. Callers open it, write bytes, copy
 * byte ranges from an open descriptor, patch earlier bytes and rewind. The work only replaces the
 * target when commit is called. The first test compares long random edit sequences against the
 * same edits made on a string. The others cover progress reports and stopping during a copy. They
 * also check that the first failure becomes the result of every later call. Failures from bad
 * ranges or a file-size limit must leave the old file and no extra file.
 */
#include "common/ArchiveRewrite.h"

#include "TestFolder.h"

#include <archiver_api.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace zb::arc {
namespace {

namespace fs = std::filesystem;

// An old archive to copy ranges from, open for reading.
class Source {
public:
    // Writes the bytes to old.bin and opens it read-only. The bytes are also kept as the reference
    // for expected output, and the descriptor is closed by the destructor.
    Source(const test::TestFolder &folder, std::string bytes) : bytes_(std::move(bytes))
    {
        fd_ = ::open(folder.write("old.bin", bytes_).c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~Source() { ::close(fd_); }
    int fd() const { return fd_; }
    const std::string &bytes() const { return bytes_; }

private:
    std::string bytes_;
    int fd_ = -1;
};

std::string Pattern(size_t size, uint32_t seed)
{
    // Deterministic for a seed, keeping the low byte of each mt19937 output.
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (char &c : s)
        c = static_cast<char>(random());
    return s;
}

// Random edits as the modules make them (new bytes, copied ranges small and
// large, often following each other, headers patched, members written
// again), checked against the same edits made on a string.
TEST(ArchiveRewrite, WritesWhatTheEditsDescribe)
{
    test::TestFolder folder;
    const Source old(folder, Pattern(6u << 20, 1));
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Returns a value in 0..n-1. n == 0 gives 0 instead of a modulo by zero.
        const auto below = [&](uint64_t n) { return n == 0 ? 0 : random() % n; };
        ArchiveRewrite rewrite(folder / "new.bin");
        ASSERT_EQ(rewrite.open(), ARCHIVER_OK);
        std::string expected;
        // Where the next contiguous copy would begin.
        uint64_t next = below(old.bytes().size());
        for (int step = 0; step < 200; ++step) {
            switch (below(5)) {
            case 0: {
                // Sizes around the buffer's (1 MiB) too.
                const size_t size = below(4) == 0 ? (1u << 20) - 100 + below(200) : below(5000);
                const std::string bytes = Pattern(size, seed * 1000 + step);
                ASSERT_TRUE(rewrite.write(bytes.data(), bytes.size()));
                expected += bytes;
                break;
            }
            case 1:
            case 2: {
                // Ranges that follow the last one are joined; some are large.
                const uint64_t from = below(3) == 0 ? below(old.bytes().size()) : next;
                const uint64_t size = below(4) == 0 ? below(2u << 20) : below(70000);
                const uint64_t to = std::min<uint64_t>(from + size, old.bytes().size());
                ASSERT_TRUE(rewrite.copy(old.fd(), from, to));
                expected += old.bytes().substr(from, to - from);
                // Reaching the end of the old file wraps the next range to 0.
                next = to == old.bytes().size() ? 0 : to;
                break;
            }
            case 3: {
                if (expected.empty())
                    break;
                const uint64_t at = below(expected.size());
                // The length is clamped so a patch never passes the current end. With 10 bytes
                // written and at = 8, at most 2 bytes are patched.
                const std::string bytes = Pattern(std::min<uint64_t>(expected.size() - at, below(30)), step);
                ASSERT_TRUE(rewrite.patch(at, bytes.data(), bytes.size()));
                expected.replace(at, bytes.size(), bytes);
                break;
            }
            case 4: {
                // The rewind can go back at most min(size, 3 MiB) and never below 0. With 100
                // bytes written, at lies in 0..100.
                const uint64_t at = expected.size() - below(std::min<uint64_t>(expected.size(), 3u << 20) + 1);
                ASSERT_TRUE(rewrite.rewind(at));
                expected.resize(at);
                break;
            }
            }
            ASSERT_EQ(rewrite.position(), expected.size());
        }
        ASSERT_EQ(rewrite.commit(), ARCHIVER_OK);
        const std::string written = test::ReadAll(folder / "new.bin");
        ASSERT_EQ(written.size(), expected.size());
        // EXPECT_TRUE, so a mismatch does not print strings megabytes long.
        EXPECT_TRUE(written == expected);
    }
}

TEST(ArchiveRewrite, ACopyWithProgressReportsAndCanBeStopped)
{
    test::TestFolder folder;
    const Source old(folder, Pattern(9u << 20, 2));
    std::vector<uint64_t> reports;
    {
        ArchiveRewrite rewrite(folder / "new.bin");
        ASSERT_EQ(rewrite.open(), ARCHIVER_OK);
        ASSERT_TRUE(rewrite.write("MZ", 2));
        // The callback receives the number of bytes copied so far. Returning true lets the copy go
        // on.
        ASSERT_TRUE(rewrite.copy(old.fd(), 100, old.bytes().size(), [&](uint64_t done) {
            reports.push_back(done);
            return true;
        }));
        ASSERT_EQ(rewrite.commit(), ARCHIVER_OK);
    }
    ASSERT_GE(reports.size(), 2u);
    // The final report covers the whole range: 9 MiB minus the 100 skipped bytes.
    EXPECT_EQ(reports.back(), old.bytes().size() - 100);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_TRUE(test::ReadAll(folder / "new.bin") == "MZ" + old.bytes().substr(100));

    folder.write("kept.bin", "old archive");
    ArchiveRewrite stopped(folder / "kept.bin");
    ASSERT_EQ(stopped.open(), ARCHIVER_OK);
    // Returning false stops the copy. USER_CANCEL then sticks: the next write fails, commit
    // returns it, and kept.bin is unchanged.
    EXPECT_FALSE(stopped.copy(old.fd(), 0, old.bytes().size(), [](uint64_t) { return false; }));
    EXPECT_EQ(stopped.failure(), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_FALSE(stopped.write("x", 1));
    EXPECT_EQ(stopped.commit(), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_EQ(test::ReadAll(folder / "kept.bin"), "old archive");
}

// A failure is the command's result from then on, and the old archive stays.
TEST(ArchiveRewrite, FailuresKeepTheOldArchive)
{
    struct Case {
        const char *label;
        uint64_t copyFrom;  // of a 200 KiB file: past its end makes it end early
        uint64_t copyTo;
        rlim_t fileLimit;  // RLIM_INFINITY, or a size the new file may not pass
        int32_t result;
    };
    const Case cases[] = {
        {"a small range past the end", 200 * 1024 - 10, 200 * 1024 + 10, RLIM_INFINITY, ARCHIVER_ERROR_CANNOT_READ},
        {"a large range past the end", 0, 300 * 1024, RLIM_INFINITY, ARCHIVER_ERROR_CANNOT_READ},
        {"a range backwards", 50, 10, RLIM_INFINITY, ARCHIVER_ERROR_CANNOT_READ},
        {"no room for a large range", 0, 200 * 1024, 64 * 1024, ARCHIVER_ERROR_CANNOT_WRITE},
        {"no room for a small one", 0, 20 * 1024, 4 * 1024, ARCHIVER_ERROR_CANNOT_WRITE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder per case, so the two entries counted at the end can only be old.bin and
        // a.lzh.
        test::TestFolder folder;
        const Source old(folder, Pattern(200 * 1024, 3));
        folder.write("a.lzh", "old archive");
        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto restore = [&] { setrlimit(RLIMIT_FSIZE, &saved); };
        // Past the limit a write fails with EFBIG instead of the signal.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = c.fileLimit;
        // The limit applies to the whole process, so it is restored right after the rewrite.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        int32_t result = ARCHIVER_OK;
        {
            ArchiveRewrite rewrite(folder / "a.lzh");
            // Errors are not checked here. The copy's failure must surface as commit's result.
            if (rewrite.open() == ARCHIVER_OK) {
                rewrite.copy(old.fd(), c.copyFrom, c.copyTo);
                result = rewrite.commit();
            }
        }
        restore();
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(test::ReadAll(folder / "a.lzh"), "old archive");
        // Exactly old.bin and a.lzh remain, with no temporary file beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
    }
}

}  // namespace
}  // namespace zb::arc
