#pragma once
// The archive as libzip reads and writes it.
//
// Reading shows libzip the ZIP part of the original file (from the point its
// stored offsets count from), so that archives after a stub open whether
// their offsets were adjusted or not. Writing goes to an AtomicFile beside
// the target, renamed over it when libzip commits; libzip itself never makes
// a temporary file. With keepStub, the stub of the original (everything
// before its first entry) is written first, and since libzip takes the
// offsets it records from the write position, the new archive's offsets
// count from the start of the file, as "zip -A" leaves them.
//
// When libzip asks to remove the archive (every entry deleted), an empty
// archive (after the stub, when kept) takes its place instead.

#include "common/AtomicFile.h"
#include "zip32/ZipDirectory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <zip.h>

namespace zb::zip32 {

class ArchiveSource {
public:
    // original is nullptr when the archive is new (it may exist as an empty
    // file); stubEnd: the stub's length.
    ArchiveSource(std::string target, const zipfmt::ZipFile *original, uint64_t stubEnd, bool keepStub);
    ~ArchiveSource();
    ArchiveSource(const ArchiveSource &) = delete;
    ArchiveSource &operator=(const ArchiveSource &) = delete;

    // A libzip source over this object; it must outlive the source.
    zip_source_t *create(zip_error_t *error);
    // The ARCHIVER_ code of the first write-side failure, ARCHIVER_OK if none.
    int32_t failure() const { return failure_; }

    // Writes an archive without entries (after the stub when kept) now.
    int32_t writeEmpty();

private:
    static zip_int64_t Callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t fail(int zipError, int systemError, int32_t archiverError);
    // Writes at the current write position, through a buffer that also
    // takes libzip's going back to finish a local header without a system
    // call.
    bool write(const void *data, size_t size);
    bool flush();
    bool copyStub();
    // Reads the archive at a position of the view: a run of reads where each
    // starts where the last ended (libzip copying a member in small pieces)
    // is served from a large read-ahead; any other read goes straight to the
    // file, so that jumping between headers reads no more than asked.
    bool readView(uint64_t position, void *data, size_t size);
    void beginOutput();

    std::string target_;
    const zipfmt::ZipFile *original_;
    uint64_t base_ = 0;
    uint64_t viewSize_ = 0;
    uint64_t stubEnd_;
    bool keepStub_;
    uint64_t readPosition_ = 0;
    std::vector<char> readAhead_;
    uint64_t readAheadStart_ = 0;  // view position of readAhead_[0]
    size_t readAheadLength_ = 0;
    uint64_t lastReadEnd_ = UINT64_MAX;
    std::unique_ptr<arc::AtomicFile> output_;
    std::vector<char> buffer_;
    uint64_t bufferStart_ = 0;  // file position of buffer_[0]
    size_t bufferLength_ = 0;
    uint64_t writePosition_ = 0;
    uint64_t writeEnd_ = 0;     // end of what was written
    zip_error_t error_;
    int32_t failure_;
};

// The ARCHIVER_ code for a libzip error of an archive being written.
int32_t WriteFailure(int zipError);

}  // namespace zb::zip32
