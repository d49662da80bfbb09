#pragma once
// Entries of an archive as modules describe them, the 560-byte record the
// program reads, and the listing handles behind OpenArchive/FindFirst/...
//
// A module lists an archive through an EntryReader: a pull-style producer
// that yields one EntryInfo at a time, so that a listing handle holds one
// entry, never the whole archive, however many entries it has.
//
// FillRecord:
//   - sizes saturate at 0xFFFFFFFF (the Ex functions give 64-bit values);
//   - ratio in per mille of compressed to original (0 when either is unknown);
//   - MS-DOS date and time from the LOCAL time of mtime, clamped to
//     1980-01-01 00:00:00 ... 2107-12-31 23:59:58;
//   - the name, cut at a UTF-8 character boundary to fit 512 bytes;
//   - attribute: 4 characters then NULs: "A"/"-", "S"/"-", "H"/"-", "R"/"-",
//     with "D" in the first place for folders ("D---", "A--R"). The rotated
//     style (the CAB module's) puts the first character last ("---A", "-H-D"),
//     because the program moves the fourth character to the front;
//   - mode: the method text, at most 7 bytes, NUL-terminated.
//
// Listing handles (ListingRegistry): OpenArchive registers a handle and gives
// the program an opaque token; every later call looks the token up in the
// registry of the module's state, so NULL, closed or made-up handles are
// answered with an error and never dereferenced. Tokens are never reused.
//   FindFirst(wildName)  restarts the listing with a new pattern (NULL or ""
//                        means "*"); full-path matching, no "[" classes
//                        unless the module asks for them.
//   FindNext             the next matching entry.
//   GetArc...Size        totals over the entries that match the handle's
//                        pattern (all before FindFirst); when the listing
//                        has not reached its end yet, a separate walk adds
//                        them up. A module may report the compressed total
//                        itself (EntryReader::compressedTotal).
//   GetEntrySizesEx      the sizes of the entry delivered last.

#include "common/NamePattern.h"

#include <archiver_api.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zb::arc {

enum DosAttribute : uint32_t {
    kDosReadOnly = 0x01,
    kDosHidden = 0x02,
    kDosSystem = 0x04,
    kDosDirectory = 0x10,
    kDosArchive = 0x20,
};

struct EntryInfo {
    std::string name;             // UTF-8, "/" separators; folders end with "/"
    bool folder = false;
    uint64_t originalSize = 0;
    uint64_t compressedSize = 0;  // 0: unknown
    uint32_t crc = 0;
    time_t mtime = 0;
    uint32_t attributes = 0;      // DosAttribute bits
    std::string method;           // "-lh5-", "deflate", "tar", ...
    uint32_t osType = 0;
    uint32_t flags = 0;
};

enum class AttributeStyle { Standard, Rotated };

void FillRecord(const EntryInfo &entry, ArchiveEntryRecord *record,
                AttributeStyle style = AttributeStyle::Standard);
// The MS-DOS date (high 16 bits) and time (low 16 bits) of t in local time.
uint32_t DosDateTime(time_t t);
// The local time of an MS-DOS date and time; 0 for one outside the calendar.
time_t FromDosDateTime(uint16_t date, uint16_t time);

enum class ReadStatus { Entry, End, Error };

class EntryReader {
public:
    virtual ~EntryReader() = default;
    // Entry: *entry is filled; End: no more entries; Error: the archive is
    // broken here (error() says how).
    virtual ReadStatus next(EntryInfo *entry) = 0;
    virtual int32_t error() const { return ARCHIVER_ERROR_BROKEN_DATA; }
    // The compressed total when the module knows it better than the sum of
    // its entries (a compressed stream as a whole); std::nullopt otherwise.
    virtual std::optional<uint64_t> compressedTotal() const { return std::nullopt; }
};

// Opens a fresh reader over an archive; nullptr (and *error set) on failure.
using ReaderFactory =
    std::function<std::unique_ptr<EntryReader>(const std::string &path, int32_t *error)>;

class ListingRegistry {
public:
    ListingRegistry();
    ~ListingRegistry();
    ListingRegistry(const ListingRegistry &) = delete;
    ListingRegistry &operator=(const ListingRegistry &) = delete;

    void *open(const std::string &path, ReaderFactory factory, AttributeStyle style,
               PatternOptions findOptions);
    int32_t findFirst(void *handle, const char *wildName, ArchiveEntryRecord *record);
    int32_t findNext(void *handle, ArchiveEntryRecord *record);
    // std::nullopt for an unknown handle or an archive that cannot be read.
    std::optional<uint64_t> originalTotal(void *handle);
    std::optional<uint64_t> compressedTotal(void *handle);
    bool entrySizes(void *handle, int64_t *original, int64_t *compressed);
    int32_t close(void *handle);
    size_t openCount() const { return handles_.size(); }

private:
    struct Handle;
    Handle *find(void *token);
    bool computeTotals(Handle *handle);

    std::map<uintptr_t, std::unique_ptr<Handle>> handles_;
    uintptr_t nextToken_ = 0;
};

// Walks a whole archive: the number of entries, or -1 when it cannot be read.
int32_t CountEntries(EntryReader *reader);

}  // namespace zb::arc
