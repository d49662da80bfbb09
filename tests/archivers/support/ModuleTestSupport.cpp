/*
 * Test helpers built on POSIX calls and libarchive: temporary folders from mkdtemp, binary file
 * reads and writes, tree snapshots, child processes for reference tools, and listings through the
 * module's open/find/close calls. ScriptedHost fills a callback table whose static functions reach
 * the object through the context pointer, so the object must stay where it is while the module
 * holds the table. Tests build Members with File, Folder, Symlink or HardLink, turn them into
 * archives with WriteTar, WriteArchive or WriteCompressed, run the module, and compare what
 * Snapshot or List returns.
 */
#include "ModuleTestSupport.h"

#include <archive.h>
#include <archive_entry.h>

#include <QString>
#include <gtest/gtest.h>
#include <cstdlib>
#include <locale.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zb::test::modules {

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
    std::string pattern = (fs::temp_directory_path() / "zb-module-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

// Every call takes an error_code, so the destructor never throws even when the tree is half gone.
// Symbolic links to folders are skipped because is_directory follows them and would change
// permissions outside the tree.
TempDir::~TempDir()
{
    std::error_code ec;
    // Folders a test made read-only must be writable again to be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator does not visit the root itself, so its permissions are restored separately.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void WriteFile(const fs::path &path, std::string_view content)
{
    // Parent folders are made with the throwing overload, and trunc replaces any existing file.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void CopyWritable(const fs::path &from, const fs::path &to)
{
    // copy_file with default options throws when the destination already exists.
    fs::copy_file(from, to);
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
}

std::string ReadFile(const fs::path &path)
{
    // A missing or unreadable file gives an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Quoted(const fs::path &path)
{
    return "\"" + path.string() + "\"";
}

std::string QuotedFolder(const fs::path &path)
{
    std::string s = path.string();
    // "/tmp/x" becomes "\"/tmp/x/\""; a path already ending in "/" gets no second one, and an
    // empty path gives "\"/\"".
    if (s.empty() || s.back() != '/')
        s += '/';
    return "\"" + s + "\"";
}

std::map<std::string, std::string> Snapshot(const fs::path &root)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        // The symlink test comes first because is_directory follows links, so a link to a folder
        // would otherwise read as "folder". Any iteration error ends the walk quietly; a missing
        // root gives an empty map.
        if (it->is_symlink())
            tree[relative] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[relative] = "folder";
        else if (!it->is_regular_file())
            tree[relative] = "special";  // never read: a FIFO would wait for a writer
        else
            tree[relative] = "file:" + ReadFile(it->path());
    }
    return tree;
}

std::vector<std::string> Leftovers(const fs::path &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Only names containing ".zbtmp-" or ".zbpart-" count; a missing folder gives an empty
        // list.
        if (name.find(".zbtmp-") != std::string::npos || name.find(".zbpart-") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

int RunTool(const std::vector<std::string> &argv, const fs::path &workingFolder, std::string *output)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Output and error both go to the pipe's write end, so *output holds them interleaved as
        // the tool wrote them.
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
            _exit(127);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must close its write end, or read would never see end of file. Reading everything
    // before waitpid keeps the child from blocking on a full pipe.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr)
        *output = text;
    // A child killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RequireTool(const std::string &name)
{
    // "command -v" exits with 0 only when the shell finds the name.
    if (RunTool({"sh", "-c", "command -v " + name}) == 0)
        return true;
    ADD_FAILURE() << name << " is missing; scripts/setup.sh installs it";
    return false;
}

std::vector<Listed> List(ArchiverModule &module, const fs::path &archive, const std::string &wild, int32_t *end)
{
    std::vector<Listed> entries;
    void *handle = module.openArchive(nullptr, QString::fromStdString(archive.string()), 0);
    ArchiveEntryRecord record{};
    int32_t r = module.findFirst(handle, QString::fromStdString(wild), &record);
    while (r == ARCHIVER_FIND_DELIVERED) {
        Listed e;
        // strnlen bounded by the field's size reads a name that fills the field without a NUL
        // terminator and stays inside it.
        e.name.assign(record.fileName, strnlen(record.fileName, sizeof record.fileName));
        e.original = record.originalSize;
        e.compressed = record.compressedSize;
        e.date = record.date;
        e.time = record.time;
        e.attribute.assign(record.attribute, strnlen(record.attribute, sizeof record.attribute));
        e.mode.assign(record.mode, strnlen(record.mode, sizeof record.mode));
        entries.push_back(std::move(e));
        r = module.findNext(handle, &record);
    }
    module.closeArchive(handle);
    // The loop stops on any result other than ARCHIVER_FIND_DELIVERED, and that last result is
    // what *end receives.
    if (end != nullptr)
        *end = r;
    return entries;
}

std::vector<std::string> ListNames(ArchiverModule &module, const fs::path &archive)
{
    std::vector<std::string> names;
    for (const Listed &e : List(module, archive))
        names.push_back(e.name);
    return names;
}

std::set<std::string> ListFileNames(ArchiverModule &module, const fs::path &archive)
{
    std::set<std::string> names;
    for (const std::string &n : ListNames(module, archive))
        if (!n.empty() && n.back() != '/')
            names.insert(n);
    return names;
}

// ---------------------------------------------------------------------------

ScriptedHost::ScriptedHost()
{
    // context is this object, which each static callback casts back; a copy of the object would
    // still carry the original's address.
    table_.size = sizeof table_;
    table_.context = this;
    table_.progress = &Progress;
    table_.password = &Password;
    table_.overwrite = &Overwrite;
}

int32_t ScriptedHost::Progress(void *context, void *owner, const char *, uint64_t, uint64_t)
{
    auto *self = static_cast<ScriptedHost *>(context);
    self->owners.push_back(owner);
    // The comparison uses the count before the increment, so cancelAtProgress 0 cancels the first
    // call and the default -1 never matches. Returning 1 asks the module to cancel.
    return self->progressCalls++ == self->cancelAtProgress ? 1 : 0;
}

int32_t ScriptedHost::Password(void *context, void *, const char *, const char *, char *buffer, uint32_t size)
{
    auto *self = static_cast<ScriptedHost *>(context);
    // With no password or no room it returns 1; otherwise it copies at most size - 1 bytes and
    // terminates, so "secret" into a 4-byte buffer gives "sec".
    if (self->password.empty() || size == 0)
        return 1;
    std::strncpy(buffer, self->password.c_str(), size - 1);
    buffer[size - 1] = '\0';
    return 0;
}

int32_t ScriptedHost::Overwrite(void *context, void *, const char *path)
{
    auto *self = static_cast<ScriptedHost *>(context);
    // The path is recorded before answering, so overwriteAsked counts every question even after
    // the scripted answers run out.
    self->overwriteAsked.emplace_back(path);
    if (self->overwriteAnswers.empty())
        return ARCHIVER_OVERWRITE_NO;
    const int32_t answer = self->overwriteAnswers.front();
    self->overwriteAnswers.pop_front();
    return answer;
}

// ---------------------------------------------------------------------------

namespace {

void AddFilter(struct archive *a, const std::string &filter)
{
    // An empty filter adds none; an unknown one throws before any file is opened.
    if (filter == "gzip")
        archive_write_add_filter_gzip(a);
    else if (filter == "bzip2")
        archive_write_add_filter_bzip2(a);
    else if (filter == "compress")
        archive_write_add_filter_compress(a);
    else if (!filter.empty())
        throw std::runtime_error("unknown filter " + filter);
}

void Check(struct archive *a, int r)
{
    // ARCHIVE_OK and ARCHIVE_WARN pass; only worse results throw, with "?" when libarchive gives
    // no message.
    if (r < ARCHIVE_WARN)
        throw std::runtime_error(std::string("libarchive: ") + (archive_error_string(a) ? archive_error_string(a) : "?"));
}

}  // namespace

Member File(std::string name, std::string data)
{
    Member m;
    m.name = std::move(name);
    m.data = std::move(data);
    return m;
}

Member Folder(std::string name)
{
    Member m;
    m.name = std::move(name);
    m.type = 'd';
    m.mode = 0755;
    return m;
}

Member Symlink(std::string name, std::string target)
{
    Member m;
    m.name = std::move(name);
    m.type = 'l';
    m.target = std::move(target);
    m.mode = 0777;
    return m;
}

// A hard link keeps the default mode 0644 and no data; WriteTar writes it with size 0.
Member HardLink(std::string name, std::string target)
{
    Member m;
    m.name = std::move(name);
    m.type = 'h';
    m.target = std::move(target);
    return m;
}

void WriteTar(const fs::path &path, const std::vector<Member> &members, const std::string &filter,
              const std::string &format)
{
    // Names are UTF-8 (or raw bytes on purpose), whatever the test's locale.
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // uselocale changes only this thread's locale; the previous one is restored after the writer
    // is freed.
    const locale_t previous = uselocale(utf8);
    struct archive *a = archive_write_new();
    // "pax" selects libarchive's restricted pax writer; any other unlisted name goes to the lookup
    // by name, which Check rejects when unknown.
    if (format == "ustar")
        archive_write_set_format_ustar(a);
    else if (format == "gnutar")
        archive_write_set_format_gnutar(a);
    else if (format == "pax")
        archive_write_set_format_pax_restricted(a);
    else
        Check(a, archive_write_set_format_by_name(a, format.c_str()));
    AddFilter(a, filter);
    Check(a, archive_write_open_filename(a, path.c_str()));
    for (const Member &m : members) {
        struct archive_entry *e = archive_entry_new();
        archive_entry_copy_pathname(e, m.name.c_str());
        archive_entry_set_perm(e, m.mode);
        archive_entry_set_mtime(e, m.mtime, 0);
        switch (m.type) {
        case 'd': archive_entry_set_filetype(e, AE_IFDIR); break;
        case 'l':
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_copy_symlink(e, m.target.c_str());
            break;
        case 'h':
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_copy_hardlink(e, m.target.c_str());
            archive_entry_set_size(e, 0);
            break;
        default:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
            break;
        }
        Check(a, archive_write_header(a, e));
        // Data follows the header only for a member of type 'f' with content.
        if (m.type == 'f' && !m.data.empty())
            archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    Check(a, archive_write_close(a));
    archive_write_free(a);
    uselocale(previous);
    freelocale(utf8);
}

void WriteArchive(const fs::path &path, const std::vector<Member> &members, const std::string &format)
{
    // WriteTar with no filter, so the same locale handling applies to every other format.
    WriteTar(path, members, "", format);
}

void WriteCompressed(const fs::path &path, std::string_view data, const std::string &filter)
{
    struct archive *a = archive_write_new();
    archive_write_set_format_raw(a);
    AddFilter(a, filter);
    // One byte per last block stops libarchive padding the output, so the file is exactly the
    // compressed stream.
    archive_write_set_bytes_in_last_block(a, 1);
    Check(a, archive_write_open_filename(a, path.c_str()));
    struct archive_entry *e = archive_entry_new();
    archive_entry_copy_pathname(e, "data");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    Check(a, archive_write_header(a, e));
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
    Check(a, archive_write_close(a));
    archive_write_free(a);
}

std::string NoiseBytes(size_t size, uint32_t seed)
{
    std::string out(size, '\0');
    // The + 1 makes seed 0 start from state 1, since the xorshift steps below would stay at zero
    // forever. The same size and seed always give the same bytes, each the low byte of the state
    // after one step.
    uint32_t x = seed * 2654435761u + 1;
    for (char &c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return out;
}

}  // namespace zb::test::modules
