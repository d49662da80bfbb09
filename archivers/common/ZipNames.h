#pragma once
// What every ZIP reader makes of a central record's name and kind, decided
// here once so that Unzip32 and 7-zip32 list, match and extract an entry
// alike.
//
// Separators: an archive made on an MS-DOS, OS/2, Windows NTFS or VFAT file
// system (the archives of Windows users) may use "\" between folders, where
// it can be no character of a name: there "\" becomes "/" (after decoding,
// so that CP932 trail bytes stay intact). Made anywhere else (Unix, OS X,
// ...), "\" is a character of the name, as on our own file systems.
//
// Kinds: the Unix mode a record carries tells FIFOs, devices and sockets
// (SpecialEntryMode() in common/Extraction.h), which readers pass over with
// a warning, never making them as empty files.

#include <cstdint>
#include <string>
#include <string_view>

namespace zb::arc {

// host: the high byte of the record's "version made by".
bool ZipBackslashSeparates(uint8_t host);
// The decoded stored name with the separator rule applied.
std::string ZipEntryName(std::string_view decoded, uint8_t host);
// The Unix mode in the high half of the external attributes, when the host
// keeps one there (Unix, OS X); 0 otherwise.
uint32_t ZipUnixMode(uint8_t host, uint32_t externalAttributes);

}  // namespace zb::arc
