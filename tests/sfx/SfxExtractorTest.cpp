// The stub's extraction apart from Windows: the archive found behind a
// program, every member written through the target, and the members that
// must not be written (a name leaving the destination, data failing its CRC).

#include "SfxExtractor.h"

#include "CodecTestSupport.h"
#include "bga/BgaArchive.h"
#include "cab/CabinetWriter.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <zlib.h>

namespace zb::sfx {
namespace {

using lzh::test::Bytes;
using lzh::test::BuildArchive;
using lzh::test::Member;

// A program of one section: the headers, then 0x100 bytes of section data
// at 0x200; what follows is the archive.
Bytes Program()
{
    Bytes image(0x300, 0);
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;
    std::memcpy(image.data() + 0x40, "PE\0\0", 4);
    image[0x40 + 4 + 2] = 1;  // one section, no optional header
    const size_t section = 0x40 + 24;
    image[section + 16 + 1] = 0x01;  // SizeOfRawData 0x100
    image[section + 20 + 1] = 0x02;  // PointerToRawData 0x200
    return image;
}

class MemoryFile final : public FileReader {
public:
    explicit MemoryFile(Bytes bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    bool readAt(uint64_t offset, void *data, size_t size) override
    {
        if (offset + size > bytes_.size())
            return false;
        std::memcpy(data, bytes_.data() + offset, size);
        return true;
    }

private:
    Bytes bytes_;
};

// Files and folders kept in memory by their "/"-joined paths.
class MemoryTarget final : public ExtractionTarget {
public:
    std::u16string decodeName(const lzh::Header &header) override
    {
        return std::u16string(header.path.begin(), header.path.end());
    }
    std::u16string decodeUtf8(const std::string &name) override { return std::u16string(name.begin(), name.end()); }
    std::u16string decodeCp932(const std::string &name) override
    {
        // As Windows decodes it: a "\\" that is the second byte of a
        // character stays inside it.
        const iconv_t cd = iconv_open("UTF-16LE", "CP932");
        std::string in = name;
        std::u16string out(name.size(), u'\0');
        char *from = in.data();
        char *to = reinterpret_cast<char *>(out.data());
        size_t fromLeft = in.size();
        size_t toLeft = out.size() * 2;
        const size_t converted = iconv(cd, &from, &fromLeft, &to, &toLeft);
        iconv_close(cd);
        if (converted == static_cast<size_t>(-1))
            return u"?";
        out.resize(out.size() - toLeft / 2);
        return out;
    }
    bool makeFolder(const std::vector<std::u16string> &components) override
    {
        folders.insert({Join(components), {}});
        return true;
    }
    bool exists(const std::vector<std::u16string> &components) override { return files.count(Join(components)) != 0; }
    bool mayOverwrite(const std::vector<std::u16string> &) override { return overwrite; }
    bool beginFile(const std::vector<std::u16string> &components) override
    {
        current = Join(components);
        pending.clear();
        return true;
    }
    bool writeFile(const uint8_t *data, size_t size) override
    {
        pending.insert(pending.end(), data, data + size);
        return true;
    }
    bool endFile(bool keep, std::optional<int64_t> modificationTime, uint16_t attributes) override
    {
        if (keep) {
            files[current] = pending;
            stamps[current] = {modificationTime, attributes};
        } else {
            discarded.push_back(current);
        }
        return keep;
    }
    bool progress(uint64_t, uint64_t) override { return true; }
    std::optional<std::vector<std::string>> password(bool retry) override
    {
        retries += retry ? 1 : 0;
        if (passwords.empty())
            return std::nullopt;
        std::optional<std::vector<std::string>> next = passwords.front();
        passwords.pop_front();
        return next;
    }

    // The path in UTF-8.
    static std::string Join(const std::vector<std::u16string> &components)
    {
        std::string path;
        for (const std::u16string &c : components) {
            if (!path.empty())
                path += '/';
            for (const char16_t u : c) {
                if (u < 0x80) {
                    path += static_cast<char>(u);
                } else if (u < 0x800) {
                    path += static_cast<char>(0xC0 | u >> 6);
                    path += static_cast<char>(0x80 | (u & 0x3F));
                } else {
                    path += static_cast<char>(0xE0 | u >> 12);
                    path += static_cast<char>(0x80 | (u >> 6 & 0x3F));
                    path += static_cast<char>(0x80 | (u & 0x3F));
                }
            }
        }
        return path;
    }

    std::map<std::string, Bytes> files;
    std::map<std::string, std::pair<std::optional<int64_t>, uint16_t>> stamps;
    std::vector<std::string> discarded;
    std::map<std::string, Bytes> folders;
    std::string current;
    Bytes pending;
    bool overwrite = true;
    std::deque<std::optional<std::vector<std::string>>> passwords;  // the answers, in turn
    int retries = 0;
};

Bytes WithProgram(const Bytes &archive)
{
    Bytes image = Program();
    image.insert(image.end(), archive.begin(), archive.end());
    return image;
}

TEST(SfxExtractor, FindsTheArchiveBehindTheProgramAndExtractsEveryMember)
{
    const Bytes text = lzh::test::TextData(300000, 3);
    const Bytes noise = lzh::test::RandomData(70000, 4);
    MemoryFile file(WithProgram(BuildArchive({{"docs/", {}, "-lhd-", true},
                                              {"docs/readme.txt", text, "-lh5-"},
                                              {"noise.bin", noise, "-lh7-"},
                                              {"empty.txt", {}, "-lh0-"}})));
    const FoundArchive found = FindArchive(file);
    ASSERT_EQ(found.format, ArchiveFormat::Lzh);
    EXPECT_EQ(found.offset, 0x300u);
    MemoryTarget target;
    const ExtractReport report = ExtractLzh(file, found.offset, target);
    EXPECT_EQ(report.status, ExtractStatus::Ok);
    EXPECT_EQ(report.filesWritten, 3);
    EXPECT_EQ(target.files["docs/readme.txt"], text);
    EXPECT_EQ(target.files["noise.bin"], noise);
    EXPECT_TRUE(target.files.count("empty.txt"));
    EXPECT_TRUE(target.folders.count("docs"));

    // A file kept by the user is skipped, and said so.
    target.overwrite = false;
    EXPECT_EQ(ExtractLzh(file, found.offset, target).skipped, 3);

    // Without a program in front, or without an archive behind it: nothing.
    MemoryFile bare(BuildArchive({{"a.txt", text}}));
    EXPECT_EQ(FindArchive(bare).format, ArchiveFormat::None);
    MemoryFile alone(Program());
    EXPECT_EQ(FindArchive(alone).format, ArchiveFormat::None);
}

TEST(SfxExtractor, DamagedDataEndsTheExtractionAndKeepsNoWrongFile)
{
    const Bytes text = lzh::test::TextData(200000, 5);
    Bytes image = WithProgram(BuildArchive({{"first.txt", {'o', 'k'}, "-lh0-"}, {"broken.txt", text, "-lh5-"}}));
    image[image.size() - 2000] ^= 0x10;  // inside the second member's data
    MemoryFile file(image);
    MemoryTarget target;
    const ExtractReport report = ExtractLzh(file, FindArchive(file).offset, target);
    EXPECT_EQ(report.status, ExtractStatus::BadData);
    EXPECT_EQ(std::string(report.member.begin(), report.member.end()), "broken.txt");
    EXPECT_EQ(target.files.count("broken.txt"), 0u);
    EXPECT_EQ(target.files.count("first.txt"), 1u);
}

TEST(SfxExtractor, NamesThatWouldLeaveTheDestinationAreRefused)
{
    const char *unsafe[] = {"../up.txt", "a/../../up.txt", "c:evil.txt", "dots.../x",
                            "./x.txt", "a//b.txt", "con:stream"};
    for (const char *name : unsafe) {
        SCOPED_TRACE(name);
        MemoryFile file(WithProgram(BuildArchive({{name, {'x'}, "-lh0-"}})));
        MemoryTarget target;
        const ExtractReport report = ExtractLzh(file, FindArchive(file).offset, target);
        EXPECT_EQ(report.status, ExtractStatus::UnsafeName);
        EXPECT_TRUE(target.files.empty());
    }
    EXPECT_FALSE(SafeComponents(u"/abs.txt"));  // stored names lose a leading "/" already; the check stands anyway
    for (const char *name : {"a.txt", "日本語/表.txt", "a b/c.d.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = name;
        EXPECT_TRUE(SafeComponents(std::u16string(text.begin(), text.end())));
    }
}

// --- ZIP ---------------------------------------------------------------------

namespace fs = std::filesystem;

Bytes ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path &path, const Bytes &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

struct ZipTree {
    fs::path root = fs::temp_directory_path() / ("zb-sfx-zip-" + std::to_string(::getpid()));
    ZipTree() { fs::create_directories(root); }
    ~ZipTree() { fs::remove_all(root); }
};

// A ZIP of `files` made by Info-ZIP's zip (the reference tool), with its
// options: "-P <password>", "-0"...
Bytes ZipOf(const ZipTree &tree, const std::map<std::string, Bytes> &files, const std::string &options)
{
    const fs::path in = tree.root / "in", out = tree.root / "made.zip";
    fs::remove_all(in);
    fs::remove(out);
    for (const auto &[name, data] : files)
        WriteBytes(in / name, data);
    const std::string command = "cd '" + in.string() + "' && zip -q -r -X " + options + " '" + out.string() + "' .";
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadBytes(out);
}

void Put16(Bytes &b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes &b, uint32_t v)
{
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// A ZIP of stored entries written by hand, for names no tool would store.
// host: the high byte of "version made by" (0 MS-DOS, 3 Unix).
Bytes StoredZip(const std::vector<std::pair<std::string, Bytes>> &entries, uint8_t host = 3)
{
    Bytes zip, central;
    for (const auto &[name, data] : entries) {
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        const uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        for (Bytes *b : {&zip, &central}) {
            const bool local = b == &zip;
            Put32(*b, local ? 0x04034B50 : 0x02014B50);
            if (!local)
                Put16(*b, static_cast<uint16_t>(host << 8 | 20));
            Put16(*b, 10);                      // version needed
            Put16(*b, 0);                       // flags
            Put16(*b, 0);                       // stored
            Put32(*b, 0x5A210000);              // 2025-01-01 00:00
            Put32(*b, crc);
            Put32(*b, static_cast<uint32_t>(data.size()));
            Put32(*b, static_cast<uint32_t>(data.size()));
            Put16(*b, static_cast<uint16_t>(name.size()));
            Put16(*b, 0);                       // extra
            if (!local) {
                Put16(*b, 0);                   // comment
                Put16(*b, 0);                   // disk
                Put16(*b, 0);                   // internal attributes
                Put32(*b, host == 3 ? 0100644u << 16 : 0x20);
                Put32(*b, offset);
            }
            b->insert(b->end(), name.begin(), name.end());
            if (local)
                b->insert(b->end(), data.begin(), data.end());
        }
    }
    const uint32_t cdStart = static_cast<uint32_t>(zip.size());
    zip.insert(zip.end(), central.begin(), central.end());
    Put32(zip, 0x06054B50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<uint16_t>(entries.size()));
    Put16(zip, static_cast<uint16_t>(entries.size()));
    Put32(zip, static_cast<uint32_t>(central.size()));
    Put32(zip, cdStart);
    Put16(zip, 0);
    return zip;
}

bool HaveZip()
{
    return std::system("zip -v >/dev/null 2>&1") == 0;
}

TEST(SfxExtractor, ZipArchivesBehindTheProgram)
{
    ASSERT_TRUE(HaveZip()) << "zip is missing (scripts/setup.sh installs it)";
    ZipTree tree;
    // Info-ZIP stores names as they are, unflagged: ASCII here. Japanese
    // names, flagged UTF-8 by Zip32j, are extracted under wine.
    const std::map<std::string, Bytes> files = {{"docs/text.txt", lzh::test::TextData(300000, 7)},
                                                {"noise.bin", lzh::test::RandomData(90000, 8)},
                                                {"empty.txt", {}}};
    // zip -A makes the offsets count from the start of the file; without it
    // they count from the start of the archive.
    for (const bool adjusted : {false, true}) {
        for (const char *options : {"-6", "-0"}) {
            SCOPED_TRACE(std::string(options) + (adjusted ? " adjusted" : " as appended"));
            Bytes image = WithProgram(ZipOf(tree, files, options));
            if (adjusted) {
                WriteBytes(tree.root / "sfx.exe", image);
                ASSERT_EQ(std::system(("zip -q -A '" + (tree.root / "sfx.exe").string() + "'").c_str()), 0);
                image = ReadBytes(tree.root / "sfx.exe");
            }
            MemoryFile file(image);
            const FoundArchive found = FindArchive(file);
            ASSERT_EQ(found.format, ArchiveFormat::Zip);
            MemoryTarget target;
            const ExtractReport report = ExtractFound(file, found, target);
            EXPECT_EQ(report.status, ExtractStatus::Ok);
            EXPECT_EQ(report.filesWritten, 3);
            for (const auto &[name, data] : files)
                EXPECT_EQ(target.files[name], data) << name;
            EXPECT_TRUE(target.folders.count("docs"));
        }
    }
}

TEST(SfxExtractor, ZipPasswordIsAskedAgainUntilItFits)
{
    ASSERT_TRUE(HaveZip()) << "zip is missing (scripts/setup.sh installs it)";
    ZipTree tree;
    const Bytes text = lzh::test::TextData(100000, 9);
    MemoryFile file(WithProgram(ZipOf(tree, {{"a.txt", text}, {"b/c.txt", {'c'}}}, "-P '秘密 pw'")));
    const uint64_t offset = FindArchive(file).offset;
    const std::vector<std::string> right = {"秘密 pw"}, wrong = {"secret"};

    MemoryTarget target;
    target.passwords = {wrong, right};
    ExtractReport report = ExtractZip(file, offset, target);
    EXPECT_EQ(report.status, ExtractStatus::Ok);
    EXPECT_EQ(target.retries, 1);  // asked once more after the wrong one, then never again
    EXPECT_EQ(target.files["a.txt"], text);
    EXPECT_EQ(target.files["b/c.txt"], Bytes{'c'});

    MemoryTarget giveUp;
    giveUp.passwords = {wrong};
    report = ExtractZip(file, offset, giveUp);
    EXPECT_EQ(report.status, ExtractStatus::WrongPassword);
    EXPECT_TRUE(giveUp.files.empty());

    MemoryTarget none;
    EXPECT_EQ(ExtractZip(file, offset, none).status, ExtractStatus::Encrypted);
    EXPECT_TRUE(none.files.empty());
}

TEST(SfxExtractor, ZipDamageAndUnsafeNamesWriteNothingWrong)
{
    const Bytes text = lzh::test::TextData(5000, 10);
    Bytes image = WithProgram(StoredZip({{"first.txt", {'o', 'k'}}, {"broken.txt", text}}));
    image[0x300 + 30 + 9 + 2 + 30 + 10 + 100] ^= 0x01;  // inside broken.txt's data
    MemoryFile damaged(image);
    MemoryTarget target;
    ExtractReport report = ExtractZip(damaged, FindArchive(damaged).offset, target);
    EXPECT_EQ(report.status, ExtractStatus::BadData);
    EXPECT_EQ(std::string(report.member.begin(), report.member.end()), "broken.txt");
    EXPECT_EQ(target.files.count("broken.txt"), 0u);
    EXPECT_EQ(target.files.count("first.txt"), 1u);

    for (const char *name : {"../up.txt", "a/../../up.txt", "c:evil.txt", "/abs.txt"}) {
        SCOPED_TRACE(name);
        MemoryFile file(WithProgram(StoredZip({{"fine.txt", {'f'}}, {name, {'x'}}})));
        MemoryTarget unsafe;
        EXPECT_EQ(ExtractZip(file, FindArchive(file).offset, unsafe).status, ExtractStatus::UnsafeName);
        EXPECT_TRUE(unsafe.files.empty());  // every name is checked before anything is written
    }

    // "\\" separates folders in archives made on Windows, and only there.
    MemoryFile windows(WithProgram(StoredZip({{"dir\\file.txt", {'w'}}}, 0)));
    MemoryTarget fromWindows;
    EXPECT_EQ(ExtractZip(windows, FindArchive(windows).offset, fromWindows).status, ExtractStatus::Ok);
    EXPECT_EQ(fromWindows.files.count("dir/file.txt"), 1u);
    MemoryFile unix(WithProgram(StoredZip({{"dir\\file.txt", {'u'}}}, 3)));
    MemoryTarget fromUnix;
    EXPECT_EQ(ExtractZip(unix, FindArchive(unix).offset, fromUnix).status, ExtractStatus::UnsafeName);
}

// A GZA or BZA archive as our Bga32 module writes it: folder headers and
// files (compressed, or stored when compression would not shrink them),
// names in CP932 with "\\" between folders.
struct BgaFile {
    std::string dirName;
    std::string fileName;
    Bytes data;
    uint8_t attributes = bga::kAttrArchive;
};

Bytes BgaArchive(bga::Method method, const std::vector<std::string> &folders, const std::vector<BgaFile> &files)
{
    bga::MemoryOutput out;
    for (const std::string &folder : folders)
        bga::WriteDirectory(out, method, folder, 0x5822, 0x6000);
    for (const BgaFile &file : files) {
        bga::NewMember member;
        member.method = method;
        member.level = 6;
        member.dirName = file.dirName;
        member.fileName = file.fileName;
        member.dosDate = 0x5822;  // 2024-01-02 12:00:00
        member.dosTime = 0x6000;
        member.attributes = file.attributes;
        bga::WriteMember(out, member, bga::MemorySource(file.data));
    }
    return out.bytes();
}

// 日本語 and 表 in CP932; the second byte of 表 is that of "\\".
const std::string kFolder = "\x93\xFA\x96\x7B\x8C\xEA";
const std::string kTable = "\x95\x5C.txt";

TEST(SfxExtractor, GzaAndBzaBehindTheProgramComeOutByteForByte)
{
    // More than one bzip2 block of 600 kB (level 6).
    const Bytes text = lzh::test::TextData(1500000, 6);
    const Bytes noise = lzh::test::RandomData(150000, 7);
    for (const bga::Method method : {bga::Method::Gzip, bga::Method::Bzip2}) {
        SCOPED_TRACE(method == bga::Method::Gzip ? "GZA" : "BZA");
        MemoryFile file(WithProgram(BgaArchive(method, {kFolder, kFolder + "\\empty"},
                                               {{kFolder, kTable, text},
                                                {"", "noise.bin", noise, bga::kAttrArchive | bga::kAttrReadOnly},
                                                {"", "zero.txt", {}}})));
        const FoundArchive found = FindArchive(file);
        ASSERT_EQ(found.format, ArchiveFormat::Bga);
        EXPECT_EQ(found.offset, 0x300u);
        MemoryTarget target;
        const ExtractReport report = ExtractFound(file, found, target);
        EXPECT_EQ(report.status, ExtractStatus::Ok);
        EXPECT_EQ(report.filesWritten, 3);
        EXPECT_EQ(target.files["日本語/表.txt"], text);
        EXPECT_EQ(target.files["noise.bin"], noise);
        EXPECT_TRUE(target.files.count("zero.txt"));
        EXPECT_TRUE(target.folders.count("日本語/empty"));
        EXPECT_EQ(target.stamps["日本語/表.txt"].first, lzh::DosDateTimeToUnix(0x58226000));
        EXPECT_EQ(target.stamps["noise.bin"].second, bga::kAttrArchive | bga::kAttrReadOnly);
        EXPECT_TRUE(target.discarded.empty());
    }
    // A header whose checksum does not add up is no archive.
    Bytes image = WithProgram(BgaArchive(bga::Method::Gzip, {}, {{"", "a.txt", text}}));
    image[0x300] ^= 1;
    MemoryFile damaged(image);
    EXPECT_EQ(FindArchive(damaged).format, ArchiveFormat::None);
}

TEST(SfxExtractor, DamagedGzaAndBzaMembersLeaveNoFile)
{
    const Bytes text = lzh::test::TextData(400000, 8);
    for (const bga::Method method : {bga::Method::Gzip, bga::Method::Bzip2}) {
        SCOPED_TRACE(method == bga::Method::Gzip ? "GZA" : "BZA");
        const Bytes image = WithProgram(
            BgaArchive(method, {}, {{"", "first.txt", {'o', 'k'}}, {kFolder, kTable, text}, {"", "last.txt", text}}));
        // One flipped byte in the data of the second member: the first is
        // kept, the second is begun and discarded, the third never begun.
        const size_t second = 0x300 + bga::kFixedHeaderSize + std::strlen("first.txt") + 2;
        Bytes flipped = image;
        bga::MemberHeader header;
        ASSERT_EQ(bga::ParseHeader(std::span(flipped).subspan(second), header).status, bga::ParseStatus::Ok);
        flipped[second + header.headerSize() + header.compressedSize / 2] ^= 0x04;
        MemoryFile file(flipped);
        MemoryTarget target;
        ExtractReport report = ExtractFound(file, FindArchive(file), target);
        EXPECT_EQ(report.status, ExtractStatus::BadData);
        EXPECT_EQ(MemoryTarget::Join({report.member}), "日本語/表.txt");
        EXPECT_EQ(target.discarded, std::vector<std::string>{"日本語/表.txt"});
        EXPECT_EQ(target.files.size(), 1u);
        EXPECT_TRUE(target.files.count("first.txt"));

        // A damaged header, or data cut short: found before anything is written.
        Bytes badHeader = image;
        badHeader[second + bga::kFixedHeaderSize] ^= 0x01;
        MemoryFile headerFile(badHeader);
        MemoryTarget headerTarget;
        EXPECT_EQ(ExtractFound(headerFile, FindArchive(headerFile), headerTarget).status, ExtractStatus::BadHeader);
        const Bytes cut(image.begin(), image.end() - 1);
        MemoryFile cutFile(cut);
        MemoryTarget cutTarget;
        report = ExtractFound(cutFile, FindArchive(cutFile), cutTarget);
        EXPECT_EQ(report.status, ExtractStatus::BadData);
        EXPECT_EQ(MemoryTarget::Join({report.member}), "last.txt");
        EXPECT_TRUE(headerTarget.files.empty() && cutTarget.files.empty());
    }
}

TEST(SfxExtractor, BgaNamesThatWouldLeaveTheDestinationAreRefused)
{
    for (const char *dir : {"..\\", "a\\..\\..\\", "c:\\"}) {
        SCOPED_TRACE(dir);
        MemoryFile file(WithProgram(
            BgaArchive(bga::Method::Bzip2, {}, {{"", "fine.txt", {'f'}}, {dir, "up.txt", {'x'}}})));
        MemoryTarget target;
        const ExtractReport report = ExtractFound(file, FindArchive(file), target);
        EXPECT_EQ(report.status, ExtractStatus::UnsafeName);
        EXPECT_TRUE(target.files.empty());
    }
}

// --- CAB -----------------------------------------------------------------------

// A cabinet of a stored folder and an MSZIP one, each with a file of many
// blocks, a small one and an empty one, written by our codec's writer.
Bytes TwoFolderCabinet(const std::vector<std::pair<std::string, Bytes>> &files)
{
    ZipTree tree;
    const fs::path path = tree.root / "t.cab";
    {
        cab::CabinetWriter writer(path, {.compression = cab::Compression::Store});
        for (size_t i = 0; i < files.size(); ++i) {
            if (i == files.size() / 2) {
                writer.startNewFolder();
                writer.setCompression(cab::Compression::MsZip, 6);
            }
            writer.addFile({.name = files[i].first, .dosDate = 0x5A21, .dosTime = 0}, files[i].second);
        }
        writer.finish();
    }
    return ReadBytes(path);
}

TEST(SfxExtractor, CabFoldersAreStreamedBlockByBlock)
{
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"stored\\big.bin", lzh::test::RandomData(200000, 11)}, {"stored\\small.txt", {'s'}}, {"empty.txt", {}},
        {"zip\\big.txt", lzh::test::TextData(500000, 12)},      {"zip\\small.txt", {'z'}},   {"zip\\none.txt", {}}};
    const Bytes cabinet = TwoFolderCabinet(files);
    MemoryFile file(WithProgram(cabinet));
    const FoundArchive found = FindArchive(file);
    ASSERT_EQ(found.format, ArchiveFormat::Cab);
    MemoryTarget target;
    const ExtractReport report = ExtractFound(file, found, target);
    EXPECT_EQ(report.status, ExtractStatus::Ok);
    EXPECT_EQ(report.filesWritten, 6);
    for (const auto &[name, data] : files) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_EQ(target.files[path], data) << path;
    }

    // A flipped byte in the MSZIP folder's data: its file is not kept, and
    // the files of the stored folder before it are.
    Bytes damaged = WithProgram(cabinet);
    damaged[damaged.size() - 20000] ^= 0x04;
    MemoryFile broken(damaged);
    MemoryTarget afterDamage;
    EXPECT_EQ(ExtractFound(broken, FindArchive(broken), afterDamage).status, ExtractStatus::BadData);
    EXPECT_EQ(afterDamage.files.count("zip/big.txt"), 0u);
    EXPECT_EQ(afterDamage.files.count("stored/big.bin"), 1u);
}

}  // namespace
}  // namespace zb::sfx
