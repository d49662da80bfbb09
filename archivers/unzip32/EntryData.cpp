/*
 * Opens one ZIP entry's data as an EntryStream, either through libzip over the archive's ZIP part
 * or through libarchive over a one-entry archive built for it. EntryData::Open makes one libzip
 * handle per archive and checks its entry count against the central directory. EntryData::open
 * then picks a library for each entry from its method and AES flag, and returns a LibzipStream or
 * a LibarchiveStream. LibarchiveStream reads through a SingleEntryView. That view joins the
 * entry's local header and data, taken from the real file, to a central record and end records
 * built in memory, so libarchive sees an archive whose only local header sits at offset 0. Both
 * streams turn library errors into ARCHIVER_ codes through failure().
 */
#include "unzip32/EntryData.h"

#include "bytes/LittleEndian.h"

#include <archiver_api.h>

#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zb::unzip32 {
namespace {

using zipfmt::CentralEntry;

// The ARCHIVER_ code of a libzip error while reading an entry. For an entry
// with traditional encryption, data that fails its checks most likely met a
// wrong password (the method checks a password by one byte only).
int32_t LibzipFailure(int zipError, bool encrypted)
{
    switch (zipError) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return ARCHIVER_ERROR_PASSWORD;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP: return ARCHIVER_ERROR_METHOD;
    case ZIP_ER_MEMORY: return ARCHIVER_ERROR_MEMORY;
    case ZIP_ER_CRC: return encrypted ? ARCHIVER_ERROR_PASSWORD : ARCHIVER_ERROR_FILE_CRC;
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return encrypted ? ARCHIVER_ERROR_PASSWORD : ARCHIVER_ERROR_BROKEN_DATA;
    case ZIP_ER_INCONS:
    case ZIP_ER_NOZIP: return ARCHIVER_ERROR_HEADER_BROKEN;
    default: return ARCHIVER_ERROR_BROKEN_DATA;
    }
}

// Owns the libzip file handle and closes it on destruction. A negative zip_fread result is passed
// through unchanged, and its libzip error is kept, mapped, for failure().
class LibzipStream : public EntryStream {
public:
    LibzipStream(zip_file_t *f, bool encrypted) : f_(f), encrypted_(encrypted) {}
    ~LibzipStream() override { zip_fclose(f_); }
    int64_t read(void *data, size_t size) override
    {
        const zip_int64_t n = zip_fread(f_, data, size);
        if (n < 0)
            failure_ = LibzipFailure(zip_error_code_zip(zip_file_get_error(f_)), encrypted_);
        return n;
    }
    int32_t failure() const override { return failure_; }

private:
    zip_file_t *f_;
    bool encrypted_;
    // Stays ARCHIVER_OK until a read fails; later reads that succeed leave the last failure in
    // place.
    int32_t failure_ = ARCHIVER_OK;
};

// ---------------------------------------------------------------------------

// A record held in a string, at a byte offset, for the little-endian helpers.
uint8_t *At(std::string &s, size_t at)
{
    return reinterpret_cast<uint8_t *>(s.data()) + at;
}

// A file that holds one entry of the archive: its local header and data,
// then its central record (offset 0) and the end records. Pieces are either
// ranges of the real file or bytes made here.
class SingleEntryView {
public:
    // Fills pieces_ and size_; false when the local header disagrees with the central record or
    // the central record cannot be read. Example: a local header at file offset 5000 and data
    // ending at 6000 give localSize 1000, so file bytes 5000..5999 become view bytes 0..999,
    // followed by the built tail.
    bool build(const zipfmt::ZipFile &file, const CentralEntry &e)
    {
        uint64_t dataStart = 0;
        if (!zipfmt::LocalHeaderConsistent(file, e, &dataStart))
            return false;
        uint64_t end = dataStart + e.compressedSize;
        // A descriptor takes at most 24 bytes (signature, CRC and two 8-byte sizes). Adding that
        // much, capped at layout().cdStart, keeps the descriptor inside the view without reaching
        // past that point.
        if ((e.flags & 0x0008) != 0)  // a data descriptor follows
            end = std::min<uint64_t>(end + 24, file.layout().cdStart);
        const uint64_t localSize = end - e.localOffset;
        pieces_.push_back(Piece{0, localSize, e.localOffset, {}});

        // Reads the fixed 46-byte central header first to learn the lengths of its name, extra
        // field and comment (offsets 28, 30, 32), then reads the variable part behind it.
        std::string central(46, '\0');
        if (!file.readAt(e.recordStart, central.data(), central.size()))
            return false;
        const size_t nameLength = le::Get16(At(central, 28)), extraLength = le::Get16(At(central, 30)),
                     commentLength = le::Get16(At(central, 32));
        central.resize(46 + nameLength + extraLength + commentLength);
        if (!file.readAt(e.recordStart + 46, central.data() + 46, central.size() - 46))
            return false;
        // The disk number start and the local header offset both become 0, because the view puts
        // the local header at its very start.
        le::Put16(At(central, 34), 0);
        // When the 32-bit offset is 0xFFFFFFFF, the real one sits in the ZIP64 extra field (id
        // 0x0001), so that field's offset slot is zeroed instead.
        if (le::Get32(At(central, 42)) != 0xFFFFFFFFu) {
            le::Put32(At(central, 42), 0);
        } else {
            for (size_t x = 46 + nameLength; x + 4 <= 46 + nameLength + extraLength;) {
                const uint16_t id = le::Get16(At(central, x)), length = le::Get16(At(central, x + 2));
                if (id == 0x0001) {
                    // ZIP64 fields appear only for the 32-bit values set to 0xFFFFFFFF, in the
                    // order uncompressed size (offset 24), compressed size (offset 20), local
                    // offset. Each saturated size pushes the offset slot 8 bytes further; for
                    // example, both sizes saturated put the slot at x + 20.
                    size_t at = x + 4 + (le::Get32(At(central, 24)) == 0xFFFFFFFFu ? 8 : 0)
                              + (le::Get32(At(central, 20)) == 0xFFFFFFFFu ? 8 : 0);
                    // The slot is written only if it lies within this extra block's stated length.
                    if (at + 8 <= x + 4 + length)
                        le::Put64(At(central, at), 0);
                    break;
                }
                // Steps to the next extra block: 4 bytes of id and length, plus the data.
                x += 4 + length;
            }
        }
        std::string tail = central;
        // The central record starts right after the local part, so the view's directory offset
        // equals localSize.
        const uint64_t cdOffset = localSize;
        // A directory offset that does not fit the 32-bit field needs the ZIP64 end record and
        // locator, and the plain end record then holds 0xFFFFFFFF.
        const bool zip64 = cdOffset >= 0xFFFFFFFFu;
        if (zip64) {
            std::string end64(56, '\0');
            end64.replace(0, 4, "PK\x06\x06", 4);
            // ZIP64 end record fields: size of the rest of the record (56 - 12 = 44), version made
            // by and version needed 45, one entry on this disk and in all, then the directory's
            // size and offset.
            le::Put64(At(end64, 4), 44);
            le::Put16(At(end64, 12), 45);
            le::Put16(At(end64, 14), 45);
            le::Put64(At(end64, 24), 1);
            le::Put64(At(end64, 32), 1);
            le::Put64(At(end64, 40), central.size());
            le::Put64(At(end64, 48), cdOffset);
            std::string locator(20, '\0');
            locator.replace(0, 4, "PK\x06\x07", 4);
            // The locator points at the ZIP64 end record, which directly follows the central
            // record, and gives one disk in total.
            le::Put64(At(locator, 8), cdOffset + central.size());
            le::Put32(At(locator, 16), 1);
            tail += end64 + locator;
        }
        std::string eocd(22, '\0');
        eocd.replace(0, 4, "PK\x05\x06", 4);
        // One entry on this disk and in total, then the directory's size and its offset (or
        // 0xFFFFFFFF under ZIP64).
        le::Put16(At(eocd, 8), 1);
        le::Put16(At(eocd, 10), 1);
        le::Put32(At(eocd, 12), central.size());
        le::Put32(At(eocd, 16), zip64 ? 0xFFFFFFFFu : cdOffset);
        tail += eocd;
        // The whole tail is one in-memory piece right after the local part, so size_ is localSize
        // + central record + optional ZIP64 records (56 + 20) + 22. Example: localSize 1000 and a
        // 60-byte central record give size_ 1082.
        pieces_.push_back(Piece{localSize, tail.size(), 0, std::move(tail)});
        size_ = localSize + pieces_.back().size;
        file_ = &file;
        return true;
    }

    // libarchive callbacks; self is the SingleEntryView handed to archive_read_set_callback_data.
    static la_ssize_t Read(struct archive *, void *self, const void **buffer)
    {
        return static_cast<SingleEntryView *>(self)->read(buffer);
    }
    static la_int64_t Seek(struct archive *, void *self, la_int64_t offset, int whence)
    {
        auto *v = static_cast<SingleEntryView *>(self);
        // Anything other than SEEK_SET or SEEK_CUR counts from size_. A negative target is fatal,
        // and a target past the end is clamped to size_.
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(v->position_)
                                                                         : static_cast<int64_t>(v->size_);
        const int64_t at = base + offset;
        if (at < 0)
            return ARCHIVE_FATAL;
        v->position_ = std::min<uint64_t>(static_cast<uint64_t>(at), v->size_);
        return static_cast<la_int64_t>(v->position_);
    }
    static la_int64_t Skip(struct archive *, void *self, la_int64_t request)
    {
        auto *v = static_cast<SingleEntryView *>(self);
        // Negative requests skip nothing. A skip is limited to the bytes left, and the count
        // actually skipped is returned.
        const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(std::max<la_int64_t>(request, 0)),
                                              v->size_ - v->position_);
        v->position_ += n;
        return static_cast<la_int64_t>(n);
    }

private:
    // One contiguous range of the view, starting at start. A non-empty bytes holds the data here;
    // otherwise the data comes from the file at fileOffset.
    struct Piece {
        uint64_t start;
        uint64_t size;
        uint64_t fileOffset;  // for a range of the file
        std::string bytes;    // for bytes made here
    };

    // Finds the piece that holds position_ and returns at most 256 KiB of it, never crossing into
    // the next piece. In-memory bytes are handed out by pointer; file bytes are read into buffer_,
    // which the next call reuses. Returns 0 once position_ is past every piece.
    la_ssize_t read(const void **buffer)
    {
        for (const Piece &p : pieces_) {
            if (position_ < p.start || position_ >= p.start + p.size)
                continue;
            const uint64_t within = position_ - p.start;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(p.size - within, 256 * 1024));
            if (!p.bytes.empty()) {
                *buffer = p.bytes.data() + within;
            } else {
                buffer_.resize(n);
                if (!file_->readAt(p.fileOffset + within, buffer_.data(), n))
                    return ARCHIVE_FATAL;
                *buffer = buffer_.data();
            }
            position_ += n;
            return static_cast<la_ssize_t>(n);
        }
        return 0;
    }

    const zipfmt::ZipFile *file_ = nullptr;
    std::vector<Piece> pieces_;
    std::vector<char> buffer_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

// Wraps a libarchive reader over view_; open must return Ok before read is used.
class LibarchiveStream : public EntryStream {
public:
    ~LibarchiveStream() override
    {
        if (a_ != nullptr)
            archive_read_free(a_);
    }

    // Opens the entry and reads its first block, so that a wrong password
    // shows at once.
    EntryData::Opened open(const zipfmt::ZipFile &file, const CentralEntry &e, const char *password, int32_t *error)
    {
        encrypted_ = e.encrypted;
        if (!view_.build(file, e)) {
            *error = ARCHIVER_ERROR_HEADER_BROKEN;
            return EntryData::Opened::Failed;
        }
        a_ = archive_read_new();
        if (a_ == nullptr) {
            *error = ARCHIVER_ERROR_MEMORY;
            return EntryData::Opened::Failed;
        }
        // Only the seekable ZIP reader is enabled, and it reaches the built central record through
        // Seek. A passphrase is added only when one is given.
        archive_read_support_format_zip_seekable(a_);
        if (password != nullptr)
            archive_read_add_passphrase(a_, password);
        archive_read_set_read_callback(a_, &SingleEntryView::Read);
        archive_read_set_seek_callback(a_, &SingleEntryView::Seek);
        archive_read_set_skip_callback(a_, &SingleEntryView::Skip);
        archive_read_set_callback_data(a_, &view_);
        struct archive_entry *entry = nullptr;
        // Any status below ARCHIVE_WARN fails the header step; warnings are accepted.
        if (archive_read_open1(a_) != ARCHIVE_OK || archive_read_next_header(a_, &entry) < ARCHIVE_WARN) {
            *error = ARCHIVER_ERROR_HEADER_BROKEN;
            return EntryData::Opened::Failed;
        }
        // The first block read here is kept in pending_ and served by later read calls before
        // libarchive is read again.
        pending_.resize(64 * 1024);
        const la_ssize_t n = archive_read_data(a_, pending_.data(), pending_.size());
        if (n < 0) {
            // Only an encrypted entry whose error text mentions a passphrase counts as a wrong
            // password; every other error goes through classify.
            if (passwordProblem())
                return EntryData::Opened::WrongPassword;
            *error = classify();
            return EntryData::Opened::Failed;
        }
        // pending_ shrinks to the bytes actually read; 0 means the entry ended within this first
        // read.
        pending_.resize(static_cast<size_t>(n));
        return EntryData::Opened::Ok;
    }

    int64_t read(void *data, size_t size) override
    {
        // Drains pending_ first, possibly over several calls. Example: a first block of 65536
        // bytes read 16384 bytes at a time takes four calls before libarchive is asked again.
        if (pendingAt_ < pending_.size()) {
            const size_t n = std::min(size, pending_.size() - pendingAt_);
            std::memcpy(data, pending_.data() + pendingAt_, n);
            pendingAt_ += n;
            return static_cast<int64_t>(n);
        }
        if (pending_.empty())
            return 0;  // the first read already ended the entry
        // After that, reads go straight from libarchive into the caller's buffer; a negative
        // result stores its class and reports -1.
        const la_ssize_t n = archive_read_data(a_, data, size);
        if (n < 0) {
            failure_ = classify();
            return -1;
        }
        return n;
    }

    int32_t failure() const override { return failure_; }

private:
    // libarchive's last error text, or empty when it has none.
    std::string message() const
    {
        const char *m = archive_error_string(a_);
        return m == nullptr ? std::string() : std::string(m);
    }
    bool passwordProblem() const { return encrypted_ && message().find("assphrase") != std::string::npos; }
    // Maps the error text by substring, and the first match wins: passphrase, then unsupported,
    // then CRC, otherwise broken data. Leaving out the first letter lets "Passphrase" and
    // "passphrase" both match.
    int32_t classify() const
    {
        const std::string m = message();
        if (m.find("assphrase") != std::string::npos)
            return ARCHIVER_ERROR_PASSWORD;
        if (m.find("nsupported") != std::string::npos || m.find("not supported") != std::string::npos)
            return ARCHIVER_ERROR_METHOD;
        if (m.find("CRC") != std::string::npos)
            return ARCHIVER_ERROR_FILE_CRC;
        return ARCHIVER_ERROR_BROKEN_DATA;
    }

    SingleEntryView view_;
    struct archive *a_ = nullptr;
    bool encrypted_ = false;
    std::vector<char> pending_;
    size_t pendingAt_ = 0;
    int32_t failure_ = ARCHIVER_OK;
};

}  // namespace

// Opens libzip over bytes layout.base to layout.fileSize of the file, so a stub before the archive
// is outside what libzip sees.
std::unique_ptr<EntryData> EntryData::Open(const zipfmt::ZipFile &file, int32_t *error)
{
    zip_error_t e;
    zip_error_init(&e);
    const zipfmt::Layout &layout = file.layout();
    zip_source_t *src = zip_source_file_create(file.path().c_str(), layout.base,
                                               static_cast<zip_int64_t>(layout.fileSize - layout.base), &e);
    zip_t *za = src == nullptr ? nullptr : zip_open_from_source(src, ZIP_RDONLY, &e);
    // The error code is read before zip_error_fini releases e.
    const int code = zip_error_code_zip(&e);
    zip_error_fini(&e);
    if (za == nullptr) {
        // A source that zip_open_from_source failed to open still belongs to the caller, so it is
        // freed here.
        if (src != nullptr)
            zip_source_free(src);
        *error = code == ZIP_ER_MEMORY ? ARCHIVER_ERROR_MEMORY
               : code == ZIP_ER_OPEN   ? ARCHIVER_ERROR_ARC_FILE_OPEN
                                       : ARCHIVER_ERROR_HEADER_BROKEN;
        return nullptr;
    }
    const uint64_t count = static_cast<uint64_t>(zip_get_num_entries(za, 0));
    // The counts must agree exactly or in their low 16 bits. Example: 70000 central entries and a
    // libzip count of 4464 pass, since 70000 & 0xFFFF is 4464.
    if (count != layout.entries && (count & 0xFFFF) != (layout.entries & 0xFFFF)) {
        zip_discard(za);
        *error = ARCHIVER_ERROR_HEADER_BROKEN;
        return nullptr;
    }
    return std::unique_ptr<EntryData>(new EntryData(file, za));
}

EntryData::~EntryData()
{
    zip_discard(za_);
}

// Checks libzip's record of the entry, then sends the entry to one library. On Ok the stream is
// handed out through *stream; WrongPassword leaves *error untouched.
EntryData::Opened EntryData::open(const CentralEntry &e, const char *password, std::unique_ptr<EntryStream> *stream,
                                  int32_t *error)
{
    // libzip's entry of this index must be the one our reader describes.
    zip_stat_t st;
    // A compressed size that libzip reports must equal the central directory's; a size libzip does
    // not report is not checked.
    if (zip_stat_index(za_, e.index, 0, &st) != 0
        || ((st.valid & ZIP_STAT_COMP_SIZE) != 0 && st.comp_size != e.compressedSize)) {
        *error = ARCHIVER_ERROR_HEADER_BROKEN;
        return Opened::Failed;
    }
    // libzip 1.7 takes the missing CRC of AE-2 entries for a CRC error;
    // libarchive 3.6 decrypts only stored and deflated entries.
    const bool libzipMethod = zip_compression_method_supported(static_cast<zip_int32_t>(e.method), 0) != 0;
    const bool simpleMethod = e.method == 0 || e.method == 8;
    // AES entries go through libarchive only when stored or deflated; other entries go through
    // libarchive only when libzip lacks their method.
    const bool viaLibarchive = e.aes ? simpleMethod : !libzipMethod;
    // An entry left for libzip fails with a method error when libzip lacks its method or when it
    // is AES of any version other than 1. Example: AE-2 with LZMA lands here, while AE-1 with a
    // method libzip has goes to libzip.
    if (!viaLibarchive && (!libzipMethod || (e.aes && e.aesVersion != 1))) {
        *error = ARCHIVER_ERROR_METHOD;
        return Opened::Failed;
    }
    if (viaLibarchive) {
        auto s = std::make_unique<LibarchiveStream>();
        const Opened opened = s->open(file_, e, password, error);
        if (opened == Opened::Ok)
            *stream = std::move(s);
        return opened;
    }
    // Clears the archive's error, so the code read after a failed open belongs to this call.
    zip_error_clear(za_);
    zip_file_t *f = password != nullptr ? zip_fopen_index_encrypted(za_, e.index, 0, password)
                                        : zip_fopen_index(za_, e.index, 0);
    if (f == nullptr) {
        const int code = zip_error_code_zip(zip_get_error(za_));
        // A missing or rejected password becomes WrongPassword so the caller can ask again; any
        // other error is mapped by LibzipFailure.
        if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
            return Opened::WrongPassword;
        *error = LibzipFailure(code, e.encrypted);
        return Opened::Failed;
    }
    *stream = std::make_unique<LibzipStream>(f, e.encrypted);
    return Opened::Ok;
}

}  // namespace zb::unzip32
