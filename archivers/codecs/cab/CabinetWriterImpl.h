#pragma once
// The state of a CabinetWriter (internal to the codec): CabinetWriter::Impl
// and the records of the folder being written and of the cabinet being
// filled. Its methods live in two files: the flow of files into folders and
// CFDATA blocks, and of blocks into cabinets, in CabinetWriter.cpp; the names,
// layout and output of each cabinet in CabinetOutput.cpp. The compressed
// blocks wait in a Spool (CabSpool.h).

#include "cab/CabSpool.h"
#include "cab/CabinetWriter.h"
#include "cab/MsZipEncoder.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zb::cab {

class CabinetWriter::Impl {
public:
    Impl(std::filesystem::path single, std::optional<SpanningSet> set, WriterOptions options);
    ~Impl();

    void beginFile(const FileEntry &entry);
    void write(std::span<const std::uint8_t> data);
    void endFile();
    void startNewFolder();
    void setCompression(Compression compression, int level);
    std::vector<std::filesystem::path> finish();
    void abort();

private:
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

    // The folder being written.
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

    // The cabinet being filled.
    struct OpenCabinet {
        unsigned number = 0;
        std::vector<CabFolder> folders;
        std::vector<CabEntry> entries;
        std::uint64_t tableBytes = 0; // CFFOLDERs and CFFILEs
    };

    // The flow of files, folders and blocks (CabinetWriter.cpp).
    void checkUsable() const;
    static void checkCompression(Compression compression, int level);
    std::uint64_t folderCapacity() const;
    void prepareFolderFor(const FileEntry &entry);
    bool roomToJoinFolder(const FileEntry &entry) const;
    void openFolder();
    void closeFolder();
    void compress(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> data,
                  std::vector<std::uint8_t> &payload);
    void flushBlock();
    void retireFiles(std::uint64_t placedEnd);
    std::vector<FileRec *> filesOverlapping(std::uint64_t start, std::uint64_t end);
    std::uint64_t newEntryBytes(const std::vector<FileRec *> &files) const;
    bool folderInCabinet() const;
    void addFolderToCabinet();
    void listFile(FileRec &f);
    void appendDataRecord(std::span<const std::uint8_t> bytes, std::uint16_t cbUncomp);
    void placeBlock(std::uint64_t start, bool hadDictionary);
    void restartFolderAt(std::uint64_t start);
    void placeEmptyTail();

    // The cabinets: names, sizes and output (CabinetOutput.cpp).
    static void checkName(const std::string &name, const char *what);
    std::string cabinetFileName(unsigned number) const;
    std::filesystem::path cabinetPath(unsigned number) const;
    std::string diskName(unsigned number) const;
    std::uint64_t fixedHeaderBytes(unsigned number, bool withNext) const;

    // The size of the cabinet being filled, the CFDATA records spooled so far
    // included.
    std::uint64_t cabinetBytesSoFar() const
    {
        return headerBytes_ + cabinet_.tableBytes + spool_->size();
    }

    void openCabinet(unsigned number);
    void writeCabinet(bool hasNext);
    void applyPatches(std::uint64_t serial, std::uint64_t size);
    void removeWritten();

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

}  // namespace zb::cab
