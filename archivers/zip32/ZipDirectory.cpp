/*
 * Reads a ZIP archive's structure straight from its file descriptor, without libzip. ZipFile::Open
 * stats the file, finds the end record by scanning back from the end, follows the ZIP64 records
 * when there are any and works out the base that stored offsets count from, so that archives
 * behind a stub are read whether their offsets were adjusted or not; the result is kept in a
 * Layout. CentralDirectory then walks the directory from that Layout through a read buffer,
 * turning each record into a CentralEntry with resolved sizes, offset, name, time and mode. The
 * free functions use those entries to check local headers, derive DOS attributes, find where the
 * first entry starts and copy the archive with entries dropped and every offset rewritten.
 */
#include "zip32/ZipDirectory.h"
#include "common/AtomicFile.h"

#include "bytes/DosTime.h"
#include "bytes/LittleEndian.h"

#include "common/FileIo.h"
#include "common/Extraction.h"
#include "common/Listing.h"
#include "common/Names.h"
#include "common/ZipNames.h"

#include <archiver_api.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace zb::zipfmt {
namespace {

// Fixed sizes of the end record, the ZIP64 end record and locator, the central record and the
// local header, each without its variable-length name, extra field or comment.
constexpr size_t kEndRecord = 22;
constexpr size_t kEnd64Record = 56;
constexpr size_t kEnd64Locator = 20;
constexpr size_t kCentralRecord = 46;
constexpr size_t kLocalRecord = 30;
// A 32-bit or 16-bit field holding all ones means the real value is in a ZIP64 field.
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFFu;

using le::Get16;
using le::Get32;
using le::Get64;

// Checks the four-byte "PK" signature whose last two bytes tell the record type: 3,4 local header,
// 1,2 central record, 5,6 end record, 6,6 ZIP64 end record, 6,7 ZIP64 locator. The caller must
// have at least four readable bytes at p.
bool Signature(const unsigned char *p, char a, char b)
{
    return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
}

// Standard zlib CRC-32 of the string, starting from 0; used to match an Info-ZIP Unicode path
// field against the name it replaces.
uint32_t Crc(std::string_view s)
{
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef *>(s.data()), static_cast<uInt>(s.size())));
}

}  // namespace

// ---------------------------------------------------------------------------

ZipFile::~ZipFile()
{
    // A descriptor passed to Open(int) stays open, since the caller owns it.
    if (fd_ >= 0 && ownsFd_)
        close(fd_);
}

bool ZipFile::readAt(uint64_t position, void *data, size_t size) const
{
    return arc::ReadAllAt(fd_, data, size, position);
}

// Opens the path read-only; a failed open reports Missing and the half-built object is dropped.
Probe ZipFile::Open(const std::string &path, std::unique_ptr<ZipFile> *out)
{
    std::unique_ptr<ZipFile> file(new ZipFile);
    file->path_ = path;
    file->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd_ < 0)
        return Probe::Missing;
    return Read(std::move(file), out);
}

Probe ZipFile::Open(int fd, std::unique_ptr<ZipFile> *out)
{
    std::unique_ptr<ZipFile> file(new ZipFile);
    file->fd_ = fd;
    // The caller keeps the descriptor, so the destructor will not close it.
    file->ownsFd_ = false;
    if (fd < 0)
        return Probe::Missing;
    return Read(std::move(file), out);
}

// Probe results: Missing for no file or a directory, NotZip for other non-regular files or data
// with no ZIP signature, Broken for data that looks like ZIP but has no usable end record, and Zip
// with *out set only on success.
Probe ZipFile::Read(std::unique_ptr<ZipFile> file, std::unique_ptr<ZipFile> *out)
{
    struct stat st {};
    if (fstat(file->fd_, &st) != 0 || S_ISDIR(st.st_mode))
        return Probe::Missing;
    if (!S_ISREG(st.st_mode))
        return Probe::NotZip;
    file->mtime_ = st.st_mtime;
    Layout &layout = file->layout_;
    layout.fileSize = static_cast<uint64_t>(st.st_size);

    unsigned char head[4] = {};
    // A local-header signature at offset 0 separates a damaged archive (Broken) from an unrelated
    // file (NotZip) when no end record is found.
    const bool startsLikeZip = layout.fileSize >= 4 && file->readAt(0, head, 4) && Signature(head, 3, 4);
    if (layout.fileSize < kEndRecord)
        return startsLikeZip ? Probe::Broken : Probe::NotZip;

    // The end record lies within the last 64 KiB (its comment) + 22 bytes.
    const uint64_t tailSize = std::min<uint64_t>(layout.fileSize, 0xFFFF + kEndRecord + kEnd64Locator);
    // The extra 20 bytes cover the ZIP64 locator that sits right before the end record.
    const uint64_t tailStart = layout.fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (!file->readAt(tailStart, tail.data(), tail.size()))
        return Probe::Broken;

    bool sawEndRecord = false;
    // Scans backwards from the last place a whole end record fits, so the end record nearest the
    // end of the file is tried first; a candidate that fails any check is skipped and the search
    // goes on towards the front.
    for (size_t i = tail.size() - kEndRecord + 1; i-- > 0;) {
        const unsigned char *e = tail.data() + i;
        if (!Signature(e, 5, 6))
            continue;
        sawEndRecord = true;
        const uint64_t eocd = tailStart + i;
        const uint16_t commentLength = Get16(e + 20);
        // A signature whose comment would run past the end of the file is a false match inside
        // other data.
        if (eocd + kEndRecord + commentLength > layout.fileSize)
            continue;
        const uint16_t disk = Get16(e + 4), cdDisk = Get16(e + 6);
        uint64_t entries = Get16(e + 10);
        uint64_t cdSize = Get32(e + 12);
        uint64_t cdOffset = Get32(e + 16);
        // end is where the directory must finish: the end record, or the ZIP64 end record when
        // there is one.
        uint64_t end = eocd;  // where the directory (and the ZIP64 records) end
        bool zip64 = false;

        unsigned char locator[kEnd64Locator];
        // A locator immediately before the end record marks a ZIP64 archive.
        if (eocd >= kEnd64Locator && file->readAt(eocd - kEnd64Locator, locator, sizeof locator)
            && Signature(locator, 6, 7)) {
            // ZIP64: the real figures are in the ZIP64 end record.
            const uint64_t stored = Get64(locator + 8);
            // Where the ZIP64 end record would be if it directly preceded the locator; tried when
            // the stored offset does not lead to one, as happens when a stub was added without
            // adjusting offsets.
            const uint64_t expected = eocd - kEnd64Locator >= kEnd64Record ? eocd - kEnd64Locator - kEnd64Record : 0;
            unsigned char record[kEnd64Record];
            uint64_t at = stored;
            bool found = at + kEnd64Record <= layout.fileSize && file->readAt(at, record, sizeof record)
                      && Signature(record, 6, 6);
            if (!found) {
                at = expected;
                found = file->readAt(at, record, sizeof record) && Signature(record, 6, 6);
            }
            if (!found)
                continue;
            // Nonzero disk numbers in the ZIP64 record mean a split archive, which is not read.
            if (Get32(record + 16) != 0 || Get32(record + 20) != 0)
                continue;  // several disks
            entries = Get64(record + 32);
            cdSize = Get64(record + 40);
            cdOffset = Get64(record + 48);
            end = at;
            zip64 = true;
            layout.eocdStart = at;
        } else {
            if (disk != 0 || cdDisk != 0)
                continue;  // several disks
            layout.eocdStart = eocd;
        }
        // The directory cannot be larger than everything in front of its end.
        if (cdSize > end)
            continue;
        // Offsets counted from the start of the file, or from a later start
        // when a stub was put in front without adjusting them.
        uint64_t base = 0;
        unsigned char sig[4] = {};
        // Accepts a directory start only if the directory would fit before end and the first four
        // bytes there are a central record signature.
        const auto directoryAt = [&](uint64_t position) {
            return position + cdSize <= end && position + 4 <= layout.fileSize && file->readAt(position, sig, 4)
                && Signature(sig, 1, 2);
        };
        // For example, with a 1000-byte stub and the end record at 1000, a stored offset of 1000
        // gives base 0 and an unadjusted offset of 0 gives base 1000.
        if (entries == 0) {
            // An empty archive: its (empty) directory ends where the end
            // record begins, counted from the file or from a stub's end.
            if (cdSize != 0 || (cdOffset != end && cdOffset != 0))
                continue;
            base = end - cdOffset;
        } else if (!directoryAt(cdOffset)) {
            if (end < cdSize + cdOffset)
                continue;
            base = end - cdSize - cdOffset;
            // A zero base is the position already tried, so the candidate is rejected.
            if (base == 0 || !directoryAt(base + cdOffset))
                continue;
        }
        layout.base = base;
        layout.cdStart = base + cdOffset;
        layout.cdSize = cdSize;
        layout.entries = entries;
        layout.eocd32Start = eocd;
        layout.zip64 = zip64;
        // Bytes after the end record and its comment.
        layout.trailing = layout.fileSize - (eocd + kEndRecord + commentLength);
        *out = std::move(file);
        return Probe::Zip;
    }
    // A signature seen without a usable record, or a local header at the start, means Broken
    // rather than NotZip.
    return sawEndRecord || startsLikeZip ? Probe::Broken : Probe::NotZip;
}

// ---------------------------------------------------------------------------

CentralDirectory::CentralDirectory(const ZipFile &file)
    : file_(file), position_(file.layout().cdStart), end_(file.layout().cdStart + file.layout().cdSize)
{
}

// Makes at least need bytes available from bufferStart_, reading into a fresh buffer of at least
// 256 KiB with the unread bytes moved to its front. It never reads past the directory's end, and
// fails when fewer than need bytes remain there, so a record cut off by the directory's end is
// reported, not read from the end records.
bool CentralDirectory::fill(size_t need)
{
    if (bufferEnd_ - bufferStart_ >= need)
        return true;
    const size_t have = bufferEnd_ - bufferStart_;
    const size_t capacity = std::max<size_t>(need, 256 * 1024);
    std::vector<unsigned char> next(capacity);
    std::memcpy(next.data(), buffer_.data() + bufferStart_, have);
    const uint64_t left = end_ - position_;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, capacity - have));
    if (have + want < need)
        return false;
    if (!file_.readAt(position_, next.data() + have, want))
        return false;
    position_ += want;
    buffer_ = std::move(next);
    bufferStart_ = 0;
    bufferEnd_ = have + want;
    return true;
}

CentralDirectory::Status CentralDirectory::next(CentralEntry *entry)
{
    // position_ is the file position of bufferEnd_, so an empty buffer with position_ at end_
    // means every directory byte was consumed.
    if (bufferEnd_ == bufferStart_ && position_ >= end_)
        // Some writers store the count modulo 65536 instead of using ZIP64.
        return index_ == file_.layout().entries
                    || (!file_.layout().zip64 && (index_ & kMax16) == (file_.layout().entries & kMax16))
                 ? Status::End
                 : Status::Broken;
    // Reads the fixed part first to learn the three variable lengths, then makes sure the whole
    // record is buffered; the second fill may reallocate, so r is taken again.
    if (!fill(kCentralRecord))
        return Status::Broken;
    const unsigned char *r = buffer_.data() + bufferStart_;
    if (!Signature(r, 1, 2))
        return Status::Broken;
    const size_t nameLength = Get16(r + 28), extraLength = Get16(r + 30), commentLength = Get16(r + 32);
    const size_t total = kCentralRecord + nameLength + extraLength + commentLength;
    if (!fill(total))
        return Status::Broken;
    r = buffer_.data() + bufferStart_;
    // Bytes still buffered lie before position_: with position_ 1300 and 100 bytes buffered, the
    // record starts at 1200.
    const uint64_t recordStart = position_ - (bufferEnd_ - bufferStart_);

    CentralEntry e;
    e.index = index_;
    e.recordStart = recordStart;
    e.madeBy = Get16(r + 4);
    e.host = static_cast<uint8_t>(e.madeBy >> 8);
    e.flags = Get16(r + 8);
    e.rawMethod = Get16(r + 10);
    e.method = e.rawMethod;
    // The DOS date is the high half and the time the low half, the layout dos::ToUnix takes.
    e.dosDateTime = (static_cast<uint32_t>(Get16(r + 14)) << 16) | Get16(r + 12);
    e.crc = Get32(r + 16);
    e.compressedSize = Get32(r + 20);
    e.size = Get32(r + 24);
    e.externalAttributes = Get32(r + 38);
    uint64_t localOffset = Get32(r + 42);
    e.rawName.assign(reinterpret_cast<const char *>(r + kCentralRecord), nameLength);
    e.utf8Flag = (e.flags & 0x0800) != 0;
    e.encrypted = (e.flags & 0x0001) != 0;

    std::string unicodeName;
    uint32_t unicodeCrc = 0;
    bool haveUnicode = false;
    bool haveExactTime = false;
    const unsigned char *x = r + kCentralRecord + nameLength;
    const unsigned char *xEnd = x + extraLength;
    // Walks the extra field block by block; a block whose stated length runs past the field ends
    // the walk and the remaining blocks are ignored.
    while (xEnd - x >= 4) {
        const uint16_t id = Get16(x), length = Get16(x + 2);
        const unsigned char *d = x + 4;
        if (static_cast<size_t>(xEnd - d) < length)
            break;
        switch (id) {
        case 0x0001: {  // ZIP64 sizes and offset, in this order, only those that overflowed
            const unsigned char *p = d, *pEnd = d + length;
            // Only the 32-bit fields that hold all ones have a 64-bit value in the block, in this
            // fixed order, so each one present moves p on by 8.
            if (e.size == kMax32 && pEnd - p >= 8) {
                e.size = Get64(p);
                p += 8;
            }
            if (e.compressedSize == kMax32 && pEnd - p >= 8) {
                e.compressedSize = Get64(p);
                p += 8;
            }
            if (localOffset == kMax32 && pEnd - p >= 8)
                localOffset = Get64(p);
            break;
        }
        case 0x7075:  // Info-ZIP Unicode path
            // Version 1 only: a CRC of the raw name it replaces, then the name; a name that is not
            // valid UTF-8 is ignored.
            if (length > 5 && d[0] == 1) {
                unicodeCrc = Get32(d + 1);
                unicodeName.assign(reinterpret_cast<const char *>(d + 5), length - 5);
                haveUnicode = arc::IsValidUtf8(unicodeName);
            }
            break;
        case 0x5455:  // extended time stamp: flags, then the modification time
            // Bit 0 of the flags says a modification time follows as a 32-bit Unix time.
            if (length >= 5 && (d[0] & 1) != 0) {
                e.mtime = static_cast<time_t>(Get32(d + 1));
                haveExactTime = true;
            }
            break;
        case 0x000A:  // NTFS times: reserved, then tagged attributes
            // A modification time already taken from the extended time stamp wins over NTFS times,
            // and since that case does not check haveExactTime, it overrides NTFS times found
            // earlier too.
            if (!haveExactTime && length >= 32) {
                const unsigned char *p = d + 4, *pEnd = d + length;
                while (pEnd - p >= 4) {
                    const uint16_t tag = Get16(p), size = Get16(p + 2);
                    if (static_cast<size_t>(pEnd - p - 4) < size)
                        break;
                    // Attribute 1 holds the modification, access and creation times in
                    // 100-nanosecond ticks; the constant is the count from the NTFS epoch to the
                    // Unix epoch, so earlier times are skipped and later ones become Unix seconds.
                    if (tag == 1 && size >= 24) {
                        const uint64_t ft = Get64(p + 4);
                        if (ft >= 116444736000000000ull) {
                            e.mtime = static_cast<time_t>((ft - 116444736000000000ull) / 10000000ull);
                            haveExactTime = true;
                        }
                    }
                    p += 4 + size;
                }
            }
            break;
        case 0x9901:  // WinZip AES: the real method follows
            // The method actually used follows the two-byte version, two-byte vendor and one-byte
            // strength; rawMethod keeps the header's value.
            if (length >= 7) {
                e.aes = true;
                e.aesVersion = Get16(d);
                e.method = Get16(d + 5);
            }
            break;
        default: break;
        }
        x = d + length;
    }
    e.exactTime = haveExactTime;
    // Without an exact time, the DOS time is used, which has two-second resolution.
    if (!haveExactTime)
        e.mtime = static_cast<time_t>(dos::ToUnix(e.dosDateTime));
    // Stored offsets count from base, so adding it gives a file position.
    e.localOffset = file_.layout().base + localOffset;

    bool fromUnicode = false;
    // The Unicode name is used only if its CRC matches the raw central name or, failing that, the
    // name in the local header; otherwise the raw name is decoded with the UTF-8 flag.
    if (haveUnicode) {
        if (Crc(e.rawName) == unicodeCrc) {
            fromUnicode = true;
        } else {
            // Some tools store a different name in the local header and
            // compute the checksum over that one.
            std::string local;
            fromUnicode = ReadLocalName(file_, e.localOffset, &local) && Crc(local) == unicodeCrc;
        }
    }
    e.name = arc::ZipEntryName(fromUnicode ? unicodeName : arc::DecodeArchiveName(e.rawName, e.utf8Flag), e.host);
    if (fromUnicode)
        e.unicodeName = std::move(unicodeName);
    e.unixMode = static_cast<mode_t>(arc::ZipUnixMode(e.host, e.externalAttributes));
    // A folder is recognised by a trailing slash, a Unix directory mode, or the DOS directory
    // attribute with zero size; folder names then always end in a slash.
    e.folder = (!e.name.empty() && e.name.back() == '/') || (e.unixMode != 0 && S_ISDIR(e.unixMode))
            || ((e.externalAttributes & 0x10) != 0 && e.size == 0);
    if (e.folder && !e.name.empty() && e.name.back() != '/')
        e.name.push_back('/');
    e.symlink = !e.folder && e.unixMode != 0 && S_ISLNK(e.unixMode);
    e.special = !e.folder && arc::SpecialEntryMode(e.unixMode);

    // The buffer and index move on only for a complete record, so a Broken result leaves the walk
    // where it was.
    bufferStart_ += total;
    ++index_;
    *entry = std::move(e);
    return Status::Entry;
}

// ---------------------------------------------------------------------------

bool ReadLocalName(const ZipFile &file, uint64_t localOffset, std::string *name)
{
    unsigned char h[kLocalRecord];
    // Reads the name from a local header, whose length may differ from the central record's; fails
    // on a bad read or signature.
    if (!file.readAt(localOffset, h, sizeof h) || !Signature(h, 3, 4))
        return false;
    name->resize(Get16(h + 26));
    return file.readAt(localOffset + kLocalRecord, name->data(), name->size());
}

// Checks that an entry's local header lies before the directory and agrees with its central record
// in method and encryption flag, and finds where its data begins; dataStart is optional.
bool LocalHeaderConsistent(const ZipFile &file, const CentralEntry &entry, uint64_t *dataStart)
{
    const Layout &layout = file.layout();
    unsigned char h[kLocalRecord];
    if (entry.localOffset + kLocalRecord > layout.cdStart || !file.readAt(entry.localOffset, h, sizeof h)
        || !Signature(h, 3, 4))
        return false;
    const uint16_t flags = Get16(h + 6);
    if (Get16(h + 8) != entry.rawMethod || (flags & 1) != (entry.flags & 1))
        return false;
    // The data follows the local header's own name and extra field, whose lengths can differ from
    // those in the central record.
    const uint64_t start = entry.localOffset + kLocalRecord + Get16(h + 26) + Get16(h + 28);
    // With bit 3 set in either header, CRC and sizes come after the data, so the local values are
    // not compared; AES entries skip the CRC comparison.
    if ((flags & 0x0008) == 0 && (entry.flags & 0x0008) == 0) {
        // Sizes and CRC are in the local header; ZIP64 ones are in its extra field.
        const uint32_t compressed = Get32(h + 18);
        if (Get32(h + 14) != entry.crc && !entry.aes)
            return false;
        if (compressed != kMax32 && compressed != entry.compressedSize)
            return false;
    }
    // Written as a subtraction so that a huge compressed size cannot wrap around: the data must
    // end by the directory start.
    if (start > layout.cdStart || entry.compressedSize > layout.cdStart - start)
        return false;
    if (dataStart != nullptr)
        *dataStart = start;
    return true;
}

// Keeps only the read-only, hidden, system and archive bits of the external attributes, adds
// read-only when a Unix mode lacks owner write, and hidden when the last name part starts with a
// dot: for "dir/.profile" the slash is at 3 and name[4] is '.'.
uint32_t DosAttributes(const CentralEntry &e)
{
    const bool fat = e.host == kHostFat || e.host == kHostHpfs || e.host == kHostNtfs || e.host == kHostVfat;
    uint32_t a = e.externalAttributes & (arc::kDosReadOnly | arc::kDosHidden | arc::kDosSystem | arc::kDosArchive);
    if (e.unixMode != 0 && (e.unixMode & 0200) == 0)
        a |= arc::kDosReadOnly;
    const std::string name = WithoutSlash(e.name);
    const size_t slash = name.rfind('/');
    if (name[slash == std::string::npos ? 0 : slash + 1] == '.')
        a |= arc::kDosHidden;
    // Folders get the directory bit and lose the archive bit; files from hosts outside the FAT
    // family always get the archive bit.
    if (e.folder)
        a = (a & ~arc::kDosArchive) | arc::kDosDirectory;
    else if (!fat)
        a |= arc::kDosArchive;
    return a;
}

// The smallest local header offset of all entries, or the directory start when there are none;
// false if the directory cannot be read to its end.
bool ArchiveStart(const ZipFile &file, uint64_t *start)
{
    CentralDirectory directory(file);
    uint64_t first = file.layout().cdStart;
    for (;;) {
        CentralEntry e;
        switch (directory.next(&e)) {
        case CentralDirectory::Status::Entry: first = std::min(first, e.localOffset); continue;
        case CentralDirectory::Status::Broken: return false;
        case CentralDirectory::Status::End: *start = first; return true;
        }
    }
}

// Writes the archive from file position from onward to out, sequentially at out's current
// position, with offsets computed as if from landed at delta, leaving out entries for which drop
// returns true. Fails before writing anything if any entry's local header lies before from or past
// the directory.
int32_t WriteMoved(const ZipFile &file, uint64_t from, uint64_t delta, int out,
                   const std::function<bool(const CentralEntry &)> &drop)
{
    const Layout &layout = file.layout();
    if (from > layout.cdStart)
        return ARCHIVER_ERROR_HEADER_BROKEN;
    std::vector<CentralEntry> entries;
    CentralDirectory directory(file);
    for (;;) {
        CentralEntry e;
        const CentralDirectory::Status status = directory.next(&e);
        if (status == CentralDirectory::Status::End)
            break;
        if (status == CentralDirectory::Status::Broken || e.localOffset < from)
            return ARCHIVER_ERROR_HEADER_BROKEN;
        entries.push_back(std::move(e));
    }
    std::vector<bool> keep(entries.size(), true);
    if (drop) {
        for (size_t i = 0; i < entries.size(); ++i)
            keep[i] = !drop(entries[i]);
    }

    // Each entry runs from its local header to where the next begins (the
    // directory after the last); what lies between `from` and the first is
    // written too. Where each kept one lands:
    struct Span {
        size_t entry;
        uint64_t begin, end;
    };
    std::vector<Span> spans;
    for (size_t i = 0; i < entries.size(); ++i)
        spans.push_back({i, entries[i].localOffset, 0});
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
    // Any bytes between from and the first local header are copied ahead of the entries, so the
    // first entry lands at delta plus that gap.
    const uint64_t first = spans.empty() ? layout.cdStart : spans.front().begin;
    std::vector<uint64_t> moved(entries.size(), 0);
    // Example: from 100, delta 0, entries at 100 and 150, directory at 230, first dropped: the
    // second moves to 0 and the new directory starts at 80.
    uint64_t at = delta + (first - from);
    for (size_t k = 0; k < spans.size(); ++k) {
        spans[k].end = k + 1 < spans.size() ? spans[k + 1].begin : layout.cdStart;
        if (spans[k].end > layout.cdStart)
            return ARCHIVER_ERROR_HEADER_BROKEN;
        if (keep[spans[k].entry]) {
            moved[spans[k].entry] = at;
            at += spans[k].end - spans[k].begin;
        }
    }
    // Kept entries keep their order and are packed with no gaps where dropped ones were.
    const uint64_t cdStart = at;

    // The central records of the kept entries, in their order, each with its
    // new offset (in the record, or in its ZIP64 field after the sizes that
    // overflowed).
    std::vector<unsigned char> tail(static_cast<size_t>(layout.fileSize - layout.cdStart));
    if (!file.readAt(layout.cdStart, tail.data(), tail.size()))
        return ARCHIVER_ERROR_CANNOT_READ;
    std::vector<unsigned char> central;
    uint64_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!keep[i])
            continue;
        ++kept;
        const unsigned char *record = tail.data() + (entries[i].recordStart - layout.cdStart);
        const size_t length = kCentralRecord + le::Get16(record + 28) + le::Get16(record + 30) + le::Get16(record + 32);
        const size_t start = central.size();
        central.insert(central.end(), record, record + length);
        unsigned char *r = central.data() + start;
        // A record whose offset field is not saturated gets the new offset there; one with all
        // ones gets it in its ZIP64 block, after the sizes that are also saturated.
        if (le::Get32(r + 42) != kMax32) {
            if (moved[i] >= kMax32)
                return ARCHIVER_ERROR_NOT_SUPPORT;  // would need a ZIP64 field the record does not have
            le::Put32(r + 42, static_cast<uint32_t>(moved[i]));
            continue;
        }
        unsigned char *x = r + kCentralRecord + le::Get16(r + 28);
        unsigned char *const xEnd = x + le::Get16(r + 30);
        while (xEnd - x >= 4) {
            const uint16_t id = le::Get16(x), fieldLength = le::Get16(x + 2);
            if (xEnd - x - 4 < fieldLength)
                break;
            if (id == 0x0001) {
                const size_t skip = (le::Get32(r + 24) == kMax32 ? 8 : 0) + (le::Get32(r + 20) == kMax32 ? 8 : 0);
                // A ZIP64 block too short to hold the offset is left unchanged.
                if (fieldLength >= skip + 8)
                    le::Put64(x + 4 + skip, moved[i]);
                break;
            }
            x += 4 + fieldLength;
        }
    }

    // Whatever lay between the directory and the end records stays; the end
    // records tell the new count, size and place of the directory.
    const uint64_t cdEnd = layout.cdStart + layout.cdSize;
    // Everything from the directory's end to the file's end is copied: any ZIP64 records, the end
    // record, its comment and trailing bytes.
    std::vector<unsigned char> ends(tail.begin() + static_cast<ptrdiff_t>(cdEnd - layout.cdStart), tail.end());
    const uint64_t endsAt = cdStart + central.size();
    unsigned char *end = ends.data() + (layout.eocd32Start - cdEnd);
    // Fields that hold all ones defer to the ZIP64 record and are left as they are; a count is
    // capped at 0xFFFE so it never turns into that marker.
    if (le::Get16(end + 8) != 0xFFFF) {
        le::Put16(end + 8, static_cast<uint16_t>(std::min<uint64_t>(kept, 0xFFFE)));
        le::Put16(end + 10, static_cast<uint16_t>(std::min<uint64_t>(kept, 0xFFFE)));
    }
    if (le::Get32(end + 12) != kMax32)
        le::Put32(end + 12, static_cast<uint32_t>(central.size()));
    if (le::Get32(end + 16) != kMax32) {
        if (cdStart >= kMax32)
            return ARCHIVER_ERROR_NOT_SUPPORT;
        le::Put32(end + 16, static_cast<uint32_t>(cdStart));
    }
    // The locator sits right before the end record and must point at where the ZIP64 record now
    // lands.
    if (layout.zip64) {
        unsigned char *end64 = ends.data() + (layout.eocdStart - cdEnd);
        le::Put64(end64 + 24, kept);
        le::Put64(end64 + 32, kept);
        le::Put64(end64 + 40, central.size());
        le::Put64(end64 + 48, cdStart);
        le::Put64(end - kEnd64Locator + 8, endsAt + (layout.eocdStart - cdEnd));
    }

    // The bytes: the kernel copies runs of kept entries where it can.
    const auto copy = [&](uint64_t begin, uint64_t finish) {
        if (begin < finish && !arc::CopyRange(file.fd(), begin, finish - begin, out))
            return errno == 0 || errno == EIO ? ARCHIVER_ERROR_CANNOT_READ : arc::WriteFailure(errno);
        return ARCHIVER_OK;
    };
    if (const int32_t r = copy(from, first); r != ARCHIVER_OK)
        return r;
    // Runs of consecutive kept spans are copied as one range, so each dropped entry breaks the
    // copy once.
    for (size_t k = 0; k < spans.size();) {
        if (!keep[spans[k].entry]) {
            ++k;
            continue;
        }
        size_t last = k;
        while (last + 1 < spans.size() && keep[spans[last + 1].entry])
            ++last;
        if (const int32_t r = copy(spans[k].begin, spans[last].end); r != ARCHIVER_OK)
            return r;
        k = last + 1;
    }
    if (!arc::WriteAll(out, central.data(), central.size()) || !arc::WriteAll(out, ends.data(), ends.size()))
        return arc::WriteFailure(errno);
    return ARCHIVER_OK;
}

// Short names for compression method numbers, as stored in the headers; methods 2 to 5 share one
// name.
const char *MethodText(uint16_t method)
{
    switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5: return "Reduced";
    case 6: return "Implode";
    case 8: return "Deflate";
    case 9: return "Defl64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstd";
    case 95: return "XZ";
    case 98: return "PPMd";
    default: return "Unknown";
    }
}

// Removes every trailing slash but never empties the name: "a//" becomes "a" and "/" stays "/".
std::string WithoutSlash(std::string name)
{
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

}  // namespace zb::zipfmt
