/*
 * Builds slicing-by-eight tables at compile time and runs the reflected CRC-16 over the data eight
 * bytes per step, with leftover bytes done one at a time.
 */
#include "Crc16.h"

#include <array>

namespace zb::lzh {
namespace {

// Eight tables so that eight bytes are folded per step; table 0 is the
// classic byte-at-a-time table.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables MakeTables()
{
    CrcTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        tables[0][i] = static_cast<uint16_t>(crc);
    }
    // Table t holds, for byte value i, the CRC of i followed by t zero bytes; each step advances
    // one more zero byte.
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = tables[0][i];
        for (size_t t = 1; t < tables.size(); ++t) {
            crc = static_cast<uint16_t>(tables[0][crc & 0xFF] ^ (crc >> 8));
            tables[t][i] = crc;
        }
    }
    return tables;
}

constexpr CrcTables kTables = MakeTables();

}  // namespace

uint16_t Crc16Update(uint16_t crc, const uint8_t *data, size_t size)
{
    unsigned c = crc;
    while (size >= 8) {
        // Only the first two bytes overlap the 16-bit CRC, so they are XORed into it. Each byte
        // then uses the table for the number of bytes still after it: data[0] uses table 7 and
        // data[7] uses table 0.
        c ^= data[0] | (data[1] << 8);
        c = kTables[7][c & 0xFF] ^ kTables[6][c >> 8] ^ kTables[5][data[2]] ^ kTables[4][data[3]] ^
            kTables[3][data[4]] ^ kTables[2][data[5]] ^ kTables[1][data[6]] ^ kTables[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size--)
        c = kTables[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return static_cast<uint16_t>(c);
}

}  // namespace zb::lzh
