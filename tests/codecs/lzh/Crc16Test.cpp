/*
 * Checks the CRC-16 routines, the one-shot Crc16Of and the incremental Crc16, against fixed
 * expected values and against a bit-at-a-time reference. The incremental check feeds data in
 * pieces whose sizes do not line up with each other or with the data length.
 */
#include "lzh/Crc16.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zb::lzh {
namespace {

using test::Bytes;

uint16_t BitwiseCrc(const Bytes &data)
{
    // Reflected bitwise CRC: it starts at zero, shifts right once per bit, XORs 0xA001 when the
    // dropped bit is 1, and applies no final XOR. It is the reference that the library results
    // must match.
    unsigned crc = 0;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return static_cast<uint16_t>(crc);
}

Bytes Of(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

TEST(Crc16, KnownValues)
{
    Bytes ramp;
    for (int i = 0; i < 1024; ++i)
        ramp.push_back(static_cast<uint8_t>(i));
    const std::pair<Bytes, uint16_t> cases[] = {
        {Of(""), 0x0000},
        {Of("123456789"), 0xBB3D},
        {Of("A"), 0x30C0},
        {Of("The quick brown fox jumps over the lazy dog"), 0xFCDF},
        {ramp, 0x3840},
    };
    for (const auto &[data, expected] : cases)
        EXPECT_EQ(Crc16Of(data.data(), data.size()), expected) << data.size();
}

TEST(Crc16, IncrementalEqualsWholeAndBitwise)
{
    const Bytes data = test::RandomData(10007, 3);
    const uint16_t whole = Crc16Of(data.data(), data.size());
    EXPECT_EQ(whole, BitwiseCrc(data));
    for (size_t piece : {1, 3, 7, 8, 9, 64, 1000}) {
        Crc16 crc;
        // Pieces of 1, 3, 7, 8, 9, 64 and 1000 bytes; std::min trims the last one. For example,
        // 10007 bytes in 1000-byte pieces leaves a 7-byte tail.
        for (size_t at = 0; at < data.size(); at += piece)
            crc.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(crc.value(), whole) << piece;
    }
}

}  // namespace
}  // namespace zb::lzh
