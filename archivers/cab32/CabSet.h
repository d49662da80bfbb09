#pragma once
// Cabinets read with libmspack: a cabinet, the cabinet inside a
// self-extracting program, and the spanning set a cabinet belongs to.
//
// libmspack does its file access through an mspack_system of ours: cabinets
// are read with plain descriptors, and a file being extracted is handed to a
// sink (the module writes it through the framework's OutputResolver), so the
// library never opens an output path of its own. Its messages are dropped.
//
// A set is joined from the cabinet named on: the next cabinets (and the
// previous ones, when a later cabinet was named) are looked for beside it by
// the names their neighbours record; only the last component of a recorded
// name counts, matched case-insensitively when no file has it exactly, so a
// cabinet can never make us read a file outside its folder. A missing
// neighbour leaves the set incomplete; the files continued into it fail.

#include <archiver_api.h>
#include <mspack.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace zb::cab32 {

class CabSet {
public:
    // Receives the decoded bytes of the file being extracted; any result but
    // ARCHIVER_OK stops the file and becomes the result of extract().
    using Sink = std::function<int32_t(const void *data, size_t size)>;

    ~CabSet();
    CabSet(const CabSet &) = delete;
    CabSet &operator=(const CabSet &) = delete;

    // The set of the cabinet at path (or of the first cabinet inside an
    // executable that begins with "MZ"). nullptr and *error set:
    // ARCHIVER_ERROR_ARC_FILE_OPEN (cannot open), ARCHIVER_ERROR_NOT_ARC_FILE.
    // join: also open the other cabinets of a spanning set.
    static std::unique_ptr<CabSet> Open(const std::string &path, bool join, int32_t *error);
    // Whether path is a cabinet or a self-extracting one (no set joining).
    static bool IsCabinet(const std::string &path);

    // The files of the whole set, in order.
    mscabd_file *files() const;
    // Bytes of every cabinet of the set.
    uint64_t cabinetBytes() const { return cabinetBytes_; }
    // Whether a neighbour of the set was not found or did not fit.
    bool incomplete() const { return incomplete_; }
    // Whether the cabinet named on continues a set from a cabinet of this
    // name (its recorded predecessor, compared without case).
    bool continues(const std::string &previousName) const;

    // Decodes one file into sink. ARCHIVER_OK, the sink's own result when it
    // stopped, ARCHIVER_ERROR_FILE_CRC (bad block checksum), ARCHIVER_ERROR_METHOD,
    // ARCHIVER_ERROR_BROKEN_DATA, ARCHIVER_ERROR_NOT_EXIST (the cabinet
    // holding the rest of a continued file is missing).
    int32_t extract(mscabd_file *file, const Sink &sink);

    struct System;  // our mspack_system

private:
    CabSet();
    void joinNeighbours(const std::string &path);
    const char *keep(std::string name);

    std::unique_ptr<System> system_;
    mscab_decompressor *decompressor_ = nullptr;
    mscabd_cabinet *root_ = nullptr;  // what open()/search() returned; closing it closes the set
    std::deque<std::string> names_;   // cabinet paths, alive as long as the set
    uint64_t cabinetBytes_ = 0;
    bool incomplete_ = false;
};

}  // namespace zb::cab32
