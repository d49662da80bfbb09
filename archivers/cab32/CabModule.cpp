/*
 * Connects cabinets to the host. run sends the command by switch to extraction, creation or the
 * self-extracting step. checkArchive and openEntries serve listings through CabEntries, which
 * walks the set's file list and estimates compressed sizes per file. EntryName and EntryTime turn
 * libmspack's raw names and date fields into the text and time used by both listing and
 * extraction.
 */
#include "cab32/CabModule.h"

#include "cab32/CabSet.h"
#include "common/ModuleExports.h"
#include "common/Names.h"

#include <cmath>

namespace zb::cab32 {
namespace {

// A null folder gives empty text and an unknown method gives "?". Only LZX shows its level, such
// as "LZX:21".
std::string MethodText(const mscabd_folder *folder)
{
    if (folder == nullptr)
        return {};
    const int level = MSCABD_COMP_LEVEL(folder->comp_type);
    switch (MSCABD_COMP_METHOD(folder->comp_type)) {
    case MSCAB_COMP_NONE: return "Stored";
    case MSCAB_COMP_MSZIP: return "MSZIP";
    case MSCAB_COMP_QUANTUM: return "Quantum";
    case MSCAB_COMP_LZX: return "LZX:" + std::to_string(level);
    default: return "?";
    }
}

// A file without a folder counts as compressed.
bool Stored(const mscabd_file *file)
{
    return file->folder != nullptr && MSCABD_COMP_METHOD(file->folder->comp_type) == MSCAB_COMP_NONE;
}

// The files of a cabinet set. A cabinet compresses folders, not files, so a
// file of a compressed folder gets its share of the cabinets' bytes that
// stored files do not take.
class CabEntries : public arc::EntryReader {
public:
    // set_ is declared before next_, so it is set first and next_ reads the moved-in set. share_ =
    // (cabinet bytes - stored) / packed: with 1000 cabinet bytes, 200 stored and 1600 packed,
    // share_ is 0.5, so a 400-byte packed file lists 200. share_ stays 0 when nothing is packed or
    // the cabinets hold no more than the stored bytes.
    explicit CabEntries(std::unique_ptr<CabSet> set) : set_(std::move(set)), next_(set_->files())
    {
        uint64_t stored = 0, packed = 0;
        for (const mscabd_file *f = set_->files(); f != nullptr; f = f->next)
            (Stored(f) ? stored : packed) += f->length;
        const uint64_t bytes = set_->cabinetBytes();
        if (packed > 0 && bytes > stored)
            share_ = static_cast<double>(bytes - stored) / static_cast<double>(packed);
    }

    arc::ReadStatus next(arc::EntryInfo *info) override
    {
        if (next_ == nullptr)
            return arc::ReadStatus::End;
        const mscabd_file *f = next_;
        next_ = next_->next;
        *info = arc::EntryInfo{};
        info->name = EntryName(f->filename, f->attribs);
        info->originalSize = f->length;
        if (Stored(f))
            info->compressedSize = f->length;
        else if (f->length > 0 && share_ > 0)
            info->compressedSize = std::max<uint64_t>(
                1, static_cast<uint64_t>(std::llround(static_cast<double>(f->length) * share_)));
        info->mtime = EntryTime(f->date_y, f->date_m, f->date_d, f->time_h, f->time_m, f->time_s);
        // Only the four DOS bits pass; the exec and UTF-name bits are dropped.
        info->attributes = static_cast<uint32_t>(f->attribs)
                         & (arc::kDosReadOnly | arc::kDosHidden | arc::kDosSystem | arc::kDosArchive);
        info->method = MethodText(f->folder);
        return arc::ReadStatus::Entry;
    }

    // Gives the real cabinet bytes, which the rounded per-file shares need not add up to.
    std::optional<uint64_t> compressedTotal() const override { return set_->cabinetBytes(); }

private:
    std::unique_ptr<CabSet> set_;
    const mscabd_file *next_;
    double share_ = 0;
};

}  // namespace

std::string EntryName(const char *raw, int attributes)
{
    // Decoded first, then "\" made "/": in CP932 a "\" byte may be the
    // second half of a character (表 is 0x95 0x5C).
    const std::string_view bytes = raw == nullptr ? std::string_view() : std::string_view(raw);
    const std::string utf8 = (attributes & MSCAB_ATTRIB_UTF_NAME) != 0 ? arc::RepairUtf8(bytes)
                                                                      : arc::DecodeCp932(bytes);
    return arc::BackslashToSlash(utf8);
}

// tm_isdst -1 lets mktime choose daylight time itself, and mktime also normalises out-of-range
// fields. A failure gives 0 rather than -1.
time_t EntryTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

// The first switch present wins, in the order -x, -a, -f.
int32_t CabModule::run(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    if (line.has("-x"))
        return Extract(command);
    if (line.has("-a"))
        return Create(command);
    if (line.has("-f"))
        return ToSelfExtracting(command);
    return ARCHIVER_ERROR_COMMAND;
}

// The mode is ignored; the answer is 1 for a cabinet, else 0.
int32_t CabModule::checkArchive(const std::string &path, int32_t)
{
    return CabSet::IsCabinet(path) ? 1 : 0;
}

// On failure Open leaves its reason in *error. The reader owns the set, so the file-list pointers
// it walks stay valid for its lifetime.
std::unique_ptr<arc::EntryReader> CabModule::openEntries(const std::string &path, int32_t *error)
{
    std::unique_ptr<CabSet> set = CabSet::Open(path, true, error);
    if (!set)
        return nullptr;
    return std::make_unique<CabEntries>(std::move(set));
}

}  // namespace zb::cab32

using zb::cab32::CabModule;
ZB_ARCHIVER_EXPORTS(Cab, CabModule)
