// The contents list: the cells of a row, the totals line, a listing through
// the recording module (sorting, stopping, YZ1 passwords), the command state
// by archive kind and selection, and the recent list.

#include "FakePlatform.h"
#include "QtPrinters.h"
#include "Recorder.h"
#include "platform/FileTypes.h"
#include "archiver/ArchiveListing.h"
#include "window/CommandState.h"
#include "window/EntryListModel.h"
#include "window/EntryListing.h"
#include "window/RecentList.h"

#include <gtest/gtest.h>

#include <QFile>

namespace zb::test {
namespace {

// File types with no icons and no names: only a TXT extension, in any case, has a class, and every
// class is described as テキスト, which the listing test then finds in the type column.
class PlainFileTypes : public FileTypes {
public:
    QString fileTypeName(const QString &) const override { return {}; }
    QIcon fileIcon(const QString &) const override { return {}; }
    QString classOfExtension(const QString &e) const override { return e.toUpper() == QLatin1String("TXT") ? QStringLiteral("text/plain") : QString(); }
    QString classDescription(const QString &) const override { return QStringLiteral("テキスト"); }
    QIcon classIcon(const QString &) const override { return {}; }
    QString folderDescription() const override { return {}; }
    QIcon folderIcon() const override { return {}; }
    QIcon genericFileIcon() const override { return {}; }
    QIcon executableIcon() const override { return {}; }
};

// Builds a row with only the two sizes and the bzip2 mark set; every other field is as a
// default-constructed EntryRow has it.
EntryRow Row(quint64 original, quint64 compressed, bool bzip2 = false)
{
    EntryRow r;
    r.original = original;
    r.compressed = compressed;
    r.bzip2 = bzip2;
    return r;
}

TEST(EntryCellsTest, SizesCompressedSizesAndRatios)
{
    // Each case gives the size, packed and ratio cells as padded text. The ratio is the saving:
    // 400 of 1000 gives 1 - 0.4 = 60.00. A packed size above the original shows as the original
    // (130 shows as 100) with ratio 0.00. For 5,000,000,000 packed to 1 the saving rounds up to
    // 100.00, and the size is wider than the usual padding.
    const struct {
        EntryRow row;
        const char *size, *packed, *ratio;
    } cases[] = {
        {Row(1000, 400), "      1,000", "       400", " 60.00"},
        {Row(2000, 2000), "      2,000", "     2,000", "  0.00"},  // stored
        {Row(100, 130), "        100", "       100", "  0.00"},      // grew
        {Row(5000, 0), "      5,000", "         ?", "     ?"},      // solid: no packed size
        {Row(0, 0), "          0", "         0", "     0"},
        {Row(0, 0, true), "          ?", "         ?", "     ?"},      // a bare .bz2 of unknown size
        {Row(5000000000ULL, 1), "5,000,000,000", "         1", "100.00"},
    };
    // The original size is streamed so a failure names its case.
    for (const auto &c : cases) {
        EXPECT_EQ(EntrySizeText(c.row), QString::fromLatin1(c.size)) << c.row.original;
        EXPECT_EQ(EntryPackedText(c.row), QString::fromLatin1(c.packed)) << c.row.original;
        EXPECT_EQ(EntryRatioText(c.row), QString::fromLatin1(c.ratio)) << c.row.original;
    }
    // A folder row shows no size, packed size or ratio, whatever its size fields hold.
    EntryRow folder;
    folder.folder = true;
    EXPECT_TRUE(EntrySizeText(folder).isEmpty() && EntryPackedText(folder).isEmpty() && EntryRatioText(folder).isEmpty());
}

// MS-DOS date words keep the year since 1980 from bit 9, the month from bit 5 and the day in bits
// 0-4. Time words keep hours from bit 11, minutes from bit 5 and seconds halved in bits 0-4, so 29
// stands for 58 seconds.
TEST(EntryCellsTest, TimesAttributesAndNames)
{
    // 2024-03-09 17:45:58 as MS-DOS fields; seconds are not shown.
    EXPECT_EQ(EntryTimeText((44 << 9) | (3 << 5) | 9, (17 << 11) | (45 << 5) | 29), QStringLiteral("2024/03/09 17:45"));
    // A zero date still gets 1980 added to its year field, and month and day print as 00.
    EXPECT_EQ(EntryTimeText(0, 0), QStringLiteral("1980/00/00 00:00"));  // fields as they come

    // The attribute cell depends on the archive kind. A ZIP or 7ZIPDll_ZIP gives the same four
    // characters from inputs of different lengths. A CAB puts the archive flag first. An LZH keeps
    // all six positions.
    EXPECT_EQ(EntryAttributeText(QStringLiteral("--a-"), QStringLiteral("ZIP")), QStringLiteral("--AW"));
    EXPECT_EQ(EntryAttributeText(QStringLiteral("--a-----"), QStringLiteral("7ZIPDll_ZIP")), QStringLiteral("--AW"));
    EXPECT_EQ(EntryAttributeText(QStringLiteral("rhsa"), QStringLiteral("CAB")), QStringLiteral("ARHS"));
    EXPECT_EQ(EntryAttributeText(QStringLiteral("---a"), QStringLiteral("CAB")), QStringLiteral("A--W"));
    EXPECT_EQ(EntryAttributeText(QStringLiteral("--a-w-"), QStringLiteral("LZH")), QStringLiteral("--AWW-"));

    // The path part uses forward slashes and ends in one. CAB backslashes become slashes and a TAR
    // doubled slash collapses. An LZH name is left whole. A ZIP name ending in a slash is a
    // folder, and the leading slash is dropped from its path.
    const SplitName cab = SplitEntryName(QStringLiteral("dir\\sub\\a.txt"), QStringLiteral("CAB"));
    EXPECT_EQ(cab.path, QStringLiteral("dir/sub/"));
    EXPECT_EQ(cab.ownName, QStringLiteral("a.txt"));
    const SplitName tar = SplitEntryName(QStringLiteral("dir//a.txt"), QStringLiteral("TAR_GZ"));
    EXPECT_EQ(tar.path, QStringLiteral("dir/"));
    const SplitName lzh = SplitEntryName(QStringLiteral("dir\\a.txt"), QStringLiteral("LZH"));
    EXPECT_EQ(lzh.ownName, QStringLiteral("dir\\a.txt"));  // as delivered
    const SplitName folder = SplitEntryName(QStringLiteral("/top/inner/"), QStringLiteral("ZIP"));
    EXPECT_TRUE(folder.folder);
    EXPECT_EQ(folder.path, QStringLiteral("top/"));
    EXPECT_EQ(folder.ownName, QStringLiteral("inner"));
}

TEST(EntryCellsTest, ARarEntryMarkedAsAFolderIsAFolderRow)
{
    const PlainFileTypes types;
    ListedEntry entry;
    entry.name = QStringLiteral("photos\\2024");
    entry.attribute = QStringLiteral("d--a----");
    // The RAR attribute starts with d, which makes a folder row with the folder icon key and
    // folder type text. Its backslash name is split into photos/ and 2024.
    const EntryRow row = MakeEntryRow(entry, QStringLiteral("RAR"), types);
    EXPECT_TRUE(row.folder);
    EXPECT_EQ(row.iconKey, QStringLiteral("$Directory#"));
    EXPECT_EQ(row.typeName, QStringLiteral("ﾌｧｲﾙ ﾌｫﾙﾀﾞ"));
    EXPECT_EQ(row.path, QStringLiteral("photos/"));
    EXPECT_EQ(row.ownName, QStringLiteral("2024"));
    EXPECT_TRUE(EntrySizeText(row).isEmpty());
    // The same attribute in a ZIP marks nothing.
    entry.name = QStringLiteral("data");
    EXPECT_FALSE(MakeEntryRow(entry, QStringLiteral("ZIP"), types).folder);
}

TEST(EntryCellsTest, TheTotalsLineInItsForms)
{
    // Unlike the ratio cell, the totals ratio is compressed over original with one decimal: 1200 /
    // 3000 = 40.0%. Packed above the original prints 100% with no decimal, and zero sizes print
    // 0.0%.
    EXPECT_EQ(SummaryText(SummaryForm::Full, 3, 3000, 1200),
              QStringLiteral("Total 3 Object,  Compressed 1,200Bytes／Original 3,000Bytes (Ratio 40.0%)"));
    EXPECT_EQ(SummaryText(SummaryForm::Full, 1, 0, 0),
              QStringLiteral("Total 1 Object,  Compressed 0Bytes／Original 0Bytes (Ratio 0.0%)"));
    EXPECT_EQ(SummaryText(SummaryForm::Full, 1, 100, 130),
              QStringLiteral("Total 1 Object,  Compressed 130Bytes／Original 100Bytes (Ratio 100%)"));
    EXPECT_EQ(SummaryText(SummaryForm::OriginalOnly, 1234, 5678901, 0),
              QStringLiteral("Total 1,234 Object,  Original 5,678,901Bytes"));
    // CountWhenEmpty with zero sizes prints only the count. SolidWhenUnpacked drops the compressed
    // part and adds its mark only when the packed total is 0; with 5 it prints the full form.
    EXPECT_EQ(SummaryText(SummaryForm::CountWhenEmpty, 4, 0, 0), QStringLiteral("Total 4 Object"));
    EXPECT_EQ(SummaryText(SummaryForm::SolidWhenUnpacked, 2, 10, 0),
              QStringLiteral("Total 2 Object,  Original 10Bytes [ｿﾘｯﾄﾞ書庫]"));
    EXPECT_EQ(SummaryText(SummaryForm::SolidWhenUnpacked, 2, 10, 5),
              QStringLiteral("Total 2 Object,  Compressed 5Bytes／Original 10Bytes (Ratio 50.0%)"));
}

// Each test lists one archive path through the lister chosen by key. The recorder is given the
// module results and entries beforehand and is asked about the calls made afterwards.
class ListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll")});
        QFile(t.folder(QStringLiteral("a.lzh"))).open(QIODevice::WriteOnly);
    }
    // reuse and remembered are passed by pointer so a test can see what the listing does to them.
    // afterRow gets the row count, and returning false stops the listing.
    EntryListing list(const QString &key, const std::function<bool(int, int)> &afterRow = {})
    {
        return ListArchiveEntries(t.archivers, *ListerForType(key), key, t.folder(QStringLiteral("a.lzh")), nullptr,
                                  types, afterRow, &reuse, &remembered);
    }
    Recorder recorder;
    TestEnv t;
    PlainFileTypes types;
    QString reuse, remembered;
};

TEST_F(ListingTest, AnLzhOfThreeFilesSortsTheEmptyOneFirst)
{
    recorder.result(QStringLiteral("UnlhaGetFileCount"), 3);
    recorder.entry(QStringLiteral("Unlha"), QStringLiteral("a.lzh"), QStringLiteral("docs/one.txt"), 1000, 600);
    recorder.entry(QStringLiteral("Unlha"), QStringLiteral("a.lzh"), QStringLiteral("two.bin"), 2000, 2000);
    recorder.entry(QStringLiteral("Unlha"), QStringLiteral("a.lzh"), QStringLiteral("empty.txt"), 0, 0);
    EntryListing listing = list(QStringLiteral("LZH"));
    ASSERT_EQ(listing.rows.size(), 3u);
    EXPECT_EQ(listing.count, 3);
    // 600 + 2000 + 0 = 2,600 packed of 1000 + 2000 + 0 = 3,000 original, and 2600 / 3000 prints as
    // 86.7%.
    EXPECT_EQ(listing.summary, QStringLiteral("Total 3 Object,  Compressed 2,600Bytes／Original 3,000Bytes (Ratio 86.7%)"));
    EntryListModel model;
    // The rows come back in ascending name order, so empty.txt, docs/one.txt and two.bin are rows
    // 0, 1 and 2.
    model.setRows(std::move(listing.rows), {});
    EXPECT_EQ(model.cellText(0, EntryListModel::NameColumn), QStringLiteral("empty.txt"));
    for (const int column : {EntryListModel::SizeColumn, EntryListModel::PackedColumn, EntryListModel::RatioColumn})
        EXPECT_EQ(model.cellText(0, column).trimmed(), QStringLiteral("0"));
    EXPECT_EQ(model.cellText(1, EntryListModel::PathColumn), QStringLiteral("docs/"));
    EXPECT_EQ(model.cellText(1, EntryListModel::TypeColumn), QStringLiteral("テキスト"));
    EXPECT_EQ(model.cellText(2, EntryListModel::RatioColumn), QStringLiteral("  0.00"));  // stored
    // One order for all columns, flipped by each click.
    model.sortRows(EntryListModel::NameColumn, Qt::DescendingOrder);
    EXPECT_EQ(model.cellText(0, EntryListModel::NameColumn), QStringLiteral("two.bin"));
    model.sortRows(EntryListModel::NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(model.cellText(0, EntryListModel::NameColumn), QStringLiteral("empty.txt"));
}

TEST_F(ListingTest, AStopKeepsTheRowsSoFarAndTheTotalsStayTheModules)
{
    recorder.result(QStringLiteral("UnlhaGetFileCount"), 30);
    for (int i = 0; i < 30; ++i)
        recorder.entry(QStringLiteral("Unlha"), QStringLiteral("a.lzh"), QStringLiteral("f%1.txt").arg(i), 100, 50);
    // The callback returns false at 12 rows, so only 12 rows are kept and counted. The sizes,
    // 3,000 and 1,500, are 30 × 100 and 30 × 50, so they are the module's totals for all 30
    // entries, not sums of the kept rows. The archive is still closed exactly once after the stop.
    const EntryListing listing = list(QStringLiteral("LZH"), [](int rows, int) { return rows < 12; });
    EXPECT_EQ(listing.rows.size(), 12u);
    EXPECT_EQ(listing.summary, QStringLiteral("Total 12 Object,  Compressed 1,500Bytes／Original 3,000Bytes (Ratio 50.0%)"));
    EXPECT_EQ(recorder.calls(QStringLiteral("UnlhaCloseArchive")).size(), 1);
}

TEST_F(ListingTest, TheTarListerSumsItsRowsAndEmptyNamesMakeNoRow)
{
    // Adds tar32.dll to the modules the fixture already installed.
    t.installModules({QStringLiteral("tar32.dll")});
    recorder.entry(QStringLiteral("Tar"), QStringLiteral("a.lzh"), QStringLiteral("x/"), 0, 0);
    recorder.entry(QStringLiteral("Tar"), QStringLiteral("a.lzh"), QStringLiteral("x//empty"), 0, 0);
    const EntryListing empty = list(QStringLiteral("TAR"));
    // Both sizes sum to 0 here, so the totals print only the count. x/ becomes a folder row, and
    // x//empty keeps path x/ once the doubled slash collapses.
    EXPECT_EQ(empty.summary, QStringLiteral("Total 2 Object"));
    EXPECT_EQ(empty.rows[0].iconKey, QStringLiteral("$Directory#"));
    EXPECT_EQ(empty.rows[1].path, QStringLiteral("x/"));
}

TEST_F(ListingTest, AWrongYz1PasswordIsTriedOnceMoreWithoutTheKeptOne)
{
    t.installModules({QStringLiteral("Yz1.dll")});
    recorder.result(QStringLiteral("Yz1FindFirst"), 32778);
    reuse = QStringLiteral("old");
    remembered = QStringLiteral("old");
    // Both kept strings start as old. The mismatch result set for Yz1FindFirst makes the listing
    // clear both and open the archive a second time, with one default password set in between. The
    // result is still no rows, with the mismatch flag set.
    const EntryListing listing = list(QStringLiteral("YZ1"));
    EXPECT_TRUE(listing.passwordMismatch);
    EXPECT_TRUE(listing.rows.empty());
    EXPECT_TRUE(remembered.isEmpty());
    EXPECT_TRUE(reuse.isEmpty());
    EXPECT_EQ(recorder.calls(QStringLiteral("Yz1OpenArchive")).size(), 2);
    EXPECT_EQ(recorder.calls(QStringLiteral("Yz1SetDefaultPassword")).size(), 1);
    EXPECT_EQ(recorder.calls(QStringLiteral("Yz1OpenArchive")).first().field(QStringLiteral("mode")),
              QStringLiteral("4194304"));
}

// KindStateOf maps each key to which of Add, ToSfx and ToPlain are on. LZH allows Add and ToSfx,
// ZIP_EXE allows Add and ToPlain, and CAB_EXE, TAR_GZ and RAR allow none. RenameMain stays on for
// all nine keys.
TEST(CommandStateTest, TheKindsOfArchive)
{
    const struct {
        const char *key;
        bool add, toSfx, toPlain;
    } cases[] = {
        {"LZH", true, true, false},      {"ZIP_EXE", true, false, true}, {"7-ZIP", true, false, false},
        {"CAB", false, true, false},     {"CAB_EXE", false, false, false}, {"TAR_GZ", false, false, false},
        {"YZ1", false, true, false},     {"RAR", false, false, false},   {"7ZIPDll_ZIP", true, true, false},
    };
    for (const auto &c : cases) {
        CommandState s;
        s.ApplyArchiveKindState(KindStateOf(QString::fromLatin1(c.key)));
        EXPECT_EQ(s.isOn(CommandGroup::Add), c.add) << c.key;
        EXPECT_EQ(s.isOn(CommandGroup::ToSfx), c.toSfx) << c.key;
        EXPECT_EQ(s.isOn(CommandGroup::ToPlain), c.toPlain) << c.key;
        EXPECT_TRUE(s.isOn(CommandGroup::RenameMain)) << c.key;
    }
}

TEST(CommandStateTest, SelectingEntriesByEditLevel)
{
    const struct {
        const char *key;
        bool deleteOn, renameMain, renamePopup;
    } cases[] = {
        {"CAB", false, false, false},  // read-only
        {"ZIP", true, false, false},
        {"LZH", true, true, true},
    };
    // The calls go in this order: opened, kind, no selection, then entry commands for the lister's
    // edit level. CAB turns on neither delete nor either rename, ZIP turns on delete only, and LZH
    // turns on all three.
    for (const auto &c : cases) {
        CommandState s;
        const std::optional<ListerSpec> spec = ListerForType(QString::fromLatin1(c.key));
        s.ArchiveOpened(true);
        s.ApplyArchiveKindState(spec->kind);
        s.ApplyNoSelectionState();
        s.EnableEntryCommands(spec->editLevel);
        EXPECT_EQ(s.isOn(CommandGroup::EntryDelete), c.deleteOn) << c.key;
        EXPECT_EQ(s.isOn(CommandGroup::RenameMain), c.renameMain) << c.key;
        EXPECT_EQ(s.isOn(CommandGroup::EntryRenamePopup), c.renamePopup) << c.key;
        EXPECT_TRUE(s.isOn(CommandGroup::EntryCommands) && s.EntriesSelected) << c.key;
        // Disabling the entry commands turns delete off again but turns RenameMain back on, even
        // for CAB and ZIP, where enabling left it off.
        s.DisableEntryCommands();
        EXPECT_FALSE(s.isOn(CommandGroup::EntryCommands) || s.isOn(CommandGroup::EntryDelete)) << c.key;
        EXPECT_TRUE(s.isOn(CommandGroup::RenameMain)) << c.key;
    }
    // The focus in the contents list turns both conversions off.
    CommandState s;
    s.ApplyArchiveKindState(ArchiveKindState::PlainConvertible);
    s.ContentsListFocused(2);
    EXPECT_FALSE(s.isOn(CommandGroup::ToSfx) || s.isOn(CommandGroup::ToPlain));
    EXPECT_TRUE(s.isOn(CommandGroup::Selection) && s.isOn(CommandGroup::Add));
    // A failed listing: no extraction, but the archive file's own commands.
    CommandState failed;
    // These are the same steps as a good open, but ArchiveOpened is given false.
    failed.ApplyNoArchiveState();
    failed.ArchiveOpened(false);
    failed.ApplyNoSelectionState();
    EXPECT_FALSE(failed.isOn(CommandGroup::ExtractAll));
    EXPECT_TRUE(failed.isOn(CommandGroup::ArchiveFile) && failed.isOn(CommandGroup::RenameMain)
                && failed.isOn(CommandGroup::PropertyMain));
}

// Adding paths 8 down to 1 leaves 1 first. Re-adding a listed path moves it to the front and
// returns true, as 3 moves from slot 2. Adding 9 to a full list pushes out the last path, 8, so
// slot 7 then holds 7.
TEST(RecentListTest, MovesDropsAndRemovals)
{
    RecentSlots recent;
    for (int i = 8; i >= 1; --i)
        AddToRecent(recent, QStringLiteral("/a/%1.lzh").arg(i));
    EXPECT_EQ(recent[0], QStringLiteral("/a/1.lzh"));
    EXPECT_FALSE(AddToRecent(recent, QStringLiteral("/A/1.LZH")));  // already first, any case
    EXPECT_TRUE(AddToRecent(recent, QStringLiteral("/a/3.lzh")));
    EXPECT_EQ((QStringList{recent[0], recent[1], recent[2], recent[3]}),
              (QStringList{"/a/3.lzh", "/a/1.lzh", "/a/2.lzh", "/a/4.lzh"}));
    EXPECT_EQ(recent[7], QStringLiteral("/a/8.lzh"));
    AddToRecent(recent, QStringLiteral("/a/9.lzh"));  // the ninth drops the last
    EXPECT_EQ(recent[7], QStringLiteral("/a/7.lzh"));

    // The store mirrors the slots as RCFile1 to RCFile8. Removing slot 0 shifts the rest up,
    // empties slot 7 and deletes RCFile8. Removing slot 6 empties it and deletes RCFile7. Clearing
    // empties slot 0 and deletes RCFile1.
    MemorySettings store;
    for (int i = 1; i <= 8; ++i)
        store.values[QStringLiteral("RCFile%1").arg(i)] = recent[static_cast<size_t>(i - 1)];
    RemoveRecent(recent, 0, store);
    EXPECT_EQ(recent[0], QStringLiteral("/a/3.lzh"));
    EXPECT_TRUE(recent[7].isEmpty());
    EXPECT_FALSE(store.values.contains(QStringLiteral("RCFile8")));
    RemoveRecent(recent, 6, store);
    EXPECT_TRUE(recent[6].isEmpty());
    EXPECT_FALSE(store.values.contains(QStringLiteral("RCFile7")));
    ClearRecent(recent, store);
    EXPECT_TRUE(recent[0].isEmpty());
    EXPECT_FALSE(store.values.contains(QStringLiteral("RCFile1")));
}

// Folders between the given root and the last folder are replaced by ..., while a short path such
// as /Data/a.lzh is kept whole. Each & is doubled so a Qt menu shows it rather than taking it as a
// shortcut mark.
TEST(RecentListTest, CaptionsAreShortenedAndShowAmpersands)
{
    EXPECT_EQ(RecentCaption(QStringLiteral("/home/aki/Program Files/Data/a.lzh"), QStringLiteral("/")),
              QStringLiteral("/.../Data/a.lzh"));
    EXPECT_EQ(RecentCaption(QStringLiteral("/Data/a.lzh"), QStringLiteral("/")), QStringLiteral("/Data/a.lzh"));
    EXPECT_EQ(RecentCaption(QStringLiteral("/media/usb/photos/2024/Tom & Jerry/a.lzh"), QStringLiteral("/media/usb")),
              QStringLiteral("/media/usb/.../Tom && Jerry/a.lzh"));
    EXPECT_EQ(RecentCaption(QStringLiteral("/media/usb/a&b.lzh"), QStringLiteral("/media/usb")),
              QStringLiteral("/media/usb/a&&b.lzh"));
}

}  // namespace
}  // namespace zb::test
