#pragma once
// RAR 1.5-4.x archives with stored (uncompressed) members, written byte by
// byte for tests and benchmarks: no RAR writer exists on this machine, and
// names that no careful tool would store ("../x", CP932 bytes) are exactly
// what a reader must be tested with.

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace zb::test::modules {

struct RarMember {
    std::string name;  // stored bytes as given ("\" is not turned into "/")
    std::string data;
    bool folder = false;
};

inline void PutLe(std::string *out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline uint32_t Crc32Of(const std::string &bytes, size_t from = 0)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + from),
                                       static_cast<uInt>(bytes.size() - from)));
}

// A block: HEAD_CRC over everything after it.
inline std::string RarBlock(uint8_t type, uint16_t flags, const std::string &body)
{
    std::string header;
    header.push_back(static_cast<char>(type));
    PutLe(&header, flags, 2);
    PutLe(&header, 2 + 5 + body.size(), 2);  // HEAD_SIZE counts the CRC too
    header += body;
    std::string block;
    PutLe(&block, Crc32Of(header) & 0xFFFF, 2);
    return block + header;
}

// hostOs 3 (Unix): attributes are a mode; 2 (Windows): DOS attributes.
inline std::string StoredRar4(const std::vector<RarMember> &members, uint8_t hostOs = 3)
{
    std::string out("Rar!\x1A\x07\x00", 7);
    out += RarBlock(0x73, 0, std::string(6, '\0'));
    const uint32_t dosTime = ((40u << 9 | 1u << 5 | 1u) << 16) | (12u << 11);  // 2020-01-01 12:00
    for (const RarMember &m : members) {
        std::string body;
        PutLe(&body, m.data.size(), 4);  // PACK_SIZE
        PutLe(&body, m.data.size(), 4);  // UNP_SIZE
        body.push_back(static_cast<char>(hostOs));
        PutLe(&body, m.folder ? 0 : Crc32Of(m.data), 4);
        PutLe(&body, dosTime, 4);
        body.push_back(20);    // version needed: 2.0
        body.push_back(0x30);  // stored
        PutLe(&body, m.name.size(), 2);
        const uint32_t attributes = hostOs == 3 ? (m.folder ? 040755u : 0100644u) : (m.folder ? 0x10u : 0x20u);
        PutLe(&body, attributes, 4);
        body += m.name;
        out += RarBlock(0x74, static_cast<uint16_t>(0x8000 | (m.folder ? 0xE0 : 0)), body);
        out += m.data;
    }
    out += RarBlock(0x7B, 0x4000, "");
    return out;
}

}  // namespace zb::test::modules
