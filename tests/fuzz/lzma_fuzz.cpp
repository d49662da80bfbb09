// Feeds arbitrary bytes to the LZMA, LZMA2 and x86 BCJ decoders: the first
// byte picks the decoder and its properties, the rest is the stream. Every
// input must end in a status with no more output than asked for.

#include "lzma/Lzma.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void Drain(zb::lzma::Decoder &decoder)
{
    std::vector<std::uint8_t> out(3001);
    std::uint64_t total = 0;
    for (;;) {
        std::size_t produced = 0;
        const zb::lzma::Status status = decoder.read(out.data(), out.size(), &produced);
        if (produced > out.size())
            std::abort();
        total += produced;
        if (status != zb::lzma::Status::Ok || total > (8u << 20))
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace zb::lzma;
    if (size < 2)
        return 0;
    const std::uint8_t selector = data[0];
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    const Limits limits{1u << 24};
    MemorySource source(stream);
    switch (selector % 4) {
    case 0: {
        std::vector<std::uint8_t> out;
        (void)DecodeLzmaFile(stream, out, 1u << 20, limits);
        break;
    }
    case 1: {
        LzmaProperties props;
        props.lc = (selector >> 2) % 9;
        props.lp = (selector >> 4) % 5;
        props.pb = (selector >> 5) % 5;
        props.dictionarySize = 1u << 16;
        auto decoder = CreateLzmaDecoder(source, props, selector & 0x80 ? kUnknownSize : 100000, limits);
        Drain(*decoder);
        break;
    }
    case 2: {
        auto decoder = CreateLzma2Decoder(source, 1u << 16, limits);
        Drain(*decoder);
        break;
    }
    default: {
        auto lzma2 = CreateLzma2Decoder(source, 1u << 16, limits);
        auto bcj = CreateBcjX86Decoder(*lzma2, selector);
        Drain(*bcj);
        break;
    }
    }
    return 0;
}
