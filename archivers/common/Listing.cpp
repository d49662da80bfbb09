/*
 * Turns the EntryInfo values a module's EntryReader yields into the fixed ArchiveEntryRecord
 * layout and keeps the listing handles the program walks. ListingRegistry maps opaque integer
 * tokens to Handle objects; each Handle owns a reader, the pattern of the current walk and running
 * size totals. findFirst restarts a walk, reopening the archive through the stored factory on
 * every call after the first. findNext pulls entries until one matches. Totals come from a
 * finished walk, or else from a separate walk by computeTotals with a fresh reader, so the
 * position of the current listing is never disturbed.
 */
#include "common/Listing.h"

#include "bytes/DosTime.h"

#include "common/Names.h"

#include <algorithm>
#include <cstring>

namespace zb::arc {
namespace {

constexpr size_t kNameBytes = ARCHIVER_NAME_SIZE - 1;  // 512 and the NUL
// Tokens start high and step by a large odd amount, so that a small integer
// or a stray pointer is never taken for a handle.
constexpr uintptr_t kTokenBase = 0x5A420000;
// Tokens grow by this step on each successful open and are never handed out twice, so a closed
// token stays unknown to find().
constexpr uintptr_t kTokenStep = 0x1F1;

// Clamps a 64-bit size to the 32-bit record fields, for example 5 GiB becomes 0xFFFFFFFF.
uint32_t Saturate(uint64_t v)
{
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

void CopyText(char *dest, size_t capacity, const std::string &text)
{
    // Zeroing the whole field first leaves NUL padding after the text, and the prefix is at most
    // capacity - 1 bytes, so the field always ends in at least one NUL.
    std::memset(dest, 0, capacity);
    const size_t n = Utf8PrefixLength(text, capacity - 1);
    std::memcpy(dest, text.data(), n);
}

}  // namespace

uint32_t DosDateTime(time_t t)
{
    return dos::FromUnix(static_cast<int64_t>(t));
}

time_t FromDosDateTime(uint16_t date, uint16_t time)
{
    // The date goes into the high half, matching the layout DosDateTime returns.
    return static_cast<time_t>(dos::ToUnix(static_cast<uint32_t>(date) << 16 | time));
}

void FillRecord(const EntryInfo &entry, ArchiveEntryRecord *record, AttributeStyle style)
{
    // Fields not set below, the ratio among them when a size is 0, stay zero.
    std::memset(record, 0, sizeof *record);
    record->originalSize = Saturate(entry.originalSize);
    record->compressedSize = Saturate(entry.compressedSize);
    record->crc = entry.crc;
    record->flags = entry.flags;
    record->osType = entry.osType;
    if (entry.originalSize > 0 && entry.compressedSize > 0) {
        // Ratio in per mille with rounding: compressed 300 of original 1000 gives 300, and 1 of 3
        // gives 333.33 + 0.5, truncated to 333; values of 65535 or more are capped.
        const long double ratio = static_cast<long double>(entry.compressedSize) * 1000.0L
                                / static_cast<long double>(entry.originalSize);
        record->ratio = ratio >= 65535.0L ? 65535 : static_cast<uint16_t>(ratio + 0.5L);
    }
    const uint32_t dos = DosDateTime(entry.mtime);
    record->date = static_cast<uint16_t>(dos >> 16);
    record->time = static_cast<uint16_t>(dos & 0xFFFF);

    std::string name = entry.name;
    // A folder's record name always ends in "/", even when the module gave it without one; an
    // empty folder name becomes "/".
    if (entry.folder && (name.empty() || name.back() != '/'))
        name += '/';
    CopyText(record->fileName, sizeof record->fileName, name);

    // A folder is recognised either by the flag or by the DOS directory bit, and 'D' then takes
    // the place of the archive letter.
    const bool folder = entry.folder || (entry.attributes & kDosDirectory) != 0;
    char text[4] = {
        folder ? 'D' : ((entry.attributes & kDosArchive) ? 'A' : '-'),
        (entry.attributes & kDosSystem) ? 'S' : '-',
        (entry.attributes & kDosHidden) ? 'H' : '-',
        (entry.attributes & kDosReadOnly) ? 'R' : '-',
    };
    if (style == AttributeStyle::Rotated)
        std::rotate(text, text + 1, text + 4);
    std::memcpy(record->attribute, text, 4);
    CopyText(record->mode, sizeof record->mode, entry.method);
}

int32_t CountEntries(EntryReader *reader)
{
    // -1 lets FileCount report an archive whose reader could not be opened.
    if (reader == nullptr)
        return -1;
    int64_t count = 0;
    EntryInfo entry;
    for (;;) {
        switch (reader->next(&entry)) {
        case ReadStatus::Entry: ++count; break;
        // The count is kept in 64 bits and capped at INT32_MAX, so a huge archive never wraps to a
        // negative count.
        case ReadStatus::End: return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
        case ReadStatus::Error: return -1;
        }
    }
}

// ---------------------------------------------------------------------------

struct ListingRegistry::Handle {
    std::string path;
    ReaderFactory factory;
    AttributeStyle style = AttributeStyle::Standard;
    PatternOptions options;
    // Null only after a restart in findFirst whose factory call failed.
    std::unique_ptr<EntryReader> reader;
    std::unique_ptr<NamePattern> pattern;  // null: every entry
    // Set by the first findFirst; any later findFirst reopens the archive instead of reusing
    // reader, which has already been consumed.
    bool started = false;
    // Once set, findNext answers ARCHIVER_FIND_END or the error without touching the reader again.
    bool ended = false;
    EntryInfo last;
    // False until a walk delivers an entry, and reset by each findFirst, so entrySizes never
    // reports an entry of an earlier walk.
    bool delivered = false;
    // Totals of what the current walk delivered.
    uint64_t walkOriginal = 0;
    uint64_t walkCompressed = 0;
    // Totals over the whole pattern, once known.
    bool totalsKnown = false;
    uint64_t totalOriginal = 0;
    uint64_t totalCompressed = 0;
};

ListingRegistry::ListingRegistry() = default;
ListingRegistry::~ListingRegistry() = default;

ListingRegistry::Handle *ListingRegistry::find(void *token)
{
    const auto it = handles_.find(reinterpret_cast<uintptr_t>(token));
    return it == handles_.end() ? nullptr : it->second.get();
}

void *ListingRegistry::open(const std::string &path, ReaderFactory factory, AttributeStyle style,
                            PatternOptions findOptions)
{
    int32_t error = ARCHIVER_OK;
    auto handle = std::make_unique<Handle>();
    // A failed open consumes no token and registers nothing; the error the factory reports is
    // dropped and the caller only sees nullptr.
    handle->reader = factory(path, &error);
    if (!handle->reader)
        return nullptr;
    handle->path = path;
    handle->factory = std::move(factory);
    handle->style = style;
    handle->options = findOptions;
    // The first token is kTokenBase, and every later one is the previous plus kTokenStep.
    nextToken_ = nextToken_ == 0 ? kTokenBase : nextToken_ + kTokenStep;
    handles_.emplace(nextToken_, std::move(handle));
    return reinterpret_cast<void *>(nextToken_);
}

int32_t ListingRegistry::findFirst(void *token, const char *wildName, ArchiveEntryRecord *record)
{
    Handle *h = find(token);
    if (h == nullptr)
        return ARCHIVER_ERROR_HANDLE;
    if (h->started) {
        int32_t error = ARCHIVER_OK;
        h->reader = h->factory(h->path, &error);
        if (!h->reader)
            return error != ARCHIVER_OK ? error : ARCHIVER_ERROR_ARC_FILE_OPEN;
    }
    const std::string pattern = wildName == nullptr || *wildName == '\0' ? "*" : wildName;
    // "*" needs no matcher: a null pattern lets every entry through, both here and in
    // computeTotals.
    h->pattern = pattern == "*" ? nullptr : std::make_unique<NamePattern>(pattern, h->options);
    h->started = true;
    h->ended = false;
    h->delivered = false;
    h->walkOriginal = h->walkCompressed = 0;
    // Totals of an earlier pattern no longer apply, and the walk counters restart so that the end
    // of this walk can fill them in.
    h->totalsKnown = false;
    return findNext(token, record);
}

int32_t ListingRegistry::findNext(void *token, ArchiveEntryRecord *record)
{
    Handle *h = find(token);
    if (h == nullptr)
        return ARCHIVER_ERROR_HANDLE;
    // A FindNext without a FindFirst behaves as FindFirst with "*".
    if (!h->started)
        return findFirst(token, "*", record);
    if (h->ended)
        return ARCHIVER_FIND_END;
    for (;;) {
        EntryInfo entry;
        switch (h->reader->next(&entry)) {
        case ReadStatus::End:
            h->ended = true;
            // Reaching the end of a walk started by findFirst means every matching entry has been
            // added, so the walk sums become the totals and no separate walk is needed.
            h->totalsKnown = true;
            h->totalOriginal = h->walkOriginal;
            h->totalCompressed = h->walkCompressed;
            return ARCHIVER_FIND_END;
        case ReadStatus::Error: {
            h->ended = true;
            const int32_t error = h->reader->error();
            // A reader that fails without a usable code reports broken data, so an error is never
            // mistaken for success or for the end.
            return error == ARCHIVER_OK || error == ARCHIVER_FIND_END ? ARCHIVER_ERROR_BROKEN_DATA : error;
        }
        case ReadStatus::Entry: break;
        }
        if (h->pattern && !h->pattern->matches(entry.name))
            continue;
        h->walkOriginal += entry.originalSize;
        h->walkCompressed += entry.compressedSize;
        // With no record the entry is still counted and remembered for entrySizes.
        if (record != nullptr)
            FillRecord(entry, record, h->style);
        h->last = std::move(entry);
        h->delivered = true;
        return ARCHIVER_FIND_DELIVERED;
    }
}

bool ListingRegistry::computeTotals(Handle *h)
{
    if (h->totalsKnown)
        return true;
    int32_t error = ARCHIVER_OK;
    // A separate reader keeps the current walk's position, and h->pattern is null before any
    // findFirst, so totals then cover every entry.
    std::unique_ptr<EntryReader> reader = h->factory(h->path, &error);
    if (!reader)
        return false;
    uint64_t original = 0, compressed = 0;
    EntryInfo entry;
    for (;;) {
        const ReadStatus status = reader->next(&entry);
        if (status == ReadStatus::Error)
            return false;
        if (status == ReadStatus::End)
            break;
        if (h->pattern && !h->pattern->matches(entry.name))
            continue;
        original += entry.originalSize;
        compressed += entry.compressedSize;
    }
    h->totalsKnown = true;
    h->totalOriginal = original;
    h->totalCompressed = compressed;
    return true;
}

std::optional<uint64_t> ListingRegistry::originalTotal(void *token)
{
    Handle *h = find(token);
    if (h == nullptr || !computeTotals(h))
        return std::nullopt;
    return h->totalOriginal;
}

std::optional<uint64_t> ListingRegistry::compressedTotal(void *token)
{
    Handle *h = find(token);
    if (h == nullptr)
        return std::nullopt;
    // A total the reader reports itself takes precedence over the sum of the entries and ignores
    // the pattern.
    if (std::optional<uint64_t> own = h->reader->compressedTotal())
        return own;
    if (!computeTotals(h))
        return std::nullopt;
    return h->totalCompressed;
}

bool ListingRegistry::entrySizes(void *token, int64_t *original, int64_t *compressed)
{
    Handle *h = find(token);
    if (h == nullptr || !h->delivered)
        return false;
    // Sizes of 2^63 or more turn negative in this conversion.
    if (original != nullptr)
        *original = static_cast<int64_t>(h->last.originalSize);
    if (compressed != nullptr)
        *compressed = static_cast<int64_t>(h->last.compressedSize);
    return true;
}

int32_t ListingRegistry::close(void *token)
{
    if (token == nullptr)
        return 0;
    const auto it = handles_.find(reinterpret_cast<uintptr_t>(token));
    if (it == handles_.end())
        return ARCHIVER_ERROR_HANDLE;
    // Erasing destroys the Handle together with its reader and pattern.
    handles_.erase(it);
    return 0;
}

}  // namespace zb::arc
