// zb_unrar32_bench: Unrar32 (with its engine unrar.dll) against bsdtar on a
// RAR archive of many stored files, written here (no RAR writer exists on
// this machine, so the data is stored: the rows measure the module's own
// work, reading through libarchive and writing through the framework's
// OutputResolver, not a decompressor).
//
//   zb_unrar32_bench [--size MB] [--files N] [--runs N] [--work DIR] [--keep]
//
// Each job runs in a forked child (the module loaded with dlopen and called
// through the ABI as the program calls it); the medians of the runs and the
// peak resident sizes of the children are printed.

#include "StoredRar.h"
#include "archiver/ArchiverModule.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using zb::test::modules::Crc32Of;
using zb::test::modules::PutLe;
using zb::test::modules::RarBlock;

namespace {

struct Result {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;
};

Result Measure(const std::function<bool()> &job)
{
    Result result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(job() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKb = usage.ru_maxrss;
    return result;
}

bool Exec(const std::vector<std::string> &argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A stored RAR 4 archive of `files` files in 40 folders, about `bytes` in all:
// text-like and random contents, sizes from a few bytes to a few MB.
uint64_t WriteArchive(const fs::path &path, uint64_t bytes, int files)
{
    std::ofstream out(path, std::ios::binary);
    std::string head("Rar!\x1A\x07\x00", 7);
    head += RarBlock(0x73, 0, std::string(6, '\0'));
    out << head;
    uint64_t x = 88172645463325252ull, written = 0;
    const uint64_t average = std::max<uint64_t>(1, bytes / static_cast<uint64_t>(files));
    for (int i = 0; i < files; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const size_t size = static_cast<size_t>(i % 10 == 0 ? average * 5 : (x % (average + 1)));
        std::string data(size, '\0');
        for (size_t j = 0; j < size; ++j) {
            if (i % 2 == 0) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                data[j] = static_cast<char>(x);
            } else {
                data[j] = "zelkobar archive text\n"[j % 22];
            }
        }
        const std::string name = "folder" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".bin";
        std::string body;
        PutLe(&body, size, 4);
        PutLe(&body, size, 4);
        body.push_back(3);
        PutLe(&body, Crc32Of(data), 4);
        PutLe(&body, ((40u << 9 | 1u << 5 | 1u) << 16), 4);
        body.push_back(20);
        body.push_back(0x30);
        PutLe(&body, name.size(), 2);
        PutLe(&body, 0100644u, 4);
        body += name;
        out << RarBlock(0x74, 0x8000, body) << data;
        written += size;
    }
    out << RarBlock(0x7B, 0x4000, "");
    return written;
}

Result Median(std::vector<Result> results)
{
    std::sort(results.begin(), results.end(), [](const Result &a, const Result &b) { return a.seconds < b.seconds; });
    Result m = results[results.size() / 2];
    for (const Result &r : results) {
        m.ok = m.ok && r.ok;
        m.peakKb = std::max(m.peakKb, r.peakKb);
    }
    return m;
}

}  // namespace

int main(int argc, char **argv)
{
    uint64_t sizeMb = 200;
    int files = 4000, runs = 3;
    bool keep = false;
    fs::path work;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc)
            sizeMb = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--files" && i + 1 < argc)
            files = std::max(1, std::atoi(argv[++i]));
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (a == "--keep")
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--size MB] [--files N] [--runs N] [--work DIR] [--keep]\n", argv[0]);
            return 2;
        }
    }
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "zb-unrar32-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return 1;
        work = pattern;
    }
    const fs::path archive = work / "stored.rar", out = work / "out";
    const uint64_t bytes = WriteArchive(archive, sizeMb << 20, files);
    std::printf("archive: %d stored files, %.1f MB of data\n\n", files, static_cast<double>(bytes) / (1 << 20));
    const QString module = QStringLiteral(ZB_MODULE_DIR "/unrar32.dll");

    struct Row {
        const char *name, *reference;
        std::function<bool()> ours, theirs;
    };
    const std::vector<Row> rows = {
        {"Unrar32 extraction", "bsdtar -xf",
         [&] {
             zb::ArchiverModule m(zb::ArchiverPrefix::Unrar, module);
             return m.run(nullptr, QString::fromStdString("-x -o- \"" + archive.string() + "\" \"" + out.string()
                                                          + "/\"")) == 0;
         },
         [&] {
             fs::create_directories(out);
             return Exec({"bsdtar", "-xf", archive.string(), "-C", out.string()});
         }},
        {"Unrar32 listing", "bsdtar -tvf",
         [&] {
             zb::ArchiverModule m(zb::ArchiverPrefix::Unrar, module);
             const QString path = QString::fromStdString(archive.string());
             if (m.getFileCount(path) != files)
                 return false;
             void *h = m.openArchive(nullptr, path, 0);
             ArchiveEntryRecord record{};
             int32_t r = m.findFirst(h, QStringLiteral("*"), &record);
             while (r == ARCHIVER_FIND_DELIVERED)
                 r = m.findNext(h, &record);
             m.closeArchive(h);
             return r == ARCHIVER_FIND_END;
         },
         [&] { return Exec({"bsdtar", "-tvf", archive.string()}); }},
    };
    std::printf("%-20s %-12s %10s %10s %8s %12s %12s\n", "row", "reference", "ours s", "theirs s", "ratio",
                "ours peak", "theirs peak");
    int failures = 0;
    for (const Row &row : rows) {
        std::vector<Result> ours, theirs;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(Measure(row.ours));
            fs::remove_all(out);
            theirs.push_back(Measure(row.theirs));
            fs::remove_all(out);
        }
        const Result o = Median(ours), t = Median(theirs);
        failures += (o.ok ? 0 : 1) + (t.ok ? 0 : 1);
        std::printf("%-20s %-12s %10.2f %10.2f %8.2f %9ld MB %9ld MB%s\n", row.name, row.reference, o.seconds,
                    t.seconds, t.seconds > 0 ? o.seconds / t.seconds : 0.0, o.peakKb / 1024, t.peakKb / 1024,
                    o.ok && t.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    std::printf("\nratio = our time / reference time (median of %d runs); peak = maximum resident set size\n", runs);
    if (!keep)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
