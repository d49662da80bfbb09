/*
 * Computes a 32-bit XOR checksum for a data block: the payload is folded as little-endian words
 * plus one tail word, and that result seeds a second fold over the block's two 16-bit sizes.
 */
#include "cab/CabFormat.h"

namespace zb::cab {

std::uint32_t ChecksumFold(std::span<const std::uint8_t> bytes, std::uint32_t seed)
{
    std::uint32_t sum = seed;
    const std::uint8_t *p = bytes.data();
    std::size_t words = bytes.size() / 4;
    // Eight bytes at a time, folded into two accumulators.
    std::uint32_t other = 0;
    // Splitting the words between sum and other gives the same value as one accumulator would,
    // because XOR does not depend on order.
    for (; words >= 2; words -= 2, p += 8) {
        sum ^= std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
        other ^= std::uint32_t{p[4]} | std::uint32_t{p[5]} << 8 | std::uint32_t{p[6]} << 16 |
                 std::uint32_t{p[7]} << 24;
    }
    if (words == 1) {
        sum ^= std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
        p += 4;
    }
    sum ^= other;
    std::uint32_t tail = 0;
    // Leftover bytes form one word with the first byte highest, unlike the full words: 0x11 0x22
    // 0x33 give 0x112233, and no leftover bytes give 0.
    switch (bytes.size() % 4) {
    case 3:
        tail = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        break;
    case 2:
        tail = std::uint32_t{p[0]} << 8 | p[1];
        break;
    case 1:
        tail = p[0];
        break;
    default:
        break;
    }
    return sum ^ tail;
}

std::uint32_t DataBlockChecksum(std::span<const std::uint8_t> payload, std::uint16_t cbData,
                                std::uint16_t cbUncomp)
{
    // As four bytes, low byte first, these fold as the single word cbUncomp << 16 | cbData. For
    // example, cbData 0x0100 and cbUncomp 0x0200 XOR 0x02000100 into the payload's fold.
    const std::uint8_t sizes[4] = {
        static_cast<std::uint8_t>(cbData), static_cast<std::uint8_t>(cbData >> 8),
        static_cast<std::uint8_t>(cbUncomp), static_cast<std::uint8_t>(cbUncomp >> 8)};
    return ChecksumFold(sizes, ChecksumFold(payload, 0));
}

}  // namespace zb::cab
