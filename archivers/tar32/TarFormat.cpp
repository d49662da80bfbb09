/*
 * Recognizes and reads tar archives, whether plain or wrapped in gzip, bzip2 or compress, and also
 * single compressed files, either at the start of a file or after an "MZ" stub. Identify sniffs
 * magic bytes, then confirms a guess by opening an ArchiveReader and reading headers through it.
 * ArchiveReader puts libarchive's tar or raw reader over a Stream that yields the decompressed
 * bytes from the kind's offset on. FileStream serves plain data, GzipStream inflates with zlib,
 * and FilterStream runs a second libarchive instance for bzip2 and compress. The remaining helpers
 * derive a single file's name and time, entry names, and a packed-to-unpacked ratio from the gzip
 * trailer.
 */
#include "tar32/TarFormat.h"

#include "bytes/LittleEndian.h"
#include "common/Names.h"
#include "common/Paths.h"

#include <archiver_api.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace zb::tar32 {
namespace {

// How far into a self-extracting file the archive is looked for, and how
// many possible starts are tried there.
constexpr size_t kStubSearch = 1u << 20;
// Only offsets that pass the magic or "ustar" check count toward this limit, so at most 32 probes
// are opened within the first 1 MiB.
constexpr int kStubCandidates = 32;

// Opens without blocking on a FIFO or device; callers check for a regular file.
int OpenForReading(const std::string &path)
{
    // O_NONBLOCK lets opening a FIFO with no writer return at once; it is cleared afterwards so
    // that later reads block as usual.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Returns false when the sequence would run past the end of head, so callers can test near the end
// without checks of their own. For example, a 16-byte head tested at 14 for three bytes gives
// false.
bool HasBytes(const std::vector<unsigned char> &head, size_t at, std::initializer_list<int> bytes)
{
    if (at + bytes.size() > head.size())
        return false;
    size_t i = at;
    for (int b : bytes)
        if (head[i++] != static_cast<unsigned char>(b))
            return false;
    return true;
}

// gzip needs 1F 8B and method byte 8. bzip2 needs "BZh", a block-size digit from 1 to 9, and one
// of two six-byte markers at offset 4 (ten bytes in all). compress needs 1F 9D and a third byte
// whose 0x60 bits are clear and whose low five bits are 9 to 16.
std::optional<Compression> MagicAt(const std::vector<unsigned char> &head, size_t at)
{
    if (HasBytes(head, at, {0x1F, 0x8B, 0x08}))
        return Compression::Gzip;
    if (HasBytes(head, at, {'B', 'Z', 'h'}) && at + 10 <= head.size() && head[at + 3] >= '1'
        && head[at + 3] <= '9'
        && (HasBytes(head, at + 4, {0x31, 0x41, 0x59, 0x26, 0x53, 0x59})
            || HasBytes(head, at + 4, {0x17, 0x72, 0x45, 0x38, 0x50, 0x90})))
        return Compression::Bzip2;
    if (HasBytes(head, at, {0x1F, 0x9D}) && at + 3 <= head.size()) {
        const unsigned char flags = head[at + 2];
        const int bits = flags & 0x1F;
        if ((flags & 0x60) == 0 && bits >= 9 && bits <= 16)
            return Compression::Compress;
    }
    return std::nullopt;
}

// Reads from file offset 0 whatever the descriptor's position, retries on EINTR, and stops at end
// of file or on an error, so a short file gives a shorter vector.
std::vector<unsigned char> ReadHead(int fd, size_t size)
{
    std::vector<unsigned char> head(size);
    size_t have = 0;
    while (have < size) {
        const ssize_t n = pread(fd, head.data() + have, size - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
    }
    head.resize(have);
    return head;
}

bool EndsWithNoCase(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// Broken is returned only by a deep probe, after the first header has already been read.
enum class Probe { Entries, Empty, NotTar, Broken };

// Empty means that the first header read hit the end, which is what a zero block in place of the
// first header gives. A shallow probe settles after one header. A deep probe walks every header,
// letting libarchive skip the data through Skip, and then lets finish() check the rest of the
// compressed stream.
Probe ProbeTar(const std::string &path, const ArchiveKind &kind, bool deep)
{
    int32_t error = ARCHIVER_OK;
    std::unique_ptr<ArchiveReader> reader = ArchiveReader::Open(path, kind, &error);
    if (!reader)
        return Probe::NotTar;
    struct archive_entry *entry = nullptr;
    int r = archive_read_next_header(reader->get(), &entry);
    if (r == ARCHIVE_EOF)
        return Probe::Empty;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
        return Probe::NotTar;
    while (deep) {
        r = archive_read_next_header(reader->get(), &entry);
        if (r == ARCHIVE_EOF)
            return reader->finish() == ARCHIVER_OK ? Probe::Entries : Probe::Broken;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return Probe::Broken;
    }
    return Probe::Entries;
}

// The raw format exposes the decompressed stream as one entry. A shallow probe accepts after the
// first data block that is not the end. A deep probe reads every block and then the rest of the
// stream. An empty stream goes straight to finish().
bool ProbeSingle(const std::string &path, const ArchiveKind &kind, bool deep)
{
    int32_t error = ARCHIVER_OK;
    std::unique_ptr<ArchiveReader> reader = ArchiveReader::Open(path, kind, &error);
    if (!reader)
        return false;
    struct archive_entry *entry = nullptr;
    const int r = archive_read_next_header(reader->get(), &entry);
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
        return false;
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int d = archive_read_data_block(reader->get(), &block, &size, &offset);
        if (d == ARCHIVE_EOF)
            return reader->finish() == ARCHIVER_OK;
        if (d != ARCHIVE_OK && d != ARCHIVE_WARN)
            return false;
        if (!deep)
            return true;
    }
}

// The gzip trailer: CRC-32 and the stream size modulo 2^32.
bool GzipTrailer(const std::string &path, uint32_t *crc, uint32_t *size)
{
    const int fd = OpenForReading(path);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char tail[8];
    const bool ok = fstat(fd, &st) == 0 && st.st_size >= 18
                 && pread(fd, tail, 8, st.st_size - 8) == 8;
    close(fd);
    if (!ok)
        return false;
    *crc = le::Get32(tail);
    *size = le::Get32(tail + 4);
    return true;
}

}  // namespace

// The tar and single-file forms of each compression get different numbers. An uncompressed kind
// gives 1 when it is tar and 0 otherwise.
int32_t TypeNumber(const ArchiveKind &kind)
{
    switch (kind.compression) {
    case Compression::None: return kind.tar ? 1 : 0;
    case Compression::Gzip: return kind.tar ? 2 : 4;
    case Compression::Compress: return kind.tar ? 3 : 5;
    case Compression::Bzip2: return kind.tar ? 6 : 7;
    }
    return 0;
}

// Uncompressed data is always reported as "tar", whatever kind.tar says.
const char *MethodText(const ArchiveKind &kind)
{
    switch (kind.compression) {
    case Compression::None: return "tar";
    case Compression::Gzip: return kind.tar ? "tar.gz" : "gz";
    case Compression::Compress: return kind.tar ? "tar.Z" : "Z";
    case Compression::Bzip2: return kind.tar ? "tar.bz2" : "bz2";
    }
    return "";
}

// Returns Missing for a path that does not exist or is a folder, and NotOurs for any other
// non-regular file. A file that starts with "MZ" is searched for an embedded archive within its
// first 1 MiB. Any other file is judged from 16 bytes at offset 0, which covers the ten bytes the
// bzip2 check needs. kind is written only when the result is Ours.
Identified Identify(const std::string &path, bool deep, ArchiveKind *kind)
{
    const int fd = OpenForReading(path);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Identified::Missing : Identified::NotOurs;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // If fstat failed, st stays zeroed and S_ISDIR is false, so the result is NotOurs.
        return S_ISDIR(st.st_mode) ? Identified::Missing : Identified::NotOurs;
    }
    const std::vector<unsigned char> small = ReadHead(fd, 2);
    const bool stub = small.size() == 2 && small[0] == 'M' && small[1] == 'Z';
    const std::vector<unsigned char> head = ReadHead(fd, stub ? kStubSearch : 16);
    close(fd);

    if (stub) {
        int tried = 0;
        // The search starts at 2, past the stub's own marker. A candidate is either compressed
        // magic or "ustar" at 257 bytes into a tar header; 262 is 257 plus its five letters.
        for (size_t at = 2; at < head.size() && tried < kStubCandidates; ++at) {
            ArchiveKind candidate;
            candidate.offset = static_cast<int64_t>(at);
            if (std::optional<Compression> c = MagicAt(head, at)) {
                candidate.compression = *c;
            } else if (!(at + 262 <= head.size() && std::memcmp(&head[at + 257], "ustar", 5) == 0)) {
                continue;
            }
            ++tried;
            // Within a stub only a tar with entries is accepted. An empty or broken candidate
            // moves on to the next offset, and single compressed files are never looked for there.
            if (ProbeTar(path, candidate, deep) == Probe::Entries) {
                *kind = candidate;
                return Identified::Ours;
            }
        }
        return Identified::NotOurs;
    }

    ArchiveKind candidate;
    // Without magic, the file is tried as an uncompressed tar.
    candidate.compression = MagicAt(head, 0).value_or(Compression::None);
    switch (ProbeTar(path, candidate, deep)) {
    case Probe::Entries:
        *kind = candidate;
        return Identified::Ours;
    case Probe::Empty:
        // No tar header, only a zero block where the first one would be. A
        // compressed stream is then the bare file: disk images and ISO files
        // start so, and an empty tar loses nothing extracted as one file.
        if (candidate.compression != Compression::None)
            break;
        // An uncompressed file that opens with a zero block is taken as an empty tar only when its
        // name ends in ".tar".
        if (!EndsWithNoCase(path, ".tar"))
            return Identified::NotOurs;
        *kind = candidate;
        return Identified::Ours;
    // A tar that fails deep checking is rejected outright, with no single-file attempt.
    case Probe::Broken: return Identified::NotOurs;
    case Probe::NotTar: break;
    }
    // What remains is NotTar, or Empty with compression. Compressed data is then tried as one
    // plain file. Uncompressed data that is not a tar is never ours.
    if (candidate.compression == Compression::None)
        return Identified::NotOurs;
    candidate.tar = false;
    if (!ProbeSingle(path, candidate, deep))
        return Identified::NotOurs;
    *kind = candidate;
    return Identified::Ours;
}

// ---------------------------------------------------------------------------

// The decompressed bytes of an archive file, from an offset on.
class ArchiveReader::Stream {
public:
    // The stream owns fd and closes it when destroyed. That includes the failure paths in Open,
    // where the stream is dropped along with the reader.
    explicit Stream(int fd) : fd_(fd) {}
    virtual ~Stream() { close(fd_); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // Bytes (> 0), 0 at the end, -1 on an error.
    virtual ssize_t read(const void **buffer) = 0;
    // Returning 0 makes libarchive read and discard the data instead of seeking.
    virtual int64_t skip(int64_t) { return 0; }
    // Counts bytes taken from the file itself, not decompressed bytes, so that progress can be
    // measured against the file size.
    virtual uint64_t consumed() { return consumed_; }

protected:
    // Retries on EINTR and adds each successful read to consumed_.
    ssize_t readFile(void *buffer, size_t size)
    {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0)
                consumed_ += static_cast<uint64_t>(n);
            return n;
        }
    }

    int fd_;
    uint64_t consumed_ = 0;
};

namespace {

// An uncompressed file: read as it is; data that is not needed is skipped.
class FileStream : public ArchiveReader::Stream {
public:
    FileStream(int fd, int64_t size) : Stream(fd), size_(size) {}
    ssize_t read(const void **buffer) override
    {
        *buffer = buffer_;
        return readFile(buffer_, sizeof buffer_);
    }
    // The target is clamped to the file size and the distance actually moved is returned. For
    // example, at 1000 with a request of 5000 and a size of 3000, it seeks to 3000 and returns
    // 2000. It returns 0 when the position is unknown or the request is not positive.
    int64_t skip(int64_t request) override
    {
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        if (at < 0 || request <= 0)
            return 0;
        const off_t target = std::min<off_t>(at + static_cast<off_t>(request), static_cast<off_t>(size_));
        if (target <= at || lseek(fd_, target, SEEK_SET) < 0)
            return 0;
        consumed_ += static_cast<uint64_t>(target - at);
        return target - at;
    }

private:
    int64_t size_;
    char buffer_[64 * 1024];
};

// gzip with zlib: every member's CRC-32 and length are checked; members that
// follow one another are read as one stream; bytes after the last member
// that do not start another one are ignored, as gzip does.
class GzipStream : public ArchiveReader::Stream {
public:
    // A window of 15 + 16 makes zlib accept only the gzip wrapper, and zlib checks each member's
    // CRC-32 and length itself.
    explicit GzipStream(int fd) : Stream(fd) { ready_ = inflateInit2(&z_, 15 + 16) == Z_OK; }
    ~GzipStream() override
    {
        if (ready_)
            inflateEnd(&z_);
    }

    // Loops until some output is produced, the last member ends, or an error occurs. Z_BUF_ERROR
    // merely asks for more input unless the file has already ended. failed_ and done_ stay set, so
    // later calls return -1 or 0 at once.
    ssize_t read(const void **buffer) override
    {
        *buffer = out_;
        if (!ready_ || failed_)
            return -1;
        while (!done_) {
            if (z_.avail_in == 0 && !inputEnd_ && !fill())
                return -1;
            z_.next_out = out_;
            z_.avail_out = sizeof out_;
            const int r = inflate(&z_, Z_NO_FLUSH);
            const size_t produced = sizeof out_ - z_.avail_out;
            if (r == Z_STREAM_END) {
                // After a member ends, input that does not begin another gzip member ends the
                // stream, and whatever follows is never inflated.
                if (!nextMember())
                    done_ = true;
            } else if (r == Z_BUF_ERROR) {
                if (inputEnd_ && z_.avail_in == 0)
                    failed_ = true;  // the stream was cut short
            } else if (r != Z_OK) {
                failed_ = true;      // bad data, CRC or length
            }
            if (produced > 0)
                return static_cast<ssize_t>(produced);
            if (failed_)
                return -1;
        }
        return 0;
    }

private:
    // More input after what is left; false on a read error.
    bool fill()
    {
        // Unused input is moved to the front of in_ so that new bytes follow it without a gap.
        if (z_.avail_in > 0 && z_.next_in != in_)
            std::memmove(in_, z_.next_in, z_.avail_in);
        const ssize_t n = readFile(in_ + z_.avail_in, sizeof in_ - z_.avail_in);
        if (n < 0)
            return false;
        if (n == 0)
            inputEnd_ = true;
        z_.next_in = in_;
        z_.avail_in += static_cast<uInt>(n);
        return true;
    }

    bool nextMember()
    {
        // Two bytes are needed to test for another member's magic. A read error here ends the
        // stream instead of failing it.
        while (z_.avail_in < 2 && !inputEnd_)
            if (!fill())
                return false;
        if (z_.avail_in < 2 || z_.next_in[0] != 0x1F || z_.next_in[1] != 0x8B)
            return false;
        return inflateReset(&z_) == Z_OK;
    }

    z_stream z_{};
    bool ready_ = false;
    bool inputEnd_ = false;
    bool done_ = false;
    bool failed_ = false;
    unsigned char in_[64 * 1024];
    unsigned char out_[256 * 1024];
};

// bzip2 and compress through libarchive's filters (libbz2 checks its CRCs).
class FilterStream : public ArchiveReader::Stream {
public:
    // A second libarchive reader with the raw format and exactly one filter reads the same
    // descriptor in 64 KiB blocks. The decompressed data appears as one entry, and that entry's
    // data blocks are this stream's output. ok_ is false if setup or the first header fails, and
    // Open then gives up.
    FilterStream(int fd, Compression compression) : Stream(fd)
    {
        a_ = archive_read_new();
        if (a_ == nullptr)
            return;
        archive_read_support_format_raw(a_);
        // libarchive 3.6 cannot append the compress filter directly; it is the
        // only filter offered, so bidding picks it.
        if (compression == Compression::Bzip2)
            archive_read_append_filter(a_, ARCHIVE_FILTER_BZIP2);
        else
            archive_read_support_filter_compress(a_);
        struct archive_entry *entry = nullptr;
        ok_ = archive_read_open_fd(a_, fd_, 64 * 1024) == ARCHIVE_OK
           && archive_read_next_header(a_, &entry) == ARCHIVE_OK;
    }
    ~FilterStream() override
    {
        if (a_ != nullptr)
            archive_read_free(a_);
    }
    bool ok() const { return ok_; }

    ssize_t read(const void **buffer) override
    {
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a_, buffer, &size, &offset);
        if (r == ARCHIVE_EOF)
            return 0;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return -1;
        return static_cast<ssize_t>(size);
    }
    // archive_filter_bytes with -1 counts the bytes taken by the lowest filter, that is, the
    // compressed bytes read from the file.
    uint64_t consumed() override
    {
        const la_int64_t n = archive_filter_bytes(a_, -1);
        return n < 0 ? 0 : static_cast<uint64_t>(n);
    }

private:
    struct archive *a_ = nullptr;
    bool ok_ = false;
};

}  // namespace

ArchiveReader::ArchiveReader() = default;

// error is preset to ARCHIVER_ERROR_ARC_FILE_OPEN, so every early return reports that unless it is
// changed. The descriptor is positioned at kind.offset before any stream is built, so each stream
// starts there. Both the returned reader and its Stream must live while libarchive reads.
std::unique_ptr<ArchiveReader> ArchiveReader::Open(const std::string &path, const ArchiveKind &kind,
                                                   int32_t *error)
{
    *error = ARCHIVER_ERROR_ARC_FILE_OPEN;
    const int fd = OpenForReading(path);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || lseek(fd, static_cast<off_t>(kind.offset), SEEK_SET) < 0) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<ArchiveReader> reader(new ArchiveReader);
    reader->kind_ = kind;
    reader->fileSize_ = st.st_size;
    reader->fileTime_ = st.st_mtime;
    switch (kind.compression) {
    case Compression::None: reader->stream_ = std::make_unique<FileStream>(fd, st.st_size); break;
    case Compression::Gzip: reader->stream_ = std::make_unique<GzipStream>(fd); break;
    case Compression::Bzip2:
    case Compression::Compress: {
        auto filter = std::make_unique<FilterStream>(fd, kind.compression);
        if (!filter->ok())
            return nullptr;
        reader->stream_ = std::move(filter);
        break;
    }
    }

    struct archive *a = archive_read_new();
    if (a == nullptr) {
        *error = ARCHIVER_ERROR_MEMORY;
        return nullptr;
    }
    reader->archive_ = a;
    if (kind.tar)
        archive_read_support_format_tar(a);
    else
        archive_read_support_format_raw(a);
    // Only the read and skip callbacks are given, with the reader as client data. The descriptor's
    // lifetime belongs to the stream, not to libarchive.
    if (archive_read_open2(a, reader.get(), nullptr, &ArchiveReader::Read, &ArchiveReader::Skip, nullptr)
        != ARCHIVE_OK)
        return nullptr;
    *error = ARCHIVER_OK;
    return reader;
}

ArchiveReader::~ArchiveReader()
{
    if (archive_ != nullptr)
        archive_read_free(archive_);
}

uint64_t ArchiveReader::consumed()
{
    return stream_->consumed();
}

// Drains the decompressor to its end so that a bad CRC, a bad length or a cut-off stream after the
// last entry still makes the result fail.
int32_t ArchiveReader::finish()
{
    if (kind_.compression == Compression::None)
        return ARCHIVER_OK;  // nothing to check: what follows the tar is not read
    for (;;) {
        const void *buffer = nullptr;
        const ssize_t n = stream_->read(&buffer);
        if (n == 0)
            return ARCHIVER_OK;
        if (n < 0)
            return ARCHIVER_ERROR_BROKEN_DATA;
    }
}

// Static callbacks that forward libarchive's requests to the reader's stream.
la_ssize_t ArchiveReader::Read(struct archive *, void *self, const void **buffer)
{
    return static_cast<ArchiveReader *>(self)->stream_->read(buffer);
}

la_int64_t ArchiveReader::Skip(struct archive *, void *self, la_int64_t request)
{
    return static_cast<ArchiveReader *>(self)->stream_->skip(request);
}

// ---------------------------------------------------------------------------

SingleFile DescribeSingle(const std::string &path, const ArchiveKind &kind, time_t fileTime)
{
    // The name comes from the gzip header's stored name when it has a usable last component.
    // Failing that, a known suffix is stripped or replaced, and otherwise ".out" is appended. The
    // time is the header's nonzero mtime, or else the file's time.
    SingleFile single;
    single.mtime = fileTime;
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    if (kind.compression == Compression::Gzip) {
        uint32_t crc = 0, size = 0;
        if (GzipTrailer(path, &crc, &size)) {
            single.crc = crc;
            single.originalSize = size;
        }
        // The header may carry the original name and time.
        const int fd = OpenForReading(path);
        std::vector<unsigned char> head;
        if (fd >= 0) {
            // Only the first 4096 bytes are scanned, so a stored name that is not terminated
            // within them is ignored.
            head = ReadHead(fd, 4096);
            close(fd);
        }
        if (head.size() >= 10) {
            const unsigned char flags = head[3];
            // Bytes 3 and 4 to 7 of a gzip header are its flags and modification time. A time of 0
            // means none is stored.
            const uint32_t mtime = le::Get32(&head[4]);
            if (mtime != 0)
                single.mtime = static_cast<time_t>(mtime);
            size_t at = 10;
            if ((flags & 0x04) != 0 && at + 2 <= head.size())  // FEXTRA
                at += 2 + le::Get16(&head[at]);
            if ((flags & 0x08) != 0 && at < head.size()) {     // FNAME
                const auto end = std::find(head.begin() + static_cast<long>(at), head.end(), 0);
                if (end != head.end()) {
                    const std::string raw(head.begin() + static_cast<long>(at), end);
                    // Only the last path component is used. A final ".." falls through to the
                    // suffix rules.
                    const std::vector<std::string_view> parts = arc::PathComponents(raw);
                    if (!parts.empty() && parts.back() != "..") {
                        single.name = arc::DecodeArchiveName(parts.back(), false);
                        return single;
                    }
                }
            }
        }
    }
    // Checked in order, and case-insensitively. For example, "data.TGZ" becomes "data.tar", and
    // "notes.txt.gz" becomes "notes.txt". The name must be longer than the suffix, so a bare ".gz"
    // is given ".out" instead.
    static const struct {
        const char *suffix;
        const char *replacement;
    } kSuffixes[] = {
        {".tgz", ".tar"}, {".taz", ".tar"}, {".tbz2", ".tar"}, {".tbz", ".tar"},
        {".gz", ""}, {".bz2", ""}, {".z", ""},
    };
    for (const auto &s : kSuffixes) {
        if (EndsWithNoCase(base, s.suffix) && base.size() > std::strlen(s.suffix)) {
            single.name = arc::DecodeArchiveName(base.substr(0, base.size() - std::strlen(s.suffix)), false)
                        + s.replacement;
            return single;
        }
    }
    // No known suffix: never the archive's own name, so that extracting
    // beside the archive cannot replace it.
    single.name = arc::DecodeArchiveName(base, false) + ".out";
    return single;
}

// The decoded name is normalized, with folder marking whether it names a folder.
std::string ListedName(std::string_view raw, bool folder)
{
    return arc::NormalPath(arc::DecodeArchiveName(raw, false), folder);
}

namespace {

// Prefers the native pathname, falls back to UTF-8, and gives "" when neither is set, which makes
// callers skip the entry.
const char *RawName(struct archive_entry *entry)
{
    const char *raw = archive_entry_pathname(entry);
    if (raw == nullptr)
        raw = archive_entry_pathname_utf8(entry);
    return raw == nullptr ? "" : raw;
}

}  // namespace

// The name used for matching and listing, normalized from the stored one.
std::string EntryName(struct archive_entry *entry)
{
    return ListedName(RawName(entry), archive_entry_filetype(entry) == AE_IFDIR);
}

// The decoded name without normalization, so an absolute or dotted path stays as stored.
std::string StoredName(struct archive_entry *entry)
{
    return arc::DecodeArchiveName(RawName(entry), false);
}

// The ratio of packed bytes, counted from the archive's offset, to the unpacked size in the
// trailer. It is 0 for anything but tar.gz and whenever the trailer fails the checks. For example,
// 300000 packed over a trailer size of 1048576 gives about 0.286, while a trailer size of 102400
// is rejected because it is below 150000.
double CompressedShare(const std::string &path, const ArchiveKind &kind, int64_t fileSize)
{
    if (!kind.tar || kind.compression != Compression::Gzip)
        return 0;
    uint32_t crc = 0, size = 0;
    const int64_t packed = fileSize - kind.offset;
    // The trailer holds the stream size modulo 2^32: trusted only when it
    // looks like a whole tar stream that did not shrink below its packed size.
    if (!GzipTrailer(path, &crc, &size) || size == 0 || size % 512 != 0 || packed <= 0
        || static_cast<int64_t>(size) < packed / 2)
        return 0;
    return static_cast<double>(packed) / static_cast<double>(size);
}

}  // namespace zb::tar32
