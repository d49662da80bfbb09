#pragma once
// 7-zip32's reading of 7Z archives: where one starts in a file, and its
// directory (Catalog.h) from the header the 7z reader gives
// (codecs/sevenzip/SevenZipHeader.h), which alone parses 7Z headers.

#include "sevenzip32/Catalog.h"

#include <cstdint>
#include <optional>

namespace zb::sevenzip32::detail {

// Where a 7Z archive with a valid start header (CRC, next header inside the
// file) starts in the file fd of fileSize bytes: at 0, or after a stub ("MZ"
// or an ELF header) within the first 4 MiB; std::nullopt when there is none.
std::optional<int64_t> FindSevenZip(int fd, int64_t fileSize);

// The directory of the 7Z archive found at offset. Entries of a folder (a
// block) that holds one file have the folder's packed size, entries of solid
// folders 0; the archive is solid when a folder holds several files. Results:
// ARCHIVER_OK, ARCHIVER_ERROR_PASSWORD (a header packed with encryption;
// catalog->encrypted is set), _HEADER_CRC (the header or its unpacked form
// fails its CRC), _MEMORY, or _HEADER_BROKEN (anything else wrong).
int32_t ReadSevenZip(int fd, int64_t fileSize, int64_t offset, Catalog *catalog);

}  // namespace zb::sevenzip32::detail
