/*
 * Tests how entry data becomes the fixed listing record, and the registry that hands out listing
 * handles. FillRecord fills an ArchiveEntryRecord from an EntryInfo: local MS-DOS date and time,
 * sizes capped at 32 bits, a per-mille ratio, a name and a method cut to fit, and an attribute
 * string in two styles. ListingRegistry opens an archive through a ReaderFactory, walks its
 * entries with findFirst and findNext against a pattern, and answers totals and sizes per handle.
 * ListReader serves a fixed entry list, where "!" is a broken header, and Factory fails for the
 * path "missing".
 */
#include "common/Listing.h"

#include "bytes/DosTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace zb::arc {
namespace {

// tm_isdst -1 lets mktime decide daylight saving, so expected values follow the local zone just as
// the conversions do.
time_t Local(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// strnlen keeps the read inside the array even if no terminator falls within it.
std::string Attribute(const ArchiveEntryRecord &r)
{
    return std::string(r.attribute, strnlen(r.attribute, sizeof r.attribute));
}

TEST(FillRecord, DosTimeIsLocal)
{
    EntryInfo e;
    e.name = "a.txt";
    e.mtime = Local(2024, 3, 15, 13, 45, 31);
    ArchiveEntryRecord r;
    FillRecord(e, &r);
    // The date holds years since 1980 from bit 9, the month from bit 5 and the day below that:
    // 2024-03-15 gives 44<<9 | 3<<5 | 15. The time stores seconds halved, so 31 seconds is stored
    // as 15.
    EXPECT_EQ(r.date, ((2024 - 1980) << 9) | (3 << 5) | 15);
    EXPECT_EQ(r.time, (13 << 11) | (45 << 5) | (31 / 2));
    // Times outside what MS-DOS can hold are clamped.
    e.mtime = 0;
    FillRecord(e, &r);
    EXPECT_EQ(r.date, (1 << 5) | 1);
    EXPECT_EQ(r.time, 0);
    // 2200 lies past the last year that fits, so the date becomes year offset 127, 31 December.
    e.mtime = Local(2200, 1, 1, 0, 0, 0);
    FillRecord(e, &r);
    EXPECT_EQ(r.date, (127 << 9) | (12 << 5) | 31);
}

// One rule for a stamp no file system writes: each field out of its range is
// taken at the nearest valid one, never rolled into the next month.
TEST(DosTime, FieldsOutOfRangeTakeTheNearestValidValue)
{
    // Packs a 32-bit stamp with the date in the high half and the time in the low half. Fields are
    // not checked, so the rows can build out-of-range values.
    const auto stamp = [](unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
        return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2;
    };
    struct Case {
        uint32_t dos;
        time_t expected;
    };
    const Case cases[] = {
        {stamp(2024, 5, 17, 13, 45, 30), Local(2024, 5, 17, 13, 45, 30)},  // a right one
        {0, Local(1980, 1, 1, 0, 0, 0)},                                  // month and day 0
        {stamp(2023, 2, 31, 10, 0, 0), Local(2023, 2, 28, 10, 0, 0)},     // 31 February
        {stamp(2024, 2, 31, 10, 0, 0), Local(2024, 2, 29, 10, 0, 0)},     // ... in a leap year
        {stamp(2001, 15, 3, 24, 61, 62), Local(2001, 12, 3, 23, 59, 58)}, // month 15, 24:61:62
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(zb::dos::ToUnix(c.dos), static_cast<int64_t>(c.expected));
        // Both decoders must agree: FromDosDateTime takes the high half as the date and the low
        // half as the time.
        EXPECT_EQ(FromDosDateTime(static_cast<uint16_t>(c.dos >> 16), static_cast<uint16_t>(c.dos)), c.expected);
    }
    // Written back, a right stamp is the same; times outside 1980-2107 are
    // the nearest that can be written.
    EXPECT_EQ(zb::dos::FromUnix(Local(2024, 5, 17, 13, 45, 30)), stamp(2024, 5, 17, 13, 45, 30));
    // 1975 is before the first year a stamp can hold, so it is written as 1980-01-01 00:00.
    EXPECT_EQ(zb::dos::FromUnix(Local(1975, 6, 1, 0, 0, 0)), stamp(1980, 1, 1, 0, 0, 0));
}

// Sizes above 32 bits become 0xFFFFFFFF, but the ratio uses the full sizes: 1<<32 of 5<<32 is 200
// per mille. The ratio is compressed times 1000 over original. An original of zero gives 0, and 30
// of 10 gives 3000, above 1000.
TEST(FillRecord, SizesSaturateAndRatioIsPerMille)
{
    const struct {
        uint64_t original, compressed;
        uint32_t recordOriginal, recordCompressed;
        uint16_t ratio;
    } cases[] = {
        {1000, 250, 1000, 250, 250},
        {5ull << 32, 1ull << 32, 0xFFFFFFFFu, 0xFFFFFFFFu, 200},
        {100, 0, 100, 0, 0},   // unknown compressed size
        {0, 0, 0, 0, 0},
        {10, 30, 10, 30, 3000},
    };
    for (const auto &c : cases) {
        EntryInfo e;
        e.originalSize = c.original;
        e.compressedSize = c.compressed;
        ArchiveEntryRecord r;
        FillRecord(e, &r);
        EXPECT_EQ(r.originalSize, c.recordOriginal) << c.original;
        EXPECT_EQ(r.compressedSize, c.recordCompressed) << c.original;
        EXPECT_EQ(r.ratio, c.ratio) << c.original;
    }
}

TEST(FillRecord, NamesAreCutOnACharacterBoundary)
{
    EntryInfo e;
    e.name = std::string(510, 'a') + "日本";  // 516 bytes; "日" would end at 513
    ArchiveEntryRecord r;
    // The 0x55 fill shows that FillRecord writes the terminator itself rather than relying on a
    // cleared record.
    std::memset(&r, 0x55, sizeof r);
    FillRecord(e, &r);
    // The multibyte character is dropped whole rather than split, leaving only the 510 ASCII
    // bytes.
    EXPECT_EQ(std::string(r.fileName), std::string(510, 'a'));
    EXPECT_EQ(r.fileName[512], '\0');

    e.name = "dir";
    e.folder = true;
    FillRecord(e, &r);
    // A folder's name gets a trailing slash.
    EXPECT_STREQ(r.fileName, "dir/");
    e.method = "-lh5-long-method";
    FillRecord(e, &r);
    // The method is cut to its first seven characters.
    EXPECT_STREQ(r.mode, "-lh5-lo");
}

// Standard order is A, S, H, R, with D in the first slot when the directory attribute or the
// folder flag is set. Rotated is the same text moved one place left, so A--R becomes --RA.
TEST(FillRecord, AttributeText)
{
    const struct {
        uint32_t attributes;
        bool folder;
        const char *standard;
        const char *rotated;
    } cases[] = {
        {kDosArchive, false, "A---", "---A"},
        {0, false, "----", "----"},
        {kDosArchive | kDosReadOnly, false, "A--R", "--RA"},
        {kDosSystem | kDosHidden, false, "-SH-", "SH--"},
        {kDosDirectory, false, "D---", "---D"},
        {kDosHidden, true, "D-H-", "-H-D"},
    };
    for (const auto &c : cases) {
        EntryInfo e;
        e.attributes = c.attributes;
        e.folder = c.folder;
        ArchiveEntryRecord r;
        FillRecord(e, &r);
        EXPECT_EQ(Attribute(r), c.standard);
        EXPECT_EQ(r.attribute[4], '\0');
        FillRecord(e, &r, AttributeStyle::Rotated);
        EXPECT_EQ(Attribute(r), c.rotated);
    }
}

// A reader over a fixed list; an entry named "!" is a broken header.
class ListReader : public EntryReader {
public:
    explicit ListReader(std::vector<EntryInfo> entries) : entries_(std::move(entries)) {}
    // An entry named "!" returns Error without advancing, so every later call errors too.
    ReadStatus next(EntryInfo *entry) override
    {
        if (at_ == entries_.size())
            return ReadStatus::End;
        if (entries_[at_].name == "!")
            return ReadStatus::Error;
        *entry = entries_[at_++];
        return ReadStatus::Entry;
    }

private:
    std::vector<EntryInfo> entries_;
    size_t at_ = 0;
};

EntryInfo Entry(const std::string &name, uint64_t original, uint64_t compressed)
{
    EntryInfo e;
    e.name = name;
    e.originalSize = original;
    e.compressedSize = compressed;
    return e;
}

ReaderFactory Factory(std::vector<EntryInfo> entries, int *opened = nullptr)
{
    // Each reader gets its own copy of the list, so every open starts again at the first entry;
    // opened, when given, counts the calls.
    return [entries, opened](const std::string &path, int32_t *error) -> std::unique_ptr<EntryReader> {
        if (opened != nullptr)
            ++*opened;
        if (path == "missing") {
            *error = ARCHIVER_ERROR_ARC_FILE_OPEN;
            return nullptr;
        }
        return std::make_unique<ListReader>(entries);
    };
}

TEST(ListingRegistry, FindsWithPatternsAndTotals)
{
    ListingRegistry registry;
    int opened = 0;
    void *h = registry.open("a", Factory({Entry("doc/a.txt", 100, 40), Entry("doc/", 0, 0), Entry("b.bin", 50, 50)},
                                         &opened),
                            AttributeStyle::Standard, PatternOptions{});
    ASSERT_NE(h, nullptr);
    // Totals before any FindFirst cover everything (a separate walk).
    EXPECT_EQ(registry.originalTotal(h), 150u);
    EXPECT_EQ(registry.compressedTotal(h), 90u);

    ArchiveEntryRecord r;
    ASSERT_EQ(registry.findFirst(h, "doc/*", &r), ARCHIVER_FIND_DELIVERED);
    EXPECT_STREQ(r.fileName, "doc/a.txt");
    int64_t original = 0, compressed = 0;
    // entrySizes answers for the entry last delivered.
    EXPECT_TRUE(registry.entrySizes(h, &original, &compressed));
    EXPECT_EQ(original, 100);
    EXPECT_EQ(compressed, 40);
    ASSERT_EQ(registry.findNext(h, &r), ARCHIVER_FIND_DELIVERED);
    EXPECT_STREQ(r.fileName, "doc/");
    EXPECT_EQ(registry.findNext(h, &r), ARCHIVER_FIND_END);
    // END repeats once the walk is over.
    EXPECT_EQ(registry.findNext(h, &r), ARCHIVER_FIND_END);
    // After a walk the total covers only the matched entries: 100 + 0.
    EXPECT_EQ(registry.originalTotal(h), 100u);  // the pattern's entries

    // FindFirst starts over.
    ASSERT_EQ(registry.findFirst(h, nullptr, &r), ARCHIVER_FIND_DELIVERED);
    EXPECT_STREQ(r.fileName, "doc/a.txt");
    EXPECT_EQ(registry.close(h), 0);
    EXPECT_EQ(registry.openCount(), 0u);
}

// Every call refuses handles the registry did not hand out or has already closed, whether null,
// closed, another address, 1 or all ones. close(nullptr) returns 0, but closing the same handle
// twice does not.
TEST(ListingRegistry, MisusedHandlesAreAnsweredNotCrashed)
{
    ListingRegistry registry;
    ArchiveEntryRecord r;
    int64_t size = 0;
    EXPECT_EQ(registry.open("missing", Factory({}), AttributeStyle::Standard, PatternOptions{}), nullptr);
    void *h = registry.open("a", Factory({Entry("x", 1, 1)}), AttributeStyle::Standard, PatternOptions{});
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(registry.entrySizes(h, &size, &size));  // nothing delivered yet
    EXPECT_EQ(registry.close(h), 0);

    static int local = 0;
    void *bogus[] = {nullptr, h /* closed */, &local, reinterpret_cast<void *>(1), reinterpret_cast<void *>(~uintptr_t(0))};
    for (void *b : bogus) {
        EXPECT_EQ(registry.findFirst(b, "*", &r), ARCHIVER_ERROR_HANDLE);
        EXPECT_EQ(registry.findNext(b, &r), ARCHIVER_ERROR_HANDLE);
        EXPECT_FALSE(registry.originalTotal(b).has_value());
        EXPECT_FALSE(registry.compressedTotal(b).has_value());
        EXPECT_FALSE(registry.entrySizes(b, &size, &size));
    }
    EXPECT_EQ(registry.close(nullptr), 0);
    EXPECT_NE(registry.close(h), 0);
    // A new handle never takes the token of a closed one.
    void *again = registry.open("a", Factory({}), AttributeStyle::Standard, PatternOptions{});
    EXPECT_NE(again, h);
}

// After a broken header, findNext returns an error code that is neither DELIVERED nor END, and the
// totals have no value. CountEntries gives -1 for a null reader or an error, and otherwise the
// number of entries.
TEST(ListingRegistry, ABrokenArchiveEndsTheListingWithAnError)
{
    ListingRegistry registry;
    void *h = registry.open("a", Factory({Entry("ok", 1, 1), Entry("!", 0, 0)}), AttributeStyle::Standard,
                            PatternOptions{});
    ArchiveEntryRecord r;
    ASSERT_EQ(registry.findFirst(h, "*", &r), ARCHIVER_FIND_DELIVERED);
    const int32_t result = registry.findNext(h, &r);
    EXPECT_NE(result, ARCHIVER_FIND_DELIVERED);
    EXPECT_NE(result, ARCHIVER_FIND_END);
    EXPECT_FALSE(registry.originalTotal(h).has_value());
    EXPECT_EQ(CountEntries(nullptr), -1);
    ListReader broken({Entry("ok", 1, 1), Entry("!", 0, 0)});
    EXPECT_EQ(CountEntries(&broken), -1);
    ListReader fine({Entry("a", 1, 1), Entry("b", 1, 1)});
    EXPECT_EQ(CountEntries(&fine), 2);
}

}  // namespace
}  // namespace zb::arc
