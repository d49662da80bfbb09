#pragma once
// The Cab32 module loaded as the program loads it, in a temporary folder,
// with cabinets written by the cabinet codec (support/CabImages.h) for the
// cases no proper tool would write.

#include "CabImages.h"
#include "ModuleFixture.h"

namespace zb::test::modules {

class CabTest : public ModuleTest {
protected:
    CabTest() : ModuleTest(ArchiverPrefix::Cab, ZB_CAB32_MODULE) {}

    // <switches>"<archive>" "<base>/" "@<rsp>"; switches end with a blank.
    int32_t create(const fs::path &archive, const fs::path &base, const std::vector<std::string> &entries,
                   const std::string &switches = "-a -r -mz ")
    {
        return run(switches + paths(archive, base, &entries, "create.tmp"));
    }

    // <switches>"<archive>" "<dest>/" ["@<list>"]
    int32_t extract(const fs::path &archive, const fs::path &dest, const std::string &switches = "-x ",
                    const std::vector<std::string> *list = nullptr, void *owner = nullptr)
    {
        return run(switches + paths(archive, dest, list), owner);
    }
};

}  // namespace zb::test::modules
