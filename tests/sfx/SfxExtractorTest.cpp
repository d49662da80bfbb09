// The stub's extraction apart from Windows: the archive found behind a
// program, every member written through the target, and the members that
// must not be written (a name leaving the destination, data failing its CRC).

#include "SfxExtractor.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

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
    std::u16string decodeCp932(const std::string &name) override { return std::u16string(name.begin(), name.end()); }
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
    bool endFile(bool keep, std::optional<int64_t>, uint16_t) override
    {
        if (keep)
            files[current] = pending;
        return keep;
    }
    bool progress(uint64_t, uint64_t) override { return true; }

    static std::string Join(const std::vector<std::u16string> &components)
    {
        std::string path;
        for (const std::u16string &c : components)
            path += (path.empty() ? "" : "/") + std::string(c.begin(), c.end());
        return path;
    }

    std::map<std::string, Bytes> files;
    std::map<std::string, Bytes> folders;
    std::string current;
    Bytes pending;
    bool overwrite = true;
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

}  // namespace
}  // namespace zb::sfx
