#pragma once
// Cabinets written by the cabinet codec, for the cases no proper tool would
// write (names that leave the destination, raw CP932 bytes).

#include "ModuleTestSupport.h"

#include "cab/CabinetWriter.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zb::test::modules {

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
