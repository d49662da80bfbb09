#pragma once
// A walk over the block headers of one RAR file (one volume), without
// unpacking anything: where the archive starts (after an executable stub),
// whether it is a volume of a set and whether more volumes follow, whether
// its headers are encrypted, and the file headers that begin entries (their
// encryption flag, DOS attributes, packed sizes, checksums and methods, which
// libarchive does not report). Every header's checksum is verified.
//
// RAR 1.5-4.x: blocks of HEAD_CRC(2) HEAD_TYPE(1) HEAD_FLAGS(2) HEAD_SIZE(2)
// [ADD_SIZE(4)], after the marker "Rar!\x1A\x07\x00".
// RAR 5: blocks of CRC32(4) size(vint) type(vint) flags(vint) [extra size]
// [data size] ..., after the marker "Rar!\x1A\x07\x01\x00".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zb::unrar {

struct FileRecord {
    std::string rawName;     // as stored (RAR 4: the byte name; RAR 5: UTF-8)
    bool folder = false;
    bool encrypted = false;
    bool continued = false;  // the data goes on in the next volume
    uint64_t packed = 0;     // summed over the volumes the data spans
    uint32_t attributes = 0; // DOS attribute bits, for DOS/Windows hosts
    uint32_t hostOs = 0;
    uint32_t crc = 0;
    bool crcKnown = false;   // crc is the CRC-32 of the whole file (a file split over
                             // volumes has the whole file's only in its last part)
    int method = 0;          // 0 stored ... 5 best
};

struct VolumeScan {
    int format = 0;            // 0: not RAR; 4: RAR 1.5-4.x; 5: RAR 5
    bool missing = false;      // the file cannot be opened
    uint64_t start = 0;        // offset of the marker (> 0 after a stub)
    uint64_t fileSize = 0;
    bool mainHeader = false;   // the archive's main header was read
    bool volume = false;       // a volume of a set
    bool headersEncrypted = false;
    bool moreVolumes = false;  // the end block, or a file split at the end, says so
    bool endsInSplit = false;  // the last file's data goes on in the next volume
    bool complete = false;     // every header up to the end (or the end block) was read
    std::vector<FileRecord> files;        // headers that begin an entry
    std::vector<uint64_t> continuations;  // packed sizes of data continued from the volume before
};

// Scans one file. walkAll: every header (otherwise the marker and the
// archive's main header are enough).
VolumeScan ScanVolume(const std::string &path, bool walkAll);

// The name of the volume after path, by its name alone: "x.part01.rar" ->
// "x.part02.rar", "x.rar" -> "x.r00", "x.r99" -> "x.s00"; std::nullopt when
// the name has neither form.
std::optional<std::string> NextVolumeName(const std::string &path);

}  // namespace zb::unrar
