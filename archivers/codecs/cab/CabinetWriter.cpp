// CabinetWriter: files stream into folders, a folder's data into CFDATA
// blocks (stored or MSZIP), and each block into the cabinet being filled,
// split over the next cabinets of a spanning set where it does not fit. The
// writer's state is declared in CabinetWriterImpl.h; each cabinet is laid out
// and written by CabinetOutput.cpp.

#include "cab/CabinetWriter.h"

#include "bytes/LittleEndian.h"
#include "cab/CabinetWriterImpl.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace zb::cab {

namespace {

// The bytes of a CFFILE with this name.
std::uint64_t EntryBytes(const std::string &name)
{
    return kFileFixedSize + name.size() + 1;
}

}  // namespace

CabinetWriter::Impl::Impl(std::filesystem::path single, std::optional<SpanningSet> set, WriterOptions options)
    : single_(std::move(single)), set_(std::move(set)), options_(std::move(options)),
      compression_(options_.compression), level_(options_.level)
{
    if (set_) {
        if (set_->maxCabinetSize < kMinSpanningCabinetSize) {
            throw CabError("the maximum cabinet size of a spanning set must be at least " +
                           std::to_string(kMinSpanningCabinetSize) + " bytes");
        }
        if (set_->baseName.empty()) {
            throw CabError("a spanning set needs a base name");
        }
        maxSize_ = std::min<std::uint64_t>(set_->maxCabinetSize, std::numeric_limits<std::uint32_t>::max());
        checkName(set_->cabinetName(1), "a cabinet name");
    } else {
        maxSize_ = std::numeric_limits<std::uint32_t>::max();
    }
    checkCompression(compression_, level_);
    const std::filesystem::path outFolder = set_ ? set_->folder : single_.parent_path();
    spool_.emplace(options_.spoolFolder.empty()
                       ? (outFolder.empty() ? std::filesystem::path(".") : outFolder)
                       : options_.spoolFolder);
    openCabinet(1);
}

CabinetWriter::Impl::~Impl()
{
    if (!finished_) {
        removeWritten();
    }
}

void CabinetWriter::Impl::beginFile(const FileEntry &entry)
{
    checkUsable();
    if (inFile_) {
        throw CabError("beginFile while a file is open");
    }
    if (entry.name.empty()) {
        throw CabError("a file needs a name");
    }
    checkName(entry.name, "a file name");
    if (entry.sizeHint && *entry.sizeHint > kMaxFolderBytes) {
        throw CabError("file too large for a cabinet (at most 2 GiB - 32 KiB): " + entry.name);
    }
    try {
        prepareFolderFor(entry);
        FileRec rec;
        rec.serial = ++serials_;
        rec.entry = entry;
        rec.offset = folder_.bytes;
        folder_.files.push_back(std::move(rec));
        ++unlisted_;
        inFile_ = true;
    } catch (...) {
        broken_ = true;
        throw;
    }
}

void CabinetWriter::Impl::write(std::span<const std::uint8_t> data)
{
    checkUsable();
    if (!inFile_) {
        throw CabError("write outside a file");
    }
    try {
        FileRec &cur = folder_.files.back();
        while (!data.empty()) {
            if (folder_.bytes + 1 > folderCapacity()) {
                throw CabError("file too large for a cabinet folder (at most 2 GiB - 32 KiB): " +
                               cur.entry.name);
            }
            const std::size_t room = kBlockSize - folder_.pending.size();
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(
                {room, data.size(), folderCapacity() - folder_.bytes}));
            folder_.pending.insert(folder_.pending.end(), data.begin(), data.begin() + n);
            data = data.subspan(n);
            folder_.bytes += n;
            // The current file is the newest record; blocks placed below
            // never retire it while it is open.
            folder_.files.back().size += n;
            if (folder_.pending.size() == kBlockSize) {
                flushBlock();
            }
        }
    } catch (...) {
        broken_ = true;
        throw;
    }
}

void CabinetWriter::Impl::endFile()
{
    checkUsable();
    if (!inFile_) {
        throw CabError("endFile without beginFile");
    }
    try {
        FileRec &cur = folder_.files.back();
        cur.done = true;
        inFile_ = false;
        if (cur.listedIn == cabinet_.number) {
            CabEntry &e = cabinet_.entries[cur.entryIndex];
            e.size = cur.size;
            e.sizeKnown = true;
        }
        applyPatches(cur.serial, cur.size);
    } catch (...) {
        broken_ = true;
        throw;
    }
}

void CabinetWriter::Impl::startNewFolder()
{
    checkUsable();
    newFolderRequested_ = true;
}

void CabinetWriter::Impl::setCompression(Compression compression, int level)
{
    checkUsable();
    checkCompression(compression, level);
    if (compression != compression_ || level != level_) {
        compression_ = compression;
        level_ = level;
        newFolderRequested_ = true;
    }
}

std::vector<std::filesystem::path> CabinetWriter::Impl::finish()
{
    checkUsable();
    if (inFile_) {
        throw CabError("finish while a file is open");
    }
    try {
        closeFolder();
        writeCabinet(false);
        finished_ = true;
        return written_;
    } catch (...) {
        broken_ = true;
        throw;
    }
}

void CabinetWriter::Impl::abort()
{
    broken_ = true;
    removeWritten();
}

void CabinetWriter::Impl::checkUsable() const
{
    if (finished_) {
        throw CabError("the cabinet writer has finished");
    }
    if (broken_) {
        throw CabError("the cabinet writer stopped after an error");
    }
}

void CabinetWriter::Impl::checkCompression(Compression compression, int level)
{
    if (compression != Compression::Store && compression != Compression::MsZip) {
        throw CabError("unsupported cabinet compression");
    }
    if (compression == Compression::MsZip && (level < 0 || level > 9)) {
        throw CabError("MSZIP level must be 0 to 9");
    }
}

std::uint64_t CabinetWriter::Impl::folderCapacity() const
{
    return std::uint64_t{kMaxBlocksPerFolder - folder_.splits} * kBlockSize;
}

void CabinetWriter::Impl::prepareFolderFor(const FileEntry &entry)
{
    if (folder_.open) {
        const bool tooBig = entry.sizeHint && folder_.bytes + *entry.sizeHint > folderCapacity();
        if (newFolderRequested_ || folder_.crossed || tooBig || !roomToJoinFolder(entry)) {
            closeFolder();
        }
    }
    // Room for one more CFFILE in this cabinet, counting files not yet listed.
    if (cabinet_.entries.size() + unlisted_ + 1 > kMaxFilesPerCabinet) {
        if (!set_) {
            throw CabError("too many files for one cabinet (at most 65535)");
        }
        closeFolder();
        writeCabinet(true);
        openCabinet(cabinet_.number + 1);
    }
    if (!folder_.open) {
        openFolder();
    }
}

// Whether a new file may join the open folder: should the pending block
// have to be split, its first part must fit in this cabinet with the
// entries of all files starting in it.
bool CabinetWriter::Impl::roomToJoinFolder(const FileEntry &entry) const
{
    if (!set_) {
        return true;
    }
    std::uint64_t need = cabinetBytesSoFar() + EntryBytes(entry.name) + kDataHeaderSize + 1 +
                         (folderInCabinet() ? 0 : kFolderSize);
    for (const FileRec &f : folder_.files) {
        if (f.listedIn == 0) {
            need += EntryBytes(f.entry.name);
        }
    }
    return need <= maxSize_;
}

void CabinetWriter::Impl::openFolder()
{
    folder_ = FolderState{};
    folder_.open = true;
    folder_.serial = ++serials_;
    folder_.compression = compression_;
    if (compression_ == Compression::MsZip) {
        folder_.encoder = std::make_unique<MsZipEncoder>(level_);
    }
    folder_.pending.reserve(kBlockSize);
    newFolderRequested_ = false;
}

void CabinetWriter::Impl::closeFolder()
{
    if (!folder_.open) {
        return;
    }
    if (!folder_.pending.empty()) {
        flushBlock();
    }
    if (unlisted_ > 0) {
        placeEmptyTail();
    }
    folder_.open = false;
    folder_.files.clear();
    folder_.dictionary.clear();
    folder_.pending.clear();
}

void CabinetWriter::Impl::compress(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> data,
                                   std::vector<std::uint8_t> &payload)
{
    if (folder_.compression == Compression::MsZip) {
        folder_.encoder->encode(dictionary, data, payload);
    } else {
        payload.assign(data.begin(), data.end());
    }
}

void CabinetWriter::Impl::flushBlock()
{
    const std::uint64_t start = folder_.bytes - folder_.pending.size();
    compress(folder_.dictionary, folder_.pending, payload_);
    placeBlock(start, !folder_.dictionary.empty());
    folder_.dictionary.swap(folder_.pending);
    folder_.pending.clear();
    retireFiles(start + folder_.dictionary.size());
}

// Drops the finished files that no later block overlaps.
void CabinetWriter::Impl::retireFiles(std::uint64_t placedEnd)
{
    while (!folder_.files.empty()) {
        const FileRec &f = folder_.files.front();
        if (!f.done || f.listedIn == 0 || f.offset + f.size > placedEnd) {
            break;
        }
        folder_.files.pop_front();
    }
}

// The files that the block [start, end) must be listed with.
std::vector<CabinetWriter::Impl::FileRec *> CabinetWriter::Impl::filesOverlapping(std::uint64_t start,
                                                                                  std::uint64_t end)
{
    std::vector<FileRec *> out;
    for (FileRec &f : folder_.files) {
        const bool overlaps = f.size > 0 ? (f.offset < end && f.offset + f.size > start)
                                         : (f.listedIn == 0 && f.offset >= start && f.offset <= end);
        if (overlaps) {
            out.push_back(&f);
        }
    }
    return out;
}

std::uint64_t CabinetWriter::Impl::newEntryBytes(const std::vector<FileRec *> &files) const
{
    std::uint64_t n = 0;
    for (const FileRec *f : files) {
        if (f->listedIn != cabinet_.number) {
            n += EntryBytes(f->entry.name);
        }
    }
    return n;
}

bool CabinetWriter::Impl::folderInCabinet() const
{
    return !cabinet_.folders.empty() && cabinet_.folders.back().serial == folder_.serial;
}

void CabinetWriter::Impl::addFolderToCabinet()
{
    if (folderInCabinet()) {
        return;
    }
    if (cabinet_.folders.size() >= kMaxFoldersPerCabinet) {
        throw CabError("too many folders for one cabinet");
    }
    CabFolder f;
    f.serial = folder_.serial;
    f.typeCompress = static_cast<std::uint16_t>(folder_.compression);
    f.firstBlockAt = spool_->size();
    cabinet_.folders.push_back(f);
    cabinet_.tableBytes += kFolderSize;
}

void CabinetWriter::Impl::listFile(FileRec &f)
{
    if (f.listedIn == cabinet_.number) {
        return;
    }
    CabEntry e;
    e.serial = f.serial;
    e.name = f.entry.name;
    e.dosDate = f.entry.dosDate;
    e.dosTime = f.entry.dosTime;
    e.attributes = f.entry.attributes;
    e.offset = f.offset;
    e.size = f.size;
    e.sizeKnown = f.done;
    e.folder = static_cast<std::uint16_t>(cabinet_.folders.size() - 1);
    e.fromPrev = f.listedIn != 0;
    if (f.listedIn == 0) {
        --unlisted_;
    }
    cabinet_.entries.push_back(std::move(e));
    cabinet_.tableBytes += EntryBytes(f.entry.name);
    f.listedIn = cabinet_.number;
    f.entryIndex = cabinet_.entries.size() - 1;
}

void CabinetWriter::Impl::appendDataRecord(std::span<const std::uint8_t> bytes, std::uint16_t cbUncomp)
{
    const auto cbData = static_cast<std::uint16_t>(bytes.size());
    const std::uint32_t csum = DataBlockChecksum(bytes, cbData, cbUncomp);
    std::uint8_t head[kDataHeaderSize];
    le::Put32(head, csum);
    le::Put16(head + 4, cbData);
    le::Put16(head + 6, cbUncomp);
    spool_->append(head, sizeof head);
    spool_->append(bytes.data(), bytes.size());
    cabinet_.folders.back().blocks += 1;
}

// Puts the block in payload_ (uncompressed: the pending data starting at
// folder offset `start`) into the cabinet being filled, splitting it over
// the next cabinets as needed.
//
// A block split over cabinets ties the folder's parts together through one
// file: the last one with data in the block. It is listed in every cabinet
// the block (and the rest of the file) reaches, marked as continued; the
// other files of the block are listed in the first cabinet only. So the
// part of a folder at the start of a cabinet holds that one file, and the
// folder is closed when the file ends. Readers match the continued files
// of two parts to join them, and count the split block once.
void CabinetWriter::Impl::placeBlock(std::uint64_t start, bool hadDictionary)
{
    const auto uncompressed = static_cast<std::uint16_t>(folder_.pending.size());
    std::vector<FileRec *> files = filesOverlapping(start, start + uncompressed);
    std::span<const std::uint8_t> rest(payload_);
    // A full block written while its file is open may be followed by more
    // of the folder: leave room for that block's first part.
    const std::uint64_t keep = (uncompressed == kBlockSize && inFile_) ? kDataHeaderSize + 1 : 0;
    bool split = false;
    for (;;) {
        const std::uint64_t fixed = cabinetBytesSoFar() + newEntryBytes(files) +
                                    (folderInCabinet() ? 0 : kFolderSize);
        const std::uint64_t room = fixed < maxSize_ ? maxSize_ - fixed : 0;
        if (room >= kDataHeaderSize + rest.size() + (set_ && rest.size() >= 2 ? keep : 0)) {
            addFolderToCabinet();
            for (FileRec *f : files) {
                listFile(*f);
            }
            appendDataRecord(rest, uncompressed);
            folder_.blocks += 1;
            return;
        }
        if (!set_) {
            throw CabError("the cabinet would be larger than 4 GiB; write a spanning set");
        }
        if (room >= kDataHeaderSize + 1 && rest.size() >= 2) {
            // The first part here, marked with cbUncomp 0; the rest
            // follows at the start of the next cabinet.
            // Empty files after the spanning one wait for the folder's end.
            while (files.back()->size == 0) {
                files.pop_back();
            }
            FileRec *spanning = files.back();
            addFolderToCabinet();
            for (FileRec *f : files) {
                listFile(*f);
            }
            cabinet_.entries[spanning->entryIndex].toNext = true;
            const std::size_t part = std::min<std::size_t>(static_cast<std::size_t>(room - kDataHeaderSize),
                                                           rest.size() - 1);
            appendDataRecord(rest.first(part), 0);
            rest = rest.subspan(part);
            if (!split) {
                folder_.splits += 1;
                split = true;
            }
            folder_.crossed = true;
            files.assign(1, spanning);
            writeCabinet(true);
            openCabinet(cabinet_.number + 1);
            continue;
        }
        // Not even a part of the block fits. Files of the folder running
        // on into this block always leave room for one (see `keep` and
        // prepareFolderFor), so the block starts its files: the folder
        // starts afresh with it in the next cabinet.
        for (FileRec *f : files) {
            if (f->listedIn != 0) {
                throw CabError("internal error: a continued file without room for its block");
            }
        }
        if (cabinet_.entries.empty() && cabinet_.folders.empty()) {
            throw CabError("the maximum cabinet size is too small for the files of one block");
        }
        writeCabinet(true);
        openCabinet(cabinet_.number + 1);
        restartFolderAt(start);
        if (hadDictionary) {
            compress({}, folder_.pending, payload_);
            rest = std::span<const std::uint8_t>(payload_);
            hadDictionary = false;
        }
        start = 0;
    }
}

void CabinetWriter::Impl::restartFolderAt(std::uint64_t start)
{
    folder_.serial = ++serials_;
    folder_.bytes -= start;
    folder_.blocks = 0;
    folder_.splits = 0;
    folder_.crossed = false;
    while (!folder_.files.empty()) {
        const FileRec &f = folder_.files.front();
        if (f.listedIn == 0 || !f.done || f.offset + f.size > start) {
            break;
        }
        folder_.files.pop_front();
    }
    for (FileRec &f : folder_.files) {
        f.offset -= start;
    }
}

// Lists the empty files added after the folder's last byte.
void CabinetWriter::Impl::placeEmptyTail()
{
    std::vector<FileRec *> files = filesOverlapping(folder_.bytes, folder_.bytes);
    if (folder_.crossed) {
        // The folder's part here belongs to its spanning file alone.
        restartFolderAt(folder_.bytes);
    }
    const std::uint64_t need = cabinetBytesSoFar() + newEntryBytes(files) +
                               (folderInCabinet() ? 0 : kFolderSize);
    if (need > maxSize_) {
        if (!set_) {
            throw CabError("the cabinet would be larger than 4 GiB; write a spanning set");
        }
        if (cabinet_.entries.empty() && cabinet_.folders.empty()) {
            throw CabError("the maximum cabinet size is too small for the file table");
        }
        writeCabinet(true);
        openCabinet(cabinet_.number + 1);
        restartFolderAt(folder_.bytes);
        if (cabinetBytesSoFar() + newEntryBytes(files) + kFolderSize > maxSize_) {
            throw CabError("the maximum cabinet size is too small for the file table");
        }
    }
    addFolderToCabinet();
    for (FileRec *f : files) {
        listFile(*f);
    }
}

CabinetWriter::CabinetWriter(std::filesystem::path cabinet, WriterOptions options)
    : impl_(std::make_unique<Impl>(std::move(cabinet), std::nullopt, std::move(options)))
{
}

CabinetWriter::CabinetWriter(SpanningSet set, WriterOptions options)
    : impl_(std::make_unique<Impl>(std::filesystem::path{}, std::move(set), std::move(options)))
{
}

CabinetWriter::~CabinetWriter() = default;

void CabinetWriter::beginFile(const FileEntry &entry) { impl_->beginFile(entry); }
void CabinetWriter::write(std::span<const std::uint8_t> data) { impl_->write(data); }
void CabinetWriter::endFile() { impl_->endFile(); }
void CabinetWriter::startNewFolder() { impl_->startNewFolder(); }
void CabinetWriter::setCompression(Compression compression, int level)
{
    impl_->setCompression(compression, level);
}
std::vector<std::filesystem::path> CabinetWriter::finish() { return impl_->finish(); }
void CabinetWriter::abort() { impl_->abort(); }

void CabinetWriter::addFile(const FileEntry &entry, std::span<const std::uint8_t> data)
{
    beginFile(entry);
    write(data);
    endFile();
}

void CabinetWriter::addFile(const FileEntry &entry, const PullData &pull)
{
    beginFile(entry);
    std::vector<std::uint8_t> buffer(256 * 1024);
    for (;;) {
        std::size_t n = 0;
        try {
            n = pull(buffer);
        } catch (...) {
            impl_->abort();
            throw;
        }
        if (n == 0) {
            break;
        }
        write(std::span<const std::uint8_t>(buffer.data(), std::min(n, buffer.size())));
    }
    endFile();
}

}  // namespace zb::cab
