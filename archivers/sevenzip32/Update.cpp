// Creation, update and deletion, through 7zz.
//
// 7zz never works on the archive itself: it writes into a private folder
// beside the archive (a copy of the archive when there is one to change; of
// a ZIP self-extractor, its ZIP part, the stub going back in front after), and
// the result replaces the archive by a rename only when 7zz succeeded. A
// failed, cancelled or killed run leaves the archive as it was and nothing
// else behind. The archive's lock is held from before the archive is looked
// at until the result is in place: a second command on the same archive
// waits, then changes what this one made.
//
// Switches as 7zz gets them:
//   -t7z / -tzip          the archive type (else the existing archive's
//                         type, else ".zip" -> ZIP, anything else 7Z)
//   -ms=on|off            7Z only: solid blocks on/off
//   -mhc=on|off           7Z only: header compression
//   -mhcf=on|off          dropped: 7zz 26 knows only "on" and always
//                         compresses the full header when -mhc=on
//   -mx=0..9              level (0: store)
//   -mfb=N, -mpass=N      ZIP only (Deflate fast bytes, passes)
//   -r- / -r0 / -r        subfolders: with -r-, a folder taken ("dir",
//                         "dir/*", or the base with "*") brings its own files
//                         only, as in every other module; otherwise
//                         everything below it. Entries are exact names.
//   -hide                 accepted (nothing is ever asked)
//   -sfx, -sfx<name>      7Z only, when making an archive: a self-extracting
//                         archive behind our extractor stub (found beside
//                         this module whatever name is given); refused for
//                         ZIP, for deletions and without the stub
// Every run adds: -spd (no wildcards in names: entries are exact), -snl
// (symbolic links stored as links), -sse (a file that cannot be read fails
// the run), -mcu=on for ZIP (UTF-8 names with the language-encoding flag),
// UTF-8 console and list files, and an exclusion of the archive itself and
// of the private folder when they lie inside the base folder.
// Other switches are ignored and never passed on.

#include "common/ArchiveLock.h"
#include "common/Companion.h"
#include "common/FileIo.h"
#include "common/NamePattern.h"
#include "common/Names.h"
#include "common/Paths.h"
#include "common/SourceFiles.h"
#include "sevenzip32/SevenZipModule.h"
#include "sevenzip32/SevenZipTool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::sevenzip32 {
namespace {

bool Digits(const std::string &s, long low, long high)
{
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long v = std::stol(s);
    return v >= low && v <= high;
}

// The switches for 7zz, from ours. ARCHIVER_OK or the error of a bad one.
int32_t MapSwitches(const arc::CommandLine &line, Format format, bool deletion, std::vector<std::string> *out)
{
    for (const std::string &s : line.switches()) {
        if (!s.starts_with("-sfx"))
            continue;
        if (format != Format::SevenZip || deletion)
            return ARCHIVER_ERROR_NOT_SUPPORT;
        // "-sfx<module>" names a self-extractor module beside us; "-sfx"
        // alone takes our stub.
        const std::string name = s.size() > 4 ? s.substr(4) : std::string(arc::kSfxStubName);
        std::vector<uint8_t> stub;
        if (!arc::ReadSfxStub(&stub, name))
            return ARCHIVER_ERROR_NOT_SUPPORT;
        out->push_back("-sfx" + arc::OwnFolder() + "/" + name);
    }
    for (const std::string &s : line.switches()) {
        if (s == "-ms=on" || s == "-ms=off") {
            if (format == Format::SevenZip)
                out->push_back(s);
        } else if (s == "-mhc=on" || s == "-mhc=off") {
            if (format == Format::SevenZip && !deletion)
                out->push_back(s);
        } else if (s.starts_with("-mhc") || s.starts_with("-ms=")) {
            if (s != "-mhcf=on" && s != "-mhcf=off")
                return ARCHIVER_ERROR_COMMAND;
        } else if (s.starts_with("-mx=")) {
            if (!Digits(s.substr(4), 0, 9))
                return ARCHIVER_ERROR_COMMAND;
            if (!deletion)
                out->push_back(s);
        } else if (s.starts_with("-mfb=")) {
            if (!Digits(s.substr(5), 3, 258))
                return ARCHIVER_ERROR_COMMAND;
            if (format == Format::Zip && !deletion)
                out->push_back(s);
        } else if (s.starts_with("-mpass=")) {
            if (!Digits(s.substr(7), 1, 15))
                return ARCHIVER_ERROR_COMMAND;
            if (format == Format::Zip && !deletion)
                out->push_back(s);
        }
    }
    if (format == Format::Zip && !deletion)
        out->push_back("-mcu=on");
    return ARCHIVER_OK;
}

std::optional<Format> RequestedType(const arc::CommandLine &line, int32_t *error)
{
    std::optional<Format> type;
    for (const std::string &s : line.switches()) {
        if (!s.starts_with("-t"))
            continue;
        if (s == "-t7z")
            type = Format::SevenZip;
        else if (s == "-tzip")
            type = Format::Zip;
        else
            *error = ARCHIVER_ERROR_NOT_SUPPORT;  // other types are not ours
    }
    return type;
}

bool EndsWithNoCase(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// Copies the archive into the private folder (7zz then changes the copy).
bool CopyFile(const std::string &from, const std::string &to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = arc::CopyAll(in, out);
    ok = close(out) == 0 && ok;
    close(in);
    return ok;
}

// What stands in front of a ZIP archive (a self-extractor's stub): 7zz
// cannot change a ZIP whose offsets count from the start of the file, so it
// is given the ZIP part alone, and the stub goes back in front afterwards,
// with the offsets counted as they were.
struct Stub {
    std::string saved;   // the stub's bytes, in the private folder; empty: none
    int64_t delta = 0;   // added to the offsets of the ZIP written after it
};

// The archive as 7zz gets it, at written; *stub set for a ZIP after a stub.
bool CopyForTool(const std::string &target, Format format, const PrivateFolder &work, const std::string &written,
                 Stub *stub)
{
    Catalog catalog;
    std::optional<int64_t> start;
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && format == Format::Zip && ReadCatalog(target, &catalog) == ARCHIVER_OK)
        start = detail::ZipArchiveStart(fd);
    if (!start || *start == 0) {
        if (fd >= 0)
            close(fd);
        return CopyFile(target, written);
    }
    stub->saved = work / "stub";
    stub->delta = *start - catalog.offset;
    const int head = open(stub->saved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int body = open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::vector<char> bytes(static_cast<size_t>(*start));
    bool ok = head >= 0 && body >= 0 && arc::ReadAllAt(fd, bytes.data(), bytes.size(), 0)
           && arc::WriteAll(head, bytes.data(), bytes.size())
           && detail::WriteShiftedZip(fd, *start, 0, body);
    for (const int f : {head, body})
        if (f >= 0)
            ok = close(f) == 0 && ok;
    close(fd);
    return ok;
}

// The stub in front of what 7zz wrote, at assembled.
bool PutStubBack(const Stub &stub, const std::string &written, const std::string &assembled)
{
    const int head = open(stub.saved.c_str(), O_RDONLY | O_CLOEXEC);
    const int body = open(written.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(assembled.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = head >= 0 && body >= 0 && out >= 0 && arc::CopyAll(head, out)
           && detail::WriteShiftedZip(body, 0, stub.delta, out);
    for (const int f : {head, body, out})
        if (f >= 0)
            ok = close(f) == 0 && ok;
    return ok;
}

// Puts what 7zz wrote in place of the archive.
int32_t Commit(const std::string &written, const std::string &target)
{
    struct stat old {};
    const mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~arc::CurrentUmask());
    const int fd = open(written.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    bool ok = fchmod(fd, mode) == 0;
    ok = fsync(fd) == 0 && ok;
    close(fd);
    if (!ok || rename(written.c_str(), target.c_str()) != 0)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    const int dir = open(arc::FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return ARCHIVER_OK;
}

// A path below base, relative to it; std::nullopt when it is not below.
std::optional<std::string> Below(const std::string &base, const std::string &path)
{
    char *b = realpath(base.c_str(), nullptr);
    char *p = realpath(path.c_str(), nullptr);
    std::optional<std::string> out;
    if (b != nullptr && p != nullptr) {
        std::string bs(b), ps(p);
        if (bs != "/")
            bs += '/';
        if (ps.size() > bs.size() && ps.compare(0, bs.size(), bs) == 0)
            out = ps.substr(bs.size());
    }
    free(b);
    free(p);
    return out;
}

// Runs 7zz on the private copy and puts the result in place.
// sources: the files 7zz reads, each of which must keep the size it had
// when it was taken until 7zz is done (nullptr: it reads none).
int32_t RunAndCommit(const arc::Command &command, arc::Host &host, std::vector<std::string> argv,
                     const std::string &workingFolder, const PrivateFolder &work, const std::string &written,
                     const std::string &target, uint64_t total, const arc::SourceItems *sources,
                     const Stub &stub)
{
    if (!host.progress("", 0, total))
        return ARCHIVER_ERROR_USER_CANCEL;
    ChildOptions options;
    options.argv = std::move(argv);
    options.workingFolder = workingFolder;
    options.leftover = work.path();
    options.watch = [&](const ChildProgress &p) {
        // Asked on every tick, so that a cancel is heard while 7zz says nothing.
        if (!p.moved)
            return host.keepAlive();
        const uint64_t done = p.percent < 0 ? 0 : total / 100 * static_cast<uint64_t>(p.percent);
        return host.progress(p.item, done, total);
    };
    const ChildResult child = RunChild(options);
    Summarize(command, child);
    const int32_t r = ToolResult(child, ToolJob::Update);
    if (r != ARCHIVER_OK)
        return r;
    struct stat st {};
    if (lstat(written.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return ARCHIVER_ERROR_CANNOT_WRITE;
    // 7zz stores what it read, however long: a file whose size changed
    // meanwhile fails the command.
    bool changed = false;
    for (size_t i = 0; sources != nullptr && i < sources->size(); ++i) {
        const arc::SourceItem &item = (*sources)[i];
        if (!item.folder && S_ISREG(item.st.st_mode) && arc::SizeChanged(item)) {
            arc::WarnSizeChanged(host, item);
            changed = true;
        }
    }
    if (changed)
        return ARCHIVER_ERROR_CANNOT_READ;
    if (!host.progress("", total, total))
        return ARCHIVER_ERROR_USER_CANCEL;
    if (stub.saved.empty())
        return Commit(written, target);
    const std::string assembled = work / "assembled";
    if (!PutStubBack(stub, written, assembled))
        return ARCHIVER_ERROR_CANNOT_WRITE;
    return Commit(assembled, target);
}

// What 7zz is given of the chosen items: those not below a chosen folder
// (7zz takes a folder with everything below it), and, to be left out, what
// lies in a chosen folder without being chosen itself. Names relative to
// the base; ARCHIVER_ERROR_NOT_SUPPORT for a name a list file cannot carry.
int32_t ToolSelection(const arc::SourceCollector &entries, std::vector<std::string> *taken,
                      std::vector<std::string> *excluded)
{
    std::set<std::string> chosen, folders;
    for (const arc::SourceItem &item : entries.items()) {
        chosen.insert(item.name);
        if (item.folder)
            folders.insert(item.name);
    }
    for (const arc::SourceItem &item : entries.items()) {
        if (!ListableName(item.name))
            return ARCHIVER_ERROR_NOT_SUPPORT;  // 7zz reads list files as UTF-8 only
        const std::string parent = arc::FolderOf(item.name);
        if (item.name.find('/') == std::string::npos || folders.count(parent) == 0)
            taken->push_back(item.name);
        if (!item.folder)
            continue;
        DIR *dir = opendir(item.path.c_str());
        if (dir == nullptr)
            return ARCHIVER_ERROR_CANNOT_READ;
        while (const struct dirent *e = readdir(dir)) {
            const std::string leaf = e->d_name;
            if (leaf == "." || leaf == "..")
                continue;
            const std::string inside = item.name + "/" + leaf;
            if (chosen.count(inside) == 0 && ListableName(inside))
                excluded->push_back(inside);
        }
        closedir(dir);
    }
    return ARCHIVER_OK;
}

// Where 7zz writes: a name with the archive's extension (7zz adds one to a
// name without), so that it never renames its output.
std::string WorkName(const std::string &target, Format format)
{
    const std::string name = arc::NameOf(target);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size())
        return "archive" + name.substr(dot);
    return format == Format::Zip ? "archive.zip" : "archive.7z";
}

}  // namespace

int32_t Update(const arc::Command &command, char verb)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &args = line.positionals();
    if (args.size() < 2)
        return ARCHIVER_ERROR_COMMAND;
    int32_t typeError = ARCHIVER_OK;
    const std::optional<Format> requested = RequestedType(line, &typeError);
    if (typeError != ARCHIVER_OK)
        return typeError;

    const std::string target = arc::ArchiveFileOf(AbsolutePath(args[1]));
    std::string base = ".";
    size_t firstName = 2;
    if (args.size() > 2 && !args[2].empty() && args[2].back() == '/') {
        base = args[2].size() > 1 ? args[2].substr(0, args[2].size() - 1) : "/";
        firstName = 3;
    }
    base = AbsolutePath(base);
    std::vector<std::string> names;
    if (const int32_t r = CommandNames(line, firstName, &names); r != ARCHIVER_OK)
        return r;
    if (names.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;

    arc::ArchiveLock lock(target);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;

    // The archive to change, or the type of the new one.
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    Format format = requested.value_or(EndsWithNoCase(target, ".zip") ? Format::Zip : Format::SevenZip);
    if (exists && S_ISDIR(st.st_mode))
        return ARCHIVER_ERROR_CANNOT_WRITE;
    if (exists) {
        Format found;
        if (!S_ISREG(st.st_mode) || Identify(target, false, &found) != Identified::Ours)
            return ARCHIVER_ERROR_NOT_ARC_FILE;
        if (requested && *requested != found)
            return ARCHIVER_ERROR_NOT_ARC_FILE;
        format = found;
        if (access(target.c_str(), W_OK) != 0)
            return ARCHIVER_ERROR_CANNOT_WRITE;
    }
    std::vector<std::string> switches;
    if (const int32_t r = MapSwitches(line, format, false, &switches); r != ARCHIVER_OK)
        return r;
    const std::optional<std::string> tool = ToolPath();
    if (!tool)
        return ARCHIVER_ERROR_NOT_SUPPORT;
    struct stat baseStat {};
    if (stat(base.c_str(), &baseStat) != 0 || !S_ISDIR(baseStat.st_mode))
        return ARCHIVER_ERROR_NOT_FIND_FILE;

    PrivateFolder work;
    if (work.create(arc::FolderOf(target), arc::NameOf(target)) != ARCHIVER_OK)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    // The files are chosen here, by the rules every module shares; 7zz gets
    // them by exact names. It takes a folder with everything below it, so it
    // is told to leave out whatever below a folder was not chosen: special
    // files (a FIFO would hold it for ever), the archive and the private
    // folder.
    arc::SourceOptions options;
    options.recurse = !line.has("-r-");
    options.folders = true;
    options.walk = arc::Walk::Contents;
    options.links = arc::Links::Keep;
    options.hidden = true;
    options.literalFirst = true;
    options.absoluteMissing = true;
    arc::SourceCollector entries(base, options);
    for (const std::string &p : {work.path(), target, lock.path()})
        entries.exclude(p);
    for (const std::string &name : names)
        if (const int32_t r = entries.add(name); r != ARCHIVER_OK)
            return r;
    std::vector<std::string> taken, excluded;
    if (const int32_t r = ToolSelection(entries, &taken, &excluded); r != ARCHIVER_OK)
        return r;
    if (taken.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    for (const std::string &p : {work.path(), target, lock.path()})
        if (const std::optional<std::string> below = Below(base, p))
            excluded.push_back(*below);

    const std::string written = work / WorkName(target, format);
    Stub stub;
    if (exists && !CopyForTool(target, format, work, written, &stub))
        return ARCHIVER_ERROR_CANNOT_WRITE;
    const std::string list = work / "entries.lst";
    const std::string exclusions = work / "excluded.lst";
    if (!WriteListFile(list, taken) || !WriteListFile(exclusions, excluded))
        return ARCHIVER_ERROR_CANNOT_WRITE;

    std::vector<std::string> argv = {*tool, std::string(1, verb), format == Format::Zip ? "-tzip" : "-t7z"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    for (const char *s : {"-spd", "-snl", "-sse"})
        argv.emplace_back(s);
    AddCommonSwitches(&argv);
    if (!excluded.empty())
        argv.push_back("-x@" + exclusions);
    argv.push_back(written);
    argv.push_back("@" + list);
    arc::Host host = command.host(!line.has("-hide"), arc::OverwritePolicy::Never);
    entries.warnSkipped(host);
    return RunAndCommit(command, host, std::move(argv), base, work, written, target, entries.totalBytes(),
                        &entries.items(), stub);
}

int32_t Delete(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &args = line.positionals();
    if (args.size() < 2)
        return ARCHIVER_ERROR_COMMAND;
    const std::string target = arc::ArchiveFileOf(AbsolutePath(args[1]));
    std::vector<std::string> names;
    if (const int32_t r = CommandNames(line, 2, &names); r != ARCHIVER_OK)
        return r;
    arc::ArchiveLock lock(target);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    Catalog catalog;
    if (const int32_t r = ReadCatalog(target, &catalog); r != ARCHIVER_OK)
        return r;
    std::vector<std::string> switches;
    if (const int32_t r = MapSwitches(line, catalog.format, true, &switches); r != ARCHIVER_OK)
        return r;
    if (names.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;

    // The entries to delete, by their stored names; a folder only when
    // everything below it goes too (7zz deletes a folder with its content).
    const arc::NameFilter filter(names, arc::PatternOptions{false, true});
    std::vector<char> chosen(catalog.items.size(), 0);
    bool any = false;
    for (size_t i = 0; i < catalog.items.size(); ++i)
        if (!catalog.items[i].name.empty() && filter.matches(catalog.items[i].name))
            chosen[i] = 1, any = true;
    if (!any)
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    std::vector<std::string> listed, arguments;
    for (size_t i = 0; i < catalog.items.size(); ++i) {
        const Item &item = catalog.items[i];
        if (!chosen[i])
            continue;
        if (item.folder) {
            bool whole = true;
            for (size_t k = 0; k < catalog.items.size() && whole; ++k)
                whole = chosen[k] || !catalog.items[k].name.starts_with(item.name);
            if (!whole)
                continue;
        }
        std::string stored = ToolName(item);
        (ListableName(stored) ? listed : arguments).push_back(std::move(stored));
    }

    if (listed.empty() && arguments.empty())
        return ARCHIVER_OK;  // only folder entries whose content stays: they stay too
    const std::optional<std::string> tool = ToolPath();
    if (!tool)
        return ARCHIVER_ERROR_NOT_SUPPORT;
    if (access(target.c_str(), W_OK) != 0)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    PrivateFolder work;
    if (work.create(arc::FolderOf(target), arc::NameOf(target)) != ARCHIVER_OK)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    const std::string written = work / WorkName(target, catalog.format);
    const std::string list = work / "entries.lst";
    Stub stub;
    if (!CopyForTool(target, catalog.format, work, written, &stub) || !WriteListFile(list, listed))
        return ARCHIVER_ERROR_CANNOT_WRITE;

    std::vector<std::string> argv = {*tool, "d", catalog.format == Format::Zip ? "-tzip" : "-t7z"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    argv.emplace_back("-spd");
    AddCommonSwitches(&argv);
    argv.push_back(written);
    if (!listed.empty())
        argv.push_back("@" + list);
    if (!arguments.empty()) {
        argv.emplace_back("--");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
    }
    struct stat st {};
    const uint64_t total = stat(target.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    arc::Host host = command.host(!line.has("-hide"), arc::OverwritePolicy::Never);
    return RunAndCommit(command, host, std::move(argv), work.path(), work, written, target, total, nullptr, stub);
}

}  // namespace zb::sevenzip32
