#include "sevenzip32/Catalog.h"

#include "common/FileIo.h"
#include "sevenzip/SevenZipArchive.h"
#include "sevenzip32/SevenZipCatalog.h"

#include <archiver_api.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::sevenzip32 {
namespace {

class File {
public:
    explicit File(const std::string &path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) { error_ = errno; }
    ~File()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }
    // The size of a regular file; -1 for anything else.
    int64_t size() const
    {
        struct stat st {};
        if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return -1;
        return st.st_size;
    }

private:
    int fd_;
    int error_ = 0;
};

}  // namespace

Identified Identify(const std::string &path, bool deep, Format *format)
{
    File file(path);
    if (file.fd() < 0)
        return file.error() == ENOENT || file.error() == ENOTDIR ? Identified::Missing : Identified::NotOurs;
    const int64_t size = file.size();
    if (size < 0)
        return Identified::NotOurs;
    Catalog catalog;
    // 7Z at the start, ZIP by its end records, then 7Z after a stub.
    std::optional<int64_t> at;
    unsigned char head[6];
    const bool sevenZipHead =
        size >= 32 && detail::ReadAt(file.fd(), 0, head, sizeof head) && head[0] == '7' && head[1] == 'z';
    if (sevenZipHead)
        at = detail::FindSevenZip(file.fd(), size);
    if (!at && detail::LooksLikeZip(file.fd())) {
        if (deep && detail::ReadZip(file.fd(), true, &catalog) != ARCHIVER_OK)
            return Identified::NotOurs;
        *format = Format::Zip;
        return Identified::Ours;
    }
    if (!at && !sevenZipHead)
        at = detail::FindSevenZip(file.fd(), size);
    if (!at)
        return Identified::NotOurs;
    if (deep) {
        // A header encrypted as a whole reads only with the password.
        const int32_t r = detail::ReadSevenZip(file.fd(), size, *at, &catalog);
        if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_PASSWORD)
            return Identified::NotOurs;
    }
    *format = Format::SevenZip;
    return Identified::Ours;
}

int32_t ReadCatalog(const std::string &path, Catalog *catalog)
{
    // A FIFO, a socket or a device is no archive, and opening one to read
    // could wait for ever.
    if (arc::IsSpecialFile(path))
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    File file(path);
    if (file.fd() < 0)
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    const int64_t size = file.size();
    if (size < 0)
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    *catalog = Catalog{};
    unsigned char head[2] = {0, 0};
    const bool sevenZipHead = size >= 32 && detail::ReadAt(file.fd(), 0, head, sizeof head) && head[0] == '7'
                           && head[1] == 'z';
    std::optional<int64_t> at;
    if (sevenZipHead)
        at = detail::FindSevenZip(file.fd(), size);
    if (!at && detail::LooksLikeZip(file.fd()))
        return detail::ReadZip(file.fd(), false, catalog);
    if (!at && !sevenZipHead)
        at = detail::FindSevenZip(file.fd(), size);
    if (!at) {
        // Our signatures at the start, but nothing that reads: a broken
        // (truncated) archive rather than some other file.
        unsigned char sig[6] = {};
        detail::ReadAt(file.fd(), 0, sig, std::min<int64_t>(size, 6));
        if (std::memcmp(sig, sevenzip::kSignature, sizeof sevenzip::kSignature) == 0
            || std::memcmp(sig, "PK\x03\x04", 4) == 0)
            return ARCHIVER_ERROR_HEADER_BROKEN;
        return ARCHIVER_ERROR_NOT_ARC_FILE;
    }
    return detail::ReadSevenZip(file.fd(), size, *at, catalog);
}

}  // namespace zb::sevenzip32
