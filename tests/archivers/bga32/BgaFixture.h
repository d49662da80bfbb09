#pragma once
// The Bga32 module loaded as the program loads it, in a temporary folder,
// with archives of raw members written by the GZA/BZA codec for the cases no
// proper tool would write.

#include "BgaImages.h"
#include "ModuleFixture.h"

namespace zb::test::modules {

class BgaTest : public ModuleTest {
protected:
    BgaTest() : ModuleTest(ArchiverPrefix::Bga, ZB_BGA32_MODULE) {}

    // a <switches>"<archive>" "<base>/" "@<rsp>"
    int32_t add(const fs::path &archive, const fs::path &base, const std::vector<std::string> &entries,
                const std::string &switches = "a -n- -a -r -m1 -l6 ")
    {
        return run(switches + paths(archive, base, &entries, "create.tmp"));
    }

    // x <switches>"<archive>" "<dest>/" ["@<list>"]
    int32_t extract(const fs::path &archive, const fs::path &dest, const std::string &switches = "x -a ",
                    const std::vector<std::string> *list = nullptr, void *owner = nullptr)
    {
        return run(switches + paths(archive, dest, list), owner);
    }

    int32_t erase(const fs::path &archive, const std::vector<std::string> &entries)
    {
        return run("d -i " + archiveAndList(archive, entries, "delete.tmp"));
    }

    int32_t renameMember(const fs::path &archive, const std::string &from, const std::string &to)
    {
        return run("n " + Quoted(archive) + " \"" + from + "\" \"-f" + to + "\"");
    }
};

// The raw members of support/BgaImages.h, under the names these tests use.
using bga_image::ImageMember;
using bga_image::ImageMembers;
using bga_image::RawArchive;
using bga_image::RawMember;

}  // namespace zb::test::modules
