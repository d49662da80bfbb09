#pragma once
// Writes a cabinet, or a spanning set of cabinets, file by file.
//
// The caller adds files one at a time and streams each file's data in; only
// one CFDATA block (32 KiB) of data and the file table of the cabinet being
// filled are held in memory. Compressed blocks go to a spool file until the
// cabinet they belong to is complete; then the cabinet is written out with its
// header, folder and file tables in front of the data.
//
// Spanning: with SpanningSet::maxCabinetSize set, the data is spread over
// <base>01.cab, <base>02.cab, ... each at most that many bytes. Blocks that
// straddle a boundary are split, files that straddle one are listed in both
// cabinets with the continued-file folder markers, and the folder of a file
// that crossed a boundary is closed when that file ends.

#include "cab/CabFormat.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zb::cab {

enum class Compression : std::uint16_t {
    Store = kCompressNone,
    MsZip = kCompressMsZip,
};

struct FileEntry {
    // The name as stored: raw bytes, "\" between folders. CP932 for the
    // classic code page, or UTF-8 with kAttribNameIsUtf set in attributes.
    // 1 to kMaxNameBytes bytes, no NUL.
    std::string name;
    std::uint16_t dosDate = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t attributes = 0; // kAttrib* bits
    // The file's size when known beforehand. Only used to start a new folder
    // when the file would not fit in the current one; the bytes written decide.
    std::optional<std::uint64_t> sizeHint;
};

// The names of a spanning set: folder/<baseName>NN<extension>, NN = 01, 02, ...
// (two digits, more past 99). A set of one cabinet is still named 01.
struct SpanningSet {
    std::filesystem::path folder;
    std::string baseName;
    std::uint64_t maxCabinetSize = 0; // bytes per cabinet, at least kMinSpanningCabinetSize
    std::string extension = ".cab";
    // The disk label stored beside each cabinet name (szDiskPrev/szDiskNext);
    // empty labels when unset. Gets the 1-based cabinet number.
    std::function<std::string(unsigned)> diskName;

    // The file name of cabinet `number` (1-based).
    std::string cabinetName(unsigned number) const;
};

// The smallest maximum cabinet size a spanning set accepts.
inline constexpr std::uint64_t kMinSpanningCabinetSize = 2048;

struct WriterOptions {
    Compression compression = Compression::MsZip;
    int level = 6;          // zlib level 0..9 for MSZIP
    std::uint16_t setId = 0; // the same in every cabinet of a set
    // Where the spool file goes; empty: the folder of the cabinets. Holds up to
    // one cabinet's compressed data (all of it without spanning).
    std::filesystem::path spoolFolder;
};

// Fills `buffer` with the next bytes of a file; returns how many, 0 at the end.
// Throws to stop the writer.
using PullData = std::function<std::size_t(std::span<std::uint8_t> buffer)>;

class CabinetWriter {
public:
    // One cabinet at `cabinet`, however large (within the format's limits).
    CabinetWriter(std::filesystem::path cabinet, WriterOptions options);
    // A spanning set; throws CabError when the set or its names are unusable.
    CabinetWriter(SpanningSet set, WriterOptions options);
    // Removes the cabinets written so far unless finish() succeeded.
    ~CabinetWriter();
    CabinetWriter(const CabinetWriter &) = delete;
    CabinetWriter &operator=(const CabinetWriter &) = delete;

    // Streams one file: beginFile, any number of write calls, endFile.
    void beginFile(const FileEntry &entry);
    void write(std::span<const std::uint8_t> data);
    void endFile();

    // The same in one call, pulling the data until `pull` returns 0.
    void addFile(const FileEntry &entry, const PullData &pull);
    void addFile(const FileEntry &entry, std::span<const std::uint8_t> data);

    // The next file starts a new folder, compressed as given from then on.
    void startNewFolder();
    void setCompression(Compression compression, int level);

    // Writes what is left; returns the cabinets in order. The writer is spent.
    std::vector<std::filesystem::path> finish();
    // Stops and removes every cabinet written so far. The writer is spent.
    void abort();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zb::cab
