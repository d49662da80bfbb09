/*
 * Parses a cabinet image held in memory into header, folder, file and data-block records, checking
 * each field and offset against the image, and decodes a folder's stored or MSZIP blocks.
 * ParseCabinet reads through Cursor, which throws CabError naming the part when bytes run out, and
 * keeps each block's payload offset and checksum verdict rather than its bytes. FolderDecoder
 * later reads those payloads through a reference to the parsed folder and a span of the image, so
 * both must outlive it.
 */
#include "cab/CabinetReader.h"

#include "bytes/LittleEndian.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace zb::cab {

namespace {

// Bounds-checked little-endian reads over the image.
class Cursor {
public:
    Cursor(std::span<const std::uint8_t> image, std::size_t at) : image_(image), at_(at) {}

    std::size_t at() const { return at_; }

    void need(std::size_t n, const char *what) const
    {
        // Tests at_ against the size first and then compares a subtraction, so neither the
        // difference can wrap nor at_ + n overflow.
        if (at_ > image_.size() || image_.size() - at_ < n) {
            throw CabError(std::string("cabinet truncated in ") + what);
        }
    }
    std::uint8_t u8(const char *what)
    {
        need(1, what);
        return image_[at_++];
    }
    std::uint16_t u16(const char *what)
    {
        need(2, what);
        const std::uint16_t v = le::Get16(image_.data() + at_);
        at_ += 2;
        return v;
    }
    std::uint32_t u32(const char *what)
    {
        need(4, what);
        const std::uint32_t v = le::Get32(image_.data() + at_);
        at_ += 4;
        return v;
    }
    void skip(std::size_t n, const char *what)
    {
        need(n, what);
        at_ += n;
    }
    std::string cstring(const char *what)
    {
        // At most 256 bytes are searched, 255 name bytes and the NUL, clamped to the image end: a
        // 255-byte name is read, 256 bytes without a NUL throw.
        const std::size_t limit = std::min(image_.size(), at_ + kMaxNameBytes + 1);
        for (std::size_t i = at_; i < limit; ++i) {
            if (image_[i] == 0) {
                std::string s(reinterpret_cast<const char *>(image_.data() + at_), i - at_);
                at_ = i + 1;
                return s;
            }
        }
        throw CabError(std::string("unterminated or overlong ") + what);
    }

private:
    std::span<const std::uint8_t> image_;
    std::size_t at_;
};

struct InflateStream {
    z_stream z{};
    InflateStream()
    {
        // Negative window bits select raw deflate with no zlib header, which is what an MSZIP
        // block carries after its CK.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            throw CabError("cannot start the inflater");
        }
    }
    ~InflateStream() { inflateEnd(&z); }
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;
};

}  // namespace

std::size_t Cabinet::folderOf(const CabinetFile &file) const
{
    // Files continued from the previous cabinet begin in folder 0, those continued to the next end
    // in the last one; with no folders the answer 0 indexes nothing.
    switch (file.iFolder) {
    case kFolderContinuedFromPrev:
    case kFolderContinuedPrevAndNext:
        return 0;
    case kFolderContinuedToNext:
        return folders.empty() ? 0 : folders.size() - 1;
    default:
        return file.iFolder;
    }
}

Cabinet ParseCabinet(std::span<const std::uint8_t> image)
{
    Cabinet cab;
    CabinetHeader &h = cab.header;
    Cursor c(image, 0);
    c.need(kHeaderSize, "the header");
    if (!std::equal(std::begin(kSignature), std::end(kSignature), image.begin())) {
        throw CabError("not a cabinet (no MSCF signature)");
    }
    c.skip(4, "the header");
    if (c.u32("the header") != 0) {
        throw CabError("reserved1 is not zero");
    }
    h.cbCabinet = c.u32("the header");
    c.skip(4, "the header");
    h.coffFiles = c.u32("the header");
    c.skip(4, "the header");
    h.versionMinor = c.u8("the header");
    h.versionMajor = c.u8("the header");
    h.cFolders = c.u16("the header");
    h.cFiles = c.u16("the header");
    h.flags = c.u16("the header");
    h.setId = c.u16("the header");
    h.iCabinet = c.u16("the header");
    // The stored size must equal the image's length exactly, so a cut or padded image fails here.
    if (h.cbCabinet != image.size()) {
        throw CabError("cbCabinet differs from the cabinet's size");
    }
    if (h.versionMajor != 1 || h.versionMinor != 3) {
        throw CabError("unknown cabinet version");
    }
    if (h.flags & ~(kFlagPrevCabinet | kFlagNextCabinet | kFlagReservePresent)) {
        throw CabError("unknown header flags");
    }
    if (h.flags & kFlagReservePresent) {
        h.cbCFHeader = c.u16("the reserve sizes");
        h.cbCFFolder = c.u8("the reserve sizes");
        h.cbCFData = c.u8("the reserve sizes");
        if (h.cbCFHeader > 60000) {
            throw CabError("header reserve larger than 60000 bytes");
        }
        c.skip(h.cbCFHeader, "the header reserve");
    }
    if (h.flags & kFlagPrevCabinet) {
        h.prevCabinet = c.cstring("previous cabinet name");
        h.prevDisk = c.cstring("previous disk name");
    }
    if (h.flags & kFlagNextCabinet) {
        h.nextCabinet = c.cstring("next cabinet name");
        h.nextDisk = c.cstring("next disk name");
    }
    if (h.cFolders == 0 && h.cFiles != 0) {
        throw CabError("files without a folder");
    }

    // Tables are read entry by entry: counts are not trusted before the bytes are there.
    for (std::size_t i = 0; i < h.cFolders; ++i) {
        CabinetFolder f;
        f.coffCabStart = c.u32("a folder entry");
        f.cCFData = c.u16("a folder entry");
        f.typeCompress = c.u16("a folder entry");
        c.skip(h.cbCFFolder, "a folder reserve");
        cab.folders.push_back(f);
    }
    // The file table must start right after the folder table; no gap or overlap is allowed.
    if (c.at() != h.coffFiles) {
        throw CabError("coffFiles does not follow the folder table");
    }
    for (std::size_t i = 0; i < h.cFiles; ++i) {
        CabinetFile &f = cab.files.emplace_back();
        f.size = c.u32("a file entry");
        f.folderOffset = c.u32("a file entry");
        f.iFolder = c.u16("a file entry");
        f.dosDate = c.u16("a file entry");
        f.dosTime = c.u16("a file entry");
        f.attributes = c.u16("a file entry");
        f.name = c.cstring("file name");
        if (f.name.empty()) {
            throw CabError("a file without a name");
        }
        // 0xFFFF sets both flags, and each continuation needs the matching neighbour flag in the
        // header.
        const bool fromPrev = f.iFolder == kFolderContinuedFromPrev || f.iFolder == kFolderContinuedPrevAndNext;
        const bool toNext = f.iFolder == kFolderContinuedToNext || f.iFolder == kFolderContinuedPrevAndNext;
        if ((fromPrev && !(h.flags & kFlagPrevCabinet)) || (toNext && !(h.flags & kFlagNextCabinet))) {
            throw CabError("a continued file in a cabinet without that neighbour");
        }
        // Continued files carry a marker, not an index, so only the others are checked against
        // cFolders.
        if (!fromPrev && !toNext && f.iFolder >= h.cFolders) {
            throw CabError("a file in a folder that does not exist");
        }
        // Summed in 64 bits so two large 32-bit fields cannot wrap; the limit is 65535 × 32768 = 2
        // 147 450 880 bytes.
        if (std::uint64_t{f.folderOffset} + f.size > kMaxFolderBytes) {
            throw CabError("a file beyond the largest folder");
        }
    }
    const std::size_t tablesEnd = c.at();

    std::size_t expected = tablesEnd; // blocks follow the tables folder by folder
    for (CabinetFolder &f : cab.folders) {
        // The first folder's data must start where the tables end and each later one where the
        // previous folder's last block ends: tables ending at offset 120 require coffCabStart 120.
        if (f.coffCabStart != expected) {
            throw CabError("a folder's data does not start where the previous one ends");
        }
        Cursor d(image, f.coffCabStart);
        for (std::size_t i = 0; i < f.cCFData; ++i) {
            CabinetDataBlock &b = f.blocks.emplace_back();
            b.csum = d.u32("a data block");
            b.cbData = d.u16("a data block");
            b.cbUncomp = d.u16("a data block");
            d.skip(h.cbCFData, "a data block reserve");
            b.payloadOffset = d.at();
            d.skip(b.cbData, "a data block");
            // The subspan lies in the image because the skip just checked cbData bytes; a bad
            // checksum is only recorded, and FolderDecoder throws when it reaches that block.
            b.checksumOk = b.csum == 0 ||
                           b.csum == DataBlockChecksum(image.subspan(b.payloadOffset, b.cbData), b.cbData, b.cbUncomp);
            if (b.cbUncomp > kBlockSize) {
                throw CabError("a data block larger than 32 KiB");
            }
            // An empty cbUncomp marks a block split into the next cabinet, allowed only as the
            // last block of the last folder of a cabinet that has a next one.
            if (b.cbUncomp == 0 && !(i + 1 == f.cCFData && &f == &cab.folders.back() &&
                                     (h.flags & kFlagNextCabinet))) {
                throw CabError("a split data block that is not the cabinet's last");
            }
        }
        expected = d.at();
    }
    // Together with the cbCabinet check, the last block must end at the image's last byte.
    if (expected != image.size()) {
        throw CabError("bytes after the last data block");
    }
    return cab;
}

struct FolderDecoder::Inflater : InflateStream {};

namespace {

const CabinetFolder &FolderAt(const Cabinet &cabinet, std::size_t index)
{
    if (index >= cabinet.folders.size()) {
        throw CabError("no such folder");
    }
    return cabinet.folders[index];
}

}  // namespace

FolderDecoder::FolderDecoder(const Cabinet &cabinet, std::span<const std::uint8_t> image, std::size_t index)
    : folder_(FolderAt(cabinet, index)), image_(image), type_(folder_.typeCompress & 0x000F)
{
    if (type_ != kCompressNone && type_ != kCompressMsZip) {
        throw CabError("folder compression is neither stored nor MSZIP");
    }
}

FolderDecoder::~FolderDecoder() = default;

std::span<const std::uint8_t> FolderDecoder::next()
{
    if (block_ == folder_.blocks.size()) {
        return {};
    }
    const CabinetDataBlock &b = folder_.blocks[block_];
    if (!b.checksumOk) {
        throw CabError("data block checksum mismatch");
    }
    if (b.cbUncomp == 0) {
        throw CabError("the folder continues in the next cabinet");
    }
    const std::uint8_t *payload = image_.data() + b.payloadOffset;
    std::span<const std::uint8_t> out;
    if (type_ == kCompressNone) {
        if (b.cbData != b.cbUncomp) {
            throw CabError("a stored block whose sizes differ");
        }
        // A stored block is handed out as a view into the image, without a copy.
        out = {payload, b.cbData};
    } else {
        if (b.cbData < 2 || payload[0] != 'C' || payload[1] != 'K') {
            throw CabError("an MSZIP block without its CK signature");
        }
        // Each block is a deflate stream of its own whose dictionary is the
        // 32 KiB of output before it.
        if (!inflater_) {
            // Created on the first MSZIP block only, so that block starts with no dictionary;
            // every later block resets it and preloads the history.
            inflater_ = std::make_unique<Inflater>();
        } else {
            inflateReset(&inflater_->z);
            inflateSetDictionary(&inflater_->z, history_.data(), static_cast<uInt>(history_.size()));
        }
        blockOutput_.resize(b.cbUncomp);
        z_stream &z = inflater_->z;
        z.next_in = const_cast<Bytef *>(payload + 2);
        z.avail_in = b.cbData - 2u;
        z.next_out = blockOutput_.data();
        z.avail_out = b.cbUncomp;
        const int rc = inflate(&z, Z_FINISH);
        // The stream must end exactly as cbUncomp bytes are filled: output that falls short or
        // would run past it fails.
        if (rc != Z_STREAM_END || z.avail_out != 0) {
            throw CabError("bad MSZIP data");
        }
        // Keeps the last 32768 output bytes: a full block replaces the history, while a 1000-byte
        // block after a full history is appended and the first 1000 bytes dropped.
        if (blockOutput_.size() >= kBlockSize) {
            history_.assign(blockOutput_.end() - kBlockSize, blockOutput_.end());
        } else {
            history_.insert(history_.end(), blockOutput_.begin(), blockOutput_.end());
            if (history_.size() > kBlockSize) {
                history_.erase(history_.begin(), history_.end() - kBlockSize);
            }
        }
        out = blockOutput_;
    }
    ++block_;
    position_ += out.size();
    return out;
}

std::vector<std::uint8_t> DecodeFolder(const Cabinet &cabinet, std::span<const std::uint8_t> image,
                                       std::size_t index, std::size_t maxBytes)
{
    FolderDecoder decoder(cabinet, image, index);
    std::vector<std::uint8_t> out;
    // A zero-size block throws and a stored block's cbData equals its nonzero cbUncomp, so the
    // first empty span is the end.
    for (std::span<const std::uint8_t> block = decoder.next(); !block.empty(); block = decoder.next()) {
        // The limit is checked before the insert, so out never grows past maxBytes.
        if (out.size() + block.size() > maxBytes) {
            throw CabError("folder larger than the output limit");
        }
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

}  // namespace zb::cab
