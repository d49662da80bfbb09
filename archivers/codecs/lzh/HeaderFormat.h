#pragma once
// Byte layout shared by the header parser and writer (internal to the codec).

#include <cstddef>
#include <cstdint>

namespace zb::lzh {

// Extension record types.
constexpr uint8_t kExtCommon = 0x00;  // header CRC
constexpr uint8_t kExtFileName = 0x01;
constexpr uint8_t kExtDirectory = 0x02;  // components ended by 0xFF
constexpr uint8_t kExtComment = 0x3F;
constexpr uint8_t kExtAttribute = 0x40;
constexpr uint8_t kExtWindowsTimes = 0x41;
constexpr uint8_t kExtSizes = 0x42;
constexpr uint8_t kExtUtf16Name = 0x44;
constexpr uint8_t kExtUtf16Directory = 0x45;  // components ended by 0xFFFF
constexpr uint8_t kExtCodePage = 0x46;
constexpr uint8_t kExtUnixMode = 0x50;
constexpr uint8_t kExtUnixIds = 0x51;  // gid, uid
constexpr uint8_t kExtUnixGroup = 0x52;
constexpr uint8_t kExtUnixUser = 0x53;
constexpr uint8_t kExtUnixTime = 0x54;

// The Unix area of a level-0 header: OS id, version, time, mode, uid, gid.
constexpr size_t kUnixAreaSize = 12;

inline uint64_t LoadLe(const uint8_t *p, size_t size)
{
    uint64_t v = 0;
    for (size_t i = size; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}

inline void StoreLe(uint8_t *p, uint64_t v, size_t size)
{
    for (size_t i = 0; i < size; ++i, v >>= 8)
        p[i] = static_cast<uint8_t>(v);
}

}  // namespace zb::lzh
