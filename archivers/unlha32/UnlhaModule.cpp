/*
 * Connects the LZH code to the module framework. run dispatches on the verb to the command
 * functions. checkArchive tests whether a file is an LZH archive, and openEntries returns a reader
 * for listing. That reader owns its Archive and a MemberWalker over it; each next() reads one more
 * header and converts it with EntryOf.
 */
#include "unlha32/UnlhaModule.h"

#include "common/ModuleExports.h"

namespace zb::unlha32 {
namespace {

// The members of an archive, one at a time.
class LzhEntries : public arc::EntryReader {
public:
    // archive_ is declared before walker_, so the walker binds to an Archive that has already been
    // moved in.
    explicit LzhEntries(std::unique_ptr<Archive> archive) : archive_(std::move(archive)), walker_(*archive_) {}

    arc::ReadStatus next(arc::EntryInfo *info) override
    {
        const std::optional<Member> m = walker_.next();
        if (!m) {
            // The walk's error is kept for error(). The end mark, the end of the file and junk
            // give End; damage gives Error.
            error_ = walker_.error();
            return error_ == ARCHIVER_OK ? arc::ReadStatus::End : arc::ReadStatus::Error;
        }
        *info = EntryOf(*m);
        return arc::ReadStatus::Entry;
    }

    int32_t error() const override { return error_; }

private:
    std::unique_ptr<Archive> archive_;
    MemberWalker walker_;
    int32_t error_ = ARCHIVER_OK;
};

}  // namespace

arc::EntryInfo EntryOf(const Member &member)
{
    const lzh::Header &h = member.header;
    arc::EntryInfo info;
    info.name = member.name;
    info.folder = member.folder;
    // Folders list zero sizes even when they carry data.
    info.originalSize = member.folder ? 0 : h.originalSize;
    info.compressedSize = member.folder ? 0 : h.compressedSize;
    info.crc = h.dataCrc;
    info.mtime = MemberTime(h);
    info.attributes = h.attribute & (arc::kDosReadOnly | arc::kDosHidden | arc::kDosSystem | arc::kDosArchive);
    // A folder drops the archive bit and gains the directory bit. For example, read-only plus
    // archive becomes read-only plus directory.
    if (member.folder)
        info.attributes = (info.attributes & ~arc::kDosArchive) | arc::kDosDirectory;
    info.method = h.method;
    info.osType = h.osId;
    return info;
}

int32_t UnlhaModule::run(const arc::Command &command)
{
    const std::vector<std::string> &paths = command.line->positionals();
    // A missing verb gets the same result as an unknown one.
    if (paths.empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &verb = paths[0];
    if (verb == "x" || verb == "e")
        return Extract(command);
    if (verb == "a" || verb == "u")
        return Add(command);
    if (verb == "d")
        return Delete(command);
    if (verb == "n")
        return Rename(command);
    if (verb == "j")
        return FromSelfExtracting(command);
    if (verb == "s")
        return ToSelfExtracting(command);
    return ARCHIVER_ERROR_COMMAND;
}

int32_t UnlhaModule::checkArchive(const std::string &path, int32_t mode)
{
    Archive archive;
    if (archive.open(path) != ARCHIVER_OK)
        return 0;
    // Mode 0 only needs open to have found a valid first header.
    if (mode == 0)
        return 1;  // the first header checked out
    // Every header. An archive cut short is still an LZH archive (its
    // extraction reports the damage); a header that does not check out is not.
    MemberWalker walker(archive);
    while (walker.next()) {
    }
    // Only a broken header rejects the file. Truncation and junk still count as LZH.
    return walker.end() == WalkEnd::BrokenHeader ? 0 : 1;
}

std::unique_ptr<arc::EntryReader> UnlhaModule::openEntries(const std::string &path, int32_t *error)
{
    auto archive = std::make_unique<Archive>();
    if (const int32_t r = archive->open(path); r != ARCHIVER_OK) {
        *error = r;
        return nullptr;
    }
    // On success, *error is left untouched.
    return std::make_unique<LzhEntries>(std::move(archive));
}

}  // namespace zb::unlha32

using zb::unlha32::UnlhaModule;
ZB_ARCHIVER_EXPORTS(Unlha, UnlhaModule)
