/*
 * Runs benchmark jobs and external programs in forked children, times them from before the fork
 * until the child is reaped, and takes CPU time and peak memory from wait4. RunRow alternates the
 * two jobs of a row on each run, cleaning up after each one, and reduces each side to medians with
 * Median. Options gives the shared command line and the work folder. The rest generates test data,
 * copies system files and counts bytes for the rows' preparations and size checks.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zb::bench {
namespace {

// argv for execvp.
std::vector<char *> Arguments(const std::vector<std::string> &argv)
{
    // The pointers borrow the strings of argv, so argv must outlive the execvp call, and execvp
    // needs the closing null.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

void DiscardOutput()
{
    const int null = open("/dev/null", O_WRONLY);
    // Only standard output is redirected, so a child's standard error still reaches the terminal.
    dup2(null, 1);
}

// Waits for a measured child.
Result Collect(pid_t pid, std::chrono::steady_clock::time_point start)
{
    Result result;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    // The clock is read after the child is reaped, so the time includes fork and exec.
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child killed by a signal or exiting non-zero counts as a failure.
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKb = usage.ru_maxrss;
    // For example, user 1 s 500000 µs and system 0 s 250000 µs give 1 + 750000/1e6 = 1.75 s.
    result.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

}  // namespace

bool Options::parse(int argc, char **argv, const std::vector<std::string> &own, const char *usage)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that takes a value is only consumed when another argument follows, so a
        // trailing "--size" falls through to the usage error.
        const bool more = i + 1 < argc;
        if (a == "--size" && more)
            sizeMb = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--runs" && more)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--work" && more)
            work = argv[++i];
        else if (a == "--keep")
            keep = true;
        else if (more && std::find(own.begin(), own.end(), a) != own.end())
            values[a] = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
            return false;
        }
    }
    return true;
}

fs::path Options::workFolder(const std::string &stem)
{
    if (work.empty()) {
        // mkdtemp replaces the XXXXXX in the buffer in place. The result is kept in work, so later
        // calls return the same folder.
        std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            return {};
        work = pattern;
    }
    return work;
}

Result Measure(const std::function<bool()> &job)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return Result{};
    // In the child, an exception counts as failure. _exit leaves without running the parent's
    // atexit handlers or flushing inherited stdio buffers.
    if (pid == 0) {
        bool ok = false;
        try {
            ok = job();
        } catch (...) {
            ok = false;
        }
        _exit(ok ? 0 : 1);
    }
    return Collect(pid, start);
}

Result MeasureProgram(const std::vector<std::string> &argv)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return Result{};
    if (pid == 0) {
        DiscardOutput();
        std::vector<char *> args = Arguments(argv);
        execvp(args[0], args.data());
        // 127 is reached only when execvp fails.
        _exit(127);
    }
    return Collect(pid, start);
}

Result Median(std::vector<Result> results)
{
    std::sort(results.begin(), results.end(), [](const Result &a, const Result &b) { return a.seconds < b.seconds; });
    // Results must not be empty. With an even count this picks the upper middle: four runs give
    // index 2.
    Result m = results[results.size() / 2];
    std::vector<double> cpu;
    for (const Result &r : results)
        cpu.push_back(r.cpu);
    std::sort(cpu.begin(), cpu.end());
    // CPU time is chosen independently, so it may come from another run. For example, seconds 1,
    // 2, 3 with CPU 5, 1, 2 keep the 2 s run but take CPU 2.
    m.cpu = cpu[cpu.size() / 2];
    for (const Result &r : results) {
        m.ok = m.ok && r.ok;
        m.peakKb = std::max(m.peakKb, r.peakKb);
    }
    return m;
}

bool Exec(const std::vector<std::string> &argv, const fs::path &folder)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // 126 marks a failed chdir, apart from 127 for a failed exec.
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
        DiscardOutput();
        std::vector<char *> args = Arguments(argv);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Quoted(const fs::path &path)
{
    return "\"" + path.string() + "\"";
}

std::string QuotedFolder(const fs::path &path)
{
    return "\"" + path.string() + "/\"";
}

void WriteEverythingResponse(const fs::path &path)
{
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // this returns.
    std::ofstream(path) << "\r\n\"*\"\r\n";
}

RowResult RunRow(const Row &row, int runs)
{
    RowResult result;
    // A failed preparation skips every run and leaves both medians at their defaults.
    if (row.prepare && !row.prepare()) {
        result.prepared = false;
        return result;
    }
    std::vector<Result> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(Measure(row.ours));
        // Sizes are read in the parent after the child exits and before cleanup, so the last run's
        // figure is the one kept.
        if (row.oursSize)
            result.oursBytes = row.oursSize();
        if (row.cleanup)
            row.cleanup();
        theirs.push_back(Measure(row.theirs));
        if (row.theirsSize)
            result.theirsBytes = row.theirsSize();
        if (row.cleanup)
            row.cleanup();
    }
    result.ours = Median(ours);
    result.theirs = Median(theirs);
    return result;
}

std::string WordText(uint32_t *state, size_t size)
{
    static const char *words[] = {"archive", "folder", "file", "extract", "compress", "name", "size", "time",
                                  "日本語", "書庫", "解凍", "圧縮", "the", "of", "and", "a", "to", "in"};
    uint32_t &x = *state;
    std::string text;
    while (text.size() < size) {
        // Linear congruential step. Bits from 16 up pick the word, and about one separator in 13
        // is a line break. The text can overshoot size by one word and a separator, and the
        // Japanese words count as several bytes each.
        x = x * 1103515245 + 12345;
        text += words[(x >> 16) % (sizeof words / sizeof *words)];
        text += ((x >> 8) % 13 == 0) ? "\n" : " ";
    }
    return text;
}

void FillNoise(uint64_t *state, std::string *data)
{
    uint64_t &x = *state;
    for (char &c : *data) {
        // Xorshift step. A zero state stays zero and would give only zero bytes.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
}

void WriteFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

uint64_t CopyFiles(const fs::path &from, const fs::path &to, uint64_t budget, uint64_t largest, bool recursive,
                   const std::function<bool(const fs::path &)> &filter, bool plainPermissions)
{
    uint64_t copied = 0;
    const auto copy = [&](const fs::directory_entry &e) {
        std::error_code ec;
        // is_regular_file follows links, so the is_symlink test is what keeps out links to regular
        // files.
        if (!e.is_regular_file(ec) || e.is_symlink(ec) || !filter(e.path()))
            return;
        const uintmax_t size = e.file_size(ec);
        if (ec || size == 0 || size > largest)
            return;
        // Keeping the path relative to from preserves the subfolder layout under to.
        const fs::path target = to / fs::relative(e.path(), from);
        fs::create_directories(target.parent_path());
        if (fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing, ec)) {
            if (plainPermissions)
                fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                            | fs::perms::others_read, ec);
            // The budget is checked before each entry, so the total can pass it by up to largest.
            // For example, 9.9 MB copied against 10 MB, plus an 8 MB file, gives 17.9 MB.
            copied += size;
        }
    };
    std::error_code ec;
    if (recursive) {
        // Any iteration error ends the walk, returning what was copied so far.
        for (auto it = fs::recursive_directory_iterator(from, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator() && copied < budget; it.increment(ec))
            copy(*it);
    } else {
        for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator() && copied < budget;
             it.increment(ec))
            copy(*it);
    }
    return copied;
}

uint64_t Bytes(const fs::path &path, const std::string &suffix)
{
    std::error_code ec;
    if (fs::is_regular_file(path, ec))
        return fs::file_size(path, ec);
    uint64_t total = 0;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && (suffix.empty() || it->path().string().ends_with(suffix)))
            total += it->file_size(ec);
    return total;
}

}  // namespace zb::bench
