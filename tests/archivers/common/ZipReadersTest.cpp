// Every module that reads ZIP archives (Unzip32, and 7-zip32 both in its own
// reader and through 7zz) reads an entry the same way: FIFO, device and
// socket entries are passed over with a warning, never made as empty files;
// "\" separates folders in names made on Windows file systems and is a
// character of the name elsewhere. The archives are written byte by byte.

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace zb::test::modules {
namespace {

struct RawEntry {
    std::string name;   // stored bytes
    uint8_t host = 3;   // "version made by" system: 0 MS-DOS, 3 Unix, 10 NTFS
    uint32_t unixMode = 0100644;
    std::string data;
    uint16_t method = 0;  // 0 stored; 9 Deflate64, written as one stored block
};

void Put(std::string *out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void WriteRawZip(const fs::path &path, const std::vector<RawEntry> &entries)
{
    std::string file, central;
    for (const RawEntry &e : entries) {
        std::string packed = e.data;
        if (e.method == 9) {  // a final stored block reads the same in Deflate64
            packed = std::string(1, '\x01');
            Put(&packed, e.data.size(), 2);
            Put(&packed, ~e.data.size() & 0xFFFF, 2);
            packed += e.data;
        }
        const uint32_t crc =
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(e.data.data()), static_cast<uInt>(e.data.size())));
        const uint64_t offset = file.size();
        std::string common;
        Put(&common, e.method == 9 ? 21 : 20, 2);  // version needed
        Put(&common, 0, 2);                         // flags
        Put(&common, e.method, 2);
        Put(&common, 0, 2);       // time
        Put(&common, 0x0021, 2);  // 1980-01-01
        Put(&common, crc, 4);
        Put(&common, packed.size(), 4);
        Put(&common, e.data.size(), 4);
        Put(&common, e.name.size(), 2);
        Put(&common, 0, 2);  // extra
        file += "PK\x03\x04" + common + e.name + packed;
        central += "PK\x01\x02";
        Put(&central, static_cast<uint64_t>(e.host) << 8 | 20, 2);
        central += common;
        Put(&central, 0, 2);  // comment
        Put(&central, 0, 2);  // disk
        Put(&central, 0, 2);  // internal attributes
        Put(&central, e.host == 3 ? static_cast<uint64_t>(e.unixMode) << 16 : 0x20, 4);
        Put(&central, offset, 4);
        central += e.name;
    }
    std::string end = "PK\x05\x06";
    Put(&end, 0, 4);
    Put(&end, entries.size(), 2);
    Put(&end, entries.size(), 2);
    Put(&end, central.size(), 4);
    Put(&end, file.size(), 4);
    Put(&end, 0, 2);
    WriteFile(path, file + central + end);
}

struct Reader {
    const char *name;
    ArchiverPrefix prefix;
    const char *path;
    const char *extract;  // switches, "<archive>" "<dest>/" follow
    uint16_t method;      // 9 sends 7-zip32 through 7zz
};

void PrintTo(const Reader &r, std::ostream *os)
{
    *os << r.name;
}

const Reader kReaders[] = {
    {"unzip32", ArchiverPrefix::UnZip, ZB_UNZIP32_MODULE, "-x -n -a ", 0},
    {"7-zip32", ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE, "x -aos ", 0},
    {"7-zip32 through 7zz", ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE, "x -aos ", 9},
};

struct Warnings {
    std::set<std::string> subjects;
    ArchiverHostCallbacks table{};
    Warnings()
    {
        table.size = sizeof table;
        table.context = this;
        table.warning = [](void *context, void *, const char *subject, const char *) {
            static_cast<Warnings *>(context)->subjects.insert(subject);
        };
    }
};

class ZipReadersTest : public ::testing::TestWithParam<Reader> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.load()) << module.loadError().toStdString();
        module.setHostCallbacks(&warnings.table);
    }
    void TearDown() override { module.setHostCallbacks(nullptr); }

    int32_t extract(const fs::path &archive, const fs::path &out)
    {
        return module.run(nullptr, QString::fromStdString(GetParam().extract + Quoted(archive) + " " + QuotedFolder(out)))
            .value_or(-1);
    }

    TempDir dir;
    Warnings warnings;
    ArchiverModule module{GetParam().prefix, QString::fromUtf8(GetParam().path)};
};

TEST_P(ZipReadersTest, SpecialEntriesArePassedOverWithAWarning)
{
    const uint16_t m = GetParam().method;
    WriteRawZip(dir / "special.zip", {{"a.txt", 3, 0100644, "A", m},
                                      {"fifo", 3, 0010644, "", m},
                                      {"chr", 3, 0020644, "", m},
                                      {"blk", 3, 0060644, "", m},
                                      {"sock", 3, 0140644, "", m}});
    EXPECT_EQ(extract(dir / "special.zip", dir / "out"), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "out"), (std::map<std::string, std::string>{{"a.txt", "file:A"}}));
    EXPECT_EQ(warnings.subjects, (std::set<std::string>{"fifo", "chr", "blk", "sock"}));
}

TEST_P(ZipReadersTest, ABackslashSeparatesFoldersOnlyInNamesFromWindows)
{
    const uint16_t m = GetParam().method;
    WriteRawZip(dir / "names.zip", {{"dos\\b.txt", 0, 0, "B", m},
                                    {"ntfs\\sub\\c.txt", 10, 0, "C", m},
                                    {"unix\\x.txt", 3, 0100644, "X", m}});
    const std::vector<std::string> listed = ListNames(module, dir / "names.zip");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"dos/b.txt", "ntfs/sub/c.txt", "unix\\x.txt"}));
    EXPECT_EQ(extract(dir / "names.zip", dir / "out"), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "out"), (std::map<std::string, std::string>{{"dos", "folder"},
                                                                       {"dos/b.txt", "file:B"},
                                                                       {"ntfs", "folder"},
                                                                       {"ntfs/sub", "folder"},
                                                                       {"ntfs/sub/c.txt", "file:C"},
                                                                       {"unix\\x.txt", "file:X"}}));
}

INSTANTIATE_TEST_SUITE_P(Modules, ZipReadersTest, ::testing::ValuesIn(kReaders), CaseName());

}  // namespace
}  // namespace zb::test::modules
