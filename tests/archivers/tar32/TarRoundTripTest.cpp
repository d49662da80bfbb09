// Create -> list -> extract -> compare, for TAR, TGZ and TBZ.

#include "TarFixture.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace zb::test::modules {
namespace {

// Compared after extraction with st_mtime and, through localtime, with the DOS date and time in
// the listing.
constexpr time_t kTime = 1620284890;  // a fixed modification time for every made file

// Sets both access and modification time. AT_SYMLINK_NOFOLLOW stamps the link itself rather than
// plain.txt.
void Stamp(const fs::path &path)
{
    const struct timespec times[2] = {{kTime, 0}, {kTime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The source tree: Japanese names, nested and empty folders, an empty file,
// binary data, a symbolic link, a hidden file and a hidden folder.
void MakeTree(const fs::path &base)
{
    WriteFile(base / "日本語フォルダ/ﾌｧｲﾙ①.txt", "こんにちは\n");
    WriteFile(base / "日本語フォルダ/サブ/深い.bin", NoiseBytes(300 * 1024, 1));
    WriteFile(base / "nested/a/b/c/d.txt", std::string(100000, 'x'));
    WriteFile(base / "plain.txt", "plain\r\n");
    WriteFile(base / "zero.bin", "");
    WriteFile(base / "-dash.txt", "dash");
    WriteFile(base / ".hidden", "secret");
    WriteFile(base / ".config/x.ini", "a=1");
    fs::create_directories(base / "empty");
    fs::create_directories(base / "nested/empty2");
    fs::create_symlink("plain.txt", base / "link");
    // Stamping waits until every entry exists, because creating an entry changes its folder's
    // modification time. base itself is not stamped.
    std::vector<fs::path> all;
    for (const auto &e : fs::recursive_directory_iterator(base))
        all.push_back(e.path());
    for (const fs::path &p : all)
        Stamp(p);
}

// Drops .hidden, .config and .config/x.ini, all keyed by names starting with ".", because create
// without -AH leaves hidden entries out.
std::map<std::string, std::string> WithoutHidden(std::map<std::string, std::string> tree)
{
    for (auto it = tree.begin(); it != tree.end();)
        it = (it->first[0] == '.') ? tree.erase(it) : std::next(it);
    return tree;
}

// type is the code expected from type(); method is the mode string the listing shows for a member.
struct Kind {
    const char *name;
    const char *switches;
    const char *extension;
    int32_t type;
    const char *method;
};

void PrintTo(const Kind &k, std::ostream *os)
{
    *os << k.name;
}

class TarRoundTrip : public TarTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(TarRoundTrip, CreateListExtractCompare)
{
    const Kind &kind = GetParam();
    const fs::path base = dir / "base";
    MakeTree(base);
    const fs::path archive = dir / (std::string("out") + kind.extension);
    ASSERT_EQ(create(archive, base, {"*"}, kind.switches), ARCHIVER_OK);
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    EXPECT_EQ(type(archive), kind.type);
    EXPECT_NE(check(archive, 0), 0);
    EXPECT_NE(check(archive, 1), 0);

    // Listing: names in UTF-8 with "/", folders marked, sizes and times right.
    int32_t end = 0;
    // end receives the last find result, which must be ARCHIVER_FIND_END after a full listing.
    const std::vector<Listed> listed = List(module, archive, "*", &end);
    EXPECT_EQ(end, ARCHIVER_FIND_END);
    EXPECT_EQ(count(archive), static_cast<int32_t>(listed.size()));
    std::map<std::string, Listed> byName;
    for (const Listed &e : listed)
        byName[e.name] = e;
    std::vector<std::string> names;
    for (const auto &[name, e] : byName)
        names.push_back(name);
    // The map sorts by bytes: "-" comes before letters, and the UTF-8 Japanese names come after
    // all ASCII. Folders end in "/", link is listed as an entry, and the hidden entries are
    // absent.
    EXPECT_EQ(names, (std::vector<std::string>{"-dash.txt", "empty/", "link", "nested/", "nested/a/", "nested/a/b/",
                                               "nested/a/b/c/", "nested/a/b/c/d.txt", "nested/empty2/", "plain.txt",
                                               "zero.bin", "日本語フォルダ/", "日本語フォルダ/サブ/",
                                               "日本語フォルダ/サブ/深い.bin", "日本語フォルダ/ﾌｧｲﾙ①.txt"}));
    const Listed &deep = byName["日本語フォルダ/サブ/深い.bin"];
    EXPECT_EQ(deep.original, 300u * 1024);
    EXPECT_EQ(deep.mode, kind.method);
    EXPECT_EQ(deep.attribute, "A---");
    EXPECT_EQ(byName["empty/"].attribute, "D---");
    struct tm tm {};
    const time_t t = kTime;
    localtime_r(&t, &tm);
    // DOS date: years since 1980 from bit 9, month from bit 5, day in the low bits. The time keeps
    // seconds halved, so 59 seconds is stored as 29.
    EXPECT_EQ(deep.date, ((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    EXPECT_EQ(deep.time, (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    // Stored in a TAR; a share of the packed stream in a TGZ; unknown (0) in a TBZ.
    const uint32_t packed = byName["nested/a/b/c/d.txt"].compressed;
    if (kind.type == 1) {
        EXPECT_EQ(packed, 100000u);
    } else if (kind.type == 2) {
        EXPECT_GT(packed, 0u);
        EXPECT_LT(packed, 100000u);
    } else {
        EXPECT_EQ(packed, 0u);
    }
    // A pattern limits the listing.
    const std::vector<Listed> sub = List(module, archive, "日本語フォルダ/*");
    // The four are the folder itself, サブ/, 深い.bin and ﾌｧｲﾙ①.txt, so the pattern also matches the
    // folder's own entry.
    EXPECT_EQ(sub.size(), 4u);

    // Extraction gives back the same tree, times included.
    const fs::path out = dir / "out";
    ASSERT_EQ(extract(archive, out), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(out), WithoutHidden(Snapshot(base)));
    struct stat st {};
    ASSERT_EQ(stat((out / "日本語フォルダ/サブ/深い.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kTime);
    // A folder's time must come back too, even though its contents were written into it after it
    // was made.
    ASSERT_EQ(stat((out / "nested/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kTime);
}

// -AH takes hidden entries, so the extracted tree equals the full source, hidden files included.
TEST_P(TarRoundTrip, HiddenFilesOnlyWithAH)
{
    const Kind &kind = GetParam();
    const fs::path base = dir / "base";
    MakeTree(base);
    const fs::path archive = dir / (std::string("all") + kind.extension);
    ASSERT_EQ(create(archive, base, {"*"}, std::string("-AH ") + kind.switches), ARCHIVER_OK);
    ASSERT_EQ(extract(archive, dir / "out"), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "out"), Snapshot(base));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TarRoundTrip,
                         ::testing::Values(Kind{"TAR", "", ".tar", 1, "tar"}, Kind{"TGZ", "-z9 ", ".tgz", 2, "tar.gz"},
                                           Kind{"TBZ", "-B9 ", ".tbz", 6, "tar.bz2"}),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

// Each row makes a plain tar from the entries and checks the listed names in archive order. A
// leading "./" is stripped, a folder named alone gets "/", and "*.txt" matches only top-level
// names. Repeated entries give one member, in first-seen order.
TEST_F(TarTest, ResponseEntryForms)
{
    const fs::path base = dir / "base";
    MakeTree(base);
    const struct {
        std::vector<std::string> entries;
        std::vector<std::string> names;
    } cases[] = {
        {{"plain.txt"}, {"plain.txt"}},
        {{"./-dash.txt"}, {"-dash.txt"}},
        {{"nested/a/*"}, {"nested/a/", "nested/a/b/", "nested/a/b/c/", "nested/a/b/c/d.txt"}},
        {{"日本語フォルダ/ﾌｧｲﾙ①.txt", "plain.txt"}, {"日本語フォルダ/ﾌｧｲﾙ①.txt", "plain.txt"}},
        {{"empty"}, {"empty/"}},
        {{"*.txt"}, {"-dash.txt", "plain.txt"}},
        {{".hidden"}, {".hidden"}},  // named explicitly: taken even without -AH
        {{"plain.txt", "plain.txt", "*"}, {"plain.txt", "-dash.txt", "empty/", "link", "nested/", "nested/a/",
                                            "nested/a/b/", "nested/a/b/c/", "nested/a/b/c/d.txt", "nested/empty2/",
                                            "zero.bin", "日本語フォルダ/", "日本語フォルダ/サブ/",
                                            "日本語フォルダ/サブ/深い.bin", "日本語フォルダ/ﾌｧｲﾙ①.txt"}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries.front());
        const fs::path archive = dir / ("forms" + std::to_string(n++) + ".tar");
        ASSERT_EQ(create(archive, base, c.entries), ARCHIVER_OK);
        EXPECT_EQ(ListNames(module, archive), c.names);
    }
}

// self.tgz lies inside base and already exists. Yet with -AH taking everything, only a.txt is
// listed: the archive is not packed into itself, and its old bytes are not kept.
TEST_F(TarTest, ArchivesReplacedKeepNothingOfTheOldOne)
{
    const fs::path base = dir / "base";
    WriteFile(base / "a.txt", "a");
    const fs::path archive = base / "self.tgz";  // inside the base: never takes itself
    WriteFile(archive, "old bytes");
    ASSERT_EQ(create(archive, base, {"*"}, "-AH -z1 "), ARCHIVER_OK);
    EXPECT_EQ(ListNames(module, archive), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(Leftovers(base).empty());
}

// The first run shows at least four progress calls for 4 MiB plus a small file. Each threshold is
// set from the calls counted so far, so the cancel falls a call or two into the next run. A
// cancelled replacement leaves old.tgz as it was, and a cancelled new archive leaves no file and
// no leftovers.
TEST_F(TarTest, ProgressReachesTheHostAndCancelLeavesNoArchive)
{
    const fs::path base = dir / "base";
    WriteFile(base / "big.bin", NoiseBytes(4 << 20, 7));
    WriteFile(base / "small.txt", "s");
    ScriptedHost host;
    module.setHostCallbacks(host.table());
    const fs::path archive = dir / "p.tgz";
    ASSERT_EQ(create(archive, base, {"*"}, "-z6 "), ARCHIVER_OK);
    EXPECT_GE(host.progressCalls, 4);

    WriteFile(dir / "old.tgz", "previous archive");
    host.cancelAtProgress = host.progressCalls + 2;
    EXPECT_EQ(create(dir / "old.tgz", base, {"*"}, "-z6 "), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_EQ(ReadFile(dir / "old.tgz"), "previous archive");
    host.cancelAtProgress = host.progressCalls + 1;
    EXPECT_EQ(create(dir / "new.tgz", base, {"*"}, "-z6 "), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_FALSE(fs::exists(dir / "new.tgz"));
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    module.setHostCallbacks(nullptr);
}

}  // namespace
}  // namespace zb::test::modules
