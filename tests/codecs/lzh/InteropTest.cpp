// Interchange with the reference tools: archives we write extract byte for
// byte with lhasa and bsdtar, and archives jlha writes decode with us.

#include "lzh/Crc16.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zb::lzh {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::vector<Member> Members()
{
    // One member per method plus edge cases: an empty file, a 1-byte file, RepeatAtDistance data
    // with a different distance for each of -lh7-, -lh6- and -lh5-, stored random bytes, and a
    // directory whose name holds a space.
    return {
        {"empty.txt", {}, "-lh5-"},
        {"one.txt", {'1'}, "-lh6-"},
        {"docs/text.txt", TextData(200 * 1024, 31), "-lh5-"},
        {"docs/deep/mixed.bin", MixedData(1 << 20, 32), "-lh7-"},
        {"edge7.bin", RepeatAtDistance(512 * 1024, 65536, 33), "-lh7-"},
        {"edge6.bin", RepeatAtDistance(256 * 1024, 32768, 34), "-lh6-"},
        {"edge5.bin", RepeatAtDistance(64 * 1024, 8192, 35), "-lh5-"},
        {"stored.bin", RandomData(10000, 36), "-lh0-"},
        {"docs/empty dir", {}, "-lhd-", true},
    };
}

void ExpectExtracted(const fs::path &root, const std::vector<Member> &members)
{
    for (const Member &m : members) {
        const fs::path path = root / m.path;
        // Directories are only checked for existence; files must match byte for byte.
        if (m.directory) {
            EXPECT_TRUE(fs::is_directory(path)) << path;
            continue;
        }
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_TRUE(ReadFile(path) == m.content) << path;
    }
}

struct Extractor {
    const char *tool;
    const char *command;  // {archive} and {dir} are filled in
};

const Extractor kExtractors[] = {
    {"lhasa", "lhasa xqfw={dir} {archive}"},
    {"bsdtar", "bsdtar -xf {archive} -C {dir}"},
};

std::string Fill(std::string text, const std::string &key, const std::string &value)
{
    // key must occur in text, or find returns npos and replace throws std::out_of_range. Only the
    // first occurrence is replaced.
    text.replace(text.find(key), key.size(), value);
    return text;
}

TEST(Interop, OurArchivesExtractWithTheReferenceTools)
{
    // The test runs only when every extractor is installed.
    for (const Extractor &x : kExtractors)
        if (!RequireTool(x.tool))
            return;  // RequireTool has reported it
    const std::vector<Member> members = Members();
    for (uint8_t level : {0, 1, 2}) {
        // Each level gets a fresh temporary directory, and each tool extracts into its own
        // subdirectory so the two results cannot mix.
        TempDir temp;
        const fs::path archive = temp.path() / "ours.lzh";
        WriteFile(archive, BuildArchive(members, level));
        for (const Extractor &x : kExtractors) {
            SCOPED_TRACE(std::string(x.tool) + " level " + std::to_string(level));
            const fs::path out = temp.path() / x.tool;
            fs::create_directories(out);
            const std::string command =
                Fill(Fill(x.command, "{dir}", ShellQuote(out.string())), "{archive}", ShellQuote(archive.string()));
            // Tool output is discarded; only the exit status and the extracted files are checked.
            EXPECT_EQ(RunCommand(command + " >/dev/null 2>&1", temp.path()), 0) << command;
            ExpectExtracted(out, members);
        }
    }
}

TEST(Interop, JlhaArchivesDecode)
{
    if (!RequireTool("jlha"))
        return;  // RequireTool has reported it
    TempDir temp;
    const std::map<std::string, Bytes> files = {
        {"text.txt", TextData(300 * 1024, 41)},
        {"mixed.bin", MixedData(700 * 1024, 42)},
        {"small.txt", TextData(100, 43)},
        {"dir/inner.bin", RepeatAtDistance(200 * 1024, 60000, 44)},
    };
    for (const auto &[path, content] : files)
        WriteFile(temp.path() / "src" / path, content);

    const std::pair<const char *, const char *> switches[] = {{"a", "-lh5-"}, {"ao6", "-lh6-"}, {"ao7", "-lh7-"}};
    for (const auto &[command, method] : switches) {
        SCOPED_TRACE(command);
        const std::string name = std::string(command) + ".lzh";
        // jlha runs inside src so stored names are relative, and it writes the archive one level
        // up, where ReadFile below looks for it.
        ASSERT_EQ(RunCommand(std::string("jlha ") + command + " ../" + name + " text.txt mixed.bin small.txt dir >/dev/null 2>&1",
                             temp.path() / "src"),
                  0);
        const Bytes archive = ReadFile(temp.path() / name);
        std::map<std::string, Bytes> decoded;
        std::set<std::string> methods;
        uint64_t at = 0;
        for (;;) {
            // Passing at as the base makes dataOffset and nextHeaderOffset absolute positions in
            // archive.
            const HeaderParse parse = ParseHeader(std::span<const uint8_t>(archive).subspan(at), at);
            if (parse.status == HeaderStatus::End)
                break;
            ASSERT_EQ(parse.status, HeaderStatus::Ok);
            const Header &h = parse.header;
            // Keeps the slice below inside the archive.
            ASSERT_LE(h.nextHeaderOffset(), archive.size());
            const Bytes data(archive.begin() + h.dataOffset(), archive.begin() + h.nextHeaderOffset());
            const Decoded d = Decode(h.method, data, h.originalSize);
            EXPECT_EQ(d.status, DecodeStatus::Done) << h.path;
            // The CRC of the decoded bytes must equal the header's data CRC.
            EXPECT_EQ(Crc16Of(d.data.data(), d.data.size()), h.dataCrc) << h.path;
            // Directory entries are left out, so decoded can be compared with files, which lists
            // only regular files.
            if (!h.isDirectory) {
                decoded[h.path] = d.data;
                methods.insert(h.method);
            }
            at = h.nextHeaderOffset();
        }
        EXPECT_EQ(decoded, files);
        // Requires at least one member to use the method that this switch selects.
        EXPECT_TRUE(methods.count(method)) << method;
    }
}

}  // namespace
}  // namespace zb::lzh
