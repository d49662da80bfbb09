/*
 * Wraps libmspack's cabinet decompressor behind our own mspack_system, whose callbacks read
 * cabinets through plain descriptors and pass extracted bytes to a sink the caller supplies.
 * Open() first checks that the path is a regular file and reads two bytes to spot an "MZ" program.
 * It then opens the cabinet, or searches inside the program for one, optionally joins the
 * neighbouring cabinets found beside it, and adds up the lengths of every cabinet in the chain.
 * extract() sets the sink on the shared System for one decompressor call only, then turns
 * libmspack's result into an archiver code. Every path handed to libmspack is kept in names_ for
 * the life of the set.
 */
#include "cab32/CabSet.h"

#include "common/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zb::cab32 {
namespace {

// The name extraction passes to libmspack as its output file: our open()
// recognises it by its address and hands out the sink.
const char kOutputName[] = "<zelkobar output>";

// Cabinets a set may have; far beyond any real set, it bounds a loop of
// cabinets naming each other.
constexpr int kMaxCabinets = 1000;

// Our mspack_file. It is either a read descriptor for a cabinet or, when output is set, the write
// side that forwards bytes to the sink held by system. For output, fd stays -1.
struct MsFile {
    int fd = -1;
    bool output = false;
    CabSet::System *system = nullptr;
};

// libmspack treats mspack_file as opaque, so every handle it passes back is one that OpenFile
// created as an MsFile.
MsFile *AsFile(mspack_file *file)
{
    return reinterpret_cast<MsFile *>(file);
}

// The last component of a name a cabinet records for its neighbour, which
// may use "\" or "/" between folders.
std::string LastComponent(const char *recorded)
{
    if (recorded == nullptr)
        return {};
    std::string name(recorded);
    // Cuts after the last separator of either kind: "DISK\\sub/CAB2.CAB" gives "CAB2.CAB".
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos)
        name.erase(0, cut + 1);
    // These name folders, not cabinets; the empty result makes FindBeside fail.
    if (name == "." || name == "..")
        return {};
    return name;
}

bool IsRegularFile(const std::string &path, struct stat *st)
{
    return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// The file beside the first cabinet that a neighbour's recorded name means:
// the exact name, else one that differs only in ASCII case (the names come
// from MS-DOS, where case does not count).
bool FindBeside(const std::string &folder, const char *recorded, std::string *path, struct stat *st)
{
    const std::string name = LastComponent(recorded);
    if (name.empty())
        return false;
    // Avoids "//name" when the first cabinet lies in the root folder.
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    // The exact name is tried first, so a folder holding both "a.cab" and "A.CAB" gives the one
    // that was recorded.
    if (IsRegularFile(prefix + name, st)) {
        *path = prefix + name;
        return true;
    }
    // When several entries differ only in case, the first one readdir returns is taken.
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const struct dirent *e = readdir(dir)) {
        // Requiring a regular file skips subfolders and devices that carry a matching name.
        if (strcasecmp(e->d_name, name.c_str()) == 0 && IsRegularFile(prefix + e->d_name, st)) {
            *path = prefix + e->d_name;
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

// The mspack_system given to libmspack, extended with state its callbacks share. sink is the sink
// of the extraction in progress and is nullptr between extractions. sinkResult is the failing
// result of the last sink write, which extract() reports.
struct CabSet::System : mspack_system {
    const Sink *sink = nullptr;
    int32_t sinkResult = ARCHIVER_OK;
};

namespace {

// Called by libmspack both for cabinets (read) and for kOutputName (write). The output test
// compares pointers, not text, so only the exact array that extract() passes reaches the sink; a
// real path spelled the same way would be opened as a file.
mspack_file *OpenFile(mspack_system *self, const char *filename, int mode)
{
    auto *system = static_cast<CabSet::System *>(self);
    if (filename == kOutputName) {
        // Output is refused outside extract(), where no sink is set.
        if (mode != MSPACK_SYS_OPEN_WRITE || system->sink == nullptr)
            return nullptr;
        auto *file = new (std::nothrow) MsFile{-1, true, system};
        return reinterpret_cast<mspack_file *>(file);
    }
    if (mode != MSPACK_SYS_OPEN_READ)
        return nullptr;  // cabinets are only ever read
    const int fd = ::open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto *file = new (std::nothrow) MsFile{fd, false, system};
    // Without this the descriptor would leak, since no MsFile owns it.
    if (file == nullptr)
        ::close(fd);
    return reinterpret_cast<mspack_file *>(file);
}

void CloseFile(mspack_file *file)
{
    MsFile *f = AsFile(file);
    if (f == nullptr)
        return;
    if (f->fd >= 0)
        ::close(f->fd);
    delete f;
}

int Read(mspack_file *file, void *buffer, int bytes)
{
    MsFile *f = AsFile(file);
    if (f == nullptr || f->output || bytes < 0)
        return -1;
    // libmspack takes a short read for the end of the file: read it all.
    char *p = static_cast<char *>(buffer);
    int done = 0;
    while (done < bytes) {
        // Retries on EINTR. A zero read ends the loop, so the count comes back short only at the
        // end of the file.
        const ssize_t n = ::read(f->fd, p + done, static_cast<size_t>(bytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

// Every write goes to the sink. A failing result is saved on the shared System so extract() can
// return it instead of a generic write error, and -1 tells libmspack that the write failed.
int Write(mspack_file *file, void *buffer, int bytes)
{
    MsFile *f = AsFile(file);
    if (f == nullptr || !f->output || bytes < 0)
        return -1;
    const int32_t r = (*f->system->sink)(buffer, static_cast<size_t>(bytes));
    if (r != ARCHIVER_OK) {
        f->system->sinkResult = r;
        return -1;
    }
    return bytes;
}

// Maps libmspack's seek modes to lseek; any mode other than START or CUR is treated as END. The
// output side cannot seek.
int Seek(mspack_file *file, off_t offset, int mode)
{
    MsFile *f = AsFile(file);
    if (f == nullptr || f->output)
        return -1;
    const int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    return ::lseek(f->fd, offset, whence) < 0 ? -1 : 0;
}

off_t Tell(mspack_file *file)
{
    MsFile *f = AsFile(file);
    if (f == nullptr || f->output)
        return -1;
    return ::lseek(f->fd, 0, SEEK_CUR);
}

void Message(mspack_file *, const char *, ...) {}

void *Alloc(mspack_system *, size_t bytes)
{
    return std::malloc(bytes);
}

void Free(void *p)
{
    std::free(p);
}

// libmspack's copy takes the source first while memcpy takes the destination first, so the
// arguments are swapped here.
void Copy(void *src, void *dest, size_t bytes)
{
    std::memcpy(dest, src, bytes);
}

}  // namespace

// Fills every callback before Open() hands the System to mspack_create_cab_decompressor. The
// System is held in a unique_ptr, so its address stays fixed while the decompressor uses it.
CabSet::CabSet() : system_(std::make_unique<System>())
{
    mspack_system &s = *system_;
    s.open = OpenFile;
    s.close = CloseFile;
    s.read = Read;
    s.write = Write;
    s.seek = Seek;
    s.tell = Tell;
    s.message = Message;
    s.alloc = Alloc;
    s.free = Free;
    s.copy = Copy;
    s.null_ptr = nullptr;
}

// Closing root_ closes the whole joined chain, and only then is the decompressor destroyed. names_
// and system_ are destroyed after this body runs, so both outlive these calls.
CabSet::~CabSet()
{
    if (decompressor_ != nullptr) {
        if (root_ != nullptr)
            decompressor_->close(decompressor_, root_);
        mspack_destroy_cab_decompressor(decompressor_);
    }
}

// A deque never moves its elements on push_back, so the pointers returned earlier stay valid as
// more names are kept.
const char *CabSet::keep(std::string name)
{
    names_.push_back(std::move(name));
    return names_.back().c_str();
}

std::unique_ptr<CabSet> CabSet::Open(const std::string &path, bool join, int32_t *error)
{
    int selftest = MSPACK_ERR_OK;
    // MSPACK_SYS_SELFTEST checks that libmspack's type sizes match this program's; a mismatch
    // makes cabinets unsupported.
    MSPACK_SYS_SELFTEST(selftest);
    if (selftest != MSPACK_ERR_OK) {
        *error = ARCHIVER_ERROR_NOT_SUPPORT;
        return nullptr;
    }
    // head[0] is zeroed when fewer than two bytes could be read, so a one-byte file never looks
    // like "MZ".
    char head[2] = {};
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // Directories and devices are refused before libmspack sees them.
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            *error = ARCHIVER_ERROR_ARC_FILE_OPEN;
            return nullptr;
        }
        if (::read(fd, head, sizeof head) != static_cast<ssize_t>(sizeof head))
            head[0] = 0;
        ::close(fd);
    }
    // make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<CabSet> set(new CabSet());
    set->decompressor_ = mspack_create_cab_decompressor(set->system_.get());
    if (set->decompressor_ == nullptr) {
        *error = ARCHIVER_ERROR_MEMORY;
        return nullptr;
    }
    mscab_decompressor *d = set->decompressor_;
    // Sets libmspack's decompression buffer to 64 KiB.
    d->set_param(d, MSCABD_PARAM_DECOMPBUF, 64 * 1024);
    // The path is kept in names_ so the pointer given to libmspack stays valid as long as the set.
    const char *name = set->keep(path);
    set->root_ = d->open(d, name);
    // A self-extracting cabinet: a program ("MZ") with a cabinet inside. Other
    // files are never searched, so a cabinet stored inside another archive
    // does not make that archive ours.
    if (set->root_ == nullptr && head[0] == 'M' && head[1] == 'Z')
        set->root_ = d->search(d, name);
    // Any failure other than memory, including a file that is neither a cabinet nor a program
    // holding one, is reported as not an archive.
    if (set->root_ == nullptr) {
        *error = d->last_error(d) == MSPACK_ERR_NOMEMORY ? ARCHIVER_ERROR_MEMORY : ARCHIVER_ERROR_NOT_ARC_FILE;
        return nullptr;
    }
    if (join)
        set->joinNeighbours(path);
    mscabd_cabinet *first = set->root_;
    // Walks back to the first cabinet of the chain; the count bound stops a cycle of prevcab
    // links.
    for (int i = 0; first->prevcab != nullptr && i < kMaxCabinets; ++i)
        first = first->prevcab;
    // Example: a set of cabinets of 1000, 2000 and 500 bytes gives cabinetBytes_ 3500, whichever
    // of them was named. Without join, only root_'s length is counted.
    for (mscabd_cabinet *c = first; c != nullptr; c = c->nextcab)
        set->cabinetBytes_ += c->length;
    return set;
}

// Opens a set and drops it at once; the temporary closes everything in its destructor.
bool CabSet::IsCabinet(const std::string &path)
{
    int32_t error = ARCHIVER_OK;
    return Open(path, false, &error) != nullptr;
}

// Extends the chain forward from root_ while its last cabinet flags a next one, then backward
// while its first cabinet flags a previous one. seen holds the device and inode of every cabinet
// joined, so two names for one file, or cabinets naming each other in a loop, end the walk instead
// of joining one file twice.
void CabSet::joinNeighbours(const std::string &path)
{
    mscab_decompressor *d = decompressor_;
    const std::string folder = arc::FolderOf(path);
    std::vector<std::pair<dev_t, ino_t>> seen;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        seen.emplace_back(st.st_dev, st.st_ino);
    // One more cabinet of the set: found, not one of the set already, opened
    // and merged; nullptr otherwise (the set stays incomplete).
    auto neighbour = [&](const char *recorded) -> mscabd_cabinet * {
        std::string found;
        struct stat nst {};
        // At most kMaxCabinets files, the named one included, can be joined.
        if (static_cast<int>(seen.size()) >= kMaxCabinets || !FindBeside(folder, recorded, &found, &nst))
            return nullptr;
        for (const auto &s : seen)
            if (s.first == nst.st_dev && s.second == nst.st_ino)
                return nullptr;
        seen.emplace_back(nst.st_dev, nst.st_ino);
        // A file that libmspack cannot open as a cabinet gives nullptr here, which ends the walk
        // as incomplete.
        return d->open(d, keep(found));
    };
    mscabd_cabinet *last = root_;
    while (last->flags & MSCAB_HDR_NEXTCAB) {
        mscabd_cabinet *next = neighbour(last->nextname);
        if (next == nullptr) {
            incomplete_ = true;
            break;
        }
        // When libmspack finds the two cabinets do not fit together, append fails and next is not
        // linked, so it is closed here.
        if (d->append(d, last, next) != MSPACK_ERR_OK) {
            d->close(d, next);
            incomplete_ = true;
            break;
        }
        last = next;
    }
    mscabd_cabinet *first = root_;
    while (first->flags & MSCAB_HDR_PREVCAB) {
        mscabd_cabinet *prev = neighbour(first->prevname);
        if (prev == nullptr) {
            incomplete_ = true;
            break;
        }
        // The same as append, backward: a prev that is not linked is closed here.
        if (d->prepend(d, first, prev) != MSPACK_ERR_OK) {
            d->close(d, prev);
            incomplete_ = true;
            break;
        }
        first = prev;
    }
}

bool CabSet::continues(const std::string &previousName) const
{
    // Compares only the last component of the recorded name, ignoring ASCII case; false when the
    // cabinet records no predecessor.
    return root_ != nullptr && (root_->flags & MSCAB_HDR_PREVCAB) != 0
        && strcasecmp(LastComponent(root_->prevname).c_str(), previousName.c_str()) == 0;
}

mscabd_file *CabSet::files() const
{
    return root_ == nullptr ? nullptr : root_->files;
}

int32_t CabSet::extract(mscabd_file *file, const Sink &sink)
{
    if (file == nullptr)
        return ARCHIVER_ERROR_BROKEN_DATA;
    if (file->folder != nullptr) {
        const int type = file->folder->comp_type;
        // Method numbers above LZX are refused before libmspack runs.
        if (MSCABD_COMP_METHOD(type) > MSCAB_COMP_LZX)
            return ARCHIVER_ERROR_METHOD;
        // Window sizes the formats know; libmspack would call others a lack of memory.
        const int level = MSCABD_COMP_LEVEL(type);
        // Example: LZX level 21 is a 2 MiB window and passes, while level 22 is refused here as
        // broken data.
        if ((MSCABD_COMP_METHOD(type) == MSCAB_COMP_LZX && (level < 15 || level > 21))
            || (MSCABD_COMP_METHOD(type) == MSCAB_COMP_QUANTUM && (level < 10 || level > 21)))
            return ARCHIVER_ERROR_BROKEN_DATA;
    }
    // The sink is set only for this call and cleared afterwards, so opening kOutputName outside
    // extract() fails.
    system_->sink = &sink;
    system_->sinkResult = ARCHIVER_OK;
    // Passing the kOutputName array itself is what makes OpenFile send the output to the sink.
    const int r = decompressor_->extract(decompressor_, file, kOutputName);
    system_->sink = nullptr;
    switch (r) {
    case MSPACK_ERR_OK: return ARCHIVER_OK;
    case MSPACK_ERR_WRITE:
        return system_->sinkResult != ARCHIVER_OK ? system_->sinkResult : ARCHIVER_ERROR_CANNOT_WRITE;
    case MSPACK_ERR_CHECKSUM: return ARCHIVER_ERROR_FILE_CRC;
    case MSPACK_ERR_NOMEMORY: return ARCHIVER_ERROR_MEMORY;
    // In an incomplete set, open and format failures are reported as the missing cabinet.
    case MSPACK_ERR_OPEN: return incomplete_ ? ARCHIVER_ERROR_NOT_EXIST : ARCHIVER_ERROR_ARC_FILE_OPEN;
    case MSPACK_ERR_DATAFORMAT: return incomplete_ ? ARCHIVER_ERROR_NOT_EXIST : ARCHIVER_ERROR_BROKEN_DATA;
    default: return ARCHIVER_ERROR_BROKEN_DATA;  // READ (truncated), DECRUNCH, SEEK
    }
}

}  // namespace zb::cab32
