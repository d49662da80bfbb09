#pragma once
// The Unlha32 module loaded as the program loads it, in a temporary folder,
// with archives of raw members written by the LZH codec for the cases no
// proper tool would write, and the members of an archive file as bytes.

#include "LzhImages.h"
#include "ModuleFixture.h"

#include <optional>

namespace zb::test::modules {

inline const fs::path kCorpus = ZB_CORPUS_DIR;

class UnlhaTest : public ModuleTest {
protected:
    UnlhaTest() : ModuleTest(ArchiverPrefix::Unlha, ZB_UNLHA32_MODULE) {}

    // The program's creation command: <switches>"<archive>" "<base>/" "@<rsp>"
    int32_t add(const fs::path &archive, const fs::path &base, const std::vector<std::string> &entries,
                const std::string &switches = "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 ", void *owner = nullptr)
    {
        return run(switches + paths(archive, base, &entries, "create.tmp"), owner);
    }

    // <switches>"<archive>" "<dest>/" ["@<list>"]; the switches of use B by default.
    int32_t extract(const fs::path &archive, const fs::path &dest,
                    const std::string &switches = "x -a1 -jf0 -jd0 -jc1 -c1 -jyo0 ",
                    const std::vector<std::string> *list = nullptr, void *owner = nullptr)
    {
        return run(switches + paths(archive, dest, list), owner);
    }

    int32_t erase(const fs::path &archive, const std::vector<std::string> &entries)
    {
        return run("d -n1 -p1 -r0 " + archiveAndList(archive, entries, "delete.tmp"));
    }

    int32_t renameMember(const fs::path &archive, const std::string &from, const std::string &to)
    {
        return run("n -n1 -p1 -r0 " + Quoted(archive) + " \"" + from + "\" \"-gr" + to + "\"");
    }
};

// The switches of the six extraction uses and of the creation commands.
inline constexpr const char *kUseA = "x -a1 -jf0 -jd0 -jc1 -c1 -jn1 ";
inline constexpr const char *kUseB = "x -a1 -jf0 -jd0 -jc1 -c1 -jyo0 ";
inline constexpr const char *kUseC = "x -a1 -jf0 -jd0 -jc1 -c1 -jn1 -n1 ";
inline constexpr const char *kUseD = "x -a1 -jf0 -jd0 -jc1 -p1 -r0 -c1 -jyo0 ";
inline constexpr const char *kUseE = "e -a1 -jf0 -jd0 -p1 -r0 -c1 -jyo0 ";
inline constexpr const char *kUseF = "e -a1 -jf0 -jd0 -p1 -r0 -jyo1 -n1 -ga1 ";

inline std::string CreateSwitches(const std::string &verb, int method, bool hidden, bool recurse)
{
    return verb + " -jm" + std::to_string(method) + " -x1 -jsz1 -jss1 -z0 " + (hidden ? "-a1 " : "-a0 ")
         + (recurse ? "-r2 " : "-r0 ");
}

// The raw members of support/LzhImages.h, under the names these tests use.
using lzh_image::ImageMember;
using lzh_image::ImageMembers;
using lzh_image::MemberBytes;
using lzh_image::RawArchive;
using lzh_image::RawFolder;
using lzh_image::RawLink;
using lzh_image::RawMember;

// Runs a shell command line; its exit code, its output in *output.
inline int Shell(const std::string &command, const fs::path &folder, std::string *output = nullptr)
{
    return RunTool({"sh", "-c", command}, folder, output);
}

inline std::string ShellQuote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace zb::test::modules
