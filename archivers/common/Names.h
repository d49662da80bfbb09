#pragma once
// Entry names: UTF-8 checks and the CP932 (Japanese Windows) code page.
//
// Everything that crosses the module boundary is UTF-8. Names stored inside
// archives are decoded here: UTF-8 when the archive flags them so or when the
// bytes are valid UTF-8, otherwise CP932, the code page Japanese users' tools
// write. Decoding never fails: a byte that cannot be decoded becomes U+FFFD.
// Encoding to CP932 does fail, with std::nullopt, when a character has no
// CP932 form; callers turn that into a clear error, never a silent "?".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb::arc {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The length of the longest prefix of text that fits in maxBytes and ends on
// a character boundary (text is taken as UTF-8; a broken sequence counts as
// single bytes).
size_t Utf8PrefixLength(std::string_view text, size_t maxBytes);

// Valid UTF-8 kept as is; every byte of a broken sequence becomes U+FFFD.
std::string RepairUtf8(std::string_view text);

// The code points of a UTF-8 text; broken bytes become U+FFFD.
std::u32string Utf8ToCodePoints(std::string_view text);

std::string DecodeCp932(std::string_view raw);
std::optional<std::string> EncodeCp932(std::string_view utf8);

// A name as stored in an archive, made UTF-8: taken as UTF-8 when utf8Flag is
// set (broken bytes repaired) or when it is valid UTF-8, else decoded as CP932.
std::string DecodeArchiveName(std::string_view raw, bool utf8Flag);

// For archives whose stored separator is "\" (LZH, CAB, BGA): every "\"
// becomes "/". Never applied to paths on disk, where "\" is a name character.
std::string BackslashToSlash(std::string_view name);

// Extraction and deletion lists for those archives may use "\" between
// folders ("dir\*"); their names never hold a "\" once read, so every "\" of
// every entry is taken as "/".
std::vector<std::string> SlashEntries(std::vector<std::string> entries);

// The stored form of a relative name for the CP932 archives (CAB, GZA/BZA):
// CP932 bytes with "\" between folders. false when the name has a character
// CP932 cannot hold, or a "\" of its own (which would read back as a folder
// separator).
bool StoredCp932Name(const std::string &relative, std::string *stored);

}  // namespace zb::arc
