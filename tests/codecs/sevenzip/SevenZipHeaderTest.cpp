// The 7z reader on headers made byte by byte (SevenZipCraft.h) and on 7zz
// archives with a header field changed: what 7-Zip passes over or takes is
// taken, what it refuses is refused, and counts and dictionaries the data
// cannot back cost no memory.

#include "sevenzip/SevenZipReader.h"

#include "CodecTestFiles.h"
#include "SevenZipCraft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
// over them by their size, do not change what is read; their ids are
// numbers like every id (here one of two bytes).
TEST(SevenZipHeader, UnknownPropertiesArePassedOver)
{
    const std::string unknown = std::string("\x25\x02", 2) + "xy" + std::string("\x80\x26\x01", 3) + "z";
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

// The file's time as the header gives it (100 ns units since 1601).
TEST(SevenZipHeader, ModificationTimes)
{
    craft::OneFile f;
    f.mtime = 133'000'000'000'000'000ull + 1234567;
    const Opened with = Open(ToBytes(craft::OneFileArchive(f)));
    ASSERT_EQ(with.open, Status::Ok);
    ASSERT_EQ(with.entries.size(), 1u);
    EXPECT_TRUE(with.entries[0].hasMTime);
    EXPECT_EQ(with.entries[0].mtime, f.mtime);
    f.mtime = 0;
    const Opened without = Open(ToBytes(craft::OneFileArchive(f)));
    ASSERT_EQ(without.open, Status::Ok);
    EXPECT_FALSE(without.entries[0].hasMTime);
}

// A 7zz archive of the given files (name -> content) with a plain header.
Bytes Made(const std::string &switches, const std::vector<std::pair<std::string, Bytes>> &files)
{
    codectest::TempDir dir("sevenzip-header");
    std::string names;
    for (const auto &[name, content] : files) {
        codectest::WriteFile(dir / name, content);
        names += " " + codectest::Quote(name);
    }
    const auto made = codectest::RunCommand("cd " + codectest::Quote(dir.path()) + " && 7zz a -t7z -bso0 -bsp0 -mhc=off "
                                            + switches + " a.7z" + names);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return codectest::ReadFile(dir / "a.7z");
}

// Where the header begins, counted from the end of the start header.
uint64_t NextHeaderOffset(const Bytes &archive)
{
    uint64_t offset = 0;
    for (int i = 7; i >= 0; --i)
        offset = offset << 8 | archive.at(12 + static_cast<size_t>(i));
    return offset;
}

// What 7zz writes, as the model shows it: one folder per file or one for
// several, each with its coders, its packed size (its pack streams lie one
// after another before the plain header) and the streams of its files.
TEST(SevenZipHeader, FoldersCodersAndStreamsAsWritten)
{
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    const Bytes big = ToBytes(std::string(20000, 'a') + "the end");
    const std::vector<std::pair<std::string, Bytes>> files = {{"a.txt", big}, {"b.txt", {'b', 'b', 'b'}}, {"c.txt", {}}};
    struct Case {
        const char *switches;
        size_t folders;
        MethodId method;
    };
    for (const Case &c : {Case{"-m0=LZMA2 -ms=on", 1, kMethodLzma2}, Case{"-m0=LZMA -ms=off", 2, kMethodLzma}}) {
        SCOPED_TRACE(c.switches);
        const Bytes archive = Made(c.switches, files);
        MemoryArchiveInput input(archive);
        Header h;
        ASSERT_EQ(ReadHeader(input, {}, h), Status::Ok);
        ASSERT_EQ(h.folders.size(), c.folders);
        uint64_t packed = 0;
        for (const Folder &f : h.folders) {
            ASSERT_EQ(f.coders.size(), 1u);
            EXPECT_EQ(f.coders[0].method, c.method);
            EXPECT_FALSE(f.encrypted());
            EXPECT_EQ(f.packOffset, kStartHeaderSize + packed);
            packed += f.packedSize;
        }
        EXPECT_EQ(packed, NextHeaderOffset(archive));
        ASSERT_EQ(h.streams.size(), 2u);
        EXPECT_EQ(h.folders[0].numStreams, c.folders == 1 ? 2u : 1u);
        ASSERT_EQ(h.entries.size(), 3u);
        // 7zz puts the file without data first.
        EXPECT_EQ(h.entries[0].name, "c.txt");
        EXPECT_FALSE(h.entries[0].hasData);
        EXPECT_FALSE(h.entries[0].directory);
        for (size_t i = 0; i < 2; ++i) {
            const Entry &e = h.entries[i + 1];
            EXPECT_EQ(e.name, files[i].first);
            EXPECT_TRUE(e.hasData);
            EXPECT_EQ(e.folder, c.folders == 1 ? 0u : i);
            EXPECT_EQ(e.streamInFolder, c.folders == 1 ? i : 0u);
            const Stream &s = h.streams[h.folders[e.folder].firstStream + e.streamInFolder];
            EXPECT_EQ(s.size, files[i].second.size());
            EXPECT_EQ(e.size, s.size);
            EXPECT_TRUE(s.hasCrc);
            EXPECT_EQ(s.crc, Crc32(files[i].second.data(), files[i].second.size()));
            EXPECT_TRUE(e.hasMTime);
        }
    }
}

// Methods this reader does not decode, a coder of four pack streams (BCJ2)
// and encrypted data: the archive opens with its folders as written, and
// only the extraction says what it cannot do.
TEST(SevenZipHeader, FoldersItCannotDecodeOpen)
{
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    const Bytes text = ToBytes(std::string(3000, 'x') + "the end");
    struct Case {
        const char *switches;
        MethodId method;  // one of the folder's coders
        size_t coders, packStreams;
        bool encrypted;
        Status extract;
    };
    const Case cases[] = {
        {"-m0=PPMd", {0x030401, 3}, 1, 1, false, Status::UnsupportedMethod},
        {"-m0=BZip2", {0x040202, 3}, 1, 1, false, Status::UnsupportedMethod},
        {"-m0=Deflate", {0x040108, 3}, 1, 1, false, Status::UnsupportedMethod},
        {"-mf=BCJ2 -m0=LZMA", {0x0303011B, 4}, 4, 4, false, Status::UnsupportedMethod},
        {"-m0=LZMA2 -psecret -mhe=off", kMethodAes, 2, 1, true, Status::Encrypted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.switches);
        const Bytes archive = Made(c.switches, {{"prog.bin", text}});
        MemoryArchiveInput input(archive);
        Reader reader(input);
        ASSERT_EQ(reader.open(), Status::Ok);
        const Header &h = reader.header();
        ASSERT_EQ(h.folders.size(), 1u);
        const Folder &f = h.folders[0];
        EXPECT_EQ(f.coders.size(), c.coders);
        EXPECT_TRUE(std::any_of(f.coders.begin(), f.coders.end(), [&](const Coder &k) { return k.method == c.method; }));
        EXPECT_EQ(f.packedStreams.size(), c.packStreams);
        EXPECT_EQ(f.bindPairs.size(), f.coders.size() - 1);  // every coder here has one out stream
        EXPECT_EQ(f.encrypted(), c.encrypted);
        EXPECT_EQ(f.packedSize, NextHeaderOffset(archive));
        ASSERT_EQ(reader.entries().size(), 1u);
        EXPECT_EQ(reader.entries()[0].size, text.size());
        EXPECT_EQ(reader.extractAll([](size_t, const uint8_t *, size_t) { return true; }), c.extract);
    }
}

// libarchive's 7z writer ends its LZMA data and its packed header with an
// end marker after the last byte; both read.
TEST(SevenZipHeader, ArchivesLibarchiveWritesAreRead)
{
    ASSERT_TRUE(codectest::RequireTool("bsdtar"));
    codectest::TempDir dir("sevenzip-libarchive");
    const Bytes text = ToBytes(std::string(30000, 'z') + "the end");
    codectest::WriteFile(dir / "a.txt", text);
    codectest::WriteFile(dir / "b.txt", {'b'});
    for (const char *compression : {"lzma1", "lzma2", "store"}) {
        SCOPED_TRACE(compression);
        const auto made = codectest::RunCommand("cd " + codectest::Quote(dir.path()) + " && rm -f x.7z && bsdtar --format 7zip --options 7zip:compression=" + compression + " -cf x.7z a.txt b.txt");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const Opened o = Open(codectest::ReadFile(dir / "x.7z"));
        ASSERT_EQ(o.open, Status::Ok) << StatusName(o.open);
        EXPECT_EQ(o.extract, Status::Ok) << StatusName(o.extract);
        ASSERT_EQ(o.entries.size(), 2u);
        EXPECT_EQ(o.entries[0].name, "a.txt");
        EXPECT_EQ(o.data[0], std::string(text.begin(), text.end()));
        EXPECT_EQ(o.data[1], "b");
    }
}

// CRC-32 eight bytes at a time agrees with the bit-by-bit reckoning at
// every length and alignment, also when continued piece by piece.
TEST(SevenZipCrc, AgreesWithTheBitwiseReckoning)
{
    const Bytes data = codectest::Noise(300, 21);
    const std::string text(data.begin(), data.end());
    for (size_t start = 0; start < 9; ++start) {
        for (size_t size = 0; start + size <= data.size(); size += size < 40 ? 1 : 37) {
            const uint32_t expected = craft::Crc(std::string_view(text).substr(start, size));
            EXPECT_EQ(Crc32(data.data() + start, size), expected) << start << "+" << size;
            const size_t half = size / 2 + start % 3;
            if (half <= size) {
                EXPECT_EQ(Crc32(data.data() + start + half, size - half, Crc32(data.data() + start, half)), expected);
            }
        }
    }
}

// The start header alone: signature, version and CRC.
TEST(SevenZipHeader, StartHeaderFields)
{
    const std::string file = craft::OneFileArchive({});
    std::array<uint8_t, kStartHeaderSize> bytes{};
    std::copy_n(file.begin(), bytes.size(), bytes.begin());
    StartHeader start;
    ASSERT_EQ(ReadStartHeader(bytes, start), Status::Ok);
    EXPECT_EQ(start.nextOffset, 5u);  // after "hello"
    EXPECT_EQ(start.nextSize, file.size() - kStartHeaderSize - 5);
    EXPECT_EQ(start.nextCrc, craft::Crc(file.substr(kStartHeaderSize + 5)));
    auto changed = [&](size_t at) {
        std::array<uint8_t, kStartHeaderSize> b = bytes;
        b[at] ^= 1;
        return ReadStartHeader(b, start);
    };
    EXPECT_EQ(changed(0), Status::NotSevenZip);
    EXPECT_EQ(changed(6), Status::UnsupportedMethod);
    EXPECT_EQ(changed(7), Status::Ok);  // a minor version of its own
    EXPECT_EQ(changed(20), Status::CrcMismatch);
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
