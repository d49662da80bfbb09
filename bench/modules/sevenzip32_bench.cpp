// zb_sevenzip32_bench: listing a large archive through 7-zip32 against 7zz.
//
// Makes a tree of 100,000 small files (about 1,000 folders), archives it
// with 7zz (7Z: solid, packed header, as 7zz makes it by default; ZIP), then
// times each listing in a fresh process of its own and reports the median
// time and the peak memory (maximum resident set of that process):
//   ours:   7-zip32.dll loaded with dlopen, OpenArchive / FindFirst /
//           FindNext ... / GetArcCompressedSizeEx / CloseArchive, as the
//           program lists an archive;
//   theirs: 7zz l <archive>, its output to /dev/null.
//
//   zb_sevenzip32_bench [--entries N] [--runs N] [--module PATH] [--work DIR] [--keep]
//
// Goal: ratio (ours / theirs) <= 1.10, our peak < 64 MiB.

#include <archiver_api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;
};

// Runs argv as a fresh process (output to /dev/null) and measures it.
Result Measure(const std::vector<std::string> &argv)
{
    Result r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakKb = usage.ru_maxrss;
    return r;
}

Result Median(std::vector<Result> v)
{
    std::sort(v.begin(), v.end(), [](const Result &a, const Result &b) { return a.seconds < b.seconds; });
    Result m = v[v.size() / 2];
    for (const Result &r : v) {
        m.ok = m.ok && r.ok;
        m.peakKb = std::max(m.peakKb, r.peakKb);
    }
    return m;
}

// The child that lists through the module; it fails unless it saw at least
// the given number of entries.
int ListThroughModule(const char *module, const char *archive, long expected)
{
    void *lib = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    using Open = void *(*)(void *, const char *, uint32_t);
    using First = int32_t (*)(void *, const char *, ArchiveEntryRecord *);
    using Next = int32_t (*)(void *, ArchiveEntryRecord *);
    using SizeEx = int32_t (*)(void *, int64_t *);
    using Close = int32_t (*)(void *);
    auto open = reinterpret_cast<Open>(dlsym(lib, "SevenZipOpenArchive"));
    auto first = reinterpret_cast<First>(dlsym(lib, "SevenZipFindFirst"));
    auto next = reinterpret_cast<Next>(dlsym(lib, "SevenZipFindNext"));
    auto sizeEx = reinterpret_cast<SizeEx>(dlsym(lib, "SevenZipGetArcCompressedSizeEx"));
    auto close = reinterpret_cast<Close>(dlsym(lib, "SevenZipCloseArchive"));
    if (!open || !first || !next || !sizeEx || !close)
        return 2;
    int owner = 0;
    void *h = open(&owner, archive, 0);
    if (h == nullptr)
        return 1;
    ArchiveEntryRecord record{};
    long entries = 0;
    int32_t r = first(h, "*", &record);
    while (r == ARCHIVER_FIND_DELIVERED) {
        ++entries;
        r = next(h, &record);
    }
    int64_t packed = 0;
    sizeEx(h, &packed);
    close(h);
    return r == ARCHIVER_FIND_END && entries >= expected && packed != 0 ? 0 : 1;
}

bool Run(const std::vector<std::string> &argv, const fs::path &cwd)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--list-child") == 0)
        return ListThroughModule(argv[2], argv[3], std::atol(argv[4]));

    long count = 100000;
    int runs = 5;
    bool keep = false;
    std::string module;
    fs::path work;
#ifdef ZB_MODULE_DIR
    module = std::string(ZB_MODULE_DIR) + "/7-zip32.dll";
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--entries" && i + 1 < argc)
            count = std::atol(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--module" && i + 1 < argc)
            module = argv[++i];
        else if (a == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (a == "--keep")
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--entries N] [--runs N] [--module PATH] [--work DIR] [--keep]\n", argv[0]);
            return 2;
        }
    }
    if (module.empty()) {
        std::fprintf(stderr, "say where 7-zip32.dll is: --module PATH\n");
        return 2;
    }
    module = fs::absolute(module).string();
    const std::string self = fs::canonical("/proc/self/exe").string();
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "zb-7zip32-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return 1;
        work = pattern;
    }
    const fs::path tree = work / "tree";
    const fs::path list = work / "all.lst";
    if (!fs::exists(work / "big.7z")) {
        std::printf("making %ld files in %s ...\n", count, tree.c_str());
        std::fflush(stdout);
        for (long i = 0; i < count; ++i) {
            const fs::path file = tree / ("folder" + std::to_string(i / 100)) / ("ファイル_" + std::to_string(i) + ".txt");
            if (i % 100 == 0)
                fs::create_directories(file.parent_path());
            std::ofstream(file) << "entry " << i << "\n";
        }
        std::ofstream(list) << "*\n";
        std::printf("archiving with 7zz ...\n");
        std::fflush(stdout);
        if (!Run({"7zz", "a", "-t7z", "-mx=5", "-bso0", "-bsp0", (work / "big.7z").string(), "@" + list.string()}, tree)
            || !Run({"7zz", "a", "-tzip", "-mx=1", "-bso0", "-bsp0", (work / "big.zip").string(), "@" + list.string()},
                    tree)) {
            std::fprintf(stderr, "7zz failed\n");
            return 1;
        }
        fs::remove_all(tree);
    }

    std::printf("\n%-28s %10s %10s %8s %12s %12s\n", "row", "ours s", "7zz s", "ratio", "ours peak", "7zz peak");
    int failures = 0;
    for (const char *name : {"big.7z", "big.zip"}) {
        const std::string archive = (work / name).string();
        std::vector<Result> ours, theirs;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(Measure({self, "--list-child", module, archive, std::to_string(count)}));
            theirs.push_back(Measure({"7zz", "l", archive}));
        }
        const Result o = Median(ours), t = Median(theirs);
        failures += (o.ok ? 0 : 1) + (t.ok ? 0 : 1);
        const std::string row = std::string("7-zip32 listing ") + name + " (" + std::to_string(count) + ")";
        std::printf("%-28s %10.3f %10.3f %8.2f %9.1f MiB %9.1f MiB%s\n", row.c_str(), o.seconds, t.seconds,
                    t.seconds > 0 ? o.seconds / t.seconds : 0.0, o.peakKb / 1024.0, t.peakKb / 1024.0,
                    o.ok && t.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    std::printf("\nratio = our time / 7zz time (median of %d runs); peak = maximum resident set of the process\n",
                runs);
    if (!keep)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
