// The main window's arithmetic and rules that need no widget: the pane
// layout, the saved state, the archive list's cells, the tree's keys and
// the network levels.

#include "FakePlatform.h"
#include "QtPrinters.h"
#include "TempTree.h"
#include "platform/NetworkPlaces.h"
#include "platform/linux/MountedNetworkPlaces.h"
#include "window/ArchiveListFormat.h"
#include "window/FolderKeys.h"
#include "window/NetworkLevel.h"
#include "window/PaneLayout.h"
#include "window/WindowSettings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QMap>
#include <QTimeZone>

namespace zb::test {
namespace {

// Every pane test builds its frame here. The frame width of 120 and the extra height of 600 are
// fixed, and the expected sums below depend on them: the archive list's width and the requested
// window height.
PaneFrame Frame(double width, double clientHeight, bool maximised = false)
{
    PaneFrame f;
    f.windowWidth = width;
    f.frameWidth = 120;
    f.clientHeight = clientHeight;
    f.maximised = maximised;
    f.frameExtraHeight = 600;
    return f;
}

TEST(PaneLayoutTest, TheVerticalHandleKeepsBothPanesUsable)
{
    // Each case is a client width, the wanted vertical handle position and the position the layout
    // must choose. At width 8800 the handle is held between 1500 and 8800 − 1600 = 7200. At width
    // 2500 the right bound is 900, below 1500, and it is still taken.
    const struct {
        double width, wanted, expected;
    } cases[] = {
        {8800, 100, 1500},   // too far left
        {8800, 9000, 7200},  // too far right: W - 1600
        {8800, 2300, 2300},
        {2500, 2300, 900},   // narrower than 3100: the right-hand bound wins
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wanted);
        // The second argument is the wanted X of the handle and the third the wanted Y. Y is left
        // at 2300, inside its limits for a client height of 5000, so only the X clamp is
        // exercised.
        const PaneLayout l = LayoutPanes(Frame(c.width, 5000), c.wanted, 2300);
        EXPECT_EQ(l.splitX, c.expected);
        EXPECT_EQ(l.tree.width(), c.expected);
        // The archive list starts one 45-wide handle right of the tree and takes the rest of the
        // width less the 120 frame width. For 2300 that is 8800 − (2300 + 45 + 120) = 6335.
        EXPECT_EQ(l.archiveList.left(), c.expected + 45);
        EXPECT_EQ(l.archiveList.width(), c.width - (c.expected + 45 + 120));
        // The title box shares the archive list's left edge, so it moves with the handle.
        EXPECT_EQ(l.titleBox.left(), l.archiveList.left());
    }
}

TEST(PaneLayoutTest, TheHorizontalHandleStaysBetweenItsLimits)
{
    // B = 360 + 345 = 705; top limit 1555; bottom limit CH - 1195.
    const PaneLayout high = LayoutPanes(Frame(8800, 5000), 2300, 100);
    // A wanted Y of 100 is raised to the top limit, 705 + 850 = 1555.
    EXPECT_EQ(high.splitterTopLimit, 1555);
    EXPECT_EQ(high.splitY, 1555);
    const PaneLayout low = LayoutPanes(Frame(8800, 5000), 2300, 9000);
    // The bottom limit is 5000 − 1195 = 3805, and a wanted 9000 is lowered to it.
    EXPECT_EQ(low.splitterBottomLimit, 3805);
    EXPECT_EQ(low.splitY, 3805);
    // The archive list runs from B down to the handle, 3805 − 705 = 3100 high. The contents list
    // begins one 45-high handle lower.
    EXPECT_EQ(low.archiveList.height(), 3805 - 705);
    EXPECT_EQ(low.contentsList.top(), 3805 + 45);
    // The contents list ends where the tree ends, so both lower panes share one bottom edge.
    EXPECT_EQ(low.contentsList.bottom(), 705 + low.tree.height());
    // Without the toolbar the strip moves up.
    PaneFrame bare = Frame(8800, 5000);
    // Hiding the toolbar takes the 360 out of B, so the top limit falls to 345 + 850 = 1195 and
    // the wanted 100 is raised to that.
    bare.toolbarVisible = false;
    EXPECT_EQ(LayoutPanes(bare, 2300, 100).splitY, 345 + 850);
}

TEST(PaneLayoutTest, ALowWindowGrowsBackToAMinimumTreeButAMaximisedOneDoesNot)
{
    // At client height 2000 the tree would get 2000 − 705 − 345 = 950, so it grows to its minimum
    // of 3000. The layout then asks for a window 705 + 3000 + 345 + 600 = 4650 high. The handle
    // still uses the client height: the bottom limit 805 is below the top limit 1555, and 805 is
    // kept.
    const PaneLayout low = LayoutPanes(Frame(8800, 2000), 2300, 2300);
    EXPECT_EQ(low.tree.height(), 3000);
    ASSERT_TRUE(low.windowHeight);
    EXPECT_EQ(*low.windowHeight, 705 + 3000 + 345 + 600);
    // In a low window the bottom limit wins over the top limit.
    EXPECT_EQ(low.splitY, 2000 - (345 + 850));

    // At 6000 the tree keeps 6000 − 705 − 345 = 4950, above the minimum, and the requested height
    // is just the client height plus the 600 extra.
    const PaneLayout tall = LayoutPanes(Frame(8800, 6000), 2300, 2300);
    EXPECT_EQ(tall.tree.height(), 6000 - 705 - 345);
    EXPECT_EQ(*tall.windowHeight, 6000 + 600);

    // A maximised window keeps the 950-high tree below the minimum and leaves windowHeight empty,
    // so no resize is requested.
    const PaneLayout maximised = LayoutPanes(Frame(8800, 2000, true), 2300, 2300);
    EXPECT_EQ(maximised.tree.height(), 2000 - 705 - 345);
    EXPECT_FALSE(maximised.windowHeight);
}

TEST(PaneLayoutTest, DragBarsHaveLooserLimitsThanTheLayout)
{
    // DragBarX holds the bar between 30 and the width less 200 (8800 − 200 = 8600). That range is
    // wider than the layout's 1500 to 7200, so the bar can be dragged past where the handle will
    // settle.
    EXPECT_EQ(DragBarX(10, 8800), 30);
    EXPECT_EQ(DragBarX(9000, 8800), 8600);
    EXPECT_EQ(DragBarX(4000, 8800), 4000);
    // DragBarY allows 600 above the top limit and 780 below the bottom limit: 1555 − 600 = 955 and
    // 3805 + 780 = 4585.
    EXPECT_EQ(DragBarY(0, 1555, 3805), 955);
    EXPECT_EQ(DragBarY(9000, 1555, 3805), 4585);
    // Released far up, the handle settles at the top limit.
    EXPECT_EQ(LayoutPanes(Frame(8800, 5000), 2300, DragBarY(0, 1555, 3805)).splitY, 1555);
}

TEST(WindowSettingsTest, AnEmptyStoreGivesTheFirstStartState)
{
    // A store with no values stands for a first start, here on a 19200 by 12000 screen.
    MemorySettings store;
    const WindowSettings s = LoadWindowSettings(store, 19200, 12000);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 0);
    // The first window is 8800 by 5670 at the origin, with both handles at 2300.
    EXPECT_EQ(s.width, 8800);
    EXPECT_EQ(s.height, 5670);
    EXPECT_EQ(s.splitX, 2300);
    EXPECT_EQ(s.splitY, 2300);
    // The toolbar, both view marks and adding to the recent list start on; the add-list and
    // select-type marks start off.
    EXPECT_TRUE(s.toolBar && s.viewEvery && s.viewSelect && s.addRecent);
    EXPECT_FALSE(s.addList || s.selType);
    EXPECT_TRUE(s.recent[0].isEmpty());
}

TEST(WindowSettingsTest, EdgesOffTheScreenGiveZero)
{
    // A stored edge is kept only from 0 up to one less than the screen size. −15, 19200 and 12000
    // fall back to 0, while 19199 and 11999 are kept.
    const struct {
        const char *left, *top;
        double expectLeft, expectTop;
    } cases[] = {
        {"0", "0", 0, 0},       {"-15", "-15", 0, 0},     {"19200", "12000", 0, 0},
        {"19199", "11999", 19199, 11999}, {"1500", "900", 1500, 900},
    };
    for (const auto &c : cases) {
        // A fresh store per case keeps one case's values out of the next.
        MemorySettings store;
        store.values[QStringLiteral("MainLeft")] = QString::fromLatin1(c.left);
        store.values[QStringLiteral("MainTop")] = QString::fromLatin1(c.top);
        store.values[QStringLiteral("MainWidth")] = QStringLiteral("-50");
        const WindowSettings s = LoadWindowSettings(store, 19200, 12000);
        EXPECT_EQ(s.left, c.expectLeft) << c.left;
        EXPECT_EQ(s.top, c.expectTop) << c.top;
        EXPECT_EQ(s.width, -50);  // applied without checks
    }
}

TEST(WindowSettingsTest, TheRecentListStopsAtItsFirstGapBothWays)
{
    MemorySettings store;
    // RCFile3 is missing, so loading stops there and the stored RCFile4 never reaches recent[3].
    store.values[QStringLiteral("RCFile1")] = QStringLiteral("/a.lzh");
    store.values[QStringLiteral("RCFile2")] = QStringLiteral("/b.zip");
    store.values[QStringLiteral("RCFile4")] = QStringLiteral("/d.cab");
    WindowSettings s = LoadWindowSettings(store, 19200, 12000);
    EXPECT_EQ(s.recent[1], QStringLiteral("/b.zip"));
    EXPECT_TRUE(s.recent[3].isEmpty());

    MemorySettings out;
    // The second slot is empty, so saving writes RCFile1 only and the third path is never written
    // as RCFile3.
    s.recent = {QStringLiteral("/x.lzh"), QString(), QStringLiteral("/z.lzh")};
    s.left = 1234;
    // With normalState false the geometry and handle keys are left out, as the loops below check.
    // left is set to 1234 to see it written later.
    SaveWindowSettings(out, s, /*normalState=*/false);
    EXPECT_EQ(out.values.value(QStringLiteral("RCFile1")), QStringLiteral("/x.lzh"));
    EXPECT_FALSE(out.values.contains(QStringLiteral("RCFile3")));
    // Not in the normal state: no position, size or splitters; the marks still.
    for (const char *key : {"MainLeft", "MainTop", "MainWidth", "MainHeight", "SplitX", "SplitY"})
        EXPECT_FALSE(out.values.contains(QString::fromLatin1(key))) << key;
    for (const char *key : {"ToolBar", "ViewEvery", "ViewSelect", "mnuAddList", "mnuSelType", "AddRCFile"})
        EXPECT_TRUE(out.values.contains(QString::fromLatin1(key))) << key;
    // Saved again in the normal state, the position is written as its decimal text.
    SaveWindowSettings(out, s, true);
    EXPECT_EQ(out.values.value(QStringLiteral("MainLeft")), QStringLiteral("1234"));
}

TEST(ArchiveCellsTest, SizesAreKilobytesRoundedAlmostUpAndPadded)
{
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "        0"},     {1, "        0"},       {2, "        1"},
        {1024, "        1"},  {1025, "        1"},    {1026, "        2"},
        {1024 * 1000 + 1, "    1,000"}, {1234567890, "1,205,633"}, {5000000000LL, "4,882,813"},
    };
    // In these cases a size is its bytes over 1024, with a one-byte remainder dropped and any
    // larger remainder rounded up: 1025 gives 1, 1026 gives 2, 1234567890 gives 1,205,633. The
    // result is grouped by commas and right-aligned in nine characters, which the largest values
    // fill exactly.
    for (const auto &c : cases)
        EXPECT_EQ(ArchiveSizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(ArchiveCellsTest, TimesAreNineHoursAheadOfUniversalTimeWhateverTheZone)
{
    // 16:30 in UTC becomes 01:30 nine hours on, across both a day and a year boundary.
    const QDateTime newYearsEve(QDate(2026, 12, 31), QTime(16, 30), Qt::UTC);
    EXPECT_EQ(ArchiveTimeText(newYearsEve), QStringLiteral("2027/01/01 01:30"));
    // The same instant held in another zone gives the same text, so only the instant counts, not
    // the zone the value carries.
    EXPECT_EQ(ArchiveTimeText(newYearsEve.toTimeZone(QTimeZone("America/New_York"))),
              QStringLiteral("2027/01/01 01:30"));
    // 14:59 in UTC shows as 23:59 on the same day, one minute short of a date change.
    EXPECT_EQ(ArchiveTimeText(QDateTime(QDate(2026, 3, 5), QTime(14, 59), Qt::UTC)),
              QStringLiteral("2026/03/05 23:59"));
}

TEST(ArchiveCellsTest, AttributesAndPatterns)
{
    // With both flags off the text is "A--W". With both on, H fills the third place and R replaces
    // W in the fourth.
    EXPECT_EQ(ArchiveAttributeText(false, false), QStringLiteral("A--W"));
    EXPECT_EQ(ArchiveAttributeText(true, true), QStringLiteral("A-HR"));
}

TEST(ArchiveCellsTest, PatternsMatchExtensionsInAnyCaseAndOnlyRegularFiles)
{
    // TempTree makes a scratch folder holding these files, each of one byte, plus one folder whose
    // name ends in .lzh.
    TempTree dir;
    for (const char *name : {"a.lzh", "B.LZH", "c.Lzh", "d.tar.gz", "e.tgz", "f.z", "g.gz", "lzh", "x.lzh.txt"})
        dir.file(QString::fromLatin1(name), "x");
    dir.folder(QStringLiteral("folder.lzh"));
    // Results are sorted before comparing because a folder's listing order is not fixed.
    QStringList lzh = MatchingFiles(dir.path(), QStringLiteral("*.LZH"));
    lzh.sort();
    // Extension matching ignores case. The folder named folder.lzh, the bare name lzh and
    // x.lzh.txt are all left out.
    EXPECT_EQ(lzh, (QStringList{"B.LZH", "a.lzh", "c.Lzh"}));
    QStringList gz = MatchingFiles(dir.path(), QStringLiteral("*.GZ"));
    gz.sort();
    // "*.GZ" takes d.tar.gz by its last extension but not e.tgz, and "*.Z" takes only f.z, not the
    // .gz files.
    EXPECT_EQ(gz, (QStringList{"d.tar.gz", "g.gz"}));
    EXPECT_EQ(MatchingFiles(dir.path(), QStringLiteral("*.Z")), QStringList{"f.z"});
    // A pattern without a wildcard matches a whole name, again in any case. A folder that does not
    // exist gives an empty list.
    EXPECT_EQ(MatchingFiles(dir.path(), QStringLiteral("E.TGZ")), QStringList{"e.tgz"});
    EXPECT_TRUE(MatchingFiles(dir.path() + QStringLiteral("/missing"), QStringLiteral("*.LZH")).isEmpty());
}

TEST(FolderKeysTest, WhatAKeyNames)
{
    // Each case is a tree key, whether it names a folder, that folder's path, and whether the
    // folder is on the network. Provider, domain and computer keys under \\MYNET are not folders.
    // A computer is joined to its domain by one backslash before its own \\HOST, and only a share
    // below it maps to \\HOST\share. A local path maps to itself off the network, a bare \\HOST is
    // no folder, and \\HOST\share\sub is one.
    const struct {
        const char *key;
        bool folder;
        const char *path;
        bool network;
    } cases[] = {
        {"/home/aki", true, "/home/aki", false},
        {"\\\\MYCOM", false, "", false},
        {"\\\\MYNET", false, "", false},
        {"\\\\MYNET\\Microsoft Windows Network", false, "", false},
        {"\\\\MYNET\\Microsoft Windows Network\\WORKGROUP", false, "", false},
        {"\\\\MYNET\\Microsoft Windows Network\\WORKGROUP\\\\\\HOST", false, "", false},
        {"\\\\MYNET\\Microsoft Windows Network\\WORKGROUP\\\\\\HOST\\share", true, "\\\\HOST\\share", true},
        {"\\\\HOST", false, "", false},
        {"\\\\HOST\\share\\sub", true, "\\\\HOST\\share\\sub", true},
    };
    for (const auto &c : cases) {
        const std::optional<KeyFolder> f = FolderOfKey(QString::fromUtf8(c.key));
        // ASSERT ends the test on a presence mismatch, so f is never read when it is empty.
        ASSERT_EQ(f.has_value(), c.folder) << c.key;
        if (f) {
            EXPECT_EQ(f->path, QString::fromUtf8(c.path)) << c.key;
            EXPECT_EQ(f->network, c.network) << c.key;
        }
    }
}

TEST(FolderKeysTest, TheStartFolderWrittenAtClose)
{
    const QString desktop = QStringLiteral("/home/aki/Desktop/");
    const struct {
        const char *key;
        const char *written;
    } cases[] = {
        {"/home/aki/Desktop/", "DESKTOP"},
        {"/home/aki/デスクトップ/", "DESKTOP"},
        {"/home/aki/ﾃﾞｽｸﾄｯﾌﾟ", "/home/aki/ﾃﾞｽｸﾄｯﾌﾟ"},
        {"\\\\MYNET\\Microsoft Windows Network", "\\\\MYNET\\Microsoft Windows Network"},
        {"\\\\MYCOM", "\\\\MYCOM"},
        {"/data", "/data/"},
        {"/", "/"},
    };
    // The key equal to the desktop is written as DESKTOP, and so is the full-width spelling on the
    // second row. The half-width spelling, which lacks the trailing slash, is written unchanged,
    // and so are the network keys. "/data" gains a trailing slash, and "/" keeps its single one.
    for (const auto &c : cases)
        EXPECT_EQ(OpenDirValueForKey(QString::fromUtf8(c.key), desktop), QString::fromUtf8(c.written)) << c.key;
}

// A browsing service that answers from a table of levels.
class FakeNetwork : public NetworkPlaces {
public:
    // Logs each request as the provider, a bar and the remote name. It answers from levels under
    // that same text, with an empty list for any request not in the table.
    QStringList enumerate(const NetworkContainer &c) const override
    {
        asked.append(c.provider + QLatin1Char('|') + c.remoteName);
        return levels.value(c.provider + QLatin1Char('|') + c.remoteName);
    }
    QString localFolder(const QString &) const override { return {}; }
    QMap<QString, QStringList> levels;
    // Mutable so that the const enumerate can log what it was asked.
    mutable QStringList asked;
};

TEST(NetworkLevelTest, NoProviderMeansNoMyNetwork)
{
    FakeNetwork network;
    // With an empty table the top request finds no providers, and then no node is made at all, not
    // even \\MYNET.
    EXPECT_TRUE(EnumerateNetworkLevel(network, QString(), QStringLiteral("/d/"), nullptr).empty());
}

TEST(NetworkLevelTest, EachLevelHasTheKeysTextsAndImagesOfItsNodes)
{
    FakeNetwork network;
    // Levels are keyed as provider|remote name. "|" is the top request, a provider with an empty
    // remote name lists its domains, and a domain or computer name lists what lies beneath it.
    network.levels[QStringLiteral("|")] = {QStringLiteral("Microsoft Windows Network")};
    network.levels[QStringLiteral("Microsoft Windows Network|")] = {QStringLiteral("WORKGROUP")};
    network.levels[QStringLiteral("Microsoft Windows Network|WORKGROUP")] = {QStringLiteral("\\\\NAS"), QString()};
    network.levels[QStringLiteral("Microsoft Windows Network|\\\\NAS")] = {QStringLiteral("\\\\NAS\\Photos")};

    QString pending;
    // The top level is \\MYNET under the given parent key "/d/", plus one placeholder node per
    // provider keyed below \\MYNET.
    const auto top = EnumerateNetworkLevel(network, QString(), QStringLiteral("/d/"), &pending);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].key, QStringLiteral("\\\\MYNET"));
    EXPECT_EQ(top[0].parentKey, QStringLiteral("/d/"));
    EXPECT_FALSE(top[0].placeholder);
    const QString provider = QStringLiteral("\\\\MYNET\\Microsoft Windows Network");
    EXPECT_EQ(top[1].key, provider);
    EXPECT_EQ(top[1].image, QStringLiteral("NetProvider"));
    EXPECT_TRUE(top[1].placeholder);

    // A provider key gives its domains with the NetDomain image; below the top level no parent key
    // is passed.
    const auto domains = EnumerateNetworkLevel(network, provider, {}, &pending);
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_EQ(domains[0].image, QStringLiteral("NetDomain"));

    // pending holds a key spelled with a lower-case computer name. After the call it equals the
    // listed key, so the match ignores case and the listed spelling replaces the stored one.
    pending = domains[0].key + QStringLiteral("\\\\\\nas");
    const auto computers = EnumerateNetworkLevel(network, domains[0].key, {}, &pending);
    ASSERT_EQ(computers.size(), 1u);  // the empty name is skipped
    // The computer key is the domain key, one backslash and \\NAS; its text drops the leading
    // backslashes.
    EXPECT_EQ(computers[0].key, provider + QStringLiteral("\\WORKGROUP\\\\\\NAS"));
    EXPECT_EQ(computers[0].text, QStringLiteral("NAS"));
    EXPECT_EQ(computers[0].image, QStringLiteral("NetComputer"));
    EXPECT_EQ(pending, computers[0].key);  // the stored spelling is adopted

    // A share's key is the computer key plus the share's last part, which FolderOfKey turns back
    // into the folder \\NAS\Photos.
    const auto shares = EnumerateNetworkLevel(network, computers[0].key, {}, nullptr);
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].key, computers[0].key + QStringLiteral("\\Photos"));
    EXPECT_EQ(shares[0].text, QStringLiteral("Photos"));
    EXPECT_EQ(shares[0].selectedImage, QStringLiteral("OpenFolder"));
    const std::optional<KeyFolder> folder = FolderOfKey(shares[0].key);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path, QStringLiteral("\\\\NAS\\Photos"));
    // The share level is asked with the computer's own name \\NAS as the remote name, not with the
    // whole tree key.
    EXPECT_EQ(network.asked.last(), QStringLiteral("Microsoft Windows Network|\\\\NAS"));
}

TEST(MountedNetworkPlacesTest, MountedSharesFormTheLevelsAndAreReadWhereTheyAreMounted)
{
    // Each mount is a file system type, a source and a mount point, and "OFFICE" is the one
    // workgroup. The ext4 mount yields nothing, so only the cifs and nfs4 mounts become providers.
    const MountedNetworkPlaces places({{QStringLiteral("cifs"), QStringLiteral("//nas/Photos"), QStringLiteral("/mnt/photos")},
                                       {QStringLiteral("nfs4"), QStringLiteral("srv:/export/home"), QStringLiteral("/net/home")},
                                       {QStringLiteral("ext4"), QStringLiteral("/dev/sda1"), QStringLiteral("/")}},
                                      QStringLiteral("OFFICE"));
    const QString smb = MountedNetworkPlaces::kSmbProvider;
    EXPECT_EQ(places.enumerate({}), (QStringList{smb, MountedNetworkPlaces::kNfsProvider}));
    // The SMB provider with no remote name lists the workgroup. The workgroup lists the host of
    // //nas/Photos as \\nas, and the host lists its share as \\nas\Photos.
    EXPECT_EQ(places.enumerate({smb, {}}), QStringList{QStringLiteral("OFFICE")});
    EXPECT_EQ(places.enumerate({smb, QStringLiteral("OFFICE")}), QStringList{QStringLiteral("\\\\nas")});
    EXPECT_EQ(places.enumerate({smb, QStringLiteral("\\\\nas")}), QStringList{QStringLiteral("\\\\nas\\Photos")});
    // localFolder matches host and share in any case and appends the rest of the path to the mount
    // point with a closing slash.
    EXPECT_EQ(places.localFolder(QStringLiteral("\\\\NAS\\photos\\2024")), QStringLiteral("/mnt/photos/2024/"));
    // The NFS export srv:/export/home is reached as share export_home on host srv.
    EXPECT_EQ(places.localFolder(QStringLiteral("\\\\srv\\export_home")), QStringLiteral("/net/home/"));
    // A path that climbs out with "..", one naming only a host, and one naming an unknown host all
    // give an empty string.
    EXPECT_TRUE(places.localFolder(QStringLiteral("\\\\nas\\Photos\\..\\..\\etc")).isEmpty());
    EXPECT_TRUE(places.localFolder(QStringLiteral("\\\\nas")).isEmpty());
    EXPECT_TRUE(places.localFolder(QStringLiteral("\\\\other\\Photos")).isEmpty());
}

}  // namespace
}  // namespace zb::test
