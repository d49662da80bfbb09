// The shared vocabulary of the 7z reader (SevenZipArchive.h): CRC-32,
// statuses, archives in memory, and what a folder tells of itself.

#include "SevenZipArchive.h"

#include "bytes/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zb::sevenzip {
namespace {

// Eight tables: table[k][b] is the CRC of byte b followed by k zero bytes,
// so that eight bytes are taken in one step.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// tables[0] is the usual byte-at-a-time table. Each later table extends the previous one by one
// zero byte through tables[0]. The whole set is built at compile time.
constexpr CrcTables MakeCrcTables()
{
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables[0][i] = c;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    return tables;
}
constexpr CrcTables kCrc = MakeCrcTables();

}  // namespace

// crc is a previous result and is inverted on entry and exit, so calls chain. Crc32(b, m, Crc32(a,
// n)) equals the CRC of a followed by b.
uint32_t Crc32(const uint8_t *data, size_t size, uint32_t crc)
{
    crc = ~crc;
    for (; size >= 8; data += 8, size -= 8) {
        const uint32_t low = le::Get32(data) ^ crc;
        const uint32_t high = le::Get32(data + 4);
        crc = kCrc[7][low & 0xFF] ^ kCrc[6][(low >> 8) & 0xFF] ^ kCrc[5][(low >> 16) & 0xFF] ^ kCrc[4][low >> 24]
            ^ kCrc[3][high & 0xFF] ^ kCrc[2][(high >> 8) & 0xFF] ^ kCrc[1][(high >> 16) & 0xFF] ^ kCrc[0][high >> 24];
    }
    // The remaining 0 to 7 bytes are taken one at a time.
    for (; size > 0; ++data, --size)
        crc = kCrc[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool MemoryArchiveInput::readAt(uint64_t offset, uint8_t *buffer, size_t count)
{
    // Comparing count with size minus offset, after checking offset, avoids the overflow that
    // offset plus count could cause.
    if (offset > data_.size() || count > data_.size() - offset)
        return false;
    std::memcpy(buffer, data_.data() + offset, count);
    return true;
}

const char *StatusName(Status status)
{
    switch (status) {
    case Status::Ok: return "Ok";
    case Status::NotSevenZip: return "NotSevenZip";
    case Status::Truncated: return "Truncated";
    case Status::Corrupt: return "Corrupt";
    case Status::CrcMismatch: return "CrcMismatch";
    case Status::UnsupportedMethod: return "UnsupportedMethod";
    case Status::Encrypted: return "Encrypted";
    case Status::LimitExceeded: return "LimitExceeded";
    case Status::Stopped: return "Stopped";
    }
    return "?";
}

// Returns the first out stream that no bind pair names, or 0 if all are bound. For two coders with
// the pair (in 0, out 1), the result is 0.
uint32_t Folder::mainOutIndex() const
{
    uint32_t total = 0;
    for (const Coder &c : coders)
        total += c.outStreams;
    for (uint32_t i = 0; i < total; ++i) {
        const bool bound =
            std::any_of(bindPairs.begin(), bindPairs.end(), [&](const auto &bp) { return bp.second == i; });
        if (!bound)
            return i;
    }
    return 0;
}

uint64_t Folder::unpackSize() const
{
    const uint32_t i = mainOutIndex();
    // When unpackSizes is too short for that index, the size is 0.
    return i < unpackSizes.size() ? unpackSizes[i] : 0;
}

bool Folder::encrypted() const
{
    return std::any_of(coders.begin(), coders.end(), [](const Coder &c) { return c.method == kMethodAes; });
}

}  // namespace zb::sevenzip
