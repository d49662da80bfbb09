#pragma once
// The extractor stub's work, apart from Windows: where the archive begins
// behind the program, and the extraction of its members (LZH, 7Z, CAB, GZA
// and BZA) through a small interface to the file system and the user. Plain C++20,
// built for Windows into the stub and natively for the tests.

#include "lzh/Header.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zb::sfx {

// Reads the stub's own file.
class FileReader {
public:
    virtual ~FileReader() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly `size` bytes at `offset`; false when it could not.
    virtual bool readAt(uint64_t offset, void *data, size_t size) = 0;
};

// Where the data appended to a Windows program begins: the end of its last
// section. Nothing when the file is not a program of that kind.
std::optional<uint64_t> OverlayOffset(FileReader &file);

// The archive behind the program: its format and where its first header is.
enum class ArchiveFormat { None, Lzh, SevenZip, Cab, Zip, Bga };
struct FoundArchive {
    ArchiveFormat format = ArchiveFormat::None;
    uint64_t offset = 0;
};
FoundArchive FindArchive(FileReader &file);

// A member's name as path components, checked: nothing absolute, no "." or
// "..", no drive or stream (":"), no separator or control character inside
// a component. Nothing when the name cannot be written safely.
std::optional<std::vector<std::u16string>> SafeComponents(const std::u16string &path);

// What the extraction needs of its surroundings.
class ExtractionTarget {
public:
    virtual ~ExtractionTarget() = default;
    // The member's stored name as text (CP932 unless the header says else).
    virtual std::u16string decodeName(const lzh::Header &header) = 0;
    // A name stored in UTF-8 (7z, flagged CAB names) as text.
    virtual std::u16string decodeUtf8(const std::string &name) = 0;
    // A name stored in the Windows code page of Japan (CP932) as text.
    virtual std::u16string decodeCp932(const std::string &name) = 0;
    virtual bool makeFolder(const std::vector<std::u16string> &components) = 0;
    virtual bool exists(const std::vector<std::u16string> &components) = 0;
    // Asked before an existing file is replaced; false skips the member.
    virtual bool mayOverwrite(const std::vector<std::u16string> &components) = 0;
    // A file being written: bytes pushed in order, then kept or discarded.
    virtual bool beginFile(const std::vector<std::u16string> &components) = 0;
    virtual bool writeFile(const uint8_t *data, size_t size) = 0;
    // keep: the data checked out; modificationTime: Unix seconds, or nothing.
    virtual bool endFile(bool keep, std::optional<int64_t> modificationTime, uint16_t attributes) = 0;
    // Progress in bytes of the archive's members; false stops the extraction.
    virtual bool progress(uint64_t done, uint64_t total) = 0;
    // The password of an encrypted archive, as the bytes it may have been
    // made with (its UTF-8 and its CP932 form); nothing when none is given.
    // retry: the last answer did not fit.
    virtual std::optional<std::vector<std::string>> password(bool retry)
    {
        (void)retry;
        return std::nullopt;
    }
};

enum class ExtractStatus {
    Ok,
    Cancelled,
    NoArchive,     // nothing to extract behind the program
    BadHeader,     // a damaged member header
    BadData,       // data that does not decode, or fails its CRC
    Encrypted,     // a password is needed and none was given
    WrongPassword, // the password given does not fit
    Unsupported,   // a compression or encryption method the stub cannot decode
    UnsafeName,    // a name that would leave the destination
    WriteFailed,
};

struct ExtractReport {
    ExtractStatus status = ExtractStatus::Ok;
    int filesWritten = 0;
    int skipped = 0;
    std::u16string member;  // the member the extraction stopped at
};

// Extracts every member of the LZH archive at `offset` of `file`.
ExtractReport ExtractLzh(FileReader &file, uint64_t offset, ExtractionTarget &target);
// Extracts every file of the cabinet at `offset` of `file` (stored and MSZIP
// folders, every data block's checksum checked).
ExtractReport ExtractCab(FileReader &file, uint64_t offset, ExtractionTarget &target);
// Extracts every entry of the ZIP archive at `offset` of `file` (stored and
// deflated entries, traditional PKWARE encryption, ZIP64; offsets counted
// from the start of the file or of the archive).
ExtractReport ExtractZip(FileReader &file, uint64_t offset, ExtractionTarget &target);
// Extracts every file of the 7z archive at `offset` of `file`.
ExtractReport ExtractSevenZip(FileReader &file, uint64_t offset, ExtractionTarget &target);
// Whether a GZA/BZA member header is at `offset`: a method tag of its own
// ("GZIP" or "BZ2\0") and the right checksum.
bool IsBgaHeaderAt(FileReader &file, uint64_t offset);
// Extracts every member of the GZA or BZA archive at `offset` of `file`, up
// to the end of the file (gzip members with their CRC-32 and length, bzip2
// members with their block and stream CRCs, stored members by their size).
ExtractReport ExtractBga(FileReader &file, uint64_t offset, ExtractionTarget &target);
// Whichever the archive behind the program is.
ExtractReport ExtractFound(FileReader &file, const FoundArchive &found, ExtractionTarget &target);

}  // namespace zb::sfx
