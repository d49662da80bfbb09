// The cabinet writer, checked by its own reader and by cabextract and 7-Zip.

#include "CabTestSupport.h"

#include "cab/CabinetReader.h"
#include "cab/CabinetWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

namespace zb::cab::test {
namespace {

// DOS date packing: years since 1980 from bit 9, month from bit 5, day in the low five bits.
constexpr std::uint16_t kDate = (45 << 9) | (4 << 5) | 1; // 2025-04-01
// DOS time packing: hours from bit 11, minutes from bit 5, and seconds halved in the low five
// bits, so 28 stands for 56 seconds.
constexpr std::uint16_t kTime = (12 << 11) | (34 << 5) | 28; // 12:34:56

struct TestFile {
    std::string utf8Name; // "/" between folders
    Bytes data;
};

// The name as the writer gets it: CP932 with "\" separators, or UTF-8 with
// the UTF-8 attribute.
FileEntry EntryFor(const TestFile &f, bool utf8)
{
    // Separators become "\" before the CP932 conversion. On the UTF-8 path the name stays as it
    // is, and kAttribNameIsUtf is set instead.
    std::string name = f.utf8Name;
    std::replace(name.begin(), name.end(), '/', '\\');
    FileEntry e;
    e.name = utf8 ? name : ToCp932(name);
    e.dosDate = kDate;
    e.dosTime = kTime;
    e.attributes = kAttribArchive | (utf8 ? kAttribNameIsUtf : 0);
    return e;
}

// An entry with only a name and an optional size hint; date, time and attributes keep their
// defaults.
FileEntry Named(std::string name, std::optional<std::uint64_t> sizeHint = std::nullopt)
{
    FileEntry e;
    e.name = std::move(name);
    e.sizeHint = sizeHint;
    return e;
}

SpanningSet Set(const std::filesystem::path &folder, std::string base, std::uint64_t maxSize)
{
    SpanningSet set;
    set.folder = folder;
    set.baseName = std::move(base);
    // Every cabinet of the set must stay at or under maxCabinetSize bytes, which
    // ExpectSetStructure checks.
    set.maxCabinetSize = maxSize;
    return set;
}

// The default setId 0x2025 is the one ExpectSetStructure expects in every header.
WriterOptions Options(Compression compression, int level = 6, std::uint16_t setId = 0x2025)
{
    WriterOptions o;
    o.compression = compression;
    o.level = level;
    o.setId = setId;
    return o;
}

std::string Tool(const char *name)
{
    // An empty path records a failure but still returns, so the commands built from it fail next
    // and report their output.
    const std::string path = FindTool(name);
    if (path.empty()) {
        ADD_FAILURE() << name << " is missing; scripts/setup.sh installs it";
    }
    return path;
}

// Extracts the cabinet (or set starting at it) with cabextract into `out`
// and checks every file byte for byte.
void ExpectCabextractGives(const std::filesystem::path &cabinet, const std::vector<TestFile> &files,
                           const std::filesystem::path &out)
{
    // First comes a test run (-t) that must report no errors and no warnings. Then comes an
    // extraction with CP932 names converted, so the files land under their UTF-8 paths. For a set,
    // only the first cabinet is named, and every file of the set must still come out.
    const std::string cabextract = Tool("cabextract");
    const RunResult test = RunCommand(cabextract + " -t " + Quote(cabinet));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_NE(test.output.find("All done, no errors."), std::string::npos) << test.output;
    EXPECT_EQ(test.output.find("WARNING"), std::string::npos) << test.output;

    const RunResult run = RunCommand(cabextract + " -q -e CP932 -d " + Quote(out) + " " + Quote(cabinet));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // With -q the output stays empty unless something goes wrong.
    EXPECT_EQ(run.output, "");
    for (const TestFile &f : files) {
        const auto path = out / f.utf8Name;
        ASSERT_TRUE(std::filesystem::exists(path)) << f.utf8Name;
        EXPECT_TRUE(ReadFile(path) == f.data) << f.utf8Name;
    }
}

// Structure checks of one cabinet through the codec's own reader.
Cabinet ParseChecked(const std::filesystem::path &path)
{
    // Parses the whole file with ParseCabinet. Every data block of every folder must have a
    // checksum that verifies and is not zero.
    const Bytes image = ReadFile(path);
    Cabinet cab = ParseCabinet(image);
    for (const CabinetFolder &folder : cab.folders) {
        for (const CabinetDataBlock &b : folder.blocks) {
            EXPECT_TRUE(b.checksumOk);
            EXPECT_NE(b.csum, 0u);
        }
    }
    return cab;
}

// --- checksum -------------------------------------------------------------

struct FoldCase {
    Bytes bytes;
    std::uint32_t seed;
    std::uint32_t expected;
};

TEST(CabChecksum, FoldsWordsAndPacksTheTail)
{
    // Words are read little-endian and XORed into the seed, and a tail of 1 to 3 bytes is packed
    // in order as one number. For example, 9 bytes give 0x04030201 ^ 0x08070605 ^ 0x11111111 ^
    // 0x09 = 0x1D15151C. Two equal words cancel to 0.
    const FoldCase cases[] = {
        {{}, 0, 0},
        {{}, 0x12345678, 0x12345678},
        {{0x01}, 0, 0x00000001},
        {{0x01, 0x02}, 0, 0x00000102},
        {{0x01, 0x02, 0x03}, 0, 0x00010203},
        {{0x01, 0x02, 0x03, 0x04}, 0, 0x04030201},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x11111111, 0x1D15151C},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
    };
    for (const FoldCase &c : cases) {
        EXPECT_EQ(ChecksumFold(c.bytes, c.seed), c.expected) << c.bytes.size() << " bytes";
    }
}

TEST(CabChecksum, DataBlockFoldsPayloadThenSizes)
{
    // The second case shows the order: 0x44434204 ^ 0x00000005 gives 0x44434201, so cbData goes in
    // the low half and cbUncomp in the high half.
    const Bytes abcde = {'A', 'B', 'C', 'D', 'E'};
    // 0x44434241 ^ 0x45, then ^ 0x00050005 for cbData = cbUncomp = 5.
    EXPECT_EQ(DataBlockChecksum(abcde, 5, 5), 0x44464201u);
    // A split block's first part: cbUncomp 0.
    EXPECT_EQ(DataBlockChecksum(abcde, 5, 0), 0x44434201u);
}

// --- single cabinets --------------------------------------------------------

struct RoundTripCase {
    const char *label;
    Compression compression;
    int level;
    bool utf8Names;
    std::vector<TestFile> files;
};

std::vector<TestFile> MixedFiles()
{
    // Covers an empty file, a single 0x5C byte, nested folders and files above 2 MiB whose sizes
    // are not round, in both text and noise.
    return {
        {"空.txt", {}},
        {"一.bin", {0x5C}},
        {"資料/報告書.txt", Text(100 * 1024, 1)},
        {"資料/表/ソース.dat", Noise(100 * 1024, 2)},
        {"大きい/画像データ.bin", Noise(3 * 1024 * 1024 + 123, 3)},
        {"大きい/文章.txt", Text(2 * 1024 * 1024 + 7, 4)},
    };
}

std::vector<TestFile> ManySmallFiles()
{
    // 400 files of i*37 % 3000 bytes, all below 3000; file 0 is empty.
    std::vector<TestFile> files;
    for (int i = 0; i < 400; ++i) {
        files.push_back({"小/ファイル" + std::to_string(i) + ".txt", Text(static_cast<std::size_t>(i * 37 % 3000), i)});
    }
    return files;
}

// Lets gtest print a failing case by its label.
void PrintTo(const RoundTripCase &c, std::ostream *os)
{
    *os << c.label;
}

class CabRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CabRoundTrip, ReaderAndCabextractGetEveryFileBack)
{
    const RoundTripCase &c = GetParam();
    TempDir dir;
    const auto cabPath = dir / "test.cab";
    WriterOptions options;
    options.compression = c.compression;
    options.level = c.level;
    CabinetWriter writer(cabPath, options);
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        // Only ManyFiles has more than 100 files; its second half starts a new folder, so the
        // reader must handle two folders.
        if (i == c.files.size() / 2 && c.files.size() > 100) {
            writer.startNewFolder();
        }
        writer.addFile(EntryFor(c.files[i], c.utf8Names), c.files[i].data);
    }
    const auto written = writer.finish();
    // A single cabinet, so finish returns just the path it was given.
    ASSERT_EQ(written, std::vector<std::filesystem::path>{cabPath});

    const Bytes image = ReadFile(cabPath);
    const Cabinet cab = ParseChecked(cabPath);
    // Zero flags, while set members carry the prev/next flags that ExpectSetStructure checks.
    EXPECT_EQ(cab.header.flags, 0);
    ASSERT_EQ(cab.files.size(), c.files.size());
    std::map<std::size_t, Bytes> folders;
    for (std::size_t i = 0; i < cab.folders.size(); ++i) {
        EXPECT_EQ(cab.folders[i].typeCompress, static_cast<std::uint16_t>(c.compression));
        // Each folder is decoded whole, up to 1 GiB, and its files are sliced out by offset below.
        folders[i] = DecodeFolder(cab, image, i, std::size_t{1} << 30);
    }
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        const CabinetFile &f = cab.files[i];
        EXPECT_EQ(f.name, EntryFor(c.files[i], c.utf8Names).name);
        EXPECT_EQ(f.dosDate, kDate);
        EXPECT_EQ(f.dosTime, kTime);
        const Bytes &folder = folders[cab.folderOf(f)];
        // The file's range must lie fully inside its decoded folder before it is sliced.
        ASSERT_LE(std::size_t{f.folderOffset} + f.size, folder.size());
        EXPECT_TRUE(Bytes(folder.begin() + f.folderOffset, folder.begin() + f.folderOffset + f.size) ==
                    c.files[i].data)
            << c.files[i].utf8Name;
    }
    ExpectCabextractGives(cabPath, c.files, dir / "out");
}

// MsZip0 is level 0 on 70000 bytes; EmptyOnly writes only two empty files.
INSTANTIATE_TEST_SUITE_P(
    Cases, CabRoundTrip,
    ::testing::Values(RoundTripCase{"Store", Compression::Store, 0, false, MixedFiles()},
                      RoundTripCase{"MsZip6", Compression::MsZip, 6, false, MixedFiles()},
                      RoundTripCase{"MsZip1", Compression::MsZip, 1, false, MixedFiles()},
                      RoundTripCase{"MsZip9Utf8", Compression::MsZip, 9, true, MixedFiles()},
                      RoundTripCase{"MsZip0", Compression::MsZip, 0, false, {{"a.txt", Text(70000, 5)}}},
                      RoundTripCase{"ManyFiles", Compression::MsZip, 6, false, ManySmallFiles()},
                      RoundTripCase{"EmptyOnly", Compression::MsZip, 6, false, {{"x.txt", {}}, {"y.txt", {}}}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(CabWriter, DeflateShrinksTextAndNeverGrowsNoise)
{
    TempDir dir;
    const Bytes text = Text(1 << 20, 9);
    const Bytes noise = Noise(1 << 20, 9);
    for (const Bytes *data : {&text, &noise}) {
        // Uses default options; the same t.cab is rewritten for each input.
        CabinetWriter writer(dir / "t.cab", {});
        writer.addFile(Named("d"), *data);
        writer.finish();
        const auto size = std::filesystem::file_size(dir / "t.cab");
        if (data == &text) {
            // Text must come out under half its size.
            EXPECT_LT(size, data->size() / 2);
        } else {
            // One stored deflate block per 32 KiB: 8 + 7 bytes of overhead each.
            EXPECT_LE(size, data->size() + 32 * 15 + 100);
        }
    }
}

TEST(CabWriter, PullsDataThroughTheCallback)
{
    TempDir dir;
    const Bytes data = Text(300000, 11);
    std::size_t at = 0;
    CabinetWriter writer(dir / "p.cab", {});
    // Hands out at most 1000 bytes per call and returns 0 once all 300000 bytes are given, so the
    // writer pulls about 300 times.
    writer.addFile(Named("pulled.txt"), [&](std::span<std::uint8_t> buffer) {
        const std::size_t n = std::min<std::size_t>({buffer.size(), data.size() - at, 1000});
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
        at += n;
        return n;
    });
    writer.finish();
    ExpectCabextractGives(dir / "p.cab", {{"pulled.txt", data}}, dir / "out");
}

TEST(CabWriter, TakesNamesUpTo255Bytes)
{
    TempDir dir;
    // Folders keep every part of the path within the file system's limit.
    std::string name;
    // Adds 10-byte parts while at least 11 bytes stay free. The parts stop at 250 bytes, and 5 'z'
    // bring the name to exactly 255.
    while (name.size() + 11 <= kMaxNameBytes) {
        name += "abcdefghi/";
    }
    name += std::string(kMaxNameBytes - name.size(), 'z');
    ASSERT_EQ(name.size(), kMaxNameBytes);
    CabinetWriter writer(dir / "n.cab", {});
    const TestFile file{name, Text(10, 1)};
    writer.addFile(EntryFor(file, false), file.data);
    // A name one byte over the limit is refused, and the writer can still finish with the file
    // added before.
    EXPECT_THROW(writer.beginFile(Named(std::string(kMaxNameBytes + 1, 'a'))), CabError);
    writer.finish();
    ExpectCabextractGives(dir / "n.cab", {file}, dir / "out");
}

// --- misuse and the limits of the format ------------------------------------

TEST(CabWriter, RefusesWhatTheFormatCannotHold)
{
    TempDir dir;
    struct Case {
        const char *label;
        std::function<void(CabinetWriter &)> action;
    };
    // Each case runs on a fresh writer and must throw CabError.
    const Case cases[] = {
        {"empty name", [](CabinetWriter &w) { w.beginFile({}); }},
        {"NUL in name", [](CabinetWriter &w) { w.beginFile(Named(std::string("a\0b", 3))); }},
        {"file over 2 GiB", [](CabinetWriter &w) { w.beginFile(Named("a", kMaxFolderBytes + 1)); }},
        {"write outside a file", [](CabinetWriter &w) { w.write(Bytes{1}); }},
        {"endFile outside a file", [](CabinetWriter &w) { w.endFile(); }},
        {"finish inside a file", [](CabinetWriter &w) { w.beginFile(Named("a")); w.finish(); }},
        {"bad level", [](CabinetWriter &w) { w.setCompression(Compression::MsZip, 10); }},
    };
    for (const Case &c : cases) {
        CabinetWriter writer(dir / "x.cab", {});
        EXPECT_THROW(c.action(writer), CabError) << c.label;
    }
    // The constructor itself refuses a 1000-byte size limit, an empty base name and level -1.
    EXPECT_THROW(CabinetWriter(Set(dir.path(), "S", 1000), {}), CabError);
    EXPECT_THROW(CabinetWriter(Set(dir.path(), "", 100000), {}), CabError);
    EXPECT_THROW(CabinetWriter(dir / "x.cab", Options(Compression::MsZip, -1)), CabError);
}

TEST(CabWriter, AtMost65535FilesPerCabinet)
{
    TempDir dir;
    {
        CabinetWriter writer(dir / "full.cab", {});
        // Exactly kMaxFilesPerCabinet empty files fill one cabinet; one more is refused.
        for (std::uint32_t i = 0; i < kMaxFilesPerCabinet; ++i) {
            writer.addFile(Named(std::to_string(i)), Bytes{});
        }
        EXPECT_THROW(writer.beginFile(Named("one too many")), CabError);
    }
    // The writer was destroyed without finish, so no cabinet is left on disk.
    EXPECT_FALSE(std::filesystem::exists(dir / "full.cab"));

    // A spanning set moves on to the next cabinet instead.
    CabinetWriter writer(Set(dir.path(), "Many", 100u << 20), {});
    // With a 100 MiB size limit, only the ten files past the count limit push the set into a
    // second cabinet.
    for (std::uint32_t i = 0; i < kMaxFilesPerCabinet + 10; ++i) {
        writer.addFile(Named(std::to_string(i)), Bytes{static_cast<std::uint8_t>(i)});
    }
    const auto cabinets = writer.finish();
    ASSERT_EQ(cabinets.size(), 2u);
    std::size_t total = 0;
    for (const auto &p : cabinets) {
        total += ParseChecked(p).files.size();
    }
    EXPECT_EQ(total, kMaxFilesPerCabinet + 10);
}

TEST(CabWriter, UnfinishedWriterLeavesNoCabinets)
{
    TempDir dir;
    {
        CabinetWriter writer(Set(dir.path(), "Gone", 40000), Options(Compression::Store));
        writer.addFile(Named("n.bin"), Noise(200000, 1));
        // Cabinets of a set are written while data comes in. With a 40000-byte limit and 200000
        // stored noise bytes, Gone01.cab already exists before finish.
        EXPECT_TRUE(std::filesystem::exists(dir / "Gone01.cab"));
    }
    // Destroying the writer unfinished removes every cabinet it wrote.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    CabinetWriter writer(dir / "a.cab", {});
    writer.addFile(Named("n.bin"), Noise(100, 1));
    writer.abort();
    // After abort the writer refuses to finish, and nothing is left in the folder.
    EXPECT_THROW(writer.finish(), CabError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// --- spanning sets ------------------------------------------------------------

void ExpectSetStructure(const std::vector<std::filesystem::path> &cabinets, const std::string &base,
                        std::uint64_t maxSize)
{
    for (std::size_t i = 0; i < cabinets.size(); ++i) {
        // Numbers start at 01 and have two digits up to 09, so names run Docs01.cab, ...,
        // Docs10.cab.
        const std::string number = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
        EXPECT_EQ(cabinets[i].filename().string(), base + number + ".cab");
        EXPECT_LE(std::filesystem::file_size(cabinets[i]), maxSize);
        const Cabinet cab = ParseChecked(cabinets[i]);
        const bool first = i == 0;
        const bool last = i + 1 == cabinets.size();
        // iCabinet counts from 0, while the file names count from 01.
        EXPECT_EQ(cab.header.iCabinet, i);
        EXPECT_EQ(cab.header.setId, 0x2025);
        // The first cabinet has only the next flag, the last only the previous flag, middle ones
        // both, and a lone cabinet neither.
        EXPECT_EQ(cab.header.flags, (first ? 0 : kFlagPrevCabinet) | (last ? 0 : kFlagNextCabinet));
        if (!first) {
            // The links are the neighbours' bare file names.
            EXPECT_EQ(cab.header.prevCabinet, cabinets[i - 1].filename().string());
        }
        if (!last) {
            EXPECT_EQ(cab.header.nextCabinet, cabinets[i + 1].filename().string());
        }
    }
}

TEST(CabSpanning, FiveMegabytesOverFloppySizedCabinets)
{
    TempDir dir;
    // 1423 KiB, that is 1457152 bytes per cabinet.
    const std::uint64_t maxSize = 1423 * 1024;
    const std::vector<TestFile> files = {
        {"はじめに.txt", Text(5000, 1)},
        {"資料/大きな資料.bin", Noise(5 * 1000 * 1000, 2)},
        {"資料/付録.txt", Text(200000, 3)},
        {"資料/空.txt", {}},
    };
    CabinetWriter writer(Set(dir.path(), "Docs", maxSize), Options(Compression::MsZip));
    for (const TestFile &f : files) {
        writer.addFile(EntryFor(f, false), f.data);
    }
    const auto cabinets = writer.finish();
    // Noise does not shrink, so about 5.2 MB of data needs more than 3 × 1457152 = 4371456 bytes,
    // hence four cabinets.
    ASSERT_EQ(cabinets.size(), 4u);
    ExpectSetStructure(cabinets, "Docs", maxSize);
    // Every cabinet but the last is filled to the limit.
    for (std::size_t i = 0; i + 1 < cabinets.size(); ++i) {
        EXPECT_EQ(std::filesystem::file_size(cabinets[i]), maxSize);
    }
    // The big file runs through the middle cabinets as their only file.
    const Cabinet second = ParseChecked(cabinets[1]);
    ASSERT_EQ(second.files.size(), 1u);
    // Its one file entry is marked as continued from the previous cabinet and into the next.
    EXPECT_EQ(second.files[0].iFolder, kFolderContinuedPrevAndNext);

    ExpectCabextractGives(cabinets[0], files, dir / "out");

    const std::string sevenZip = Tool("7zz");
    const RunResult list = RunCommand(sevenZip + " l " + Quote(cabinets[0]));
    EXPECT_EQ(list.exitCode, 0) << list.output;
    // Opening only the first cabinet, 7-Zip must still find all four volumes.
    EXPECT_NE(list.output.find("Volumes = 4"), std::string::npos) << list.output;
    const RunResult extract = RunCommand(sevenZip + " x -y -o" + Quote(dir / "7z") + " " + Quote(cabinets[0]));
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    // 7-Zip takes non-UTF-8 names in the local code page; compare by content.
    std::vector<Bytes> got;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir / "7z")) {
        if (e.is_regular_file()) {
            got.push_back(ReadFile(e.path()));
        }
    }
    std::vector<Bytes> want;
    for (const TestFile &f : files) {
        want.push_back(f.data);
    }
    // Sorting both lists makes them compare as multisets of contents, whatever the names.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_TRUE(got == want);
}

TEST(CabSpanning, OneCabinetSetIsStillNumbered)
{
    TempDir dir;
    CabinetWriter writer(Set(dir.path(), "Small", 1423 * 1024), Options(Compression::MsZip));
    writer.addFile(Named("a.txt"), Text(1000, 1));
    const auto cabinets = writer.finish();
    ASSERT_EQ(cabinets.size(), 1u);
    ExpectSetStructure(cabinets, "Small", 1423 * 1024);
}

struct StressCase {
    std::uint32_t seed;
    std::uint64_t maxSize;
    Compression compression;
    bool blockAligned; // sizes on block boundaries and long names: the hard cases
};

void PrintTo(const StressCase &c, std::ostream *os)
{
    *os << "seed " << c.seed << ", at most " << c.maxSize << " bytes";
}

class CabSpanningStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(CabSpanningStress, EveryCabinetFitsAndTheSetExtracts)
{
    const StressCase &c = GetParam();
    std::mt19937 rng(c.seed);
    std::vector<TestFile> files;
    // Block-aligned cases use 120 files of one or two kBlockSize, or 0 to 2 bytes, with names
    // padded by 150 to 229 'x'. The others use 30 files of mixed sizes, some close to kBlockSize.
    const int count = c.blockAligned ? 120 : 30;
    for (int i = 0; i < count; ++i) {
        std::size_t size = 0;
        if (c.blockAligned) {
            size = rng() % 2 ? kBlockSize * (1 + rng() % 2) : rng() % 3;
        } else {
            const std::size_t sizes[] = {0, rng() % 100, rng() % 40000, kBlockSize + rng() % 3 - 1, rng() % 200000};
            size = sizes[rng() % 5];
        }
        const std::string pad(c.blockAligned ? 150 + rng() % 80 : rng() % 40, 'x');
        // Half the files are noise and half text, each built with its own seed drawn from rng.
        files.push_back({"f" + std::to_string(i) + pad + ".bin", rng() % 2 ? Noise(size, rng()) : Text(size, rng())});
    }
    TempDir dir;
    CabinetWriter writer(Set(dir.path(), "S", c.maxSize),
                         Options(c.compression));
    for (const TestFile &f : files) {
        // The same rng drives the writing, so one seed fixes the files, the folder breaks and the
        // piece sizes; about one file in ten starts a new folder.
        if (rng() % 10 == 0) {
            writer.startNewFolder();
        }
        // In pieces of varying size.
        writer.beginFile(EntryFor(f, false));
        std::size_t at = 0;
        while (at < f.data.size()) {
            // Pieces of 1 to 50000 bytes, so writes cross block and cabinet boundaries at varying
            // points.
            const std::size_t n = std::min<std::size_t>(f.data.size() - at, 1 + rng() % 50000);
            writer.write(std::span<const std::uint8_t>(f.data).subspan(at, n));
            at += n;
        }
        writer.endFile();
    }
    const auto cabinets = writer.finish();
    // Every case must span more than three cabinets.
    EXPECT_GT(cabinets.size(), 3u);
    ExpectSetStructure(cabinets, "S", c.maxSize);
    ExpectCabextractGives(cabinets[0], files, dir / "out");
}

INSTANTIATE_TEST_SUITE_P(Cases, CabSpanningStress,
                         ::testing::Values(StressCase{1, 20000, Compression::MsZip, false},
                                           StressCase{2, 50000, Compression::Store, false},
                                           StressCase{3, 2048, Compression::MsZip, false},
                                           StressCase{4, 27178, Compression::MsZip, true},
                                           StressCase{5, 60354, Compression::MsZip, true},
                                           StressCase{6, 13237, Compression::Store, true},
                                           StressCase{7, 4827, Compression::MsZip, true}));

}  // namespace
}  // namespace zb::cab::test
