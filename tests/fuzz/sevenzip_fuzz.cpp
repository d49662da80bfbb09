// Feeds arbitrary bytes to the 7z reader: the start header, the (packed)
// header, the files, and the extraction of every folder, with small limits.

#include "sevenzip/SevenZipReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace zb::sevenzip;
    MemoryArchiveInput input(std::span<const std::uint8_t>(data, size));
    Reader reader(input, Limits{1u << 20, 4096, 1u << 22});
    if (reader.open() != Status::Ok)
        return 0;
    std::uint64_t total = 0;
    (void)reader.extractAll([&](std::size_t index, const std::uint8_t *, std::size_t n) {
        if (index >= reader.entries().size())
            std::abort();
        total += n;
        return total < (16u << 20);
    });
    return 0;
}
