// What the common archiver API promises of every module, checked for each
// one through the ABI as the program calls it, the modules loaded side by
// side: paths that are no archive (missing, empty, cut short, a folder, a
// FIFO, a file of another kind) refused at once with the documented result
// and nothing written; names that would leave the destination kept inside
// it; the listing cursor, its handles and totals; the check and version
// calls; long response and list files; "[[]" for a literal "["; the results
// of command lines a module cannot run.
//
// A module differs from the others only through its row of kModules: what
// it can do (extract, create, delete, list), its switches, and the few
// results its format decides.

#include "BgaImages.h"
#include "CabImages.h"
#include "LzhImages.h"
#include "ModuleFixture.h"
#include "StoredRar.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zb::test::modules {
namespace {

constexpr int kDeadlineSeconds = 5;

// An entry written with its name exactly as given, whatever it holds.
struct RawEntry {
    std::string name;  // "/" between folders
    std::string data;
};
using RawWriter = void (*)(const fs::path &archive, const std::vector<RawEntry> &entries);

std::string Backslashed(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::vector<Member> Members(const std::vector<RawEntry> &entries)
{
    std::vector<Member> members;
    for (const RawEntry &e : entries)
        members.push_back(File(e.name, e.data));
    return members;
}

void WriteRawZip(const fs::path &archive, const std::vector<RawEntry> &entries)
{
    // A NUL cannot pass through the writer: the name is written with \x01
    // in its place, then every copy of it (local and central header) is
    // patched. Nothing in a ZIP checks the bytes of a name.
    std::vector<RawEntry> written = entries;
    std::vector<std::pair<std::string, std::string>> patches;
    for (RawEntry &e : written)
        if (e.name.find('\0') != std::string::npos) {
            const std::string real = e.name;
            std::replace(e.name.begin(), e.name.end(), '\0', '\x01');
            patches.emplace_back(e.name, real);
        }
    WriteArchive(archive, Members(written), "zip");
    if (patches.empty())
        return;
    std::string bytes = ReadFile(archive);
    for (const auto &[placeholder, real] : patches)
        for (size_t at = bytes.find(placeholder); at != std::string::npos; at = bytes.find(placeholder, at + 1))
            bytes.replace(at, placeholder.size(), real);
    WriteFile(archive, bytes);
}

void WriteRawTar(const fs::path &archive, const std::vector<RawEntry> &entries)
{
    WriteTar(archive, Members(entries));
}

void WriteRaw7z(const fs::path &archive, const std::vector<RawEntry> &entries)
{
    WriteArchive(archive, Members(entries), "7zip");
}

void WriteRawLzh(const fs::path &archive, const std::vector<RawEntry> &entries)
{
    std::vector<lzh_image::RawMember> members;
    for (const RawEntry &e : entries)
        members.emplace_back(e.name, e.data);
    WriteFile(archive, lzh_image::RawArchive(members));
}

void WriteRawCab(const fs::path &archive, const std::vector<RawEntry> &entries)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const RawEntry &e : entries)
        files.emplace_back(Backslashed(e.name), e.data);
    WriteCabinet(archive, files);
}

void WriteRawGza(const fs::path &archive, const std::vector<RawEntry> &entries)
{
    std::vector<bga_image::RawMember> members;
    for (const RawEntry &e : entries) {
        const size_t slash = e.name.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : Backslashed(e.name.substr(0, slash + 1));
        members.push_back({folder, e.name.substr(slash == std::string::npos ? 0 : slash + 1), e.data});
    }
    WriteFile(archive, bga_image::RawArchive(members));
}

void WriteRawRar(const fs::path &archive, const std::vector<RawEntry> &entries)
{
    std::vector<RarMember> members;
    for (const RawEntry &e : entries)
        members.push_back({e.name, e.data});
    WriteFile(archive, StoredRar4(members));
}

struct ModuleCase {
    const char *name;
    ArchiverPrefix prefix;
    const char *path;
    const char *extension;
    // Switches of the module's own creation, "<ARC>" "<BASE>/" "@<RSP>"
    // after them; nullptr when it cannot create.
    const char *create = nullptr;
    // Its creation adds to an archive that is there (the others always write
    // a new one), and takes an empty file there for a new archive.
    bool adds = false;
    bool emptyIsNew = false;
    // Writes entries with the names as given: the archives the module cannot
    // make itself, and names no careful writer would store.
    RawWriter write = nullptr;
    // Extraction with folders, unattended, "<ARC>" "<DEST>/" ["@<LIST>"]
    // after them (the list matched against full paths); nullptr: none.
    const char *extract = nullptr;
    // Deletion, "<ARC>" "@<RSP>" after them; nullptr: none.
    const char *remove = nullptr;
    // A command line the module does not know, "%A" the archive and "%F" the
    // folder; nullptr when it takes any first word for a path.
    const char *unknownCommand = nullptr;
    // The module that lists what this one writes; nullptr: itself.
    const char *listerPath = nullptr;
    ArchiverPrefix listerPrefix = ArchiverPrefix::UnZip;
    // "[" opens a character class in names and lists ("[[]" a literal "[");
    // without it "[" is an ordinary character.
    bool brackets = false;
    // The format can carry a NUL byte inside a stored name.
    bool nulInNames = false;
    // The result of extracting or changing the archive cut short in its
    // first header.
    int32_t cutShort = ARCHIVER_ERROR_NOT_ARC_FILE;
    // The compressed total is the size of the archive file rather than the
    // sum of the entries' packed sizes.
    bool compressedTotalIsFileSize = false;
    // What GetArchiveType gives for the module's archives (Tar, SevenZip).
    int32_t type = 0;
    uint16_t minVersion = 100;
    uint16_t maxVersion = 100;
};

void PrintTo(const ModuleCase &c, std::ostream *os)
{
    *os << c.name;
}

const ModuleCase kModules[] = {
    {.name = "unzip32", .prefix = ArchiverPrefix::UnZip, .path = ZB_UNZIP32_MODULE, .extension = ".zip",
     .write = WriteRawZip, .extract = "-x -a ", .unknownCommand = "-l %A", .brackets = true, .nulInNames = true,
     .cutShort = ARCHIVER_ERROR_HEADER_BROKEN},
    {.name = "zip32j", .prefix = ArchiverPrefix::Zip, .path = ZB_ZIP32J_MODULE, .extension = ".zip",
     .create = "-r -S -D -6 ", .adds = true, .emptyIsNew = true, .write = WriteRawZip, .remove = "-d -q ",
     .listerPath = ZB_UNZIP32_MODULE, .listerPrefix = ArchiverPrefix::UnZip, .brackets = true, .nulInNames = true,
     .cutShort = ARCHIVER_ERROR_HEADER_BROKEN},
    {.name = "cab32", .prefix = ArchiverPrefix::Cab, .path = ZB_CAB32_MODULE, .extension = ".cab",
     .create = "-a -r -mz ", .write = WriteRawCab, .extract = "-x ", .unknownCommand = "-q %A",
     .compressedTotalIsFileSize = true},
    {.name = "unrar32", .prefix = ArchiverPrefix::Unrar, .path = ZB_UNRAR32_MODULE, .extension = ".rar",
     .write = WriteRawRar, .extract = "-x -s -r ", .unknownCommand = "-t %A %F", .nulInNames = true},
    {.name = "tar32", .prefix = ArchiverPrefix::Tar, .path = ZB_TAR32_MODULE, .extension = ".tar",
     .create = "-c -v ", .write = WriteRawTar, .extract = "--check-all-path=1 -xvaf ", .unknownCommand = "%A %F",
     .type = 1},
    {.name = "unlha32", .prefix = ArchiverPrefix::Unlha, .path = ZB_UNLHA32_MODULE, .extension = ".lzh",
     .create = "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 ", .adds = true, .emptyIsNew = true, .write = WriteRawLzh,
     .extract = "x -a1 -jf0 -jd0 -jc1 -p1 -r0 -c1 -jyo0 ", .remove = "d -n1 -p1 -r0 ", .unknownCommand = "q %A",
     .nulInNames = true},
    {.name = "bga32", .prefix = ArchiverPrefix::Bga, .path = ZB_BGA32_MODULE, .extension = ".gza",
     .create = "a -n- -a -r -m1 -l6 ", .adds = true, .emptyIsNew = true, .write = WriteRawGza, .extract = "x -a ",
     .remove = "d -i ", .unknownCommand = "q %A", .nulInNames = true},
    // 7-zip32 reads and writes both 7Z and ZIP. Its version is that of the
    // 7zz it drives, above the program's threshold for 7Z self-extractors.
    {.name = "7-zip32 7z", .prefix = ArchiverPrefix::SevenZip, .path = ZB_SEVENZIP32_MODULE, .extension = ".7z",
     .create = "a -t7z -r0 -ms=off -mx=5 ", .adds = true, .write = WriteRaw7z, .extract = "x ",
     .remove = "d -hide -ms=off ", .unknownCommand = "q %A", .cutShort = ARCHIVER_ERROR_HEADER_BROKEN,
     .type = 2, .minVersion = 312, .maxVersion = 9999},
    {.name = "7-zip32 zip", .prefix = ArchiverPrefix::SevenZip, .path = ZB_SEVENZIP32_MODULE, .extension = ".zip",
     .create = "a -tzip -r0 -mx=5 ", .adds = true, .write = WriteRawZip, .extract = "x ", .remove = "d -hide ",
     .unknownCommand = "q %A", .nulInNames = true, .cutShort = ARCHIVER_ERROR_HEADER_BROKEN, .type = 1,
     .minVersion = 312, .maxVersion = 9999},
};

// text with every what replaced by with.
std::string Substituted(std::string text, const std::string &what, const std::string &with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// What a call in a child process gave.
struct ChildCall {
    enum class Outcome { Returned, Blocked, Crashed } outcome = Outcome::Crashed;
    int64_t value = 0;
};

void PrintTo(const ChildCall &c, std::ostream *os)
{
    switch (c.outcome) {
    case ChildCall::Outcome::Returned:
        *os << "returned " << c.value << " (0x" << std::hex << c.value << std::dec << ")";
        break;
    case ChildCall::Outcome::Blocked: *os << "blocked past the deadline"; break;
    case ChildCall::Outcome::Crashed: *os << "crashed"; break;
    }
}

// Runs call in a child process and hands back what it returned; a child
// still running at the deadline is killed. Anything that could wait for
// ever (a FIFO opened to read) runs so.
ChildCall InChild(const std::function<int64_t()> &call)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        close(fds[0]);
        alarm(kDeadlineSeconds + 5);  // a second guard should the parent be gone
        const int64_t value = call();
        _exit(write(fds[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value) ? 0 : 1);
    }
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    int status = 0;
    ChildCall result;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0) {
            close(fds[0]);
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(fds[0]);
            result.outcome = ChildCall::Outcome::Blocked;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool read = ::read(fds[0], &result.value, sizeof result.value) == static_cast<ssize_t>(sizeof result.value);
    close(fds[0]);
    if (read && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        result.outcome = ChildCall::Outcome::Returned;
    return result;
}

ChildCall Returned(int64_t value)
{
    return {ChildCall::Outcome::Returned, value};
}

bool operator==(const ChildCall &a, const ChildCall &b)
{
    return a.outcome == b.outcome && (a.outcome != ChildCall::Outcome::Returned || a.value == b.value);
}

// Names of the files below a folder (none when it is not there).
std::set<std::string> FilesBelow(const fs::path &root)
{
    std::set<std::string> files;
    for (const auto &[name, what] : Snapshot(root))
        if (what.rfind("file:", 0) == 0 || what.rfind("link:", 0) == 0)
            files.insert(name);
    return files;
}

// What a folder holds (Snapshot), without the list and response files the
// commands were given.
std::map<std::string, std::string> Entries(const fs::path &root)
{
    std::map<std::string, std::string> tree = Snapshot(root);
    for (const char *given : {"list.tmp", "delete.tmp", "create.tmp"})
        tree.erase(given);
    return tree;
}

class ModuleConformanceTest : public ModuleTest, public ::testing::WithParamInterface<ModuleCase> {
protected:
    ModuleConformanceTest() : ModuleTest(GetParam().prefix, GetParam().path) {}

    void SetUp() override
    {
        ModuleTest::SetUp();
        ASSERT_TRUE(lister.load()) << lister.loadError().toStdString();
        if (GetParam().prefix == ArchiverPrefix::SevenZip) {
            ASSERT_TRUE(RequireTool("7zz"));
        }
    }

    const ModuleCase &c() const { return GetParam(); }
    static QString Q(const fs::path &path) { return QString::fromStdString(path.string()); }

    // The module's command lines, as the program writes them.
    std::string extractLine(const fs::path &archive, const fs::path &out,
                            const std::vector<std::string> *list = nullptr)
    {
        return c().extract + paths(archive, out, list);
    }
    std::string createLine(const fs::path &archive, const fs::path &base, const std::vector<std::string> &entries)
    {
        return c().create + paths(archive, base, &entries, "create.tmp");
    }
    std::string removeLine(const fs::path &archive, const std::vector<std::string> &entries)
    {
        return c().remove + archiveAndList(archive, entries, "delete.tmp");
    }

    // An archive of the module's format holding the files (name, content):
    // made by the module itself from files on disk where it can create,
    // written as given where it cannot.
    fs::path make(const std::string &stem, const std::vector<RawEntry> &files)
    {
        const fs::path archive = dir / (stem + c().extension);
        if (c().create == nullptr) {
            c().write(archive, files);
            return archive;
        }
        const fs::path base = dir / (stem + "-files");
        std::vector<std::string> entries;
        for (const RawEntry &f : files) {
            WriteFile(base / f.name, f.data);
            entries.push_back(c().brackets ? Substituted(f.name, "[", "[[]") : f.name);
        }
        EXPECT_EQ(run(createLine(archive, base, entries)), ARCHIVER_OK) << "making " << archive;
        return archive;
    }

    // What the module (or its lister) lists: the names of the files (not
    // folders), the number of entries.
    std::set<std::string> listedFiles(const fs::path &archive) { return ListFileNames(lister, archive); }
    int32_t listedCount(const fs::path &archive) { return lister.getFileCount(Q(archive)); }

    ArchiverModule lister{GetParam().listerPath ? GetParam().listerPrefix : GetParam().prefix,
                          QString::fromUtf8(GetParam().listerPath ? GetParam().listerPath : GetParam().path)};
};

// ---------------------------------------------------------------------------
// Paths that are no archive of the module's.

struct NotAnArchive {
    const char *what;
    std::function<void(const fs::path &)> put;  // puts it at the path
    // The result of an extraction or a change of it; 0: the module's cutShort.
    int32_t result;
};

TEST_P(ModuleConformanceTest, WhatIsNoArchiveIsRefusedAtOnceAndLeavesNothing)
{
    const fs::path good = make("good", {{"a.txt", std::string(2000, 'a')}, {"d/b.txt", "bb"}});
    const NotAnArchive kinds[] = {
        {"missing", [](const fs::path &) {}, ARCHIVER_ERROR_ARC_FILE_OPEN},
        {"empty", [](const fs::path &p) { WriteFile(p, ""); }, ARCHIVER_ERROR_NOT_ARC_FILE},
        {"cut short in its first header", [&good](const fs::path &p) { WriteFile(p, ReadFile(good).substr(0, 12)); },
         0},
        {"a folder", [](const fs::path &p) { fs::create_directories(p / "inside"); }, ARCHIVER_ERROR_ARC_FILE_OPEN},
        {"a FIFO", [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, ARCHIVER_ERROR_ARC_FILE_OPEN},
        {"a link to a FIFO",
         [](const fs::path &p) {
             ASSERT_EQ(mkfifo((p.string() + ".fifo").c_str(), 0600), 0);
             fs::create_symlink(p.string() + ".fifo", p);
         },
         ARCHIVER_ERROR_ARC_FILE_OPEN},
        {"a text file", [](const fs::path &p) { WriteFile(p, "plain text, no archive\n"); },
         ARCHIVER_ERROR_NOT_ARC_FILE},
    };
    WriteFile(dir / "base/new.txt", "new");
    int n = 0;
    for (const NotAnArchive &kind : kinds) {
        SCOPED_TRACE(kind.what);
        const fs::path path = dir / ("bad" + std::to_string(++n) + c().extension);
        kind.put(path);
        const std::map<std::string, std::string> before = Entries(dir.path());
        const int32_t result = kind.result != 0 ? kind.result : c().cutShort;
        const QString q = Q(path);
        EXPECT_EQ(InChild([&] { return module.checkArchive(q, 0); }), Returned(0)) << "CheckArchive 0";
        EXPECT_EQ(InChild([&] { return module.checkArchive(q, 1); }), Returned(0)) << "CheckArchive 1";
        EXPECT_EQ(InChild([&] { return module.getArchiveType(q); }), Returned(0)) << "GetArchiveType";
        EXPECT_EQ(InChild([&] { return module.getFileCount(q); }), Returned(-1)) << "GetFileCount";
        EXPECT_EQ(InChild([&] { return module.openArchive(nullptr, q, 0) == nullptr ? 0 : 1; }), Returned(0))
            << "OpenArchive";
        if (c().extract != nullptr) {
            const fs::path out = dir / "out";
            EXPECT_EQ(InChild([&] { return run(extractLine(path, out)); }), Returned(result)) << "extraction";
            EXPECT_TRUE(FilesBelow(out).empty()) << "extraction";
        }
        if (c().remove != nullptr) {
            EXPECT_EQ(InChild([&] { return run(removeLine(path, {"a.txt"})); }), Returned(result)) << "deletion";
        }
        if (c().adds && fs::exists(fs::symlink_status(path))) {
            const ChildCall added = InChild([&] { return run(createLine(path, dir / "base", {"new.txt"})); });
            if (c().emptyIsNew && std::string_view(kind.what) == "empty") {
                EXPECT_EQ(added, Returned(ARCHIVER_OK)) << "addition";
                EXPECT_EQ(listedFiles(path), std::set<std::string>{"new.txt"}) << "addition";
                WriteFile(path, "");  // as it was, for the comparison below
            } else {
                // Adding to what is there is refused; it stays as it was.
                EXPECT_EQ(added.outcome, ChildCall::Outcome::Returned) << "addition";
                EXPECT_NE(added.value, ARCHIVER_OK) << "addition";
            }
        }
        // Nothing was written, nothing changed.
        EXPECT_EQ(Entries(dir.path()), before);
        fs::remove_all(dir / "out");
    }
}

// ---------------------------------------------------------------------------
// Names that would leave the destination.

// A tree as Snapshot gives it: the files, and every folder on their way.
std::map<std::string, std::string> TreeOf(const std::map<std::string, std::string> &files)
{
    std::map<std::string, std::string> tree;
    for (const auto &[name, content] : files) {
        tree[name] = "file:" + content;
        for (fs::path folder = fs::path(name).parent_path(); !folder.empty(); folder = folder.parent_path())
            tree[folder.generic_string()] = "folder";
    }
    return tree;
}

TEST_P(ModuleConformanceTest, NamesThatWouldLeaveTheDestinationStayInside)
{
    if (c().extract == nullptr)
        GTEST_SKIP() << c().name << " does not extract";
    // The absolute name lies in this test's folder: should a module follow
    // it, the test sees it, and the file goes with the folder.
    const std::string absolute = (dir / "abs/evil.txt").string();
    const std::string relocated = fs::path(absolute).relative_path().generic_string();
    const struct {
        const char *what;
        std::vector<RawEntry> entries;
        std::map<std::string, std::string> files;  // what the destination holds afterwards
        bool nul;
    } cases[] = {
        {"dot-dot", {{"../up1.txt", "x"}, {"d/../../up2.txt", "x"}, {"ok.txt", "ok"}}, {{"ok.txt", "ok"}}, false},
        {"an absolute name, made relative", {{absolute, "abs"}, {"ok.txt", "ok"}},
         {{relocated, "abs"}, {"ok.txt", "ok"}}, false},
        {"a NUL after dot-dot", {{std::string("..\0/nul.txt", 11), "x"}, {"ok.txt", "ok"}}, {{"ok.txt", "ok"}}, true},
    };
    for (const auto &k : cases) {
        if (k.nul && !c().nulInNames)
            continue;
        SCOPED_TRACE(k.what);
        const fs::path archive = dir / (std::string("unsafe") + c().extension);
        c().write(archive, k.entries);
        const fs::path sandbox = dir / "sandbox";
        fs::remove_all(sandbox);
        EXPECT_EQ(run(extractLine(archive, sandbox / "deep/out")), ARCHIVER_ERROR_UNSAFE_PATH);
        std::map<std::string, std::string> expected;
        for (const auto &[name, content] : k.files)
            expected["deep/out/" + name] = content;
        EXPECT_EQ(Snapshot(sandbox), TreeOf(expected));
        EXPECT_FALSE(fs::exists(dir / "abs"));
    }

    // A link already in the destination is never followed.
    const fs::path out = dir / "linked";
    fs::create_directories(dir / "outside");
    fs::create_directories(out);
    fs::create_directory_symlink(dir / "outside", out / "shared");
    const fs::path archive = dir / (std::string("planted") + c().extension);
    c().write(archive, {{"shared/planted.txt", "x"}, {"fine.txt", "y"}});
    EXPECT_EQ(run(extractLine(archive, out)), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_EQ(ReadFile(out / "fine.txt"), "y");
}

// ---------------------------------------------------------------------------
// The listing cursor.

TEST_P(ModuleConformanceTest, TheListingCursorItsHandlesAndTotals)
{
    if (c().listerPath != nullptr)
        GTEST_SKIP() << c().name << " lists nothing: its archives are listed by another module";
    std::string text;
    for (int i = 0; text.size() < 3000; ++i)
        text += "line " + std::to_string(i) + "\n";
    text.resize(3000);
    const fs::path archive = make("t", {{"a.txt", text}, {"d/b.txt", "bb"}});
    void *h = module.openArchive(nullptr, Q(archive), 0);
    ASSERT_NE(h, nullptr);

    // Every entry once, then the end, and the end again.
    std::vector<Listed> listed;
    ArchiveEntryRecord r{};
    int32_t result = module.findFirst(h, QStringLiteral("*"), &r);
    while (result == ARCHIVER_FIND_DELIVERED) {
        Listed e;
        e.name = r.fileName;
        e.original = r.originalSize;
        e.compressed = r.compressedSize;
        e.attribute.assign(r.attribute, strnlen(r.attribute, sizeof r.attribute));
        int64_t original = -1, compressed = -1;
        EXPECT_TRUE(module.getEntrySizesEx(h, &original, &compressed)) << e.name;
        EXPECT_EQ(original, e.original) << e.name;
        EXPECT_EQ(compressed, e.compressed) << e.name;
        listed.push_back(e);
        result = module.findNext(h, &r);
    }
    EXPECT_EQ(result, ARCHIVER_FIND_END);
    EXPECT_EQ(module.findNext(h, &r), ARCHIVER_FIND_END);
    EXPECT_EQ(module.getFileCount(Q(archive)), static_cast<int32_t>(listed.size()));

    // The files with their sizes; anything else is a folder on their way.
    std::map<std::string, uint32_t> files;
    uint64_t packed = 0;
    for (const Listed &e : listed) {
        packed += e.compressed;
        if (e.name.ends_with("/")) {
            EXPECT_EQ(e.name, "d/");
            EXPECT_NE(e.attribute.find('D'), std::string::npos) << e.name;
        } else {
            files[e.name] = e.original;
            EXPECT_EQ(e.attribute.find('D'), std::string::npos) << e.name;
        }
    }
    EXPECT_EQ(files, (std::map<std::string, uint32_t>{{"a.txt", 3000}, {"d/b.txt", 2}}));

    // The totals.
    int64_t original = 0, compressed = 0;
    EXPECT_EQ(module.getArcOriginalSize(h), 3002u);
    EXPECT_TRUE(module.getArcOriginalSizeEx(h, &original));
    EXPECT_EQ(original, 3002);
    EXPECT_TRUE(module.getArcCompressedSizeEx(h, &compressed));
    EXPECT_GT(compressed, 0);
    EXPECT_EQ(compressed, c().compressedTotalIsFileSize ? static_cast<int64_t>(fs::file_size(archive))
                                                        : static_cast<int64_t>(packed));
    EXPECT_EQ(module.getArcCompressedSize(h), static_cast<uint32_t>(compressed));

    // A pattern starts the listing again with the entries it matches, and
    // the totals follow it.
    std::vector<std::string> below;
    for (result = module.findFirst(h, QStringLiteral("d/*"), &r); result == ARCHIVER_FIND_DELIVERED;
         result = module.findNext(h, &r))
        below.emplace_back(r.fileName);
    EXPECT_EQ(result, ARCHIVER_FIND_END);
    EXPECT_EQ(std::count(below.begin(), below.end(), "d/b.txt"), 1);
    for (const std::string &name : below)
        EXPECT_TRUE(name.starts_with("d/")) << name;
    EXPECT_EQ(module.getArcOriginalSize(h), 2u);
    ASSERT_EQ(module.findFirst(h, QStringLiteral("*"), &r), ARCHIVER_FIND_DELIVERED);
    EXPECT_EQ(std::string(r.fileName), listed.front().name);
    EXPECT_EQ(module.closeArchive(h), 0);

    // A closed handle and a NULL one are answered, never followed.
    for (void *bad : {h, static_cast<void *>(nullptr)}) {
        EXPECT_EQ(module.findFirst(bad, QStringLiteral("*"), &r), ARCHIVER_ERROR_HANDLE);
        EXPECT_EQ(module.findNext(bad, &r), ARCHIVER_ERROR_HANDLE);
        EXPECT_EQ(module.getArcOriginalSize(bad), 0u);
        EXPECT_EQ(module.getArcCompressedSize(bad), 0u);
        EXPECT_FALSE(module.getArcOriginalSizeEx(bad, &original));
        EXPECT_FALSE(module.getArcCompressedSizeEx(bad, &compressed));
        EXPECT_FALSE(module.getEntrySizesEx(bad, &original, &compressed));
    }
    EXPECT_EQ(module.closeArchive(h), ARCHIVER_ERROR_HANDLE);
    EXPECT_EQ(module.closeArchive(nullptr), 0);
}

// ---------------------------------------------------------------------------
// The check, type, version and cursor calls.

TEST_P(ModuleConformanceTest, CheckTypeVersionAndCursorMode)
{
    const fs::path archive = make("c", {{"a.txt", "a"}});
    // A module claims the archives it reads, and none that it only writes.
    const bool reads = c().listerPath == nullptr;
    EXPECT_EQ(module.checkArchive(Q(archive), 0) != 0, reads);
    EXPECT_EQ(module.checkArchive(Q(archive), 1) != 0, reads);
    EXPECT_EQ(module.getArchiveType(Q(archive)), c().type);
    EXPECT_GE(module.getVersion(), c().minVersion);
    EXPECT_LE(module.getVersion(), c().maxVersion);
    EXPECT_EQ(module.setCursorMode(1), 0);
    EXPECT_EQ(module.setCursorMode(0), 0);
}

// ---------------------------------------------------------------------------
// Long lists and response files.

std::string ManyName(int i)
{
    return "d" + std::to_string(i % 10) + "/ファイル " + std::to_string(i) + ".txt";
}

TEST_P(ModuleConformanceTest, ListsAndResponseFilesOfTenThousandEntries)
{
    // Made by the module from a response file of 10,000 entries where it
    // can create.
    std::vector<RawEntry> files;
    for (int i = 0; i < 10000; ++i)
        files.push_back({ManyName(i), std::to_string(i)});
    const fs::path archive = make("many", files);
    EXPECT_EQ(listedCount(archive), 10000);
    EXPECT_EQ(listedFiles(archive).count(ManyName(9999)), 1u);
    // Every third entry by a list of 10,000 names, two thirds of them not
    // there, the last ones listed first (as the program lists a selection).
    std::vector<std::string> list;
    for (int i = 10000; i-- > 0;)
        list.push_back(ManyName(i * 3));
    if (c().extract != nullptr) {
        ASSERT_EQ(run(extractLine(archive, dir / "out", &list)), ARCHIVER_OK);
        EXPECT_EQ(FilesBelow(dir / "out").size(), 3334u);
        EXPECT_EQ(ReadFile(dir / "out" / ManyName(9999)), "9999");
    }
    if (c().remove != nullptr) {
        ASSERT_EQ(run(removeLine(archive, list)), ARCHIVER_OK);
        const std::set<std::string> left = listedFiles(archive);
        EXPECT_EQ(left.size(), 6666u);
        EXPECT_EQ(left.count(ManyName(3)), 0u);
        EXPECT_EQ(left.count(ManyName(4)), 1u);
    }
    if (c().create != nullptr) {
        const fs::path base = dir / "many-files";
        // An entry named twice is stored once.
        const fs::path twice = dir / (std::string("twice") + c().extension);
        ASSERT_EQ(run(createLine(twice, base, {ManyName(1), ManyName(2), ManyName(1)})), ARCHIVER_OK);
        EXPECT_EQ(listedCount(twice), 2);
        // One entry that is not there fails the whole command, and nothing is written.
        std::vector<std::string> entries;
        for (int i = 0; i < 10000; ++i)
            entries.push_back(ManyName(i));
        entries[9999] = "d0/missing.txt";
        const fs::path none = dir / (std::string("none") + c().extension);
        EXPECT_EQ(run(createLine(none, base, entries)), ARCHIVER_ERROR_NOT_FIND_FILE);
        EXPECT_FALSE(fs::exists(none));
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

// ---------------------------------------------------------------------------
// "[" in names.

TEST_P(ModuleConformanceTest, ALiteralBracketInListsAndResponseFiles)
{
    // Where "[" opens a class the program writes "[[]"; elsewhere "[" as it is.
    const std::string literal = c().brackets ? "[[]1].txt" : "[1].txt";
    const fs::path archive = make("brackets", {{"[1].txt", "bracket"}, {"1.txt", "plain"}});
    if (c().extract != nullptr) {
        const std::vector<std::string> list = {literal};
        ASSERT_EQ(run(extractLine(archive, dir / "out", &list)), ARCHIVER_OK);
        EXPECT_EQ(Snapshot(dir / "out"), TreeOf({{"[1].txt", "bracket"}}));
        if (c().brackets) {
            // A class, where no entry bears the pattern as its name.
            const std::vector<std::string> classList = {"[01].txt"};
            ASSERT_EQ(run(extractLine(archive, dir / "class", &classList)), ARCHIVER_OK);
            EXPECT_EQ(Snapshot(dir / "class"), TreeOf({{"1.txt", "plain"}}));
        }
    }
    if (c().create != nullptr) {
        WriteFile(dir / "base/[1].txt", "bracket");
        WriteFile(dir / "base/1.txt", "plain");
        const fs::path made = dir / (std::string("made") + c().extension);
        ASSERT_EQ(run(createLine(made, dir / "base", {literal})), ARCHIVER_OK);
        EXPECT_EQ(listedFiles(made), std::set<std::string>{"[1].txt"});
    }
}

// ---------------------------------------------------------------------------
// Command lines the module cannot run, places it cannot write.

TEST_P(ModuleConformanceTest, CommandLinesItCannotRunAndPlacesItCannotWrite)
{
    const fs::path archive = make("ok", {{"a.txt", "a"}});
    const std::string verb = c().extract != nullptr ? c().extract : c().create;
    std::vector<std::pair<std::string, std::string>> lines = {
        {"an empty line", ""},
        {"an unclosed quote", verb + "\"" + archive.string()},
        {"no archive", verb},
    };
    if (c().unknownCommand != nullptr)
        lines.emplace_back("an unknown command",
                           Substituted(Substituted(c().unknownCommand, "%A", Quoted(archive)), "%F",
                                       QuotedFolder(dir / "out")));
    for (const auto &[what, line] : lines)
        EXPECT_EQ(run(line), ARCHIVER_ERROR_COMMAND) << what << ": " << line;
    const std::string missingList = " \"@" + (dir / "no-such-list.tmp").string() + "\"";
    WriteFile(dir / "plain-file", "a file where a folder should be");
    // A folder nobody may write to, where permissions hold (not for root).
    fs::create_directories(dir / "read-only");
    fs::permissions(dir / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    const bool permissionsHold = access((dir / "read-only").c_str(), W_OK) != 0;
    if (c().extract != nullptr) {
        EXPECT_EQ(run(extractLine(archive, dir / "out") + missingList), ARCHIVER_ERROR_RESPONSE_READ);
        EXPECT_EQ(run(extractLine(archive, dir / "plain-file/sub")), ARCHIVER_ERROR_MAKE_DIRECTORY);
        if (permissionsHold) {
            EXPECT_EQ(run(extractLine(archive, dir / "read-only")), ARCHIVER_ERROR_CANNOT_WRITE);
            EXPECT_EQ(run(extractLine(archive, dir / "read-only/sub")), ARCHIVER_ERROR_MAKE_DIRECTORY);
        }
    }
    if (c().remove != nullptr) {
        EXPECT_EQ(run(std::string(c().remove) + Quoted(archive) + missingList), ARCHIVER_ERROR_RESPONSE_READ);
    }
    if (c().create != nullptr) {
        const std::string ext = c().extension;
        WriteFile(dir / "base/a.txt", "a");
        EXPECT_EQ(run(std::string(c().create) + Quoted(dir / ("n" + ext)) + " " + QuotedFolder(dir / "base")
                      + missingList),
                  ARCHIVER_ERROR_RESPONSE_READ);
        EXPECT_EQ(run(createLine(dir / ("plain-file/n" + ext), dir / "base", {"a.txt"})), ARCHIVER_ERROR_CANNOT_WRITE);
        EXPECT_EQ(run(createLine(dir / ("n" + ext), dir / "base", {"../plain-file"})), ARCHIVER_ERROR_UNSAFE_PATH);
        if (permissionsHold) {
            EXPECT_EQ(run(createLine(dir / ("read-only/n" + ext), dir / "base", {"a.txt"})),
                      ARCHIVER_ERROR_CANNOT_WRITE);
        }
        EXPECT_FALSE(fs::exists(dir / ("n" + ext)));
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(ReadFile(dir / "plain-file"), "a file where a folder should be");
    EXPECT_TRUE(fs::is_empty(dir / "read-only"));
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleConformanceTest, ::testing::ValuesIn(kModules), CaseName());

}  // namespace
}  // namespace zb::test::modules
