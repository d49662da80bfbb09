/*
 * Drives the external 7zz program: finding it on PATH, reading its version from its output, adding
 * the switches every run shares, and turning its exit status and messages into archiver error
 * codes. Its output is passed on to the host. A private folder beside the target holds the tool's
 * work and is removed with its whole tree when the owning object is destroyed. Name lists are
 * written one per line to fresh owner-only files for the tool to read.
 */
#include "sevenzip32/SevenZipTool.h"

#include "common/FileIo.h"
#include "common/Names.h"

#include <archiver_api.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::sevenzip32 {
namespace {

// Both the stderr and stdout captures are searched, because a message may appear in either.
bool Says(const ChildResult &r, const char *text)
{
    return r.errors.find(text) != std::string::npos || r.output.find(text) != std::string::npos;
}

void RemoveAt(int parent, const char *name)
{
    // A plain unlink is tried first, and a name that is already gone counts as done. Any other
    // failure is treated as a possible folder.
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return;
    // O_NOFOLLOW stops a symlink from being followed, so only a real folder is descended into; if
    // the open fails, the name is left in place.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    fchmod(fd, 0700);  // a folder 7zz made without write permission
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    // All names are collected before anything is deleted, so removal does not disturb the readdir
    // walk.
    std::vector<std::string> names;
    while (struct dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    for (const std::string &n : names)
        RemoveAt(dirfd(dir), n.c_str());
    closedir(dir);
    // The folder itself is removed last, after its contents; errors are ignored.
    unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

std::optional<std::string> ToolPath()
{
    return FindOnPath("7zz");
}

// The first digit run after "7-Zip" on the same line is the major version, and up to two digits
// after the dot are the minor, with one digit counting as tens. "7-Zip 23.01" gives 2301 and "9.2"
// gives 920. A missing dot, no digit after it, or a value over 65535 gives 0.
uint16_t ParseToolVersion(const std::string &banner)
{
    const size_t at = banner.find("7-Zip");
    if (at == std::string::npos)
        return 0;
    for (size_t i = at + 5; i < banner.size() && banner[i] != '\n'; ++i) {
        if (banner[i] < '0' || banner[i] > '9')
            continue;
        char *end = nullptr;
        const unsigned long major = std::strtoul(banner.c_str() + i, &end, 10);
        if (end == nullptr || *end != '.' || end[1] < '0' || end[1] > '9')
            return 0;
        std::string minorText;
        for (const char *p = end + 1; *p >= '0' && *p <= '9' && minorText.size() < 2; ++p)
            minorText += *p;
        const unsigned long minor = std::strtoul(minorText.c_str(), nullptr, 10);
        const unsigned long value = major * 100 + (minorText.size() == 1 ? minor * 10 : minor);
        return value > 0xFFFF ? 0 : static_cast<uint16_t>(value);
    }
    return 0;
}

uint16_t ToolVersion()
{
    const std::optional<std::string> tool = ToolPath();
    if (!tool)
        return 0;
    ChildOptions options;
    // The tool runs with no arguments and its stdout is parsed; a run that did not exit normally
    // gives 0.
    options.argv = {*tool};
    const ChildResult r = RunChild(options);
    return r.exited ? ParseToolVersion(r.output) : 0;
}

void AddCommonSwitches(std::vector<std::string> *argv)
{
    // These set UTF-8 for the console and list files, send output, errors and progress to the
    // usual streams, and answer every tool prompt with yes.
    for (const char *s : {"-sccUTF-8", "-scsUTF-8", "-bso1", "-bse2", "-bsp1", "-y"})
        argv->emplace_back(s);
}

// The checks run in a fixed order: not started (tool missing), cancelled, abnormal exit, known
// exit codes, then message text. Because the text checks are ordered too, output containing both
// "Wrong password" and "CRC Failed" gives a password error.
int32_t ToolResult(const ChildResult &r, ToolJob job)
{
    if (!r.started)
        return ARCHIVER_ERROR_NOT_SUPPORT;
    if (r.cancelled)
        return ARCHIVER_ERROR_USER_CANCEL;
    if (!r.exited)
        return job == ToolJob::Extract ? ARCHIVER_ERROR_BROKEN_DATA : ARCHIVER_ERROR_CANNOT_WRITE;
    switch (r.exitCode) {
    case 0: return ARCHIVER_OK;
    case 7: return ARCHIVER_ERROR_COMMAND;
    case 8: return ARCHIVER_ERROR_MEMORY;
    case 255: return ARCHIVER_ERROR_USER_CANCEL;
    default: break;
    }
    if (Says(r, "Wrong password") || Says(r, "Can not open encrypted archive"))
        return ARCHIVER_ERROR_PASSWORD;
    if (Says(r, "not enough space") || Says(r, "No space left"))
        return ARCHIVER_ERROR_DISK_SPACE;
    if (Says(r, "Unsupported Method"))
        return ARCHIVER_ERROR_METHOD;
    if (Says(r, "Is not archive") || Says(r, "Can not open the file as archive")
        || Says(r, "Cannot open the file as archive"))
        return ARCHIVER_ERROR_NOT_ARC_FILE;
    if (Says(r, "CRC Failed"))
        return ARCHIVER_ERROR_FILE_CRC;
    if (Says(r, "Headers Error") || Says(r, "Unexpected end") || Says(r, "Data Error"))
        return ARCHIVER_ERROR_BROKEN_DATA;
    if (Says(r, "cannot find") || Says(r, "No such file"))
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    if (Says(r, "Permission denied"))
        return job == ToolJob::Extract ? ARCHIVER_ERROR_CANNOT_WRITE : ARCHIVER_ERROR_CANNOT_READ;
    if (r.exitCode == 1)  // warnings: some files could not be read
        return ARCHIVER_ERROR_CANNOT_READ;
    // Anything unrecognised falls back by job: broken data for extraction, a write failure
    // otherwise.
    return job == ToolJob::Extract ? ARCHIVER_ERROR_BROKEN_DATA : ARCHIVER_ERROR_CANNOT_WRITE;
}

void Summarize(const arc::Command &command, const ChildResult &result)
{
    // Output is repaired to valid UTF-8 before it reaches the host; empty streams are not
    // reported.
    if (!result.output.empty())
        command.say(arc::RepairUtf8(result.output));
    if (!result.errors.empty())
        command.say(arc::RepairUtf8(result.errors));
}

PrivateFolder::~PrivateFolder()
{
    if (!path_.empty())
        RemoveTree(path_);
}

int32_t PrivateFolder::create(const std::string &inFolder, const std::string &label)
{
    // The leading dot hides the folder, and mkdtemp fills the six X's and creates it for the owner
    // only. A root folder gives "/.label…" rather than "//.label…".
    std::string pattern = (inFolder == "/" ? std::string() : inFolder) + "/." + label + ".zbtmp-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    // path_ is set only on success, so the destructor removes nothing after a failed create.
    path_ = pattern;
    return ARCHIVER_OK;
}

bool ListableName(const std::string &name)
{
    // A name that is not valid UTF-8, or that contains a CR or LF, cannot be written as one line
    // of a list file.
    return arc::IsValidUtf8(name) && name.find_first_of("\r\n") == std::string::npos;
}

bool WriteListFile(const std::string &path, const std::vector<std::string> &names)
{
    // O_EXCL refuses an existing file, so the list is always a new file that only the owner can
    // read.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::string text;
    for (const std::string &n : names) {
        text += n;
        text += '\n';
    }
    const bool ok = arc::WriteAll(fd, text.data(), text.size());
    // close runs even after a failed write, and both must succeed for true.
    return close(fd) == 0 && ok;
}

// Relative paths are joined to the current folder after leading "./" parts are stripped. In
// /home/u, "./a.7z" becomes /home/u/a.7z and "." becomes /home/u. If the current folder cannot be
// read, the path comes back unchanged.
std::string AbsolutePath(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char *cwd = getcwd(nullptr, 0);
    if (cwd == nullptr)
        return path;
    std::string out(cwd);
    free(cwd);
    std::string_view rest = path;
    while (rest.starts_with("./"))
        rest.remove_prefix(2);
    if (rest == ".")
        return out;
    return (out == "/" ? "" : out) + "/" + std::string(rest);
}

void RemoveTree(const std::string &path)
{
    // A relative path is resolved against the current folder.
    RemoveAt(AT_FDCWD, path.c_str());
}

}  // namespace zb::sevenzip32
