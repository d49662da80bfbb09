#include "tar32/TarModule.h"

#include "common/ModuleExports.h"
#include "tar32/TarFormat.h"

#include <cmath>

namespace zb::tar32 {
namespace {

// Listing of a tar (one entry per header) or of a bare compressed file (one
// entry). Sizes: a plain tar's entries are stored, so their compressed size
// is their size. Entries of a compressed tar get their share of the archive
// file when the gzip trailer tells the stream size, and 0 ("unknown", the
// data is one compressed stream) otherwise; the compressed total is the
// archive file's size in both cases. A bare GZ reports the size its trailer
// holds; BZ2 and Z files do not tell their size without unpacking them
// whole, so their original size is 0 (unknown).
class TarEntries : public arc::EntryReader {
public:
    TarEntries(std::unique_ptr<ArchiveReader> reader, std::string path)
        : reader_(std::move(reader)), path_(std::move(path))
    {
        share_ = CompressedShare(path_, reader_->kind(), reader_->fileSize());
    }

    arc::ReadStatus next(arc::EntryInfo *info) override
    {
        const ArchiveKind &kind = reader_->kind();
        *info = arc::EntryInfo{};
        info->method = MethodText(kind);
        if (!kind.tar) {
            if (singleDone_)
                return arc::ReadStatus::End;
            singleDone_ = true;
            const SingleFile single = DescribeSingle(path_, kind, reader_->fileTime());
            info->name = single.name;
            info->mtime = single.mtime;
            info->originalSize = single.originalSize;
            info->compressedSize = static_cast<uint64_t>(reader_->fileSize());
            info->crc = single.crc;
            info->attributes = arc::kDosArchive;
            return arc::ReadStatus::Entry;
        }
        for (;;) {
            struct archive_entry *entry = nullptr;
            const int r = archive_read_next_header(reader_->get(), &entry);
            if (r == ARCHIVE_EOF) {
                if (reader_->finish() == ARCHIVER_OK)
                    return arc::ReadStatus::End;
                error_ = ARCHIVER_ERROR_BROKEN_DATA;
                return arc::ReadStatus::Error;
            }
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                error_ = ARCHIVER_ERROR_HEADER_BROKEN;
                return arc::ReadStatus::Error;
            }
            info->name = EntryName(entry);
            if (info->name.empty())
                continue;  // the root folder "./"
            info->folder = archive_entry_filetype(entry) == AE_IFDIR;
            const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
            info->originalSize = info->folder || size < 0 ? 0 : static_cast<uint64_t>(size);
            if (kind.compression == Compression::None) {
                info->compressedSize = info->originalSize;
            } else if (share_ > 0 && info->originalSize > 0) {
                info->compressedSize = std::max<uint64_t>(
                    1, static_cast<uint64_t>(std::llround(static_cast<double>(info->originalSize) * share_)));
            }
            info->mtime = archive_entry_mtime(entry);
            const std::string_view name = info->folder ? std::string_view(info->name).substr(0, info->name.size() - 1)
                                                       : std::string_view(info->name);
            const size_t slash = name.rfind('/');
            const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
            info->attributes = info->folder ? arc::kDosDirectory : arc::kDosArchive;
            if ((archive_entry_perm(entry) & 0200) == 0)
                info->attributes |= arc::kDosReadOnly;
            if (!last.empty() && last[0] == '.')
                info->attributes |= arc::kDosHidden;
            return arc::ReadStatus::Entry;
        }
    }

    int32_t error() const override { return error_; }

    std::optional<uint64_t> compressedTotal() const override
    {
        const ArchiveKind &kind = reader_->kind();
        if (kind.tar && kind.compression == Compression::None)
            return std::nullopt;
        return static_cast<uint64_t>(reader_->fileSize() - kind.offset);
    }

private:
    std::unique_ptr<ArchiveReader> reader_;
    std::string path_;
    double share_ = 0;
    bool singleDone_ = false;
    int32_t error_ = ARCHIVER_ERROR_HEADER_BROKEN;
};

}  // namespace

int32_t TarModule::run(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    if (line.letter('x'))
        return Extract(command);
    if (line.letter('c'))
        return Create(command);
    return ARCHIVER_ERROR_COMMAND;
}

int32_t TarModule::checkArchive(const std::string &path, int32_t mode)
{
    ArchiveKind kind;
    return Identify(path, mode != 0, &kind) == Identified::Ours ? 1 : 0;
}

int32_t TarModule::archiveType(const std::string &path)
{
    ArchiveKind kind;
    return Identify(path, false, &kind) == Identified::Ours ? TypeNumber(kind) : 0;
}

std::unique_ptr<arc::EntryReader> TarModule::openEntries(const std::string &path, int32_t *error)
{
    ArchiveKind kind;
    switch (Identify(path, false, &kind)) {
    case Identified::Missing: *error = ARCHIVER_ERROR_ARC_FILE_OPEN; return nullptr;
    case Identified::NotOurs: *error = ARCHIVER_ERROR_NOT_ARC_FILE; return nullptr;
    case Identified::Ours: break;
    }
    std::unique_ptr<ArchiveReader> reader = ArchiveReader::Open(path, kind, error);
    if (!reader)
        return nullptr;
    return std::make_unique<TarEntries>(std::move(reader), path);
}

}  // namespace zb::tar32

using zb::tar32::TarModule;
ZB_ARCHIVER_EXPORTS(Tar, TarModule)
ZB_ARCHIVER_EXPORT_TYPE(Tar)
