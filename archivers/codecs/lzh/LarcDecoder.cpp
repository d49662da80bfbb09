// LArc's methods. Both keep a ring whose write position starts at ring size
// minus the longest match, and a match names an absolute ring position.
// -lzs-: 2 KiB ring, bit codes: 1 + 8-bit literal, or 0 + 11-bit position
//        + 4-bit length (2..17); the ring starts as spaces.
// -lz5-: 4 KiB ring, bytes: a flag byte whose bits, lowest first, say
//        literal (1) or match (0); a match is two bytes, 12-bit position
//        and 4-bit length (3..18); the ring starts with a fixed pattern.

#include "LzDecoder.h"

#include <array>

namespace zb::lzh {
namespace {

constexpr int kLzsRingBits = 11;
constexpr int kLz5RingBits = 12;

// The starting contents of the -lz5- ring: runs of 13 copies of every byte
// value, the values ascending, then descending, 128 zeros, 110 spaces, and
// zeros where writing starts.
std::array<uint8_t, 1 << kLz5RingBits> Lz5Preset()
{
    std::array<uint8_t, 1 << kLz5RingBits> ring{};
    size_t at = 0;
    for (int value = 0; value < 256; ++value)
        for (int k = 0; k < 13; ++k)
            ring[at++] = static_cast<uint8_t>(value);
    for (int value = 0; value < 256; ++value)
        ring[at++] = static_cast<uint8_t>(value);
    for (int value = 255; value >= 0; --value)
        ring[at++] = static_cast<uint8_t>(value);
    at += 128;
    for (int k = 0; k < 110; ++k)
        ring[at++] = ' ';
    return ring;
}

size_t DistanceTo(size_t ringPosition, uint32_t source, size_t mask)
{
    return ((ringPosition - source - 1) & mask) + 1;
}

class LzsDecoder final : public LzDecoder<LzsDecoder> {
public:
    LzsDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize)
        : LzDecoder(input, originalSize, compressedSize, kLzsRingBits)
    {
        std::array<uint8_t, 1 << kLzsRingBits> spaces;
        spaces.fill(' ');
        presetRing(spaces.data(), spaces.size() - 17);
    }

    int next()
    {
        if (in_.get(1) != 0) {
            const int literal = static_cast<int>(in_.get(8));
            return in_.overrun() ? kTruncated : literal;
        }
        const uint32_t source = in_.get(11);
        const uint32_t length = in_.get(4) + 2;
        if (in_.overrun())
            return kTruncated;
        return startCopy(length, DistanceTo(ringPosition(), source, (1 << kLzsRingBits) - 1));
    }
};

class Lz5Decoder final : public LzDecoder<Lz5Decoder> {
public:
    Lz5Decoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize)
        : LzDecoder(input, originalSize, compressedSize, kLz5RingBits)
    {
        const auto preset = Lz5Preset();
        presetRing(preset.data(), preset.size() - 18);
    }

    int next()
    {
        if (flagsLeft_ == 0) {
            flags_ = in_.get(8);
            flagsLeft_ = 8;
        }
        const bool literal = (flags_ & 1) != 0;
        flags_ >>= 1;
        --flagsLeft_;
        if (literal) {
            const int byte = static_cast<int>(in_.get(8));
            return in_.overrun() ? kTruncated : byte;
        }
        const uint32_t low = in_.get(8);
        const uint32_t high = in_.get(8);
        if (in_.overrun())
            return kTruncated;
        const uint32_t source = low | ((high & 0xF0) << 4);
        return startCopy((high & 0x0F) + 3, DistanceTo(ringPosition(), source, (1 << kLz5RingBits) - 1));
    }

private:
    uint32_t flags_ = 0;
    int flagsLeft_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> MakeLzsDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize)
{
    return std::make_unique<LzsDecoder>(input, originalSize, compressedSize);
}

std::unique_ptr<Decoder> MakeLz5Decoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize)
{
    return std::make_unique<Lz5Decoder>(input, originalSize, compressedSize);
}

}  // namespace zb::lzh
