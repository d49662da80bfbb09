// The 7z reader on headers made byte by byte (SevenZipCraft.h) and on 7zz
// archives with a header field changed: what 7-Zip passes over or takes is
// taken, what it refuses is refused, and counts and dictionaries the data
// cannot back cost no memory.

#include "sevenzip/SevenZipReader.h"

#include "CodecTestFiles.h"
#include "SevenZipCraft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zb::sevenzip {
namespace {

using codectest::Bytes;
namespace craft = sevenzipcraft;

Bytes ToBytes(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

struct Opened {
    Status open = Status::Ok;
    Status extract = Status::Ok;
    std::vector<Entry> entries;
    std::vector<std::string> data;  // per entry
};

Opened Open(const Bytes &archive, const Limits &limits = {})
{
    Opened o;
    MemoryArchiveInput input(archive);
    Reader reader(input, limits);
    o.open = reader.open();
    if (o.open != Status::Ok)
        return o;
    o.entries = reader.entries();
    o.data.resize(o.entries.size());
    o.extract = reader.extractAll([&](size_t index, const uint8_t *data, size_t size) {
        o.data[index].append(reinterpret_cast<const char *>(data), size);
        return true;
    });
    return o;
}

// Properties this reader does not know, in the three places 7-Zip passes
// over them by their size, do not change what is read.
TEST(SevenZipHeader, UnknownPropertiesArePassedOver)
{
    const std::string unknown = std::string("\x25\x02", 2) + "xy";
    for (int place = 0; place < 4; ++place) {
        SCOPED_TRACE(place);
        craft::OneFile f;
        (place == 1 ? f.packInfoExtra : place == 2 ? f.unpackInfoExtra : f.subStreamsExtra) =
            place == 0 ? "" : unknown;
        const Opened o = Open(ToBytes(craft::OneFileArchive(f)));
        ASSERT_EQ(o.open, Status::Ok) << StatusName(o.open);
        ASSERT_EQ(o.entries.size(), 1u);
        EXPECT_EQ(o.entries[0].name, "a.txt");
        EXPECT_EQ(o.entries[0].size, 5u);
        EXPECT_EQ(o.extract, Status::Ok) << StatusName(o.extract);
        EXPECT_EQ(o.data[0], "hello");
    }
}

// Coder ids of up to 8 bytes are read (a method this reader does not know
// answers UnsupportedMethod when it is extracted); longer ones are refused.
TEST(SevenZipHeader, CoderIdsOfUpToEightBytesAreRead)
{
    for (const size_t size : {size_t{4}, size_t{5}, size_t{8}, size_t{9}, size_t{15}}) {
        SCOPED_TRACE(size);
        craft::OneFile f;
        f.coder = std::string("\x7E\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E", size);
        const Opened o = Open(ToBytes(craft::OneFileArchive(f)));
        if (size > 8) {
            EXPECT_EQ(o.open, Status::UnsupportedMethod) << StatusName(o.open);
            continue;
        }
        ASSERT_EQ(o.open, Status::Ok) << StatusName(o.open);
        ASSERT_EQ(o.entries.size(), 1u);
        EXPECT_EQ(o.entries[0].size, 5u);
        EXPECT_EQ(o.extract, Status::UnsupportedMethod) << StatusName(o.extract);
    }
}

// The header's sections come in their order or not at all.
TEST(SevenZipHeader, SectionsOutOfOrderAreRefused)
{
    craft::OneFile f;
    f.filesBeforeStreams = true;
    EXPECT_EQ(Open(ToBytes(craft::OneFileArchive(f))).open, Status::Corrupt);
}

// Runs f in a child process whose address space may grow by `room` bytes at
// most; true when the child finished normally.
bool FinishesWithin(size_t room, const std::function<void()> &f)
{
    const pid_t pid = fork();
    if (pid == 0) {
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
        const struct rlimit rl {limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &rl) != 0)
            _exit(2);
        f();
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Streams in folders that claim a million substreams each, in a header of a
// few hundred bytes: refused before anything is made for them.
TEST(SevenZipHeader, SubstreamCountsTheHeaderCannotHoldAreRefusedCheaply)
{
    constexpr int kFolders = 200;
    std::string streams = "\x04\x06" + craft::Number(0) + craft::Number(kFolders) + "\x09";
    for (int i = 0; i < kFolders; ++i)
        streams += craft::Number(0);
    streams += std::string(1, '\0');
    streams += "\x07\x0B" + craft::Number(kFolders) + std::string(1, '\0');
    for (int i = 0; i < kFolders; ++i)
        streams += craft::Number(1) + std::string("\x01\x00", 2);  // one Copy coder
    streams += "\x0C";
    for (int i = 0; i < kFolders; ++i)
        streams += craft::Number(0);
    streams += std::string(1, '\0');
    streams += "\x08\x0D";
    for (int i = 0; i < kFolders; ++i)
        streams += craft::Number(1u << 20);
    streams += std::string(2, '\0');
    const Bytes archive = ToBytes(craft::File("", "\x01" + streams + std::string(1, '\0')));
    EXPECT_TRUE(FinishesWithin(64u << 20, [&] {
        if (Open(archive).open != Status::Corrupt)
            _exit(1);
    }));
}

// A 7zz archive with a plain header, its bytes `find` in the header
// replaced by `replace` and the header's CRCs made right again.
Bytes WithHeaderChanged(const std::string &switches, const Bytes &find, const Bytes &replace)
{
    codectest::TempDir dir("sevenzip-header");
    codectest::WriteFile(dir / "a.txt", ToBytes(std::string(20000, 'a') + "the end"));
    const auto made = codectest::RunCommand("cd " + codectest::Quote(dir.path()) + " && 7zz a -t7z -bso0 -bsp0 -mhc=off "
                                            + switches + " a.7z a.txt");
    EXPECT_EQ(made.exitCode, 0) << made.output;
    Bytes archive = codectest::ReadFile(dir / "a.7z");
    if (archive.size() < 32)
        return {};
    const size_t header = 32 + static_cast<size_t>(archive[12] | archive[13] << 8 | archive[14] << 16);
    const auto at = std::search(archive.begin() + static_cast<std::ptrdiff_t>(header), archive.end(), find.begin(),
                                find.end());
    EXPECT_NE(at, archive.end());
    if (at == archive.end())
        return {};
    std::copy(replace.begin(), replace.end(), at);
    auto putCrc = [&](size_t where, uint32_t crc) {
        for (int i = 0; i < 4; ++i)
            archive[where + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    };
    putCrc(28, Crc32(archive.data() + header, archive.size() - header));
    putCrc(8, Crc32(archive.data() + 12, 20));
    return archive;
}

// A dictionary far beyond the limit costs nothing when the coder puts out
// little: the window is no larger than its output.
TEST(SevenZipHeader, WindowsAreNoLargerThanTheOutput)
{
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    struct Case {
        const char *switches;
        Bytes find, replace;  // the coder, then its properties with a 4 GiB dictionary
    };
    const Case cases[] = {
        {"-m0=LZMA", {0x23, 0x03, 0x01, 0x01, 0x05, 0x5D}, {0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"-m0=LZMA2", {0x21, 0x21, 0x01}, {0x21, 0x21, 0x01, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.switches);
        const Bytes archive = WithHeaderChanged(c.switches, c.find, c.replace);
        const Opened o = Open(archive, Limits{64u << 20, 1u << 20, 1u << 20});
        ASSERT_EQ(o.open, Status::Ok) << StatusName(o.open);
        EXPECT_EQ(o.extract, Status::Ok) << StatusName(o.extract);
        ASSERT_EQ(o.data.size(), 1u);
        EXPECT_EQ(o.data[0], std::string(20000, 'a') + "the end");
        // The same coder putting out more than the limit is refused.
        EXPECT_EQ(Open(archive, Limits{64u << 20, 1u << 20, 4096}).extract, Status::LimitExceeded);
    }
}

}  // namespace
}  // namespace zb::sevenzip
