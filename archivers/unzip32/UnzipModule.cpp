/*
 * Provides the ZIP module's operations: extraction for the x command, archive checks, and entry
 * listing; listing and the two checks read only the central directory, while the strict check also
 * needs libzip to open the archive. Listing returns a ZipEntries reader, which owns the opened
 * ZipFile so the directory it walks stays valid.
 */
#include "unzip32/UnzipModule.h"

#include "common/ModuleExports.h"
#include "unzip32/EntryData.h"
#include "zip32/ZipDirectory.h"

namespace zb::unzip32 {
namespace {

using zipfmt::CentralDirectory;
using zipfmt::CentralEntry;

class ZipEntries : public arc::EntryReader {
public:
    // file_ is declared before directory_, so it is set before directory_ takes a reference to it.
    explicit ZipEntries(std::unique_ptr<zipfmt::ZipFile> file) : file_(std::move(file)), directory_(*file_) {}

    arc::ReadStatus next(arc::EntryInfo *info) override
    {
        CentralEntry e;
        switch (directory_.next(&e)) {
        case CentralDirectory::Status::End: return arc::ReadStatus::End;
        case CentralDirectory::Status::Broken: return arc::ReadStatus::Error;
        case CentralDirectory::Status::Entry: break;
        }
        *info = arc::EntryInfo{};
        // An empty name is listed as "?".
        info->name = e.name.empty() ? std::string("?") : e.name;
        info->folder = e.folder;
        info->originalSize = e.folder ? 0 : e.size;
        info->compressedSize = e.compressedSize;
        info->crc = e.crc;
        info->mtime = e.mtime;
        info->attributes = zipfmt::DosAttributes(e);
        info->method = zipfmt::MethodText(e.method);
        info->osType = e.host;
        info->flags = e.flags;
        return arc::ReadStatus::Entry;
    }

    // next fails only on a broken directory, so this code is fixed.
    int32_t error() const override { return ARCHIVER_ERROR_HEADER_BROKEN; }

private:
    std::unique_ptr<zipfmt::ZipFile> file_;
    CentralDirectory directory_;
};

}  // namespace

int32_t UnzipModule::run(const arc::Command &command)
{
    if (command.line->letter('x'))
        return Extract(command);
    return ARCHIVER_ERROR_COMMAND;
}

int32_t UnzipModule::checkArchive(const std::string &path, int32_t mode)
{
    std::unique_ptr<zipfmt::ZipFile> file;
    // Bytes after the end record fail both modes, and mode 0 accepts as soon as the archive is
    // found.
    if (zipfmt::ZipFile::Open(path, &file) != zipfmt::Probe::Zip || file->layout().trailing != 0)
        return 0;
    if (mode == 0)
        return 1;
    CentralDirectory directory(*file);
    for (;;) {
        CentralEntry e;
        const CentralDirectory::Status s = directory.next(&e);
        if (s == CentralDirectory::Status::End)
            break;
        // Mode 1 needs every central record read and each local header consistent with it; libzip
        // must then open the archive as well.
        if (s == CentralDirectory::Status::Broken || !zipfmt::LocalHeaderConsistent(*file, e))
            return 0;
    }
    int32_t error = ARCHIVER_OK;
    return EntryData::Open(*file, &error) ? 1 : 0;
}

std::unique_ptr<arc::EntryReader> UnzipModule::openEntries(const std::string &path, int32_t *error)
{
    std::unique_ptr<zipfmt::ZipFile> file;
    switch (zipfmt::ZipFile::Open(path, &file)) {
    case zipfmt::Probe::Missing: *error = ARCHIVER_ERROR_ARC_FILE_OPEN; return nullptr;
    case zipfmt::Probe::NotZip: *error = ARCHIVER_ERROR_NOT_ARC_FILE; return nullptr;
    case zipfmt::Probe::Broken: *error = ARCHIVER_ERROR_HEADER_BROKEN; return nullptr;
    case zipfmt::Probe::Zip: break;
    }
    return std::make_unique<ZipEntries>(std::move(file));
}

}  // namespace zb::unzip32

using zb::unzip32::UnzipModule;
ZB_ARCHIVER_EXPORTS(UnZip, UnzipModule)
