#include "cab/CabinetWriter.h"

#include "bytes/LittleEndian.h"
#include "cab/CabSpool.h"
#include "cab/MsZipEncoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <utility>

namespace zb::cab {

namespace {

// Appends a little-endian field to a record being built.
void Put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.resize(out.size() + 2);
    le::Put16(out.data() + out.size() - 2, v);
}

void Put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    out.resize(out.size() + 4);
    le::Put32(out.data() + out.size() - 4, v);
}

void PutString(std::vector<std::uint8_t> &out, const std::string &s)
{
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

void CheckName(const std::string &name, const char *what)
{
    if (name.size() > kMaxNameBytes) {
        throw CabError(std::string(what) + " longer than 255 bytes: " + name);
    }
    if (name.find('\0') != std::string::npos) {
        throw CabError(std::string(what) + " contains a NUL byte");
    }
}

// A file of the current folder that may still overlap blocks to be placed.
struct FileRec {
    std::uint64_t serial = 0;
    FileEntry entry;
    std::uint64_t offset = 0; // in the folder's uncompressed data
    std::uint64_t size = 0;
    bool done = false;
    unsigned listedIn = 0;    // the last cabinet (number) listing it, 0 for none
    std::size_t entryIndex = 0; // its entry in that cabinet while the cabinet is open
};

// A CFFILE of the cabinet being filled.
struct CabEntry {
    std::uint64_t serial = 0;
    std::string name;
    std::uint16_t dosDate = 0, dosTime = 0, attributes = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool sizeKnown = false;
    std::uint16_t folder = 0;
    bool fromPrev = false;
    bool toNext = false;
};

// A CFFOLDER of the cabinet being filled: the part of a folder in it.
struct CabFolder {
    std::uint64_t serial = 0;
    std::uint16_t typeCompress = 0;
    std::uint64_t firstBlockAt = 0; // offset in the spool
    std::uint32_t blocks = 0;
};

// The cbFile field of a file that was still being written when its cabinet
// was written out.
struct SizePatch {
    std::uint64_t serial = 0;
    std::filesystem::path cabinet;
    std::uint64_t at = 0;
};

std::uint64_t EntryBytes(const std::string &name)
{
    return kFileFixedSize + name.size() + 1;
}

}  // namespace

std::string SpanningSet::cabinetName(unsigned number) const
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02u", number);
    return baseName + digits + extension;
}

class CabinetWriter::Impl {
public:
    Impl(std::filesystem::path single, std::optional<SpanningSet> set, WriterOptions options)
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
            CheckName(set_->cabinetName(1), "a cabinet name");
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

    ~Impl()
    {
        if (!finished_) {
            removeWritten();
        }
    }

    void beginFile(const FileEntry &entry)
    {
        checkUsable();
        if (inFile_) {
            throw CabError("beginFile while a file is open");
        }
        if (entry.name.empty()) {
            throw CabError("a file needs a name");
        }
        CheckName(entry.name, "a file name");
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

    void write(std::span<const std::uint8_t> data)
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

    void endFile()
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

    void startNewFolder()
    {
        checkUsable();
        newFolderRequested_ = true;
    }

    void setCompression(Compression compression, int level)
    {
        checkUsable();
        checkCompression(compression, level);
        if (compression != compression_ || level != level_) {
            compression_ = compression;
            level_ = level;
            newFolderRequested_ = true;
        }
    }

    std::vector<std::filesystem::path> finish()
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

    void abort()
    {
        broken_ = true;
        removeWritten();
    }

private:
    struct FolderState {
        bool open = false;
        std::uint64_t serial = 0;
        Compression compression = Compression::Store;
        std::unique_ptr<MsZipEncoder> encoder;
        std::uint64_t bytes = 0;   // uncompressed bytes, the pending block included
        std::uint32_t blocks = 0;  // blocks placed
        std::uint32_t splits = 0;  // blocks split over two cabinets
        bool crossed = false;      // continued into a later cabinet
        std::vector<std::uint8_t> dictionary;
        std::vector<std::uint8_t> pending;
        std::deque<FileRec> files;
    };

    struct OpenCabinet {
        unsigned number = 0;
        std::vector<CabFolder> folders;
        std::vector<CabEntry> entries;
        std::uint64_t tableBytes = 0; // CFFOLDERs and CFFILEs
    };

    void checkUsable() const
    {
        if (finished_) {
            throw CabError("the cabinet writer has finished");
        }
        if (broken_) {
            throw CabError("the cabinet writer stopped after an error");
        }
    }

    static void checkCompression(Compression compression, int level)
    {
        if (compression != Compression::Store && compression != Compression::MsZip) {
            throw CabError("unsupported cabinet compression");
        }
        if (compression == Compression::MsZip && (level < 0 || level > 9)) {
            throw CabError("MSZIP level must be 0 to 9");
        }
    }

    std::string cabinetFileName(unsigned number) const
    {
        return set_ ? set_->cabinetName(number) : single_.filename().string();
    }

    std::filesystem::path cabinetPath(unsigned number) const
    {
        return set_ ? set_->folder / set_->cabinetName(number) : single_;
    }

    std::string diskName(unsigned number) const
    {
        if (set_ && set_->diskName) {
            std::string name = set_->diskName(number);
            CheckName(name, "a disk name");
            return name;
        }
        return {};
    }

    // CFHEADER with its optional fields; a cabinet of a set is counted with
    // its next-cabinet names until it turns out to be the last.
    std::uint64_t fixedHeaderBytes(unsigned number, bool withNext) const
    {
        std::uint64_t n = kHeaderSize;
        if (number > 1) {
            n += cabinetFileName(number - 1).size() + 1 + diskName(number - 1).size() + 1;
        }
        if (withNext) {
            n += cabinetFileName(number + 1).size() + 1 + diskName(number + 1).size() + 1;
        }
        return n;
    }

    std::uint64_t cabinetBytesSoFar() const
    {
        return headerBytes_ + cabinet_.tableBytes + spool_->size();
    }

    std::uint64_t folderCapacity() const
    {
        return std::uint64_t{kMaxBlocksPerFolder - folder_.splits} * kBlockSize;
    }

    void openCabinet(unsigned number)
    {
        if (number > 0x10000) {
            throw CabError("too many cabinets in one set");
        }
        if (number > 1) {
            CheckName(cabinetFileName(number), "a cabinet name");
        }
        cabinet_ = OpenCabinet{};
        cabinet_.number = number;
        headerBytes_ = fixedHeaderBytes(number, set_.has_value());
        if (cabinetBytesSoFar() + kFolderSize + kDataHeaderSize + 1 > maxSize_) {
            throw CabError("the maximum cabinet size is too small for the cabinet names");
        }
    }

    void prepareFolderFor(const FileEntry &entry)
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
    bool roomToJoinFolder(const FileEntry &entry) const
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

    void openFolder()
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

    void closeFolder()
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

    void compress(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> data,
                  std::vector<std::uint8_t> &payload)
    {
        if (folder_.compression == Compression::MsZip) {
            folder_.encoder->encode(dictionary, data, payload);
        } else {
            payload.assign(data.begin(), data.end());
        }
    }

    void flushBlock()
    {
        const std::uint64_t start = folder_.bytes - folder_.pending.size();
        compress(folder_.dictionary, folder_.pending, payload_);
        placeBlock(start, !folder_.dictionary.empty());
        folder_.dictionary.swap(folder_.pending);
        folder_.pending.clear();
        retireFiles(start + folder_.dictionary.size());
    }

    // Drops the finished files that no later block overlaps.
    void retireFiles(std::uint64_t placedEnd)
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
    std::vector<FileRec *> filesOverlapping(std::uint64_t start, std::uint64_t end)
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

    std::uint64_t newEntryBytes(const std::vector<FileRec *> &files) const
    {
        std::uint64_t n = 0;
        for (const FileRec *f : files) {
            if (f->listedIn != cabinet_.number) {
                n += EntryBytes(f->entry.name);
            }
        }
        return n;
    }

    bool folderInCabinet() const
    {
        return !cabinet_.folders.empty() && cabinet_.folders.back().serial == folder_.serial;
    }

    void addFolderToCabinet()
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

    void listFile(FileRec &f)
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

    void appendDataRecord(std::span<const std::uint8_t> bytes, std::uint16_t cbUncomp)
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
    void placeBlock(std::uint64_t start, bool hadDictionary)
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

    void restartFolderAt(std::uint64_t start)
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
    void placeEmptyTail()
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

    void writeCabinet(bool hasNext)
    {
        const unsigned number = cabinet_.number;
        const bool hasPrev = number > 1;
        const std::uint64_t fixed = fixedHeaderBytes(number, hasNext);
        const std::uint64_t total = fixed + cabinet_.tableBytes + spool_->size();
        if (total > maxSize_) {
            throw CabError("internal error: cabinet larger than its limit");
        }
        std::vector<std::uint8_t> head;
        head.reserve(static_cast<std::size_t>(fixed + cabinet_.tableBytes));
        head.insert(head.end(), std::begin(kSignature), std::end(kSignature));
        Put32(head, 0);
        Put32(head, static_cast<std::uint32_t>(total));
        Put32(head, 0);
        Put32(head, static_cast<std::uint32_t>(fixed + kFolderSize * cabinet_.folders.size()));
        Put32(head, 0);
        head.push_back(3);
        head.push_back(1);
        Put16(head, static_cast<std::uint16_t>(cabinet_.folders.size()));
        Put16(head, static_cast<std::uint16_t>(cabinet_.entries.size()));
        Put16(head, static_cast<std::uint16_t>((hasPrev ? kFlagPrevCabinet : 0) | (hasNext ? kFlagNextCabinet : 0)));
        Put16(head, options_.setId);
        Put16(head, static_cast<std::uint16_t>(number - 1));
        if (hasPrev) {
            PutString(head, cabinetFileName(number - 1));
            PutString(head, diskName(number - 1));
        }
        if (hasNext) {
            PutString(head, cabinetFileName(number + 1));
            PutString(head, diskName(number + 1));
        }
        const std::uint64_t dataStart = fixed + cabinet_.tableBytes;
        for (const CabFolder &f : cabinet_.folders) {
            Put32(head, static_cast<std::uint32_t>(dataStart + f.firstBlockAt));
            Put16(head, static_cast<std::uint16_t>(f.blocks));
            Put16(head, f.typeCompress);
        }
        const std::filesystem::path path = cabinetPath(number);
        std::vector<SizePatch> patches;
        for (const CabEntry &e : cabinet_.entries) {
            if (!e.sizeKnown) {
                patches.push_back({e.serial, path, head.size()});
            }
            Put32(head, static_cast<std::uint32_t>(e.size));
            Put32(head, static_cast<std::uint32_t>(e.offset));
            std::uint16_t iFolder = e.folder;
            if (e.fromPrev && e.toNext) {
                iFolder = kFolderContinuedPrevAndNext;
            } else if (e.fromPrev) {
                iFolder = kFolderContinuedFromPrev;
            } else if (e.toNext) {
                iFolder = kFolderContinuedToNext;
            }
            Put16(head, iFolder);
            Put16(head, e.dosDate);
            Put16(head, e.dosTime);
            Put16(head, e.attributes);
            PutString(head, e.name);
        }

        Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (out.get() < 0) {
            ThrowIo("cannot create", path);
        }
        written_.push_back(path);
        WriteAll(out.get(), head.data(), head.size(), path);
        spool_->drainTo(out.get(), path);
        if (::close(out.release()) != 0) {
            ThrowIo("cannot write", path);
        }
        patches_.insert(patches_.end(), patches.begin(), patches.end());
    }

    void applyPatches(std::uint64_t serial, std::uint64_t size)
    {
        auto it = std::stable_partition(patches_.begin(), patches_.end(),
                                        [serial](const SizePatch &p) { return p.serial != serial; });
        for (auto p = it; p != patches_.end(); ++p) {
            Fd fd(::open(p->cabinet.c_str(), O_WRONLY | O_CLOEXEC));
            if (fd.get() < 0) {
                ThrowIo("cannot reopen", p->cabinet);
            }
            std::uint8_t bytes[4];
            le::Put32(bytes, static_cast<std::uint32_t>(size));
            if (::pwrite(fd.get(), bytes, 4, static_cast<off_t>(p->at)) != 4) {
                ThrowIo("cannot update", p->cabinet);
            }
        }
        patches_.erase(it, patches_.end());
    }

    void removeWritten()
    {
        for (const auto &p : written_) {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        }
        written_.clear();
    }

    std::filesystem::path single_;
    std::optional<SpanningSet> set_;
    WriterOptions options_;
    Compression compression_;
    int level_;
    std::uint64_t maxSize_ = 0;
    std::optional<Spool> spool_;
    OpenCabinet cabinet_;
    std::uint64_t headerBytes_ = 0;
    FolderState folder_;
    std::uint64_t serials_ = 0;
    std::size_t unlisted_ = 0;
    bool inFile_ = false;
    bool newFolderRequested_ = false;
    bool finished_ = false;
    bool broken_ = false;
    std::vector<std::uint8_t> payload_;
    std::vector<SizePatch> patches_;
    std::vector<std::filesystem::path> written_;
};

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
