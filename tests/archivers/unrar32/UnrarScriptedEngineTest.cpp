// Unrar32's extraction step driven by a scripted engine, so that entries no
// RAR tool on this machine could make (names that climb out of the
// destination, absolute names, links that point outside, encrypted and broken
// data) go through the module's own code and the framework's OutputResolver.
// Also the volume names the engine follows.

#include "StoredRar.h"
#include "UnrarFixture.h"
#include "common/CommandLine.h"
#include "common/Module.h"
#include "unrar/RarHeaders.h"
#include "unrar32/Unrar32.h"

#include <gtest/gtest.h>

namespace zb::test::modules {
namespace {

struct ScriptEntry {
    ScriptEntry(std::string entryName, int32_t entryKind = UNRAR_KIND_FILE, std::string entryData = {},
                std::string entryLink = {})
        : name(std::move(entryName)), kind(entryKind), data(std::move(entryData)), link(std::move(entryLink))
    {
    }
    std::string name;
    int32_t kind = UNRAR_KIND_FILE;
    std::string data;
    std::string link;
    bool encrypted = false;
    int32_t dataError = ARCHIVER_OK;  // returned after the first half of the data
};

// The engine's archive handle is the script itself.
struct Script {
    std::vector<ScriptEntry> entries;
    size_t next = 0;
    int blocks = 0;
    bool open = false;
};

Script *&Current()
{
    static Script *script = nullptr;
    return script;
}

UnrarEngineArchive *Handle(Script *s)
{
    return reinterpret_cast<UnrarEngineArchive *>(s);
}

Script *Of(UnrarEngineArchive *a)
{
    return reinterpret_cast<Script *>(a);
}

unrar32::EngineApi ScriptedEngine()
{
    unrar32::EngineApi api;
    api.interfaceVersion = [] { return uint32_t{UNRAR_ENGINE_INTERFACE}; };
    api.version = [] { return uint16_t{100}; };
    api.identify = [](const char *, int32_t) { return int32_t{UNRAR_FORMAT_RAR5}; };
    api.open = [](const char *, UnrarEngineArchive **archive) {
        Current()->open = true;
        *archive = Handle(Current());
        return int32_t{ARCHIVER_OK};
    };
    api.next = [](UnrarEngineArchive *a, UnrarEngineEntry *entry) {
        Script *s = Of(a);
        if (s->next >= s->entries.size())
            return int32_t{ARCHIVER_FIND_END};
        const ScriptEntry &e = s->entries[s->next++];
        s->blocks = 0;
        *entry = UnrarEngineEntry{};
        entry->name = e.name.c_str();
        entry->kind = e.kind;
        entry->linkTarget = e.link.empty() ? nullptr : e.link.c_str();
        entry->method = "m3";
        entry->encrypted = e.encrypted ? 1 : 0;
        entry->originalSize = e.data.size();
        entry->mtime = 1700000000;
        entry->mode = e.kind == UNRAR_KIND_FOLDER ? 0755 : 0644;
        return int32_t{ARCHIVER_OK};
    };
    api.read = [](UnrarEngineArchive *a, const void **data, size_t *size, int64_t *offset) {
        Script *s = Of(a);
        const ScriptEntry &e = s->entries[s->next - 1];
        if (e.encrypted)
            return int32_t{ARCHIVER_ERROR_PASSWORD};
        const size_t half = e.data.size() / 2;
        switch (s->blocks++) {
        case 0:
            *data = e.data.data();
            *size = half;
            *offset = 0;
            return int32_t{ARCHIVER_OK};
        case 1:
            if (e.dataError != ARCHIVER_OK)
                return e.dataError;
            *data = e.data.data() + half;
            *size = e.data.size() - half;
            *offset = static_cast<int64_t>(half);
            return int32_t{ARCHIVER_OK};
        default: return int32_t{ARCHIVER_FIND_END};
        }
    };
    api.consumed = [](UnrarEngineArchive *a) { return uint64_t{Of(a)->next}; };
    api.total = [](UnrarEngineArchive *a) { return uint64_t{Of(a)->entries.size()}; };
    api.volumeCount = [](UnrarEngineArchive *) { return int32_t{1}; };
    api.close = [](UnrarEngineArchive *a) { Of(a)->open = false; };
    return api;
}

class ScriptedExtraction : public ::testing::Test {
protected:
    void TearDown() override { Current() = nullptr; }

    int32_t extract(const std::string &switches, const fs::path &dest, std::vector<ScriptEntry> entries)
    {
        script.entries = std::move(entries);
        script.next = 0;
        Current() = &script;
        arc::CommandLine line;
        EXPECT_EQ(arc::CommandLine::Parse(switches + "\"scripted.rar\" " + QuotedFolder(dest), &line), ARCHIVER_OK);
        arc::HostCallbacks none;
        arc::Command command;
        command.line = &line;
        command.callbacks = &none;
        const unrar32::EngineApi api = ScriptedEngine();
        const int32_t r = unrar32::Extract(command, api);
        EXPECT_FALSE(script.open) << "the archive was left open";
        return r;
    }

    TempDir dir;
    Script script;
};

TEST_F(ScriptedExtraction, NothingLandsOutsideTheDestination)
{
    const fs::path out = dir / "box/out";
    const std::vector<ScriptEntry> entries = {
        {"../evil.txt", UNRAR_KIND_FILE, "climbs out"},
        {"good/../../up.txt", UNRAR_KIND_FILE, "climbs out later"},
        {"/etc/absolute.txt", UNRAR_KIND_FILE, "absolute, made relative"},
        {"C:/drive.txt", UNRAR_KIND_FILE, "drive, made relative"},
        {"good/file.txt", UNRAR_KIND_FILE, "fine"},
        {"abs-link", UNRAR_KIND_SYMLINK, "", "/etc/passwd"},
        {"up-link", UNRAR_KIND_SYMLINK, "", "../../outside"},
        {"good/in-link", UNRAR_KIND_SYMLINK, "", "file.txt"},
        {"good/via/", UNRAR_KIND_FOLDER},
        {"copy.txt", UNRAR_KIND_HARDLINK, "", "good/file.txt"},
    };
    for (const char *switches : {"-x -o ", "-e -o "}) {
        SCOPED_TRACE(switches);
        fs::remove_all(dir / "box");
        EXPECT_EQ(extract(switches, out, entries), ARCHIVER_ERROR_UNSAFE_PATH);
        // Nothing beside the destination or above it.
        for (const auto &e : fs::recursive_directory_iterator(dir.path()))
            EXPECT_TRUE(e.path() == dir / "box" || e.path().string().rfind(out.string(), 0) == 0) << e.path();
        const auto tree = Snapshot(out);
        if (std::string(switches) == "-x -o ") {
            EXPECT_EQ(tree, (std::map<std::string, std::string>{
                                {"etc", "folder"},
                                {"etc/absolute.txt", "file:absolute, made relative"},
                                {"drive.txt", "file:drive, made relative"},
                                {"good", "folder"},
                                {"good/file.txt", "file:fine"},
                                {"good/in-link", "link:file.txt"},
                                {"good/via", "folder"},
                                {"copy.txt", "file:fine"},
                            }));
        } else {
            EXPECT_EQ(tree, (std::map<std::string, std::string>{
                                {"absolute.txt", "file:absolute, made relative"},
                                {"drive.txt", "file:drive, made relative"},
                                {"file.txt", "file:fine"},
                                {"in-link", "link:file.txt"},
                                {"copy.txt", "file:fine"},
                            }));
        }
    }
}

TEST_F(ScriptedExtraction, AnAbsoluteNameAloneMakesTheResultUnsafe)
{
    const fs::path out = dir / "box/out";
    EXPECT_EQ(extract("-x -o ", out, {{"/etc/absolute.txt", UNRAR_KIND_FILE, "absolute, made relative", ""},
                                      {"good/file.txt", UNRAR_KIND_FILE, "fine", ""}}),
              ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_EQ(Snapshot(out), (std::map<std::string, std::string>{{"etc", "folder"},
                                                             {"etc/absolute.txt", "file:absolute, made relative"},
                                                             {"good", "folder"},
                                                             {"good/file.txt", "file:fine"}}));
}

TEST_F(ScriptedExtraction, FailedEntriesLeaveNothingHalfMade)
{
    const fs::path out = dir / "out";
    const struct {
        int32_t dataError;
        bool encrypted;
        int32_t result;
    } cases[] = {
        {ARCHIVER_OK, true, ARCHIVER_ERROR_PASSWORD},
        {ARCHIVER_ERROR_FILE_CRC, false, ARCHIVER_ERROR_FILE_CRC},
        {ARCHIVER_ERROR_ARC_FILE_OPEN, false, ARCHIVER_ERROR_ARC_FILE_OPEN},
        {ARCHIVER_ERROR_BROKEN_DATA, false, ARCHIVER_ERROR_BROKEN_DATA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        fs::remove_all(out);
        ScriptEntry bad{"bad.bin", UNRAR_KIND_FILE, NoiseBytes(5000, 1)};
        bad.encrypted = c.encrypted;
        bad.dataError = c.dataError;
        EXPECT_EQ(extract("-x -o ", out, {{"before.txt", UNRAR_KIND_FILE, "one"}, bad,
                                          {"after.txt", UNRAR_KIND_FILE, "two"}}),
                  c.result);
        EXPECT_EQ(Snapshot(out), (std::map<std::string, std::string>{{"before.txt", "file:one"},
                                                                     {"after.txt", "file:two"}}));
        EXPECT_TRUE(Leftovers(out).empty());
    }
}

// The real module lists unsafe names as the archive stores them (what
// extracting them does is in ModuleConformanceTest).
TEST_F(UnrarTest, UnsafeNamesAreListedAsStored)
{
    const fs::path archive = dir / "unsafe.rar";
    WriteFile(archive, StoredRar4({{"../evil.txt", "climbs out"},
                                   {"ok/../../up.txt", "climbs out later"},
                                   {"/tmp/absolute.txt", "absolute"},
                                   {"ok", "", true},
                                   {"ok/fine.txt", "fine"}}));
    EXPECT_NE(check(archive, 1), 0);
    EXPECT_EQ(ListNames(module, archive), (std::vector<std::string>{"../evil.txt", "ok/../../up.txt",
                                                                    "/tmp/absolute.txt", "ok/", "ok/fine.txt"}));
}

// Names of RAR 4 archives made on Japanese Windows are CP932 bytes; on
// Windows hosts "\" separates folders.
TEST_F(UnrarTest, Cp932AndBackslashNames)
{
    const fs::path archive = dir / "names.rar";
    WriteFile(archive, StoredRar4({{"\x93\xfa\x96\x7b\x8c\xea", "", true},                       // 日本語
                                   {"\x93\xfa\x96\x7b\x8c\xea\\\x83\x81\x83\x82.txt", "memo"},  // 日本語\メモ.txt
                                   {"utf8-\xe6\x97\xa5.txt", "utf8"},
                                   {"\x95\x5c\x8e\xa6.txt", "5C inside a character"}},  // 表示.txt
                                  2));
    EXPECT_EQ(ListNames(module, archive),
              (std::vector<std::string>{"日本語/", "日本語/メモ.txt", "utf8-日.txt", "表示.txt"}));
    const std::vector<std::string> list = {"日本語/*"};
    ASSERT_EQ(extract("-x -s -r ", archive, dir / "out", &list), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "out"),
              (std::map<std::string, std::string>{{"日本語", "folder"}, {"日本語/メモ.txt", "file:memo"}}));
    const std::vector<std::string> one = {"表示.txt"};
    ASSERT_EQ(extract("-e -s -r -o ", archive, dir / "view", &one), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "view/表示.txt"), "5C inside a character");
}

TEST(UnrarVolumeNames, NextVolume)
{
    const struct {
        const char *path;
        const char *next;  // "" = none
    } cases[] = {
        {"/a/set.part1.rar", "/a/set.part2.rar"},
        {"/a/set.part01.rar", "/a/set.part02.rar"},
        {"/a/set.part09.rar", "/a/set.part10.rar"},
        {"/a/set.part99.rar", "/a/set.part100.rar"},
        {"/a/SET.PART001.RAR", "/a/SET.PART002.RAR"},
        {"/a/set.rar", "/a/set.r00"},
        {"/a/SET.RAR", "/a/SET.R00"},
        {"/a/set.r00", "/a/set.r01"},
        {"/a/set.r41", "/a/set.r42"},
        {"/a/set.r99", "/a/set.s00"},
        {"/a/set.z99", ""},
        {"/a/my.part.rar", "/a/my.part.r00"},
        {"/a.part1/set.rar", "/a.part1/set.r00"},
        {"/a/set.zip", ""},
        {"/a/set", ""},
        {"/a/.rar", ""},
    };
    for (const auto &c : cases) {
        const std::optional<std::string> next = unrar::NextVolumeName(c.path);
        EXPECT_EQ(next.value_or(""), c.next) << c.path;
    }
}

}  // namespace
}  // namespace zb::test::modules
