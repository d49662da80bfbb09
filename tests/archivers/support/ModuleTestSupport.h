#pragma once
// Helpers for archiver module tests: temporary folders, file trees, the
// module called through the ABI as the program calls it, scripted host
// callbacks, reference tools, and archives made with libarchive's writer.

#include "archiver/ArchiverModule.h"

#include <archiver_api.h>

#include <cctype>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zb::test::modules {

namespace fs = std::filesystem;

// A fresh folder under the system temporary folder, removed with everything
// in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const fs::path &path() const { return path_; }
    fs::path operator/(std::string_view relative) const { return path_ / fs::path(std::string(relative)); }

private:
    fs::path path_;
};

// Writes a file, making its folders.
void WriteFile(const fs::path &path, std::string_view content);
std::string ReadFile(const fs::path &path);
// A copy of a fixture to change: writable by its owner whatever the
// fixture's own mode (a read-only archive is not changed by the modules).
void CopyWritable(const fs::path &from, const fs::path &to);
// "\"<path>\"" and "\"<path>/\"" as command lines carry them.
std::string Quoted(const fs::path &path);
std::string QuotedFolder(const fs::path &path);

// A tree as a map from "/"-separated relative path to a description:
// "file:<content>", "folder", "link:<target>", or "special" for a FIFO,
// socket or device (never read).
std::map<std::string, std::string> Snapshot(const fs::path &root);
// Names in a folder (not below it) that look like temporary or partial files.
std::vector<std::string> Leftovers(const fs::path &folder);

// Runs a program and waits; its exit code, or -1 when it could not start.
// Standard output and error go to *output when given.
int RunTool(const std::vector<std::string> &argv, const fs::path &workingFolder = {},
            std::string *output = nullptr);
// Whether a tool is on PATH; when it is not, the running test fails:
// scripts/setup.sh installs every tool the tests use.
bool RequireTool(const std::string &name);

// One entry as FindFirst/FindNext delivered it.
struct Listed {
    std::string name;
    uint32_t original = 0;
    uint32_t compressed = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    std::string attribute;
    std::string mode;
};
// Lists through OpenArchive/FindFirst/FindNext/CloseArchive; *end gets the
// last FindFirst/FindNext result (ARCHIVER_FIND_END after a clean listing).
std::vector<Listed> List(ArchiverModule &module, const fs::path &archive, const std::string &wild = "*",
                         int32_t *end = nullptr);
std::vector<std::string> ListNames(ArchiverModule &module, const fs::path &archive);
// The names of the files (not folders) an archive holds, as a module lists them.
std::set<std::string> ListFileNames(ArchiverModule &module, const fs::path &archive);

// Host callbacks with scripted answers, recording what they were asked.
class ScriptedHost {
public:
    ScriptedHost();
    const ArchiverHostCallbacks *table() const { return &table_; }

    std::deque<int32_t> overwriteAnswers;    // empty: ARCHIVER_OVERWRITE_NO
    int cancelAtProgress = -1;               // cancel at this progress call (0-based)
    std::string password;                    // given when not empty

    std::vector<std::string> overwriteAsked;
    int progressCalls = 0;
    std::vector<void *> owners;

private:
    static int32_t Progress(void *context, void *owner, const char *entry, uint64_t done, uint64_t total);
    static int32_t Password(void *context, void *owner, const char *archive, const char *entry, char *buffer,
                            uint32_t size);
    static int32_t Overwrite(void *context, void *owner, const char *path);
    ArchiverHostCallbacks table_{};
};

// Archives made with libarchive for tests, whatever a module would write.
struct Member {
    std::string name;
    char type = 'f';        // 'f' file, 'd' folder, 'l' symbolic link, 'h' hard link
    std::string data;       // file content
    std::string target;     // link target
    unsigned mode = 0644;
    int64_t mtime = 1700000000;
};
Member File(std::string name, std::string data);
Member Folder(std::string name);
Member Symlink(std::string name, std::string target);
Member HardLink(std::string name, std::string target);
// format: "pax", "ustar", "gnutar"; filter: "", "gzip", "bzip2", "compress".
void WriteTar(const fs::path &path, const std::vector<Member> &members, const std::string &filter = "",
              const std::string &format = "pax");
// An archive of another format libarchive writes ("zip", "7zip"), the names
// stored as given, whatever they are.
void WriteArchive(const fs::path &path, const std::vector<Member> &members, const std::string &format);
// One compressed stream without a container (a bare .gz, .bz2 or .Z file).
void WriteCompressed(const fs::path &path, std::string_view data, const std::string &filter);

// Deterministic bytes that compress poorly.
std::string NoiseBytes(size_t size, uint32_t seed);

// The name of a parameterised case from its `name` field: the letters and
// digits of it ("7-zip32" gives "7zip32").
struct CaseName {
    template <class Info>
    std::string operator()(const Info &info) const
    {
        std::string name;
        for (const char *c = info.param.name; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name.push_back(*c);
        return name;
    }
};

}  // namespace zb::test::modules
