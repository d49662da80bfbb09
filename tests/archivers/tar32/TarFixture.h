#pragma once
// The Tar32 module loaded as the program loads it, in a temporary folder.

#include "ModuleFixture.h"

#include <QString>

namespace zb::test::modules {

class TarTest : public ModuleTest {
protected:
    TarTest() : ModuleTest(ArchiverPrefix::Tar, ZB_TAR32_MODULE) {}

    // -c -v [switches] "<archive>" "<base>/" "@<rsp>"
    int32_t create(const fs::path &archive, const fs::path &base, const std::vector<std::string> &entries,
                   const std::string &switches = "")
    {
        return run("-c -v " + switches + paths(archive, base, &entries, "create.tmp"));
    }

    // [switches] -xvaf "<archive>" "<dest>/" ["@<list>"]
    int32_t extract(const fs::path &archive, const fs::path &dest, const std::string &switches = "",
                    const std::vector<std::string> *list = nullptr, void *owner = nullptr)
    {
        return run(switches + "-xvaf " + paths(archive, dest, list), owner);
    }

    int32_t type(const fs::path &archive) { return module.getArchiveType(QString::fromStdString(archive.string())); }
};

}  // namespace zb::test::modules
