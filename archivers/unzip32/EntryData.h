#pragma once
// The data of one entry, as a stream.
//
// libzip reads most entries (over the ZIP part of the file, by the index of
// the central directory). Two kinds go through libarchive instead, over a
// view of the file that holds only that entry (its local header and data,
// its central record and an end record): stored and deflated WinZip AES
// entries, whose AE-2 form (no CRC, only the authentication code; what 7-Zip
// writes) libzip 1.7 rejects with a CRC error, and methods libzip lacks
// (LZMA, XZ, PPMd). Encrypted entries of other methods that neither library
// decrypts (AE-2 or traditional with LZMA, PPMd, ...; libarchive 3.6
// decrypts only stored and deflated data) fail with ARCHIVER_ERROR_METHOD.

#include "zip32/ZipDirectory.h"

#include <cstdint>
#include <memory>
#include <zip.h>

namespace zb::unzip32 {

class EntryStream {
public:
    virtual ~EntryStream() = default;
    // Bytes read, 0 at the end, -1 on a failure (failure() tells which).
    virtual int64_t read(void *data, size_t size) = 0;
    virtual int32_t failure() const = 0;
};

class EntryData {
public:
    // nullptr and *error set when libzip cannot read the archive.
    static std::unique_ptr<EntryData> Open(const zipfmt::ZipFile &file, int32_t *error);
    ~EntryData();
    EntryData(const EntryData &) = delete;
    EntryData &operator=(const EntryData &) = delete;

    enum class Opened { Ok, WrongPassword, Failed };
    // password: nullptr for an entry that is not encrypted. Failed sets *error.
    Opened open(const zipfmt::CentralEntry &entry, const char *password, std::unique_ptr<EntryStream> *stream,
                int32_t *error);

private:
    EntryData(const zipfmt::ZipFile &file, zip_t *za) : file_(file), za_(za) {}
    const zipfmt::ZipFile &file_;
    zip_t *za_;
};

}  // namespace zb::unzip32
