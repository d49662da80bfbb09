/*
 * Reads a RAR file's block headers straight from disk, checks each header's checksum and fills a
 * VolumeScan; it also derives the next volume's file name from a path. ScanVolume opens the file
 * through Reader, FindMarker sets format and start, then Walk4 or Walk5 steps from header to
 * header, skipping each block's data, and collects file records, continued data sizes and volume
 * flags. Each walker stops at the first truncated, malformed or checksum-failing header, and
 * complete stays false unless an end block or exactly the end of the file was reached.
 * NextVolumeName works on the name string alone and never opens a file.
 */
#include "unrar/RarHeaders.h"

#include "bytes/LittleEndian.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace zb::unrar {
namespace {

constexpr unsigned char kMarker4[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr unsigned char kMarker5[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
// A self-extracting file: the marker is looked for where libarchive looks,
// so that what we claim is what it reads: in a file that begins like an
// executable, at a multiple of 16 from 64 KiB up to 128 KiB.
constexpr size_t kStubFirst = 64 * 1024;
constexpr size_t kStubEnd = 128 * 1024;
// RAR 5 headers are at most 2 MiB.
constexpr uint64_t kMaxHeader5 = 2u << 20;

// Positional reads over one regular file, opened once; a failed open or a non-regular file leaves
// ok() false and size() zero, so every read fails.
class Reader {
public:
    explicit Reader(const std::string &path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st {};
        if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd_);
            fd_ = -1;
        }
        // The size is taken once at open; reads beyond it are refused even if the file grows
        // later.
        size_ = fd_ >= 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    ~Reader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool ok() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    // Exactly n bytes at offset, or false.
    bool read(uint64_t offset, void *buffer, size_t n) const
    {
        // Written as n > size_ - offset rather than offset + n > size_ so the check cannot
        // overflow for huge offsets.
        if (offset > size_ || n > size_ - offset)
            return false;
        auto *p = static_cast<unsigned char *>(buffer);
        // pread may return fewer bytes than asked, so the loop continues until n reaches zero; a
        // return of 0 (end of file) or -1 ends the read with false.
        while (n > 0) {
            const ssize_t got = pread(fd_, p, n, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<size_t>(got);
            offset += static_cast<uint64_t>(got);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

using le::Get16;
using le::Get32;

uint32_t Crc(const unsigned char *p, size_t n)
{
    // The CRC is seeded with zlib's initial value, so this is a plain CRC-32 of the n bytes.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

// Finds the marker: at the start, or inside the stub window of an executable.
void FindMarker(const Reader &in, VolumeScan *scan)
{
    // Reads at most 128 KiB + 8 bytes, or the whole file when it is smaller; a file shorter than
    // the 7-byte RAR 4 marker is left as format 0.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(in.size(), kStubEnd + sizeof kMarker5));
    std::string head(n, '\0');
    if (n < sizeof kMarker4 || !in.read(0, head.data(), n))
        return;
    const auto at = [&](size_t i) -> int {
        if (i + sizeof kMarker5 <= n && std::memcmp(head.data() + i, kMarker5, sizeof kMarker5) == 0)
            return 5;
        if (i + sizeof kMarker4 <= n && std::memcmp(head.data() + i, kMarker4, sizeof kMarker4) == 0)
            return 4;
        return 0;
    };
    // A marker at offset 0 wins, and start stays 0.
    if (const int f = at(0)) {
        scan->format = f;
        return;
    }
    // Only files beginning with "MZ" or "\x7F" "ELF" are searched further; any other file without
    // a marker at 0 is not RAR.
    const bool executable = head.compare(0, 2, "MZ") == 0 || head.compare(0, 4, "\x7F" "ELF") == 0;
    if (!executable)
        return;
    // Candidates are 65536, 65552, ... up to 131056; the first match sets both format and start.
    for (size_t i = kStubFirst; i < kStubEnd && i < n; i += 16) {
        if (const int f = at(i)) {
            scan->format = f;
            scan->start = i;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// RAR 1.5-4.x

void Walk4(const Reader &in, bool walkAll, VolumeScan *scan)
{
    // Offsets in the walk are absolute file offsets, so a marker found after a stub shifts the
    // first header to start + 7.
    uint64_t pos = scan->start + sizeof kMarker4;
    bool mainSeen = false;
    bool lastSplit = false;  // the last file header of this volume goes on in the next
    std::vector<unsigned char> header;
    while (pos < in.size()) {
        unsigned char fixed[7];
        if (!in.read(pos, fixed, sizeof fixed))
            return;  // a truncated header
        const uint8_t type = fixed[2];
        const uint16_t flags = Get16(fixed + 3);
        const uint16_t size = Get16(fixed + 5);
        // HEAD_SIZE counts the 7 fixed bytes, so anything smaller cannot be a header and ends the
        // walk.
        if (size < 7)
            return;
        header.resize(size);
        if (!in.read(pos, header.data(), size))
            return;
        // The CRC covers the header from HEAD_TYPE on (skipping the two CRC bytes) and only its
        // low 16 bits are stored.
        if ((Crc(header.data() + 2, size - 2u) & 0xFFFF) != Get16(fixed))
            return;
        uint64_t data = 0;
        // For these two types the data size sits at offset 7, and with flag 0x100 a high 32-bit
        // half at offset 32 is added, e.g. low 0x10, high 0x1 gives 0x100000010.
        if (type == 0x74 || type == 0x7A) {
            if (size < 32)
                return;
            data = Get32(header.data() + 7);
            if ((flags & 0x100) != 0) {
                if (size < 40)
                    return;
                data |= static_cast<uint64_t>(Get32(header.data() + 32)) << 32;
            }
        } else if ((flags & 0x8000) != 0) {
            if (size < 11)
                return;
            data = Get32(header.data() + 7);
        }
        // The first header after the marker must be of type 0x73; otherwise the walk ends with
        // mainHeader false, and ScanVolume then reports format 0.
        if (!mainSeen) {
            if (type != 0x73)
                return;  // the main header comes first
            mainSeen = true;
            scan->mainHeader = true;
            scan->volume = (flags & 0x0001) != 0;
            // With flag 0x0080 the rest cannot be parsed, so the scan stops there but still counts
            // as complete.
            if ((flags & 0x0080) != 0) {
                scan->headersEncrypted = true;
                scan->complete = true;
                return;
            }
            if (!walkAll) {
                scan->complete = true;
                return;
            }
        } else if (type == 0x74) {
            // The name starts at offset 32, or 40 when the 64-bit size field is present; a name
            // reaching past the header ends the walk.
            const unsigned nameSize = Get16(header.data() + 26);
            const size_t nameAt = (flags & 0x100) != 0 ? 40 : 32;
            if (nameAt + nameSize > size)
                return;
            // Updated for every such header, including continuation ones, so after the loop it
            // tells whether the volume's last entry goes on in the next volume.
            lastSplit = (flags & 0x02) != 0;
            // With flag 0x01 the header continues data from the previous volume, so only its
            // packed size is kept, to be added to the entry it belongs to.
            if ((flags & 0x01) != 0) {
                scan->continuations.push_back(data);
            } else {
                FileRecord file;
                file.rawName.assign(reinterpret_cast<const char *>(header.data() + nameAt), nameSize);
                file.folder = (flags & 0xE0) == 0xE0;
                file.encrypted = (flags & 0x04) != 0;
                file.continued = lastSplit;
                file.packed = data;
                file.hostOs = header[15];
                file.crc = Get32(header.data() + 16);
                file.crcKnown = !lastSplit;
                // The method byte is a digit character: 0x33 gives 3; anything outside '0'..'5' is
                // clamped into 0..5.
                file.method = std::clamp(header[25] - 0x30, 0, 5);
                if (file.hostOs <= 2)  // MS-DOS, OS/2, Windows
                    file.attributes = Get32(header.data() + 28) & 0x37;
                scan->files.push_back(std::move(file));
            }
        } else if (type == 0x7B) {
            // The end block's own flag or a split last file both mean more volumes follow.
            scan->moreVolumes = (flags & 0x0001) != 0 || lastSplit;
            scan->endsInSplit = lastSplit;
            scan->complete = true;
            return;
        }
        // Compares data with the bytes left after the header; the std::min keeps the subtraction
        // from wrapping when pos + size already exceeds the file size.
        if (data > in.size() - std::min(in.size(), pos + size))
            return;  // the data runs past the end of the file
        pos += size + data;
    }
    // No end block (older volumes): a file split at the end says that more follow.
    scan->moreVolumes = scan->moreVolumes || lastSplit;
    scan->endsInSplit = lastSplit;
    // Without an end block the scan is complete only when the last block's data ends exactly at
    // the file's end.
    scan->complete = mainSeen && pos == in.size();
}

// ---------------------------------------------------------------------------
// RAR 5

class Fields {
public:
    // A bounds-checked cursor over n bytes; each read advances at() and fails without advancing
    // past n.
    Fields(const unsigned char *p, size_t n) : p_(p), n_(n) {}
    // Seven bits per byte, low group first, high bit set while more follow: 0x85 0x01 gives 5 + (1
    // << 7) = 133; running out of bytes or ten continuation bytes fail.
    bool vint(uint64_t *value)
    {
        uint64_t v = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (at_ >= n_)
                return false;
            const unsigned char b = p_[at_++];
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                *value = v;
                return true;
            }
        }
        return false;
    }
    bool u32(uint32_t *value)
    {
        if (n_ - at_ < 4)
            return false;
        *value = Get32(p_ + at_);
        at_ += 4;
        return true;
    }
    bool bytes(size_t n, std::string *out)
    {
        if (n_ - at_ < n)
            return false;
        out->assign(reinterpret_cast<const char *>(p_ + at_), n);
        at_ += n;
        return true;
    }
    size_t at() const { return at_; }

private:
    const unsigned char *p_;
    size_t n_;
    size_t at_ = 0;
};

// Whether an extra area holds a record of the given type.
bool HasExtraRecord(const unsigned char *p, size_t n, uint64_t wanted)
{
    size_t at = 0;
    while (at < n) {
        Fields f(p + at, n - at);
        uint64_t size = 0, type = 0;
        if (!f.vint(&size))
            return false;
        // The record size counts the bytes after its own size field, type included, so the next
        // record starts at at + sizeLength + size.
        const size_t sizeLength = f.at();
        if (!f.vint(&type))
            return false;
        if (type == wanted)
            return true;
        if (size > n - at - sizeLength)
            return false;
        at += sizeLength + static_cast<size_t>(size);
    }
    return false;
}

void Walk5(const Reader &in, bool walkAll, VolumeScan *scan)
{
    uint64_t pos = scan->start + sizeof kMarker5;
    bool mainSeen = false;
    bool lastSplit = false;
    std::vector<unsigned char> header;
    while (pos < in.size()) {
        unsigned char head[4 + 3];
        // Reads the 4-byte CRC plus up to three bytes of the size vint; fewer than 5 bytes left
        // means no header can follow.
        const size_t headLength = static_cast<size_t>(std::min<uint64_t>(sizeof head, in.size() - pos));
        if (headLength < 5 || !in.read(pos, head, headLength))
            return;
        Fields sizeField(head + 4, headLength - 4);
        uint64_t headerSize = 0;
        if (!sizeField.vint(&headerSize) || headerSize == 0 || headerSize > kMaxHeader5)
            return;
        const size_t sizeLength = sizeField.at();
        // whole is the size field plus the header body, which is exactly what the stored CRC
        // covers.
        const size_t whole = sizeLength + static_cast<size_t>(headerSize);
        header.resize(whole);
        if (!in.read(pos + 4, header.data(), whole))
            return;
        if (Crc(header.data(), whole) != Get32(head))
            return;
        // The body cursor starts after the size field and is limited to headerSize bytes, so field
        // reads cannot run into the block's data.
        Fields f(header.data() + sizeLength, static_cast<size_t>(headerSize));
        uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
        if (!f.vint(&type) || !f.vint(&flags))
            return;
        if ((flags & 0x0001) != 0 && !f.vint(&extraSize))
            return;
        if ((flags & 0x0002) != 0 && !f.vint(&dataSize))
            return;
        // The extra area is the last extraSize bytes of the body; a larger extraSize would point
        // before the body.
        if (extraSize > headerSize)
            return;
        const unsigned char *extra = header.data() + sizeLength + (headerSize - extraSize);

        if (!mainSeen) {
            // Type 4 met before the main header means the headers that follow cannot be read, so
            // the scan ends as complete with headersEncrypted set.
            if (type == 4) {  // archive encryption: every later header is encrypted
                scan->headersEncrypted = true;
                scan->complete = true;
                return;
            }
            if (type != 1)
                return;
            uint64_t archiveFlags = 0;
            if (!f.vint(&archiveFlags))
                return;
            mainSeen = true;
            scan->mainHeader = true;
            scan->volume = (archiveFlags & 0x0001) != 0;
            if (!walkAll) {
                scan->complete = true;
                return;
            }
        } else if (type == 2) {
            uint64_t fileFlags = 0, unpacked = 0, attributes = 0, compression = 0, host = 0, nameLength = 0;
            uint32_t mtime = 0, crc = 0;
            std::string name;
            if (!f.vint(&fileFlags) || !f.vint(&unpacked) || !f.vint(&attributes))
                return;
            if ((fileFlags & 0x0002) != 0 && !f.u32(&mtime))
                return;
            if ((fileFlags & 0x0004) != 0 && !f.u32(&crc))
                return;
            // nameLength is bounded by headerSize before it is narrowed to size_t; f.bytes then
            // checks it against the bytes actually left.
            if (!f.vint(&compression) || !f.vint(&host) || !f.vint(&nameLength) || nameLength > headerSize
                || !f.bytes(static_cast<size_t>(nameLength), &name))
                return;
            lastSplit = (flags & 0x0010) != 0;
            if ((flags & 0x0008) != 0) {
                scan->continuations.push_back(dataSize);
            } else {
                FileRecord file;
                file.rawName = std::move(name);
                file.folder = (fileFlags & 0x0001) != 0;
                file.encrypted = HasExtraRecord(extra, static_cast<size_t>(extraSize), 0x01);
                file.continued = lastSplit;
                file.packed = dataSize;
                file.hostOs = static_cast<uint32_t>(host);
                file.crc = crc;
                // A checksum only counts as the whole file's when the header carries one and the
                // data does not go on in the next volume.
                file.crcKnown = (fileFlags & 0x0004) != 0 && !lastSplit;
                // The method sits in bits 7 to 9 of the compression field: 0x180 gives 3.
                file.method = static_cast<int>((compression >> 7) & 7);
                if (host == 0)  // Windows
                    file.attributes = static_cast<uint32_t>(attributes) & 0x37;
                scan->files.push_back(std::move(file));
            }
        } else if (type == 4) {
            scan->headersEncrypted = true;
            scan->complete = true;
            return;
        } else if (type == 5) {
            uint64_t endFlags = 0;
            if (!f.vint(&endFlags))
                return;
            scan->moreVolumes = (endFlags & 0x0001) != 0 || lastSplit;
            scan->endsInSplit = lastSplit;
            scan->complete = true;
            return;
        }
        // The next header follows the 4 CRC bytes, the size field, the body and then dataSize
        // bytes of data.
        const uint64_t next = pos + 4 + whole;
        if (dataSize > in.size() - std::min(in.size(), next))
            return;
        pos = next + dataSize;
    }
    scan->moreVolumes = scan->moreVolumes || lastSplit;
    scan->endsInSplit = lastSplit;
    scan->complete = mainSeen && pos == in.size();
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool Digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

VolumeScan ScanVolume(const std::string &path, bool walkAll)
{
    VolumeScan scan;
    Reader in(path);
    if (!in.ok()) {
        scan.missing = true;
        return scan;
    }
    scan.fileSize = in.size();
    FindMarker(in, &scan);
    // Any other format value means no marker was found, and the scan returns with only fileSize
    // set.
    if (scan.format == 4)
        Walk4(in, walkAll, &scan);
    else if (scan.format == 5)
        Walk5(in, walkAll, &scan);
    // Without a readable main header this is not an archive we can read.
    if (!scan.mainHeader && !scan.headersEncrypted)
        scan.format = 0;
    return scan;
}

std::optional<std::string> NextVolumeName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(path).substr(nameStart);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    // Everything before the last dot of the file name, folder included; "/a/x.r05" gives "/a/x".
    const std::string folderAndStem = path.substr(0, nameStart + dot);

    if (EqualsNoCase(extension, "rar")) {
        // "x.part7.rar": the number goes up, keeping its width.
        const size_t partDot = name.rfind('.', dot - 1);
        if (partDot != std::string_view::npos) {
            const std::string_view part = name.substr(partDot + 1, dot - partDot - 1);
            if (part.size() > 4 && EqualsNoCase(part.substr(0, 4), "part") && Digits(part.substr(4))) {
                const std::string_view digits = part.substr(4);
                std::string next(digits);
                size_t i = next.size();
                // Increments the decimal string with carry: "09" becomes "10", and "99" becomes
                // "00" and then "100" once the leading '1' is inserted.
                while (i > 0 && next[i - 1] == '9')
                    next[--i] = '0';
                if (i == 0)
                    next.insert(next.begin(), '1');
                else
                    ++next[i - 1];
                // nameStart + partDot + 5 keeps the path through ".part", so only the digits
                // change: "x.part09.rar" gives "x.part10.rar".
                return path.substr(0, nameStart + partDot + 5) + next + std::string(name.substr(dot));
            }
        }
        // "x.rar" -> "x.r00", keeping the case of the extension.
        return folderAndStem + "." + extension[0] + "00";
    }
    // "x.r00" ... "x.r99" -> "x.s00" ... "x.z99".
    if (extension.size() == 3 && Digits(extension.substr(1))) {
        const char letter = extension[0];
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        // Only the letters r to z begin a valid old-style volume extension; other three-character
        // extensions give no next name.
        if (lower < 'r' || lower > 'z')
            return std::nullopt;
        int number = (extension[1] - '0') * 10 + (extension[2] - '0') + 1;
        char nextLetter = letter;
        // After 99 the letter advances and the number wraps: "x.r99" gives "x.s00"; after "z99"
        // there is no next name.
        if (number == 100) {
            if (lower == 'z')
                return std::nullopt;
            nextLetter = static_cast<char>(letter + 1);
            number = 0;
        }
        const char digits[3] = {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10), '\0'};
        return folderAndStem + "." + nextLetter + digits;
    }
    return std::nullopt;
}

}  // namespace zb::unrar
