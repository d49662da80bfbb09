#pragma once
// Cabinet (.cab) structure constants, the CFDATA checksum and the error type of
// the cabinet codec. Every multi-byte field of a cabinet is little-endian.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace zb::cab {

// Thrown by the writer and the reader with a message meant for a log or a
// developer; the module maps it to its own error codes.
class CabError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint8_t kSignature[4] = {'M', 'S', 'C', 'F'};
inline constexpr std::size_t kHeaderSize = 36;    // CFHEADER without optional fields
inline constexpr std::size_t kFolderSize = 8;     // CFFOLDER without reserve
inline constexpr std::size_t kFileFixedSize = 16; // CFFILE without its name
inline constexpr std::size_t kDataHeaderSize = 8; // CFDATA without reserve

inline constexpr std::uint16_t kFlagPrevCabinet = 0x0001;
inline constexpr std::uint16_t kFlagNextCabinet = 0x0002;
inline constexpr std::uint16_t kFlagReservePresent = 0x0004;

// CFFILE iFolder values of files that span cabinets.
inline constexpr std::uint16_t kFolderContinuedFromPrev = 0xFFFD;
inline constexpr std::uint16_t kFolderContinuedToNext = 0xFFFE;
inline constexpr std::uint16_t kFolderContinuedPrevAndNext = 0xFFFF;

// CFFILE attribute bits.
inline constexpr std::uint16_t kAttribReadOnly = 0x01;
inline constexpr std::uint16_t kAttribHidden = 0x02;
inline constexpr std::uint16_t kAttribSystem = 0x04;
inline constexpr std::uint16_t kAttribArchive = 0x20;
inline constexpr std::uint16_t kAttribExec = 0x40;
inline constexpr std::uint16_t kAttribNameIsUtf = 0x80; // szName is UTF-8, not the ANSI code page

// CFFOLDER typeCompress (low nibble).
inline constexpr std::uint16_t kCompressNone = 0;
inline constexpr std::uint16_t kCompressMsZip = 1;
inline constexpr std::uint16_t kCompressQuantum = 2;
inline constexpr std::uint16_t kCompressLzx = 3;

// Uncompressed bytes per CFDATA block (every block of a folder but its last is full).
inline constexpr std::uint32_t kBlockSize = 32768;
// Largest MSZIP payload of one block: "CK" plus deflate of 32 KiB.
inline constexpr std::uint32_t kMaxMsZipPayload = kBlockSize + 12;
// Blocks per folder (cCFData is 16 bits), so at most this many bytes per folder
// and so per file.
inline constexpr std::uint32_t kMaxBlocksPerFolder = 0xFFFF;
inline constexpr std::uint64_t kMaxFolderBytes = std::uint64_t{kMaxBlocksPerFolder} * kBlockSize;
// Files and folders per cabinet (cFiles/cFolders are 16 bits; the top three
// folder indexes mark continued files).
inline constexpr std::uint32_t kMaxFilesPerCabinet = 0xFFFF;
inline constexpr std::uint32_t kMaxFoldersPerCabinet = 0xFFFC;
// Bytes of a file name or a cabinet/disk name, not counting its NUL.
inline constexpr std::size_t kMaxNameBytes = 255;

// The cabinet checksum fold: XOR of the buffer's little-endian 32-bit words
// into `seed`, the one to three leftover bytes packed high-to-low
// (b0<<16 | b1<<8 | b2, b0<<8 | b1, or b0).
std::uint32_t ChecksumFold(std::span<const std::uint8_t> bytes, std::uint32_t seed);

// The csum field of a CFDATA record (or of one fragment of a split block):
// the payload folded first, then the cbData and cbUncomp fields. A record's
// reserve area is not covered.
std::uint32_t DataBlockChecksum(std::span<const std::uint8_t> payload, std::uint16_t cbData,
                                std::uint16_t cbUncomp);

}  // namespace zb::cab
