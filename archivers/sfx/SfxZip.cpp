// The stub's ZIP reader: the end record and central directory (ZIP64
// included), each entry's local header, stored and deflated data through
// zlib, and traditional PKWARE decryption. Every entry is checked against
// its CRC and size before its file is kept.

#include "SfxExtractor.h"

#include "bytes/LittleEndian.h"
#include "lzh/Header.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace zb::sfx {

namespace {

using le::Get16;
using le::Get32;
using le::Get64;

// Record signatures, each compared with the first four bytes of a record read as a little-endian
// 32-bit word.
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kEnd64Signature = 0x06064B50;
constexpr uint32_t kLocator64Signature = 0x07064B50;

// General-purpose flag bits from each central record; with the descriptor bit set, the local
// header may lack the CRC and sizes, so only the central record's values are used.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;

// Where the central directory lies, found by FindDirectory and then shared by every ParseCentral
// call and the bounds checks in ExtractZip.
struct Directory {
    uint64_t cdStart = 0;  // in the file
    uint64_t cdSize = 0;
    uint64_t entries = 0;
    // Makes offsets stored relative to the archive absolute; it is 0 when they already count from
    // the start of the file.
    uint64_t base = 0;     // added to stored offsets
};

struct Entry {
    std::u16string name;   // decoded, "/" separators
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint32_t dosDateTime = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;  // in the file
    uint16_t attributes = 0;   // MS-DOS attributes, when the host keeps them
    bool folder = false;
    bool passOver = false;     // a link or special file: not made
    std::optional<int64_t> mtime;
};

// Fails rather than reading past the end; the subtraction keeps offset + size from overflowing.
bool ReadAll(FileReader &file, uint64_t offset, std::vector<uint8_t> *bytes, uint64_t size)
{
    if (offset > file.size() || size > file.size() - offset)
        return false;
    bytes->resize(static_cast<size_t>(size));
    // An empty range succeeds without a read.
    return size == 0 || file.readAt(offset, bytes->data(), bytes->size());
}

// The end record, last in the file (a comment of up to 64 KiB may follow it).
std::optional<Directory> FindDirectory(FileReader &file, uint64_t offset)
{
    if (offset >= file.size())
        return std::nullopt;
    // The record is 22 bytes and its comment is at most 0xFFFF bytes, so the search never looks
    // further back; with 100 bytes after `offset` it reads all 100.
    const uint64_t span = std::min<uint64_t>(file.size() - offset, 22 + 0xFFFF);
    std::vector<uint8_t> tail;
    if (span < 22 || !ReadAll(file, file.size() - span, &tail, span))
        return std::nullopt;
    const uint64_t tailStart = file.size() - span;
    // Searches backward from the last place a whole record fits, so the last signature in the file
    // wins; a tail of exactly 22 bytes tries only i = 0.
    for (size_t i = tail.size() - 22 + 1; i-- > 0;) {
        const uint8_t *p = tail.data() + i;
        // A signature whose comment length would run past the end of the file is taken as stray
        // bytes, and the search goes on.
        if (Get32(p) != kEndSignature || i + 22 + Get16(p + 20) > tail.size())
            continue;
        const uint64_t endAt = tailStart + i;
        Directory d;
        d.entries = Get16(p + 10);
        d.cdSize = Get32(p + 12);
        uint64_t storedStart = Get32(p + 16);
        uint64_t directoryEnd = endAt;  // where the directory ends in the file
        // A count or field at its 16- or 32-bit maximum means the real values are in the ZIP64 end
        // record.
        if (d.entries == 0xFFFF || d.cdSize == 0xFFFFFFFF || storedStart == 0xFFFFFFFF) {
            uint8_t locator[20];
            // The ZIP64 locator is the 20 bytes just before the end record.
            if (endAt < offset + 20 || !file.readAt(endAt - 20, locator, sizeof locator)
                || Get32(locator) != kLocator64Signature)
                return std::nullopt;
            // The ZIP64 end record's offset is stored like the others; it
            // is found whether they count from the file or the archive.
            const uint64_t stored64 = Get64(locator + 8);
            uint8_t record[56];
            std::optional<uint64_t> at64;
            // The stored offset is tried first as it stands, then shifted by `offset`, and the
            // record must end before the end record.
            for (const uint64_t candidate : {stored64, stored64 + offset}) {
                if (candidate + sizeof record <= endAt && file.readAt(candidate, record, sizeof record)
                    && Get32(record) == kEnd64Signature) {
                    at64 = candidate;
                    break;
                }
            }
            if (!at64)
                return std::nullopt;
            d.entries = Get64(record + 32);
            d.cdSize = Get64(record + 40);
            storedStart = Get64(record + 48);
            directoryEnd = *at64;
        }
        // Each central record is at least 46 bytes, so 460 bytes of directory can hold at most 10
        // entries; a larger count is damage.
        if (d.cdSize > directoryEnd - offset || d.entries > d.cdSize / 46)
            return std::nullopt;
        // The directory ends right where the end record (or the ZIP64 end record) begins, so its
        // real start follows from its size.
        d.cdStart = directoryEnd - d.cdSize;
        if (storedStart > d.cdStart)
            return std::nullopt;
        // Example: an archive appended at 5000 whose directory is stored at 1000 but found at 6000
        // gets base 5000; if it was stored at 6000, base is 0.
        d.base = d.cdStart - storedStart;
        return d;
    }
    return std::nullopt;
}

// MS-DOS, OS/2 and Windows hosts write "\" between folders.
bool BackslashSeparates(uint8_t host)
{
    return host == 0 || host == 6 || host == 10 || host == 14;
}

// Reads the central record at `p` (of `left` bytes); the record's length, or
// 0 when it is damaged.
size_t ParseCentral(const uint8_t *p, size_t left, const Directory &directory, ExtractionTarget &target, Entry *entry)
{
    // Returning 0 also ends ExtractZip's parsing when the directory runs out of bytes before the
    // counted entries.
    if (left < 46 || Get32(p) != kCentralSignature)
        return 0;
    const size_t nameLength = Get16(p + 28), extraLength = Get16(p + 30), commentLength = Get16(p + 32);
    const size_t length = 46 + nameLength + extraLength + commentLength;
    if (length > left)
        return 0;
    const uint8_t host = p[5];
    entry->flags = Get16(p + 8);
    entry->method = Get16(p + 10);
    entry->dosTime = Get16(p + 12);
    // The date goes in the high half and the time in the low half, the layout
    // lzh::DosDateTimeToUnix takes.
    entry->dosDateTime = static_cast<uint32_t>(Get16(p + 14)) << 16 | Get16(p + 12);
    entry->crc = Get32(p + 16);
    entry->compressedSize = Get32(p + 20);
    entry->size = Get32(p + 24);
    uint64_t localOffset = Get32(p + 42);
    const uint32_t external = Get32(p + 38);
    const std::string rawName(reinterpret_cast<const char *>(p + 46), nameLength);
    std::optional<std::string> unicodeName;

    // Extra fields are walked as id, size and data; fewer than four bytes left ends the walk.
    for (const uint8_t *x = p + 46 + nameLength, *end = x + extraLength; end - x >= 4;) {
        const uint16_t id = Get16(x), size = Get16(x + 2);
        const uint8_t *field = x + 4;
        // A field that overruns the extra area stops the walk, but the record still parses.
        if (static_cast<size_t>(end - field) < size)
            break;
        // ZIP64 values appear only for fields stored as 0xFFFFFFFF, in the order size, compressed
        // size, local offset; a field with too few bytes leaves the value at 0xFFFFFFFF.
        if (id == 0x0001) {
            const uint8_t *v = field, *vEnd = field + size;
            const auto take = [&](uint64_t *value) {
                if (*value == 0xFFFFFFFF && vEnd - v >= 8) {
                    *value = Get64(v);
                    v += 8;
                }
            };
            take(&entry->size);
            take(&entry->compressedSize);
            take(&localOffset);
        } else if (id == 0x7075 && size >= 5 && field[0] == 1
                   && Get32(field + 1) == crc32(0, reinterpret_cast<const Bytef *>(rawName.data()), static_cast<uInt>(rawName.size()))) {
            unicodeName = std::string(reinterpret_cast<const char *>(field + 5), size - 5);
        } else if (id == 0x5455 && size >= 5 && (field[0] & 1)) {
            // Bit 0 of the timestamp flags means a modification time follows, as signed 32-bit
            // Unix seconds.
            entry->mtime = static_cast<int32_t>(Get32(field + 1));
        }
        x = field + size;
    }

    // A matching UTF-8 path field wins over the UTF-8 flag, and without either the name is taken
    // as CP932.
    if (unicodeName)
        entry->name = target.decodeUtf8(*unicodeName);
    else if (entry->flags & kFlagUtf8)
        entry->name = target.decodeUtf8(rawName);
    else
        entry->name = target.decodeCp932(rawName);
    // Decoded first: in CP932 "\" is also the second byte of characters such as 表.
    if (BackslashSeparates(host))
        std::replace(entry->name.begin(), entry->name.end(), u'\\', u'/');

    if (host == 3 || host == 19) {  // Unix, OS X: the mode is in the high half
        const uint32_t type = (external >> 16) & 0170000;
        entry->folder = type == 0040000;
        entry->passOver = type != 0 && type != 0100000 && type != 0040000;  // links, FIFOs, devices, sockets
        if (!(external >> 16 & 0200))
            entry->attributes = 0x01;  // no write permission: read-only
    } else {
        // Keeps only the read-only, hidden, system and archive bits of the MS-DOS attributes; 0x10
        // is the folder bit.
        entry->attributes = static_cast<uint16_t>(external & 0x27);
        entry->folder = (external & 0x10) != 0;
    }
    // A trailing "/" marks a folder, whatever the attributes say.
    if (!entry->name.empty() && entry->name.back() == u'/')
        entry->folder = true;
    entry->localOffset = directory.base + localOffset;
    // The extended timestamp, when present, wins over the DOS date and time.
    if (!entry->mtime)
        entry->mtime = lzh::DosDateTimeToUnix(entry->dosDateTime);
    return length;
}

// Traditional PKWARE encryption, as the ZIP application note describes it.
class PkwareKeys {
public:
    explicit PkwareKeys(const std::string &password)
    {
        for (const char c : password)
            update(static_cast<uint8_t>(c));
    }
    // Each plain byte feeds back into the keys, so the state carries across calls and data can be
    // decrypted in chunks, in order.
    void decrypt(uint8_t *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            const uint32_t t = (keys_[2] | 2) & 0xFFFF;
            data[i] ^= static_cast<uint8_t>((t * (t ^ 1)) >> 8);
            update(data[i]);
        }
    }

private:
    // One byte of CRC-32 through zlib's table, without the final inversion, as the key update
    // needs.
    static uint32_t Crc(uint32_t crc, uint8_t byte) { return Table()[(crc ^ byte) & 0xFF] ^ (crc >> 8); }
    static const z_crc_t *Table() { return get_crc_table(); }
    void update(uint8_t byte)
    {
        keys_[0] = Crc(keys_[0], byte);
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
        keys_[2] = Crc(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
    }
    // Every decryption starts from these fixed keys, then takes in the password bytes.
    std::array<uint32_t, 3> keys_{0x12345678, 0x23456789, 0x34567890};
};

// The keys of the password that opens an entry's 12-byte encryption header,
// asking for one (again) as needed; nothing with the status to stop at.
struct Unlocked {
    std::optional<PkwareKeys> keys;
    ExtractStatus failure = ExtractStatus::Ok;
};

// One instance serves a whole extraction, so a password that opened one entry is tried first on
// the next.
class Passwords {
public:
    explicit Passwords(ExtractionTarget &target) : target_(target) {}

    Unlocked open(const Entry &entry, const uint8_t (&header)[12])
    {
        // With a data descriptor the CRC may be unknown when the header is written, so the high
        // byte of the DOS time is checked instead.
        const uint8_t check = (entry.flags & kFlagDescriptor) ? static_cast<uint8_t>(entry.dosTime >> 8)
                                                               : static_cast<uint8_t>(entry.crc >> 24);
        bool asked = false;
        for (;;) {
            for (const std::string &candidate : candidates_) {
                // Fresh keys and a copy of the header for each candidate, so a failed try leaves
                // no trace; the keys that fit come back already past the 12 header bytes.
                PkwareKeys keys(candidate);
                uint8_t plain[12];
                std::memcpy(plain, header, sizeof plain);
                keys.decrypt(plain, sizeof plain);
                // Only one byte is compared, so a password can pass here and the entry can still
                // fail its CRC later as BadData.
                if (plain[11] == check)
                    return {keys, ExtractStatus::Ok};
            }
            // A retry is signalled when the target was already asked, or when earlier candidates
            // did not fit this entry.
            const bool retry = asked || !candidates_.empty();
            std::optional<std::vector<std::string>> given = target_.password(retry);
            if (!given)
                return {std::nullopt, retry ? ExtractStatus::WrongPassword : ExtractStatus::Encrypted};
            candidates_ = std::move(*given);
            asked = true;
        }
    }

private:
    ExtractionTarget &target_;
    std::vector<std::string> candidates_;
};

}  // namespace

ExtractReport ExtractZip(FileReader &file, uint64_t offset, ExtractionTarget &target)
{
    ExtractReport report;
    const std::optional<Directory> directory = FindDirectory(file, offset);
    std::vector<uint8_t> central;
    // Any failure to locate or read the directory is reported as BadHeader, before the target is
    // touched.
    if (!directory || !ReadAll(file, directory->cdStart, &central, directory->cdSize)) {
        report.status = ExtractStatus::BadHeader;
        return report;
    }
    // Every record and name is checked before anything is written.
    std::vector<Entry> entries;
    std::vector<std::vector<std::u16string>> paths;
    uint64_t total = 0;
    // Stops after the counted entries; records left over are ignored.
    for (size_t at = 0; entries.size() < directory->entries;) {
        Entry entry;
        const size_t length = ParseCentral(central.data() + at, central.size() - at, *directory, target, &entry);
        // Each entry's data must start inside the archive and before the central directory.
        if (length == 0 || entry.localOffset < offset || entry.localOffset >= directory->cdStart) {
            report.status = ExtractStatus::BadHeader;
            return report;
        }
        at += length;
        // Set before the name check, so an UnsafeName report names the member.
        report.member = entry.name;
        const std::optional<std::vector<std::u16string>> components = SafeComponents(entry.name);
        if (!components) {
            report.status = ExtractStatus::UnsafeName;
            return report;
        }
        // Progress counts compressed bytes, the bytes actually read.
        total += entry.compressedSize;
        paths.push_back(*components);
        entries.push_back(std::move(entry));
    }

    Passwords passwords(target);
    std::vector<uint8_t> input(64 * 1024), output(64 * 1024);
    uint64_t done = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        const std::vector<std::u16string> &components = paths[i];
        report.member = entry.name;
        // Discards a file already begun, and returns a copy of the report with the status set.
        const auto fail = [&](ExtractStatus status, bool fileOpen) {
            if (fileOpen)
                target.endFile(false, std::nullopt, 0);
            report.status = status;
            return report;
        };
        if (entry.passOver) {
            ++report.skipped;
            continue;
        }
        if (entry.folder) {
            if (!target.makeFolder(components))
                return fail(ExtractStatus::WriteFailed, false);
            continue;
        }
        const bool encrypted = entry.flags & kFlagEncrypted;
        // Method 0 is stored and 8 is deflate.
        if ((entry.method != 0 && entry.method != 8) || (encrypted && (entry.flags & kFlagStrongEncryption)))
            return fail(ExtractStatus::Unsupported, false);  // other methods, AES and strong encryption
        uint8_t local[30];
        if (!file.readAt(entry.localOffset, local, sizeof local) || Get32(local) != kLocalSignature)
            return fail(ExtractStatus::BadHeader, false);
        // The local header's own name and extra lengths place the data, since they may differ from
        // the central record.
        uint64_t dataAt = entry.localOffset + 30 + Get16(local + 26) + Get16(local + 28);
        uint64_t left = entry.compressedSize;
        if (dataAt > directory->cdStart || left > directory->cdStart - dataAt)
            return fail(ExtractStatus::BadHeader, false);

        std::optional<PkwareKeys> keys;
        if (encrypted) {
            uint8_t header[12];
            // The 12-byte encryption header is counted in the compressed size, so an entry shorter
            // than that is damaged.
            if (left < sizeof header || !file.readAt(dataAt, header, sizeof header))
                return fail(ExtractStatus::BadData, false);
            Unlocked unlocked = passwords.open(entry, header);
            if (!unlocked.keys)
                return fail(unlocked.failure, false);
            keys = unlocked.keys;
            dataAt += sizeof header;
            left -= sizeof header;
        }

        // All components but the last are the folders the file goes into.
        const std::vector<std::u16string> parent(components.begin(), components.end() - 1);
        if (!parent.empty() && !target.makeFolder(parent))
            return fail(ExtractStatus::WriteFailed, false);
        if (target.exists(components) && !target.mayOverwrite(components)) {
            ++report.skipped;
            // A skipped entry still advances progress by its full compressed size.
            done += entry.compressedSize;
            continue;
        }
        if (!target.beginFile(components))
            return fail(ExtractStatus::WriteFailed, false);

        z_stream stream{};
        const bool deflated = entry.method == 8;
        // Negative window bits make zlib read raw deflate data with no zlib header or trailer.
        if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return fail(ExtractStatus::WriteFailed, true);
        // Ends the inflate stream on every return path once it is initialized.
        struct Ender {
            z_stream *stream;
            bool active;
            ~Ender()
            {
                if (active)
                    inflateEnd(stream);
            }
        } ender{&stream, deflated};

        uLong crc = crc32(0, nullptr, 0);
        uint64_t written = 0;
        // Stored data ends when its bytes run out; deflated data ends only at Z_STREAM_END.
        bool ended = !deflated;
        const uint64_t entryStart = done;
        while (left > 0 || (deflated && !ended)) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(input.size(), left));
            // No compressed bytes left while the deflate stream has not ended: the data is cut
            // short.
            if (n == 0)
                return fail(ExtractStatus::BadData, true);  // the deflate stream is cut short
            if (!file.readAt(dataAt, input.data(), n))
                return fail(ExtractStatus::BadData, true);
            dataAt += n;
            left -= n;
            done += n;
            // Decryption comes before inflating, and its keys run on from the header into each
            // chunk.
            if (keys)
                keys->decrypt(input.data(), n);
            const auto emit = [&](const uint8_t *data, size_t size) {
                crc = crc32(crc, data, static_cast<uInt>(size));
                written += size;
                // `written` grows before the check, so output past the declared size is told apart
                // from a failed write.
                return written <= entry.size && (size == 0 || target.writeFile(data, size));
            };
            if (!deflated) {
                if (!emit(input.data(), n))
                    return fail(written > entry.size ? ExtractStatus::BadData : ExtractStatus::WriteFailed, true);
            } else {
                stream.next_in = input.data();
                stream.avail_in = static_cast<uInt>(n);
                while (stream.avail_in > 0 && !ended) {
                    stream.next_out = output.data();
                    stream.avail_out = static_cast<uInt>(output.size());
                    const int r = inflate(&stream, Z_NO_FLUSH);
                    if (r != Z_OK && r != Z_STREAM_END)
                        return fail(ExtractStatus::BadData, true);
                    ended = r == Z_STREAM_END;
                    if (!emit(output.data(), output.size() - stream.avail_out))
                        return fail(written > entry.size ? ExtractStatus::BadData : ExtractStatus::WriteFailed, true);
                }
                // Output that did not fit in one pass, with no input left.
                while (!ended && stream.avail_out == 0) {
                    stream.next_out = output.data();
                    stream.avail_out = static_cast<uInt>(output.size());
                    const int r = inflate(&stream, Z_NO_FLUSH);
                    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                        return fail(ExtractStatus::BadData, true);
                    ended = r == Z_STREAM_END;
                    if (!emit(output.data(), output.size() - stream.avail_out))
                        return fail(written > entry.size ? ExtractStatus::BadData : ExtractStatus::WriteFailed, true);
                }
                // Compressed bytes after the end of the deflate stream count as damage.
                if (ended && (stream.avail_in != 0 || left != 0))
                    return fail(ExtractStatus::BadData, true);  // data after the end of the stream
            }
            if (!target.progress(done, total))
                return fail(ExtractStatus::Cancelled, true);
        }
        if (written != entry.size || crc != entry.crc)
            return fail(ExtractStatus::BadData, true);
        // Passing false for an open file here would end the file twice, since endFile has already
        // run.
        if (!target.endFile(true, entry.mtime, entry.attributes))
            return fail(ExtractStatus::WriteFailed, false);
        // Example: an encrypted entry of 112 bytes advanced `done` by 100 after its header, and
        // this brings it to the full 112.
        done = entryStart + entry.compressedSize;
        ++report.filesWritten;
    }
    return report;
}

}  // namespace zb::sfx
