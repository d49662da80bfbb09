#pragma once
// Reads a 7z archive's header into the model of SevenZipArchive.h: the
// 32-byte start header, the header it points to (plain, or itself packed
// into a folder, which SevenZipFolderDecoder.h unpacks), the folders with
// their coders, the substreams, and the files with their names (UTF-16 in
// the archive, UTF-8 here), sizes, CRCs, times and attributes.
//
// Every archive this format describes opens, whatever its methods; a
// header that is itself encrypted answers Encrypted. What 7-Zip passes over
// (properties it does not know) is passed over; what it refuses (coder ids
// of more than 8 bytes, sections out of order) is refused. Every count and
// size is checked against the archive's size and the Limits before
// anything is allocated for it.

#include "SevenZipArchive.h"

namespace zb::sevenzip {

// Reads the 32 bytes of a start header: NotSevenZip without the signature,
// UnsupportedMethod for a major version other than 0, CrcMismatch when its
// CRC does not match.
Status ReadStartHeader(std::span<const uint8_t, kStartHeaderSize> bytes, StartHeader &start);

// Reads the start header at offset 0 of `input` and the header it points to.
// On failure `header` is left empty.
Status ReadHeader(ArchiveInput &input, const Limits &limits, Header &header);

}  // namespace zb::sevenzip
