#pragma once
// Small 7z archives made byte by byte, for the tests of the 7z reader and of
// 7-zip32 and for the benchmarks: the start header, plain headers of one
// file in a Copy folder with the knobs the tests turn, and packed headers
// that claim what the test wants. Header-only and free of any library, so
// that module tests and benchmarks can take it as they are.

#include <cstdint>
#include <string>
#include <string_view>

namespace zb::sevenzipcraft {

// Little-endian, `bytes` bytes.
inline std::string Le(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// The 7z variable-length number: as many leading one bits in the first byte
// as bytes follow (low bytes first), the rest of the first byte the highest.
inline std::string Number(uint64_t value)
{
    int n = 0;
    while (n < 8 && value >= (uint64_t{1} << (7 * (n + 1))))
        ++n;
    const unsigned high = n == 8 ? 0 : static_cast<unsigned>(value >> (8 * n));
    std::string out(1, static_cast<char>(((0xFF00u >> n) & 0xFFu) | high));
    return out + Le(value, n);
}

// CRC-32 (reflected, 0xEDB88320), bit by bit: the tests' own reckoning.
inline uint32_t Crc(std::string_view data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A whole file: the start header, the pack area, then the header.
inline std::string File(std::string_view packArea, std::string_view header)
{
    const std::string tail = Le(packArea.size(), 8) + Le(header.size(), 8) + Le(Crc(header), 4);
    return std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + Le(Crc(tail), 4) + tail + std::string(packArea)
         + std::string(header);
}

// A plain header for one file whose bytes are one Copy-like folder at the
// start of the pack area, and what the tests change in it.
struct OneFile {
    std::string name = "a.txt";  // ASCII
    std::string data = "hello";
    std::string coder = std::string(1, '\0');  // the coder id (Copy)
    // Bytes put before the kEnd of pack info, unpack info and substream info.
    std::string packInfoExtra, unpackInfoExtra, subStreamsExtra;
    bool filesBeforeStreams = false;  // the header's sections out of order
    uint64_t mtime = 0;               // written when not 0 (100 ns units since 1601)
};

inline std::string StreamsOf(const OneFile &f)
{
    const std::string packInfo = "\x06" + Number(0) + Number(1) + "\x09" + Number(f.data.size()) + f.packInfoExtra
                               + std::string(1, '\0');
    const std::string coder = std::string(1, static_cast<char>(f.coder.size())) + f.coder;
    const std::string unpackInfo = "\x07\x0B" + Number(1) + std::string(1, '\0') + Number(1) + coder + "\x0C"
                                 + Number(f.data.size()) + f.unpackInfoExtra + "\x0A\x01" + Le(Crc(f.data), 4)
                                 + std::string(1, '\0');
    const std::string subStreams = "\x08" + f.subStreamsExtra + std::string(1, '\0');
    return packInfo + unpackInfo + subStreams + std::string(1, '\0');
}

inline std::string HeaderOf(const OneFile &f)
{
    std::string name;
    for (const char c : f.name)
        name += std::string(1, c) + std::string(1, '\0');
    name += std::string(2, '\0');
    std::string files = "\x05" + Number(1) + "\x11" + Number(name.size() + 1) + std::string(1, '\0') + name;
    if (f.mtime != 0)
        files += "\x14" + Number(10) + "\x01" + std::string(1, '\0') + Le(f.mtime, 8);
    files += std::string(1, '\0');
    const std::string streams = "\x04" + StreamsOf(f);
    return "\x01" + (f.filesBeforeStreams ? files + streams : streams + files) + std::string(1, '\0');
}

inline std::string OneFileArchive(const OneFile &f)
{
    return File(f.data, HeaderOf(f));
}

// The same file with its header packed by the Copy coder; `headerCrc` is
// what the packed header's folder records for the unpacked bytes.
inline std::string OneFileArchiveWithCopiedHeader(const OneFile &f, uint32_t headerCrc)
{
    const std::string plain = HeaderOf(f);
    const std::string encoded = "\x17\x06" + Number(f.data.size()) + Number(1) + "\x09" + Number(plain.size())
                              + std::string(1, '\0') + "\x07\x0B" + Number(1) + std::string(1, '\0') + Number(1)
                              + "\x01" + std::string(1, '\0') + "\x0C" + Number(plain.size()) + "\x0A\x01"
                              + Le(headerCrc, 4) + std::string(2, '\0');
    return File(f.data + plain, encoded);
}

// A 7Z file with a packed header: one folder (LZMA, 1 MiB dictionary) of
// packSize bytes at the start of the pack area, claiming unpackSize bytes
// once unpacked; the pack area holds 10 bytes, whatever packSize says.
inline std::string WithPackedHeader(uint64_t packSize, uint64_t unpackSize)
{
    std::string header = "\x17\x06" + Number(0) + Number(1) + "\x09" + Number(packSize) + std::string(1, '\0');
    header += "\x07\x0B" + Number(1) + std::string(1, '\0') + Number(1);
    header += "\x23\x03\x01\x01\x05" + std::string("\x5D\x00\x00\x10\x00", 5);  // lc=3 lp=0 pb=2
    header += "\x0C" + Number(unpackSize) + std::string(2, '\0');
    return File(std::string(10, '\0'), header);
}

}  // namespace zb::sevenzipcraft
