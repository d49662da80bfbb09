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
// A last row opens a crafted 72-byte 7Z whose packed header claims 1 GiB
// (SevenZipCraft.h) the same way, checks it deeply, and reports the peak
// memory of that process: the claim must be refused without the memory.
//
//   zb_sevenzip32_bench [--entries N] [--runs N] [--module PATH] [--work DIR] [--keep]
//
// Goals: ratio (ours / theirs) <= 1.10, our peak < 64 MiB; the crafted
// archive refused with a peak of what loading the module takes (< 16 MiB).

#include "BenchSupport.h"
#include "SevenZipCraft.h"

#include <archiver_api.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zb::bench;

namespace {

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

// The child that opens an archive the module must refuse: 0 when the
// check, the count and the open all refuse it.
int RefuseThroughModule(const char *module, const char *archive)
{
    void *lib = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    using Check = int32_t (*)(const char *, int32_t);
    using Count = int32_t (*)(const char *);
    using Open = void *(*)(void *, const char *, uint32_t);
    auto check = reinterpret_cast<Check>(dlsym(lib, "SevenZipCheckArchive"));
    auto count = reinterpret_cast<Count>(dlsym(lib, "SevenZipGetFileCount"));
    auto open = reinterpret_cast<Open>(dlsym(lib, "SevenZipOpenArchive"));
    if (!check || !count || !open)
        return 2;
    int owner = 0;
    return check(archive, 1) == 0 && count(archive) == -1 && open(&owner, archive, 0) == nullptr ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--list-child") == 0)
        return ListThroughModule(argv[2], argv[3], std::atol(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "--refuse-child") == 0)
        return RefuseThroughModule(argv[2], argv[3]);

    Options options;
    options.runs = 5;
    if (!options.parse(argc, argv, {"--entries", "--module"},
                       "[--entries N] [--runs N] [--module PATH] [--work DIR] [--keep]"))
        return 2;
    const long count = options.values.count("--entries") != 0 ? std::atol(options.values["--entries"].c_str()) : 100000;
    std::string module;
#ifdef ZB_MODULE_DIR
    module = std::string(ZB_MODULE_DIR) + "/7-zip32.dll";
#endif
    if (options.values.count("--module") != 0)
        module = options.values["--module"];
    if (module.empty()) {
        std::fprintf(stderr, "say where 7-zip32.dll is: --module PATH\n");
        return 2;
    }
    module = fs::absolute(module).string();
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path work = options.workFolder("zb-7zip32-bench");
    if (work.empty())
        return 1;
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
        if (!Exec({"7zz", "a", "-t7z", "-mx=5", "-bso0", "-bsp0", (work / "big.7z").string(), "@" + list.string()}, tree)
            || !Exec({"7zz", "a", "-tzip", "-mx=1", "-bso0", "-bsp0", (work / "big.zip").string(), "@" + list.string()},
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
        for (int i = 0; i < options.runs; ++i) {
            ours.push_back(MeasureProgram({self, "--list-child", module, archive, std::to_string(count)}));
            theirs.push_back(MeasureProgram({"7zz", "l", archive}));
        }
        const Result o = Median(ours), t = Median(theirs);
        failures += (o.ok ? 0 : 1) + (t.ok ? 0 : 1);
        const std::string row = std::string("7-zip32 listing ") + name + " (" + std::to_string(count) + ")";
        std::printf("%-28s %10.3f %10.3f %8.2f %9.1f MiB %9.1f MiB%s\n", row.c_str(), o.seconds, t.seconds,
                    t.seconds > 0 ? o.seconds / t.seconds : 0.0, o.peakKb / 1024.0, t.peakKb / 1024.0,
                    o.ok && t.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    {
        // A packed header of 10 bytes that claims 1 GiB once unpacked.
        const fs::path crafted = work / "crafted.7z";
        std::ofstream(crafted, std::ios::binary) << zb::sevenzipcraft::WithPackedHeader(10, (1ull << 30) - 16);
        std::vector<Result> ours;
        for (int i = 0; i < options.runs; ++i)
            ours.push_back(MeasureProgram({self, "--refuse-child", module, crafted.string()}));
        const Result o = Median(ours);
        failures += o.ok ? 0 : 1;
        std::printf("%-28s %10.3f %10s %8s %9.1f MiB %12s%s\n", "7-zip32 crafted 1 GiB 7Z", o.seconds, "-", "-",
                    o.peakKb / 1024.0, "-", o.ok ? "" : "  (not refused)");
    }
    std::printf("\nratio = our time / 7zz time (median of %d runs); peak = maximum resident set of the process\n",
                options.runs);
    if (!options.keep)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
