// Feeds arbitrary bytes to the bzip2 decoder in odd piece sizes, with a cap
// on the output: every input must end in a status, never in a crash, a hang
// or more bytes than asked for.

#include "bzip2/Bzip2Decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace zb::bzip2;
    MemorySource source(std::span<const std::uint8_t>(data, size));
    Decoder decoder(source);
    std::vector<std::uint8_t> out(4099);
    std::uint64_t total = 0;
    for (;;) {
        std::size_t produced = 0;
        const Status status = decoder.read(out.data(), out.size(), &produced);
        if (produced > out.size())
            std::abort();
        total += produced;
        if (status != Status::Ok || total > (16u << 20))
            break;
    }
    std::vector<std::uint8_t> all;
    if (DecodeAll(std::span<const std::uint8_t>(data, size), all, 1u << 20) == Status::Ok)
        std::abort();  // the whole-buffer call always ends in a final status
    return 0;
}
