// Every module that reads ZIP archives (Unzip32, and 7-zip32 both in its own
// reader and through 7zz) reads an entry the same way: FIFO, device and
// socket entries are passed over with a warning, never made as empty files;
// "\" separates folders in names made on Windows file systems and is a
// character of the name elsewhere; Unzip32 and 7-zip32 list one archive
// alike. The archives are written byte by byte.

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace zb::test::modules {
namespace {

// One entry as WriteRawZip lays it out; the defaults describe a stored Unix regular file with mode
// 0644 and the DOS archive attribute, and brace initialisation fills the fields in the order
// declared.
struct RawEntry {
    std::string name;   // stored bytes
    uint8_t host = 3;   // "version made by" system: 0 MS-DOS, 3 Unix, 10 NTFS
    // Written into the high 16 bits of the external attributes only when host is 3; every other
    // host gets dosAttributes there instead.
    uint32_t unixMode = 0100644;
    std::string data;
    uint16_t method = 0;  // 0 stored; 9 Deflate64, written as one stored block
    uint16_t flags = 0;
    uint32_t dosAttributes = 0x20;  // the external attributes of other hosts than Unix
    uint32_t dosTime = 0x00210000;  // 1980-01-01 00:00:00
    std::string extra = {};         // central extra fields
};

// Where the archive lies in the file and which end records it has.
struct Shape {
    std::string stub;       // bytes in front of the archive
    bool fromFile = false;  // offsets count from the file's start (else the archive's)
    bool zip64 = false;     // ZIP64 fields for every size and offset, ZIP64 end records
};

// Appends the low bytes of value, least significant first; higher bits are dropped, so Put(out,
// 0x12345, 2) appends 0x45 then 0x23.
void Put(std::string *out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One extra field: a 2-byte id, a 2-byte data length, then the data, so a 16-byte payload gives a
// 20-byte field.
std::string Field(uint16_t id, const std::string &data)
{
    std::string field;
    Put(&field, id, 2);
    Put(&field, data.size(), 2);
    return field + data;
}

// Builds the local headers with their data in file and the central records in central, then the
// end records, and writes stub, entries, central directory and end records in that order.
void WriteRawZip(const fs::path &path, const std::vector<RawEntry> &entries, const Shape &shape = {})
{
    // With fromFile false the recorded offsets ignore the stub: the first local header lies after
    // the stub in the file yet is recorded at 0, so a reader has to find the archive's start by
    // itself.
    const uint64_t base = shape.fromFile ? shape.stub.size() : 0;
    // ORed into each 32-bit size and offset field: with zip64 every one becomes 0xFFFFFFFF,
    // sending readers to the ZIP64 extra field; otherwise the OR leaves the value as it is.
    const uint32_t big = shape.zip64 ? 0xFFFFFFFFu : 0;
    std::string file, central;
    for (const RawEntry &e : entries) {
        std::string packed = e.data;
        // The packed form is one final stored block: header byte 0x01, LEN, then NLEN as LEN's
        // complement; for data "A" that is 01 01 00 FE FF 41. LEN has 16 bits, so this form holds
        // at most 65535 bytes.
        if (e.method == 9) {  // a final stored block reads the same in Deflate64
            packed = std::string(1, '\x01');
            Put(&packed, e.data.size(), 2);
            Put(&packed, ~e.data.size() & 0xFFFF, 2);
            packed += e.data;
        }
        // The CRC covers the unpacked data, not the packed block.
        const uint32_t crc =
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(e.data.data()), static_cast<uInt>(e.data.size())));
        const uint64_t offset = base + file.size();
        // sizes64 holds the original size and then the compressed size, the order the ZIP64 extra
        // field uses; common holds the fields the local header and the central record share, from
        // version needed through the name length.
        std::string sizes64, common;
        Put(&sizes64, e.data.size(), 8);
        Put(&sizes64, packed.size(), 8);
        // Version needed: 45 for ZIP64, 21 for Deflate64, 20 otherwise.
        Put(&common, shape.zip64 ? 45 : e.method == 9 ? 21 : 20, 2);  // version needed
        Put(&common, e.flags, 2);
        Put(&common, e.method, 2);
        Put(&common, e.dosTime, 4);
        Put(&common, crc, 4);
        Put(&common, big | packed.size(), 4);
        Put(&common, big | e.data.size(), 4);
        Put(&common, e.name.size(), 2);
        // The local ZIP64 field carries only the two sizes; the central one adds the header
        // offset, and the entry's own extra fields follow it.
        const std::string localExtra = shape.zip64 ? Field(0x0001, sizes64) : "";
        std::string offset64 = sizes64;
        Put(&offset64, offset, 8);
        const std::string centralExtra = (shape.zip64 ? Field(0x0001, offset64) : "") + e.extra;
        file += "PK\x03\x04" + common;
        Put(&file, localExtra.size(), 2);
        file += e.name + localExtra + packed;
        central += "PK\x01\x02";
        // Version made by: host in the high byte and 20 in the low, so host 10 gives 0x0A14.
        Put(&central, static_cast<uint64_t>(e.host) << 8 | 20, 2);
        central += common;
        Put(&central, centralExtra.size(), 2);
        Put(&central, 0, 2);  // comment
        Put(&central, 0, 2);  // disk
        Put(&central, 0, 2);  // internal attributes
        // A Unix mode such as 0100644 is shifted into the high half; other hosts store DOS
        // attributes such as 0x20 archive or 0x10 folder unchanged.
        Put(&central, e.host == 3 ? static_cast<uint64_t>(e.unixMode) << 16 : e.dosAttributes, 4);
        Put(&central, big | offset, 4);
        central += e.name + centralExtra;
    }
    // Counted from the same base as the entry offsets.
    const uint64_t centralAt = base + file.size();
    std::string end;
    if (shape.zip64) {
        end += "PK\x06\x06";
        // 44 is the record minus its 4-byte signature and this 8-byte field (2+2+4+4+8+8+8+8); the
        // 8 zero bytes below are the two 4-byte disk numbers.
        Put(&end, 44, 8);  // size of the rest of the record
        Put(&end, 45 | 3 << 8, 2);
        Put(&end, 45, 2);
        Put(&end, 0, 8);  // disks
        Put(&end, entries.size(), 8);
        Put(&end, entries.size(), 8);
        Put(&end, central.size(), 8);
        Put(&end, centralAt, 8);
        end += "PK\x06\x07";
        Put(&end, 0, 4);
        // The locator points at the ZIP64 end record, which starts right after the central
        // directory; its last field gives a total of one disk.
        Put(&end, centralAt + central.size(), 8);
        Put(&end, 1, 4);
    }
    end += "PK\x05\x06";
    Put(&end, 0, 4);
    // The 0xFFFF counts, like the 0xFFFFFFFF size and offset, tell readers to take the values from
    // the ZIP64 record.
    Put(&end, shape.zip64 ? 0xFFFF : entries.size(), 2);
    Put(&end, shape.zip64 ? 0xFFFF : entries.size(), 2);
    Put(&end, big | central.size(), 4);
    Put(&end, big | centralAt, 4);
    Put(&end, 0, 2);
    WriteFile(path, shape.stub + file + central + end);
}

// One module setup for ZipReadersTest; method is given to every entry the tests write.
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

// Gathers the subject of each warning the module reports into a set, so repeats collapse and their
// order does not matter. The table's context is this object's address, so the table stays valid
// only while this object lives where it was built.
struct Warnings {
    std::set<std::string> subjects;
    ArchiverHostCallbacks table{};
    Warnings()
    {
        table.size = sizeof table;
        table.context = this;
        // A captureless lambda converts to the plain function pointer the table holds; context
        // carries the Warnings back to it.
        table.warning = [](void *context, void *, const char *subject, const char *) {
            static_cast<Warnings *>(context)->subjects.insert(subject);
        };
    }
};

class ZipReadersTest : public ::testing::TestWithParam<Reader> {
protected:
    // The module is loaded before the callbacks are registered; TearDown unregisters them so the
    // module keeps no pointer to warnings.table after the test.
    void SetUp() override
    {
        ASSERT_TRUE(module.load()) << module.loadError().toStdString();
        module.setHostCallbacks(&warnings.table);
    }
    void TearDown() override { module.setHostCallbacks(nullptr); }

    // The command line is the reader's switches, the quoted archive, a space and the quoted
    // folder; a run that gives no value yields -1.
    int32_t extract(const fs::path &archive, const fs::path &out)
    {
        return module.run(nullptr, QString::fromStdString(GetParam().extract + Quoted(archive) + " " + QuotedFolder(out)))
            .value_or(-1);
    }

    TempDir dir;
    Warnings warnings;
    ArchiverModule module{GetParam().prefix, QString::fromUtf8(GetParam().path)};
};

// The file type bits of each mode select the entry's kind: 0010644 a FIFO, 0020644 a character
// device, 0060644 a block device, 0140644 a socket. Only a.txt may be extracted, and the warnings
// must name exactly the other four.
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

// Names from host 0 (MS-DOS) and 10 (NTFS) must list and extract with "/" and real folders; the
// host 3 name keeps its backslash as a character of one file name.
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

// One archive, listed by Unzip32 and by 7-zip32: the same names, sizes,
// dates and attributes, wherever the archive lies in the file and whichever
// end records it has.
struct Layout {
    const char *name;
    Shape shape;
};

// Noise behind "MZ", so that the archive has unrelated bytes in front of it.
const std::string kStub = "MZ" + NoiseBytes(3000, 7);
// Each combination of stub, offset base and end records, except file-based offsets with no stub,
// which would equal archive-based ones.
const Layout kLayouts[] = {
    {"plain", {}},
    {"after a stub, offsets from the archive", {kStub, false, false}},
    {"after a stub, offsets from the file", {kStub, true, false}},
    {"ZIP64", {"", false, true}},
    {"ZIP64 after a stub, offsets from the archive", {kStub, false, true}},
    {"ZIP64 after a stub, offsets from the file", {kStub, true, true}},
};

void PrintTo(const Layout &l, std::ostream *os)
{
    *os << l.name;
}

std::string Le(uint64_t value, int bytes)
{
    std::string out;
    Put(&out, value, bytes);
    return out;
}

// The MS-DOS date (high half) and time of a moment, in local time.
uint32_t LocalDosTime(time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<uint32_t>(tm.tm_year - 80) << 25 | static_cast<uint32_t>(tm.tm_mon + 1) << 21
         | static_cast<uint32_t>(tm.tm_mday) << 16 | static_cast<uint32_t>(tm.tm_hour) << 11
         | static_cast<uint32_t>(tm.tm_min) << 5 | static_cast<uint32_t>(tm.tm_sec / 2);
}

class ZipListingTest : public ::testing::TestWithParam<Layout> {
protected:
    TempDir dir;
};

TEST_P(ZipListingTest, UnzipAnd7zipListAlike)
{
    const std::string cp932 = std::string("\x8e\x91\x97\xbf") + "\\" + "\x95\x5c\x8e\xa6" + ".txt";  // 資料\表示.txt
    const std::string oldName = std::string("\x8b\x8c\x96\xbc") + ".txt";                       // 旧名.txt
    // The Unicode path field below stores version 1, the CRC of the stored name (its 8 bytes) and
    // the UTF-8 name; the expected listing shows the UTF-8 name taking the stored name's place.
    const uint32_t oldCrc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(oldName.data()), 8));
    // Extended timestamp: flag 1 says a modification time follows, as 4-byte Unix seconds.
    const std::string unixTime = Field(0x5455, "\x01" + Le(1700000000, 4));
    // NTFS field: 4 reserved bytes, tag 1 of 24 bytes, then the modification time in 100-ns units
    // since 1601, which lies 11644473600 seconds before 1970.
    const std::string ntfsTime =
        Field(0x000A, Le(0, 4) + Le(1, 2) + Le(24, 2) + Le((1600000000ull + 11644473600ull) * 10000000ull, 8) + Le(0, 16));
    const uint32_t june2021 = (41u << 25 | 6u << 21 | 15u << 16) | (13u << 11 | 45u << 5 | 15u);
    // Positional fields: name, host, mode, data, method, flags, DOS attributes, DOS time, extra.
    // 0x0800 is the UTF-8 name flag; 0x21 is archive plus read-only, 0x22 archive plus hidden.
    const std::vector<RawEntry> entries = {
        {cp932, 0, 0, "cp932", 0, 0, 0x21},
        {"win\\sub\\a.txt", 10, 0, "windows", 0, 0, 0x20, june2021},
        {"unix\\b.txt", 3, 0100444, "unix"},
        {oldName, 3, 0100644, "unicode", 0, 0, 0, 0x00210000, Field(0x7075, "\x01" + Le(oldCrc, 4) + "新しい/名前.txt")},
        {"flag/\xc3\xbctf8.txt", 3, 0100644, "utf8", 0, 0x0800, 0, 0x00210000, unixTime},
        {"times.txt", 10, 0, "both", 0, 0, 0x20, 0x00210000, ntfsTime + unixTime},
        {"ntfs.txt", 10, 0, "ntfs", 0, 0, 0x22, 0x00210000, ntfsTime},
        {".hidden", 0, 0, "dot"},
        {"dir/", 3, 040755, ""},
        {"dos-dir", 0, 0, "", 0, 0, 0x10},
    };
    const fs::path archive = dir / "list.zip";
    WriteRawZip(archive, entries, GetParam().shape);

    ArchiverModule unzip{ArchiverPrefix::UnZip, QString::fromUtf8(ZB_UNZIP32_MODULE)};
    ArchiverModule sevenZip{ArchiverPrefix::SevenZip, QString::fromUtf8(ZB_SEVENZIP32_MODULE)};
    ASSERT_TRUE(unzip.load()) << unzip.loadError().toStdString();
    ASSERT_TRUE(sevenZip.load()) << sevenZip.loadError().toStdString();
    // A nonzero result means the module claims the archive.
    EXPECT_NE(unzip.checkArchive(QString::fromStdString(archive.string()), 1), 0);
    EXPECT_NE(sevenZip.checkArchive(QString::fromStdString(archive.string()), 1), 0);

    const std::vector<Listed> ours = List(unzip, archive), theirs = List(sevenZip, archive);
    std::vector<std::string> names;
    for (const Listed &e : ours)
        names.push_back(e.name);
    // Archive order is kept, and "dos-dir" gains a trailing slash from its folder attribute alone.
    EXPECT_EQ(names, (std::vector<std::string>{"資料/表示.txt", "win/sub/a.txt", "unix\\b.txt", "新しい/名前.txt",
                                               "flag/ütf8.txt", "times.txt", "ntfs.txt", ".hidden", "dir/",
                                               "dos-dir/"}));
    ASSERT_EQ(ours.size(), entries.size());
    // win/sub/a.txt has no time field and keeps its DOS time; each of the rest expects its field's
    // time in local DOS form, and times.txt, which has both fields, the 0x5455 time.
    const std::pair<const char *, uint32_t> stamps[] = {
        {"win/sub/a.txt", june2021},
        {"flag/ütf8.txt", LocalDosTime(1700000000)},
        {"times.txt", LocalDosTime(1700000000)},
        {"ntfs.txt", LocalDosTime(1600000000)},
    };
    for (const auto &[name, stamp] : stamps) {
        const auto e = std::find_if(ours.begin(), ours.end(), [&](const Listed &l) { return l.name == name; });
        ASSERT_NE(e, ours.end()) << name;
        // Date in the high half and time in the low, the way LocalDosTime packs them.
        EXPECT_EQ(static_cast<uint32_t>(e->date) << 16 | e->time, stamp) << name;
    }
    // ours[0] keeps its DOS 0x21, ours[2] is read-only from mode 0444, ours[7] is hidden for its
    // leading dot though stored as 0x20, and the Unix folder starts with D.
    EXPECT_EQ(ours[0].attribute, "A--R");
    EXPECT_EQ(ours[2].attribute, "A--R");
    EXPECT_EQ(ours[7].attribute, "A-H-");
    EXPECT_EQ(ours[8].attribute.substr(0, 1), "D");

    ASSERT_EQ(theirs.size(), ours.size());
    // 7-zip32 must match Unzip32 entry by entry in the same order, with original sizes equal to
    // the data written.
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(ours[i].name);
        EXPECT_EQ(theirs[i].name, ours[i].name);
        EXPECT_EQ(theirs[i].original, entries[i].data.size());
        EXPECT_EQ(theirs[i].original, ours[i].original);
        EXPECT_EQ(theirs[i].compressed, ours[i].compressed);
        EXPECT_EQ(theirs[i].date, ours[i].date);
        EXPECT_EQ(theirs[i].time, ours[i].time);
        EXPECT_EQ(theirs[i].attribute, ours[i].attribute);
    }
}

// Each layout runs the comparison once.
INSTANTIATE_TEST_SUITE_P(Layouts, ZipListingTest, ::testing::ValuesIn(kLayouts), CaseName());

}  // namespace
}  // namespace zb::test::modules
