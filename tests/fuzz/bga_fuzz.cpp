// Feeds arbitrary bytes to the GZA/BZA reader: the header parser, the search
// for the first header of a self-extracting file, the member walk, and the
// extraction of every member (gzip, bzip2 or stored) with a cap on the output.

#include "bga/BgaArchive.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace zb::bga;
    const std::span<const std::uint8_t> bytes(data, size);
    MemberHeader header;
    (void)ParseHeader(bytes, header);

    const MemoryInput input(bytes);
    const std::uint64_t start = FindFirstHeader(input, 64 * 1024).value_or(0);
    MemberWalker walker(input, start);
    std::uint64_t produced = 0;
    while (const auto member = walker.next()) {
        (void)member->header.fullName();
        (void)member->header.isDirectory();
        try {
            ExtractMember(input, *member, [&](std::span<const std::uint8_t> b) { produced += b.size(); },
                          4u << 20);
        } catch (const BgaError &) {
        }
    }
    return produced == ~std::uint64_t{0};
}
