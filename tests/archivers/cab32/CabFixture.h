#pragma once
// The Cab32 module loaded as the program loads it, in a temporary folder,
// with cabinets written by the cabinet codec for the cases no proper tool
// would write.

#include "ModuleFixture.h"
#include "cab/CabinetWriter.h"

#include <utility>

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

// A cabinet written by the codec with the names exactly as given (raw bytes,
// "\" between folders).
inline void WriteCabinet(const fs::path &path, const std::vector<std::pair<std::string, std::string>> &files,
                         cab::Compression compression = cab::Compression::MsZip)
{
    cab::WriterOptions options;
    options.compression = compression;
    cab::CabinetWriter writer(path, options);
    for (const auto &[name, data] : files) {
        cab::FileEntry entry;
        entry.name = name;
        entry.dosDate = (44 << 9) | (1 << 5) | 2;  // 2024-01-02
        entry.attributes = cab::kAttribArchive;
        writer.addFile(entry, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(data.data()), data.size()));
    }
    writer.finish();
}

}  // namespace zb::test::modules
