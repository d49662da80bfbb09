/*
 * Finds an archive appended to a Windows executable and extracts it. The archive sits in the
 * overlay past the end of the last section's raw data, and its format is told by signature.
 * FindArchive locates the overlay and picks a format; ExtractFound then hands the file and offset
 * to one extractor per format. Each extractor turns names into components with SafeComponents and
 * creates parent folders. It asks the target whether an existing file may be replaced, then drives
 * beginFile, writeFile and endFile, with progress calls that can cancel.
 */
#include "SfxExtractor.h"

#include "bytes/LittleEndian.h"
#include "cab/CabinetReader.h"
#include "lzh/ByteStream.h"
#include "lzh/Crc16.h"
#include "lzh/Decoder.h"
#include "sevenzip/SevenZipReader.h"

#include <algorithm>
#include <array>

namespace zb::sfx {

namespace {

using le::Get16;
using le::Get32;

// The file from a position on, as the decoders pull it.
class FileSource final : public lzh::ByteSource {
public:
    FileSource(FileReader &file, uint64_t position) : file_(file), position_(position) {}
    // Returns 0 both at the end of the file and when a read fails; decoders see either as the end
    // of their input.
    size_t read(uint8_t *buffer, size_t capacity) override
    {
        const uint64_t left = file_.size() > position_ ? file_.size() - position_ : 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(capacity, left));
        if (n == 0 || !file_.readAt(position_, buffer, n))
            return 0;
        position_ += n;
        return n;
    }

private:
    FileReader &file_;
    uint64_t position_;
};

std::vector<uint8_t> ReadUpTo(FileReader &file, uint64_t offset, size_t wanted)
{
    const uint64_t left = file.size() > offset ? file.size() - offset : 0;
    // Near the end of the file fewer bytes come back; a failed read gives an empty vector, just
    // like reading at the end.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(wanted, left)));
    if (!bytes.empty() && !file.readAt(offset, bytes.data(), bytes.size()))
        bytes.clear();
    return bytes;
}

}  // namespace

// Returns where the executable image ends: the largest of the section table's end and every
// section's raw data end. Offset 0x3C of the DOS header points at the 24-byte "PE\0\0" and COFF
// header; its offset 6 gives the section count and offset 20 the optional header size. Each
// 40-byte section header has its raw size at 16 and raw position at 20. Example: sections ending
// at 0x5000 in a 0x9000-byte file give 0x5000.
std::optional<uint64_t> OverlayOffset(FileReader &file)
{
    uint8_t dos[64];
    if (file.size() < sizeof dos || !file.readAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return std::nullopt;
    const uint64_t pe = Get32(dos + 0x3C);
    uint8_t coff[24];
    if (pe + sizeof coff > file.size() || !file.readAt(pe, coff, sizeof coff) || coff[0] != 'P' || coff[1] != 'E'
        || coff[2] != 0 || coff[3] != 0)
        return std::nullopt;
    const unsigned sections = Get16(coff + 6);
    const uint64_t table = pe + sizeof coff + Get16(coff + 20);
    // At most 96 sections are accepted, and the whole section table must lie inside the file.
    if (sections == 0 || sections > 96 || table + sections * 40ull > file.size())
        return std::nullopt;
    uint64_t end = table + sections * 40ull;
    for (unsigned i = 0; i < sections; ++i) {
        uint8_t section[40];
        if (!file.readAt(table + i * 40ull, section, sizeof section))
            return std::nullopt;
        const uint64_t rawSize = Get32(section + 16);
        const uint64_t rawStart = Get32(section + 20);
        // Sections without raw data do not move the end.
        if (rawSize != 0)
            end = std::max(end, rawStart + rawSize);
    }
    if (end > file.size())
        return std::nullopt;
    return end;
}

FoundArchive FindArchive(FileReader &file)
{
    const std::optional<uint64_t> overlay = OverlayOffset(file);
    if (!overlay)
        return {};
    // At most 64 KiB of the overlay are examined. The checks run in order: 7z, cabinet, ZIP (a
    // local header or the end record of an empty archive), then BGA.
    const std::vector<uint8_t> head = ReadUpTo(file, *overlay, 64 * 1024);
    const auto &sevenZip = sevenzip::kSignature;
    if (head.size() >= sizeof sevenZip && std::equal(std::begin(sevenZip), std::end(sevenZip), head.begin()))
        return {ArchiveFormat::SevenZip, *overlay};
    if (head.size() >= 4 && head[0] == 'M' && head[1] == 'S' && head[2] == 'C' && head[3] == 'F')
        return {ArchiveFormat::Cab, *overlay};
    if (head.size() >= 4 && head[0] == 'P' && head[1] == 'K' && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6)))
        return {ArchiveFormat::Zip, *overlay};
    if (IsBgaHeaderAt(file, *overlay))
        return {ArchiveFormat::Bga, *overlay};
    // The LZH header may start later than the overlay, so its position within head is added to the
    // offset.
    if (const std::optional<size_t> first = lzh::FindFirstHeader(head))
        return {ArchiveFormat::Lzh, *overlay + *first};
    return {};
}

// Splits a '/'-separated path into components the target may create. It rejects an absolute or
// empty path, empty components such as in "a//b", "." and "..", and names ending in a dot or
// blank. It also rejects control characters and characters Windows forbids, including '\\' and ':'
// (no drive letters or streams). "dir/" gives {"dir"}; "a/../b" and "/" give nullopt.
std::optional<std::vector<std::u16string>> SafeComponents(const std::u16string &path)
{
    if (path.empty() || path.front() == u'/')
        return std::nullopt;
    std::vector<std::u16string> components;
    std::u16string current;
    const auto finish = [&]() {
        if (current.empty() || current == u"." || current == u"..")
            return false;
        // Windows drops trailing dots and blanks, which would let "..." or
        // "x " name another file than the one checked.
        if (current.back() == u'.' || current.back() == u' ')
            return false;
        components.push_back(current);
        current.clear();
        return true;
    };
    for (const char16_t c : path) {
        if (c == u'/') {
            if (!finish())
                return std::nullopt;
            continue;
        }
        if (c < 0x20 || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>'
            || c == u'|')
            return std::nullopt;
        current += c;
    }
    if (current.empty())  // a folder name ends with "/"
        return components.empty() ? std::nullopt : std::optional(components);
    if (!finish())
        return std::nullopt;
    return components;
}

// Walks the LZH headers one after another from offset. Each member's name is checked only when its
// header is read, so earlier members are already written when a later one fails. The members end
// at an end marker, at the end of the file, or at anything after the first header that is not a
// header. A bad first header reports NoArchive; a bad later header reports BadHeader.
ExtractReport ExtractLzh(FileReader &file, uint64_t offset, ExtractionTarget &target)
{
    ExtractReport report;
    const uint64_t total = file.size() > offset ? file.size() - offset : 0;
    uint64_t at = offset;
    bool first = true;
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        // 4096 bytes are read first; when the parser says it needs more, the header is read again
        // at that length.
        std::vector<uint8_t> bytes = ReadUpTo(file, at, 4096);
        lzh::HeaderParse parse = lzh::ParseHeader(bytes, at);
        if (parse.status == lzh::HeaderStatus::NeedMore && parse.needed > bytes.size()) {
            bytes = ReadUpTo(file, at, parse.needed);
            parse = lzh::ParseHeader(bytes, at);
        }
        // If the reread is still too short, the status stays NeedMore and is reported below as
        // NoArchive or BadHeader.
        if (parse.status == lzh::HeaderStatus::End || (parse.status == lzh::HeaderStatus::NotHeader && !first)
            || (bytes.empty() && !first))
            return report;
        if (parse.status != lzh::HeaderStatus::Ok) {
            report.status = first ? ExtractStatus::NoArchive : ExtractStatus::BadHeader;
            return report;
        }
        first = false;
        const lzh::Header &header = parse.header;
        report.member = target.decodeName(header);
        // A next header beyond the file means this member's data is cut short.
        if (header.nextHeaderOffset() > file.size()) {
            report.status = ExtractStatus::BadData;
            return report;
        }
        const std::optional<std::vector<std::u16string>> components = SafeComponents(report.member);
        if (!components) {
            report.status = ExtractStatus::UnsafeName;
            return report;
        }
        // at moves on before any skip, so skipped links, folders and kept files still advance the
        // walk.
        at = header.nextHeaderOffset();
        if (!header.symlinkTarget.empty()) {
            ++report.skipped;  // links are not made
            continue;
        }
        if (header.isDirectory) {
            if (!target.makeFolder(*components)) {
                report.status = ExtractStatus::WriteFailed;
                return report;
            }
            continue;
        }
        if (!lzh::IsDecodableMethod(header.method)) {
            report.status = ExtractStatus::Unsupported;
            return report;
        }
        const std::vector<std::u16string> parent(components->begin(), components->end() - 1);
        if (!parent.empty() && !target.makeFolder(parent)) {
            report.status = ExtractStatus::WriteFailed;
            return report;
        }
        if (target.exists(*components) && !target.mayOverwrite(*components)) {
            ++report.skipped;
            continue;
        }
        FileSource source(file, header.dataOffset());
        // The decoder's input is capped at the compressed size, so it cannot read into the next
        // header.
        lzh::LimitedSource limited(source, header.compressedSize);
        const std::unique_ptr<lzh::Decoder> decoder =
            lzh::CreateDecoder(header.method, limited, header.originalSize, header.compressedSize);
        if (!decoder || !target.beginFile(*components)) {
            report.status = decoder ? ExtractStatus::WriteFailed : ExtractStatus::Unsupported;
            return report;
        }
        lzh::Crc16 crc;
        uint64_t written = 0;
        for (;;) {
            size_t produced = 0;
            const lzh::DecodeStatus status = decoder->decode(buffer.data(), buffer.size(), &produced);
            crc.update(buffer.data(), produced);
            written += produced;
            if (produced != 0 && !target.writeFile(buffer.data(), produced)) {
                target.endFile(false, std::nullopt, 0);
                report.status = ExtractStatus::WriteFailed;
                return report;
            }
            if (status == lzh::DecodeStatus::Done)
                break;
            // Output beyond the header's original size stops the member as bad data.
            if (status != lzh::DecodeStatus::Ok || written > header.originalSize) {
                target.endFile(false, std::nullopt, 0);
                report.status = ExtractStatus::BadData;
                return report;
            }
            // Progress estimates compressed bytes consumed from the share of output written. For a
            // data offset of 1000 past the start, 500 compressed bytes, an original size of 2000
            // and 1000 bytes written, this gives 1000 + 250 = 1250. The max(1, ...) avoids
            // dividing by zero for empty files.
            const uint64_t done = header.dataOffset() - offset
                + std::min<uint64_t>(header.compressedSize, written * header.compressedSize / std::max<uint64_t>(1, header.originalSize));
            if (!target.progress(done, total)) {
                target.endFile(false, std::nullopt, 0);
                report.status = ExtractStatus::Cancelled;
                return report;
            }
        }
        // The CRC-16 is compared only when the header carries one; the length is always checked.
        if (written != header.originalSize || (header.hasDataCrc && crc.value() != header.dataCrc)) {
            target.endFile(false, std::nullopt, 0);
            report.status = ExtractStatus::BadData;
            return report;
        }
        if (!target.endFile(true, header.modificationTime(), header.attribute)) {
            report.status = ExtractStatus::WriteFailed;
            return report;
        }
        ++report.filesWritten;
        // Between members, progress is the next header's distance from the archive's start.
        if (!target.progress(at - offset, total)) {
            report.status = ExtractStatus::Cancelled;
            return report;
        }
    }
}

namespace {

// The 7z archive as the reader sees it: the file from `offset` on.
class ShiftedInput final : public sevenzip::ArchiveInput {
public:
    // Offsets from the 7z reader count from the archive's start; a read that would run past the
    // end fails instead of coming back short.
    ShiftedInput(FileReader &file, uint64_t offset) : file_(file), offset_(offset) {}
    uint64_t size() const override { return file_.size() > offset_ ? file_.size() - offset_ : 0; }
    bool readAt(uint64_t offset, uint8_t *buffer, size_t count) override
    {
        return offset + count <= size() && file_.readAt(offset_ + offset, buffer, count);
    }

private:
    FileReader &file_;
    uint64_t offset_;
};

// Stopped means the extraction callback returned false; ExtractSevenZip reports the reason
// recorded by the callback instead of this mapping.
ExtractStatus StatusOf(sevenzip::Status status)
{
    switch (status) {
    case sevenzip::Status::Ok: return ExtractStatus::Ok;
    case sevenzip::Status::NotSevenZip: return ExtractStatus::NoArchive;
    case sevenzip::Status::Truncated:
    case sevenzip::Status::Corrupt:
    case sevenzip::Status::CrcMismatch: return ExtractStatus::BadData;
    case sevenzip::Status::UnsupportedMethod:
    case sevenzip::Status::LimitExceeded: return ExtractStatus::Unsupported;
    case sevenzip::Status::Encrypted: return ExtractStatus::Unsupported;  // AES: refused when it is made
    case sevenzip::Status::Stopped: return ExtractStatus::WriteFailed;
    }
    // Reached only for a value outside the listed cases.
    return ExtractStatus::BadData;
}

}  // namespace

// Opens the archive and checks every name, then creates all folders. It streams every file through
// extractAll, whose callback gets data chunks tagged with the entry index. A file is begun on its
// first chunk and ended when a chunk for another index arrives or the extraction ends. A failure
// discards the open file.
ExtractReport ExtractSevenZip(FileReader &file, uint64_t offset, ExtractionTarget &target)
{
    ExtractReport report;
    ShiftedInput input(file, offset);
    sevenzip::Reader reader(input);
    if (const sevenzip::Status opened = reader.open(); opened != sevenzip::Status::Ok) {
        report.status = opened == sevenzip::Status::NotSevenZip ? ExtractStatus::NoArchive : StatusOf(opened);
        return report;
    }
    const std::vector<sevenzip::Entry> &entries = reader.entries();
    // Every name is checked before anything is written.
    std::vector<std::vector<std::u16string>> paths;
    for (const sevenzip::Entry &entry : entries) {
        std::string name = entry.name;
        // Replacing '\\' before decoding is sound for UTF-8, where that byte never occurs inside a
        // multi-byte character.
        std::replace(name.begin(), name.end(), '\\', '/');
        report.member = target.decodeUtf8(name);
        const std::optional<std::vector<std::u16string>> components = SafeComponents(report.member);
        if (!components) {
            report.status = ExtractStatus::UnsafeName;
            return report;
        }
        paths.push_back(*components);
    }
    // Folders are made in entry order before any data; files still create their parents again as
    // they begin.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].directory && !target.makeFolder(paths[i])) {
            report.member = target.decodeUtf8(entries[i].name);
            report.status = ExtractStatus::WriteFailed;
            return report;
        }
    }
    // Progress is the count of decoded bytes against the sum of all entry sizes.
    uint64_t total = 0;
    for (const sevenzip::Entry &entry : entries)
        total += entry.size;

    // A file stays unfinished until the reader has checked its CRC, which is
    // known when the next file's data comes, or when the extraction ends.
    std::optional<size_t> open;
    bool skipping = false;
    uint64_t done = 0;
    ExtractStatus failure = ExtractStatus::Ok;
    // Ends the open file, keeping it when keep is true. Only a failed endFile while keeping
    // returns false; a failure while discarding is ignored. A skipped entry just clears its state.
    const auto finish = [&](bool keep) {
        if (!open)
            return true;
        const sevenzip::Entry &entry = entries[*open];
        open.reset();
        if (skipping) {
            skipping = false;
            return true;
        }
        const uint16_t attributes = entry.hasAttributes ? static_cast<uint16_t>(entry.attributes & 0xFFFF) : 0;
        if (!target.endFile(keep, std::nullopt, attributes))
            return !keep;
        if (keep)
            ++report.filesWritten;
        return true;
    };
    const sevenzip::Status status = reader.extractAll([&](size_t index, const uint8_t *data, size_t size) {
        if (entries[index].directory)
            return true;
        // Also true when no file is open, since an empty optional never equals an index.
        if (open != index) {
            if (!finish(true)) {
                failure = ExtractStatus::WriteFailed;
                return false;
            }
            report.member = target.decodeUtf8(entries[index].name);
            const std::vector<std::u16string> &components = paths[index];
            const std::vector<std::u16string> parent(components.begin(), components.end() - 1);
            if (!parent.empty() && !target.makeFolder(parent)) {
                failure = ExtractStatus::WriteFailed;
                return false;
            }
            // open is set even for a skipped file, so the next finish clears skipping.
            open = index;
            if (target.exists(components) && !target.mayOverwrite(components)) {
                skipping = true;
                ++report.skipped;
            } else if (!target.beginFile(components)) {
                // Cleared so that finish does not end a file that was never begun.
                open.reset();
                failure = ExtractStatus::WriteFailed;
                return false;
            }
        }
        if (skipping)
            return true;
        if (size != 0 && !target.writeFile(data, size)) {
            failure = ExtractStatus::WriteFailed;
            return false;
        }
        done += size;
        if (!target.progress(done, total)) {
            failure = ExtractStatus::Cancelled;
            return false;
        }
        return true;
    });
    if (status == sevenzip::Status::Ok) {
        // The last file is ended only now, after the reader has checked its CRC.
        if (!finish(true))
            report.status = ExtractStatus::WriteFailed;
        return report;
    }
    // The unfinished file is discarded; the Stopped status is turned into the reason the callback
    // recorded.
    finish(false);
    report.status = status == sevenzip::Status::Stopped ? failure : StatusOf(status);
    return report;
}

ExtractReport ExtractCab(FileReader &file, uint64_t offset, ExtractionTarget &target)
{
    ExtractReport report;
    // A cabinet is at most 2 GiB; the stub holds one in memory.
    const uint64_t size = file.size() > offset ? file.size() - offset : 0;
    if (size > (uint64_t{1} << 31)) {
        report.status = ExtractStatus::Unsupported;
        return report;
    }
    // A read failure leaves the image empty and it goes to the parser like any other image.
    std::vector<uint8_t> image = ReadUpTo(file, offset, static_cast<size_t>(size));
    cab::Cabinet cabinet;
    try {
        // A parse failure shows as an exception and is reported as a bad header.
        cabinet = cab::ParseCabinet(image);
    } catch (const std::exception &) {
        report.status = ExtractStatus::BadHeader;
        return report;
    }
    // Names are decoded before "\\" is taken for a separator: in CP932 it is
    // also the second byte of characters such as 表.
    const auto nameOf = [&target](const cab::CabinetFile &entry) {
        std::u16string name =
            (entry.attributes & cab::kAttribNameIsUtf) ? target.decodeUtf8(entry.name) : target.decodeCp932(entry.name);
        std::replace(name.begin(), name.end(), u'\\', u'/');
        return name;
    };
    std::vector<std::vector<std::u16string>> paths;
    for (const cab::CabinetFile &entry : cabinet.files) {
        report.member = nameOf(entry);
        const std::optional<std::vector<std::u16string>> components = SafeComponents(report.member);
        if (!components) {
            report.status = ExtractStatus::UnsafeName;
            return report;
        }
        paths.push_back(*components);
    }
    uint64_t total = 0;
    for (const cab::CabinetFile &entry : cabinet.files)
        total += entry.size;
    uint64_t done = 0;
    // Each folder is decoded block by block, once, and its files are written
    // as their bytes come, in the order of their offsets.
    for (size_t folder = 0; folder < cabinet.folders.size(); ++folder) {
        // The files of this folder, sorted by their offset in the decoded data; stable_sort keeps
        // entries with equal offsets in cabinet order.
        std::vector<size_t> order;
        for (size_t i = 0; i < cabinet.files.size(); ++i) {
            if (cabinet.folderOf(cabinet.files[i]) == folder)
                order.push_back(i);
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return cabinet.files[a].folderOffset < cabinet.files[b].folderOffset;
        });
        bool writing = false;  // a file is begun and not ended
        try {
            std::optional<cab::FolderDecoder> decoder;
            std::span<const uint8_t> block;
            uint64_t blockStart = 0;  // the folder offset of block's first byte
            for (const size_t i : order) {
                const cab::CabinetFile &entry = cabinet.files[i];
                report.member = nameOf(entry);
                const std::vector<std::u16string> &components = paths[i];
                const std::vector<std::u16string> parent(components.begin(), components.end() - 1);
                if (!parent.empty() && !target.makeFolder(parent)) {
                    report.status = ExtractStatus::WriteFailed;
                    return report;
                }
                // A skipped file still walks its bytes through the decoded blocks, and its size
                // counts towards progress.
                const bool skip = target.exists(components) && !target.mayOverwrite(components);
                if (skip)
                    ++report.skipped;
                if (!skip && !target.beginFile(components)) {
                    report.status = ExtractStatus::WriteFailed;
                    return report;
                }
                writing = !skip;
                // A file that starts before the current block (two entries
                // sharing data) is read again from the folder's start.
                if (!decoder || entry.folderOffset < blockStart) {
                    decoder.emplace(cabinet, image, folder);
                    block = decoder->next();
                    blockStart = 0;
                }
                uint64_t at = entry.folderOffset;
                const uint64_t end = at + entry.size;
                while (at < end) {
                    // Moves to the block containing at. Example: block 32768..65535 and at = 40000
                    // with end = 50000 give from = 7232 and n = min(25536, 10000) = 10000.
                    while (!block.empty() && at >= blockStart + block.size()) {
                        blockStart += block.size();
                        block = decoder->next();
                    }
                    // The decoder returns an empty block once the folder's data is used up.
                    if (block.empty()) {  // the file runs past the folder's data
                        if (writing)
                            target.endFile(false, std::nullopt, 0);
                        report.status = ExtractStatus::BadData;
                        return report;
                    }
                    const size_t from = static_cast<size_t>(at - blockStart);
                    const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size() - from, end - at));
                    if (!skip && !target.writeFile(block.data() + from, n)) {
                        target.endFile(false, std::nullopt, 0);
                        report.status = ExtractStatus::WriteFailed;
                        return report;
                    }
                    at += n;
                    if (!target.progress(done + (at - entry.folderOffset), total)) {
                        if (writing)
                            target.endFile(false, std::nullopt, 0);
                        report.status = ExtractStatus::Cancelled;
                        return report;
                    }
                }
                // Skipped files count too, so progress reaches total.
                done += entry.size;
                if (skip)
                    continue;
                // Cleared before endFile so that an exception afterwards does not end the same
                // file again.
                writing = false;
                if (!target.endFile(true, lzh::DosDateTimeToUnix(uint32_t{entry.dosDate} << 16 | entry.dosTime),
                                    entry.attributes)) {
                    report.status = ExtractStatus::WriteFailed;
                    return report;
                }
                ++report.filesWritten;
            }
        } catch (const std::exception &) {
            if (writing)
                target.endFile(false, std::nullopt, 0);
            report.status = ExtractStatus::BadData;
            return report;
        }
    }
    return report;
}

ExtractReport ExtractFound(FileReader &file, const FoundArchive &found, ExtractionTarget &target)
{
    // Any format outside the listed cases, including None, reports NoArchive.
    switch (found.format) {
    case ArchiveFormat::Lzh: return ExtractLzh(file, found.offset, target);
    case ArchiveFormat::SevenZip: return ExtractSevenZip(file, found.offset, target);
    case ArchiveFormat::Cab: return ExtractCab(file, found.offset, target);
    case ArchiveFormat::Zip: return ExtractZip(file, found.offset, target);
    case ArchiveFormat::Bga: return ExtractBga(file, found.offset, target);
    case ArchiveFormat::None: break;
    }
    ExtractReport report;
    report.status = ExtractStatus::NoArchive;
    return report;
}

}  // namespace zb::sfx
