// Feeds arbitrary bytes to the cabinet reader: the header, folder and file
// tables, the CFDATA records and their checksums, then every folder that
// decodes on its own (stored or MSZIP), with a cap on the output.

#include "cab/CabinetReader.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> image(data, size);
    try {
        const zb::cab::Cabinet cab = zb::cab::ParseCabinet(image);
        for (std::size_t i = 0; i < cab.folders.size(); ++i) {
            try {
                (void)zb::cab::DecodeFolder(cab, image, i, 8u << 20);
            } catch (const zb::cab::CabError &) {
            }
        }
        for (const zb::cab::CabinetFile &f : cab.files) {
            (void)cab.folderOf(f);
        }
    } catch (const zb::cab::CabError &) {
    }
    return 0;
}
