// Creation: -a with a cabinet (or the name of a spanning set), a base folder
// and the entries to take.

#include "cab/CabinetReader.h"
#include "cab/CabinetWriter.h"
#include "cab32/CabModule.h"
#include "cab32/CabSet.h"
#include "common/AtomicFile.h"
#include "common/Companion.h"
#include "common/FileIo.h"
#include "common/Listing.h"
#include "common/Names.h"
#include "common/Paths.h"
#include "common/SourceFiles.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::cab32 {
namespace {

// A file to put in the cabinet, with its stored name.
struct Input {
    const arc::SourceItem *item;
    cab::FileEntry entry;
};

// The stored names and attributes of the files; false (and *error) when a
// file cannot go into a cabinet.
bool Prepare(const arc::SourceItems &items, std::vector<Input> *inputs, int32_t *error)
{
    for (const arc::SourceItem &item : items) {
        if (item.folder)
            continue;  // folders are no entries of a cabinet
        Input in{&item, {}};
        if (!arc::StoredCp932Name(item.name, &in.entry.name) || in.entry.name.size() > cab::kMaxNameBytes
            || static_cast<uint64_t>(item.st.st_size) > cab::kMaxFolderBytes) {
            *error = ARCHIVER_ERROR_NOT_SUPPORT;
            return false;
        }
        const uint32_t dos = arc::DosDateTime(item.st.st_mtime);
        in.entry.dosDate = static_cast<uint16_t>(dos >> 16);
        in.entry.dosTime = static_cast<uint16_t>(dos);
        uint16_t attributes = cab::kAttribArchive;
        if ((item.st.st_mode & S_IWUSR) == 0)
            attributes |= cab::kAttribReadOnly;
        if ((item.st.st_mode & S_IXUSR) != 0)
            attributes |= cab::kAttribExec;
        const size_t slash = item.name.rfind('/');
        if (item.name[slash == std::string::npos ? 0 : slash + 1] == '.')
            attributes |= cab::kAttribHidden;
        in.entry.attributes = attributes;
        in.entry.sizeHint = static_cast<uint64_t>(item.st.st_size);
        inputs->push_back(std::move(in));
    }
    return true;
}

// A failure of the writer: I/O (a full disk above all) or a limit of the
// format. The writer tells the system's reason in its message (errno itself
// is gone once the writer has cleaned up).
int32_t WriterError(const cab::CabError &e)
{
    const std::string what = e.what();
    if (what.find(std::strerror(ENOSPC)) != std::string::npos || what.find(std::strerror(EDQUOT)) != std::string::npos)
        return ARCHIVER_ERROR_DISK_SPACE;
    return what.rfind("cannot ", 0) == 0 ? ARCHIVER_ERROR_CANNOT_WRITE : ARCHIVER_ERROR_NOT_SUPPORT;
}

// Streams every file into the writer. ARCHIVER_OK or the error that stops
// the command; CabError passes through.
int32_t WriteFiles(cab::CabinetWriter &writer, const std::vector<Input> &inputs, arc::Host &host, uint64_t total)
{
    std::vector<uint8_t> buffer(256 * 1024);
    uint64_t done = 0;
    for (const Input &in : inputs) {
        if (!host.progress(in.item->name, done, total))
            return ARCHIVER_ERROR_USER_CANCEL;
        // Read at the size it had when it was taken: one that changes fails.
        arc::SourceReader file(*in.item, &host);
        if (file.open() != ARCHIVER_OK)
            return ARCHIVER_ERROR_CANNOT_READ;
        writer.beginFile(in.entry);
        for (;;) {
            const ssize_t n = file.read(buffer.data(), buffer.size());
            if (n < 0)
                return file.failure();
            if (n == 0)
                break;
            writer.write(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
            done += static_cast<uint64_t>(n);
            if (!host.progress(in.item->name, done, total))
                return ARCHIVER_ERROR_USER_CANCEL;
        }
        writer.endFile();
    }
    return host.progress("", total, total) ? ARCHIVER_OK : ARCHIVER_ERROR_USER_CANCEL;
}

// Copies a finished cabinet into the temporary file of its AtomicFile.
bool CopyInto(const std::filesystem::path &from, int to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const bool ok = arc::CopyAll(in, to);
    ::close(in);
    return ok;
}

// A private folder beside the set's cabinets, removed with everything in it.
class StagingFolder {
public:
    ~StagingFolder()
    {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    bool make(const std::string &folder, const std::string &name)
    {
        std::string pattern = arc::JoinPath(folder, "." + name + ".zbtmp-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        path_ = pattern;
        return true;
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The names of the set made for an archive path: Docs.cab gives Docs01.cab, ...
cab::SpanningSet SetNames(const std::string &archivePath)
{
    cab::SpanningSet set;
    const std::string name = arc::NameOf(archivePath);
    const size_t dot = name.rfind('.');
    const bool extension = dot != std::string::npos && dot > 0;
    set.baseName = extension ? name.substr(0, dot) : name;
    set.extension = extension ? name.substr(dot) : ".cab";
    return set;
}

int32_t CreateSingle(const std::string &archivePath, const cab::WriterOptions &base,
                     const std::vector<Input> &inputs, arc::Host &host, uint64_t total)
{
    arc::AtomicFile output(archivePath);
    if (const int32_t r = output.open(); r != ARCHIVER_OK)
        return r;
    cab::WriterOptions options = base;
    options.spoolFolder = arc::FolderOf(archivePath);
    try {
        cab::CabinetWriter writer(std::filesystem::path(output.temporaryPath()), options);
        const int32_t r = WriteFiles(writer, inputs, host, total);
        if (r != ARCHIVER_OK) {
            writer.abort();
            return r;
        }
        writer.finish();
    } catch (const cab::CabError &e) {
        return WriterError(e);
    }
    return output.commit();  // without a commit, `output` removes its file
}

int32_t CreateSet(const std::string &archivePath, uint64_t maxBytes, const cab::WriterOptions &base,
                  const std::vector<Input> &inputs, arc::Host &host, uint64_t total)
{
    const std::string folder = arc::FolderOf(archivePath);
    const std::string name = arc::NameOf(archivePath);
    cab::SpanningSet set = SetNames(archivePath);
    set.maxCabinetSize = maxBytes;

    StagingFolder staging;
    if (!staging.make(folder, name))
        return ARCHIVER_ERROR_CANNOT_WRITE;
    set.folder = staging.path();
    cab::WriterOptions options = base;
    options.spoolFolder = staging.path();
    std::vector<std::filesystem::path> cabinets;
    try {
        cab::CabinetWriter writer(set, options);
        const int32_t r = WriteFiles(writer, inputs, host, total);
        if (r != ARCHIVER_OK) {
            writer.abort();
            return r;
        }
        cabinets = writer.finish();
    } catch (const cab::CabError &e) {
        return WriterError(e);
    }

    // Every cabinet is made complete beside its final name first; only then
    // are they renamed into place, one after the other.
    std::vector<std::unique_ptr<arc::AtomicFile>> outputs;
    for (const std::filesystem::path &cabinet : cabinets) {
        outputs.push_back(std::make_unique<arc::AtomicFile>(arc::JoinPath(folder, cabinet.filename().string())));
        if (const int32_t r = outputs.back()->open(); r != ARCHIVER_OK)
            return r;
        if (!CopyInto(cabinet, outputs.back()->fd()))
            return arc::WriteFailure(errno);
        std::error_code ignored;
        std::filesystem::remove(cabinet, ignored);  // one copy of each cabinet at a time
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (const int32_t r = outputs[i]->commit(); r != ARCHIVER_OK) {
            // A set without all of its cabinets is of no use: take back the
            // ones already in place.
            for (size_t j = 0; j < i; ++j)
                unlink(outputs[j]->target().c_str());
            return r;
        }
    }
    // Cabinets of an older, longer set that would now read as continuing
    // this one are of no use either.
    for (unsigned n = static_cast<unsigned>(cabinets.size()) + 1;; ++n) {
        const std::string stale = arc::JoinPath(folder, set.cabinetName(n));
        int32_t ignored = ARCHIVER_OK;
        std::unique_ptr<CabSet> old = CabSet::Open(stale, false, &ignored);
        if (!old || !old->continues(set.cabinetName(n - 1)))
            break;
        old.reset();
        unlink(stale.c_str());
    }
    return ARCHIVER_OK;
}

}  // namespace

int32_t Create(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 0, &paths, {.archiveIsFile = true}); r != ARCHIVER_OK)
        return r;
    const std::string &archivePath = paths.archive;

    // There is no LZX encoder; another method in its place would not be what
    // was asked for.
    if (line.value("-ml"))
        return ARCHIVER_ERROR_NOT_SUPPORT;
    cab::WriterOptions options;
    options.compression = line.has("-ms") ? cab::Compression::Store : cab::Compression::MsZip;
    options.setId = static_cast<uint16_t>(static_cast<uint64_t>(time(nullptr)) ^ static_cast<uint64_t>(getpid()));
    std::optional<uint64_t> volumeBytes;
    if (std::optional<std::string> kb = line.value("-v:")) {
        if (kb->empty() || kb->size() > 9 || kb->find_first_not_of("0123456789") != std::string::npos)
            return ARCHIVER_ERROR_COMMAND;
        volumeBytes = std::stoull(*kb) * 1024;
        if (*volumeBytes < cab::kMinSpanningCabinetSize)
            return ARCHIVER_ERROR_NOT_SUPPORT;
    }

    arc::SourceOptions sourceOptions;
    sourceOptions.recurse = line.has("-r");
    sourceOptions.hidden = !line.has("-g");
    arc::SourceCollector collector(paths.folder, sourceOptions);
    // What this command writes is never taken in: the cabinet, or the
    // cabinets of the set as they are now.
    struct stat st {};
    if (::stat(archivePath.c_str(), &st) == 0)
        collector.exclude(st.st_dev, st.st_ino);
    if (volumeBytes) {
        const cab::SpanningSet names = SetNames(archivePath);
        for (unsigned n = 1; n < 1000; ++n) {
            if (::stat(arc::JoinPath(arc::FolderOf(archivePath), names.cabinetName(n)).c_str(), &st) != 0)
                break;
            collector.exclude(st.st_dev, st.st_ino);
        }
    }
    if (const int32_t r = collector.addAll(paths.names); r != ARCHIVER_OK)
        return r;
    std::vector<Input> inputs;
    int32_t error = ARCHIVER_OK;
    if (!Prepare(collector.items(), &inputs, &error))
        return error;
    if (inputs.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    if (!volumeBytes && inputs.size() > cab::kMaxFilesPerCabinet)
        return ARCHIVER_ERROR_NOT_SUPPORT;

    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    collector.warnSkipped(host);
    const uint64_t total = collector.totalBytes();
    return volumeBytes ? CreateSet(archivePath, *volumeBytes, options, inputs, host, total)
                       : CreateSingle(archivePath, options, inputs, host, total);
}

}  // namespace zb::cab32

namespace zb::cab32 {

int32_t ToSelfExtracting(const arc::Command &command)
{
    const std::vector<std::string> &paths = command.line->positionals();
    if (paths.size() < 2 || paths[0].empty() || paths[1].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &source = paths[0];
    std::string folder = paths[1];
    if (folder.back() != '/')
        folder += '/';
    std::string name = arc::StemOf(source);
    const std::string target = folder + name + ".exe";

    std::vector<uint8_t> stub;
    if (!arc::ReadSfxStub(&stub))
        return ARCHIVER_ERROR_NOT_SUPPORT;  // no stub installed
    std::vector<uint8_t> cabinet;
    if (!arc::ReadWholeFile(source, &cabinet))
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    try {
        const cab::Cabinet parsed = cab::ParseCabinet(cabinet);
        if (parsed.header.prevCabinet.size() || parsed.header.nextCabinet.size())
            return ARCHIVER_ERROR_NOT_SUPPORT;  // one cabinet of a set
        for (const cab::CabinetFolder &f : parsed.folders) {
            const uint16_t type = f.typeCompress & 0x0F;
            if (type != cab::kCompressNone && type != cab::kCompressMsZip)
                return ARCHIVER_ERROR_NOT_SUPPORT;  // LZX and Quantum: the stub could not extract them
        }
    } catch (const cab::CabError &) {
        return ARCHIVER_ERROR_NOT_ARC_FILE;
    }
    arc::AtomicFile out(target);
    if (const int32_t r = out.open(); r != ARCHIVER_OK)
        return r;
    for (const std::vector<uint8_t> *part : {&stub, &cabinet}) {
        size_t done = 0;
        while (done < part->size()) {
            const ssize_t n = ::write(out.fd(), part->data() + done, part->size() - done);
            if (n <= 0)
                return arc::WriteFailure(errno);
            done += static_cast<size_t>(n);
        }
    }
    return out.commit();
}

}  // namespace zb::cab32
