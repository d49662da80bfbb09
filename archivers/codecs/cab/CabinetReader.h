#pragma once
// Reads the structure of one cabinet held in memory and decodes its stored and
// MSZIP folders. Cab32 extracts cabinets with libmspack; this reader is the
// extractor stub's (which carries no libmspack) and the codec's own check of
// what the writer produced (header fields, tables, block checksums, the
// limits of the format). It takes no data on trust.

#include "cab/CabFormat.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zb::cab {

struct CabinetHeader {
    std::uint32_t cbCabinet = 0;
    std::uint32_t coffFiles = 0;
    std::uint8_t versionMinor = 0;
    std::uint8_t versionMajor = 0;
    std::uint16_t cFolders = 0;
    std::uint16_t cFiles = 0;
    std::uint16_t flags = 0;
    std::uint16_t setId = 0;
    std::uint16_t iCabinet = 0;
    std::uint16_t cbCFHeader = 0; // reserve sizes, when kFlagReservePresent
    std::uint8_t cbCFFolder = 0;
    std::uint8_t cbCFData = 0;
    std::string prevCabinet, prevDisk, nextCabinet, nextDisk;
};

struct CabinetDataBlock {
    std::size_t payloadOffset = 0; // in the image
    std::uint16_t cbData = 0;
    std::uint16_t cbUncomp = 0;    // 0: the block goes on in the next cabinet
    std::uint32_t csum = 0;
    bool checksumOk = false;       // csum 0 ("none") counts as right
};

struct CabinetFolder {
    std::uint32_t coffCabStart = 0;
    std::uint16_t cCFData = 0;
    std::uint16_t typeCompress = 0;
    std::vector<CabinetDataBlock> blocks;
};

struct CabinetFile {
    std::uint32_t size = 0;
    std::uint32_t folderOffset = 0;
    std::uint16_t iFolder = 0;
    std::uint16_t dosDate = 0, dosTime = 0, attributes = 0;
    std::string name;
};

struct Cabinet {
    CabinetHeader header;
    std::vector<CabinetFolder> folders;
    std::vector<CabinetFile> files;

    // The folder a file's data is in (continued files: the first or last folder).
    std::size_t folderOf(const CabinetFile &file) const;
};

// Parses every header, table and CFDATA record of `image`; throws CabError
// when anything lies outside the image or breaks the format's rules. Strict
// about layout as this codec writes it: the data blocks follow the tables,
// folder after folder, up to the cabinet's last byte.
Cabinet ParseCabinet(std::span<const std::uint8_t> image);

// The uncompressed data of folder `index`, one data block (at most 32 KiB)
// at a time, in order; memory stays at a block and its history whatever the
// folder's size. The same rules as DecodeFolder; a CabError is thrown by the call
// that meets the damage.
class FolderDecoder {
public:
    FolderDecoder(const Cabinet &cabinet, std::span<const std::uint8_t> image, std::size_t index);
    ~FolderDecoder();
    FolderDecoder(const FolderDecoder &) = delete;
    FolderDecoder &operator=(const FolderDecoder &) = delete;

    // The next block's bytes; empty after the last block. Valid until the
    // next call.
    std::span<const std::uint8_t> next();
    // The bytes handed out so far.
    std::uint64_t position() const { return position_; }

private:
    struct Inflater;
    const CabinetFolder &folder_;
    std::span<const std::uint8_t> image_;
    std::uint16_t type_;
    std::size_t block_ = 0;
    std::uint64_t position_ = 0;
    std::unique_ptr<Inflater> inflater_;
    std::vector<std::uint8_t> blockOutput_;
    std::vector<std::uint8_t> history_;  // the last 32 KiB before this block: the MSZIP dictionary
};

// The uncompressed data of folder `index`, which must lie wholly in this
// cabinet (no split block) and be stored or MSZIP. Throws CabError for bad
// checksums, bad data, or more than `maxBytes` of output.
std::vector<std::uint8_t> DecodeFolder(const Cabinet &cabinet, std::span<const std::uint8_t> image,
                                       std::size_t index, std::size_t maxBytes);

}  // namespace zb::cab
