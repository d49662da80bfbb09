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

#include "BenchModules.h"
#include "StoredRar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zb::bench;
using zb::test::modules::Crc32Of;
using zb::test::modules::PutLe;
using zb::test::modules::RarBlock;

namespace {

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

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!options.parse(argc, argv, {"--files"}, "[--size MB] [--files N] [--runs N] [--work DIR] [--keep]"))
        return 2;
    const int files = options.values.count("--files") != 0 ? std::max(1, std::atoi(options.values["--files"].c_str()))
                                                            : 4000;
    const fs::path work = options.workFolder("zb-unrar32-bench");
    if (work.empty())
        return 1;
    const fs::path archive = work / "stored.rar", out = work / "out";
    const uint64_t bytes = WriteArchive(archive, options.sizeMb << 20, files);
    std::printf("archive: %d stored files, %.1f MB of data\n\n", files, static_cast<double>(bytes) / (1 << 20));
    const fs::path module = fs::path(ZB_MODULE_DIR) / "unrar32.dll";

    const auto clean = [&] {
        fs::remove_all(out);
        return true;
    };
    const std::vector<Row> rows = {
        {"Unrar32 extraction", "bsdtar -xf", {},
         [&] { return RunModule(module, zb::ArchiverPrefix::Unrar, "-x -o- " + Quoted(archive) + " " + QuotedFolder(out)); },
         [&] {
             fs::create_directories(out);
             return Exec({"bsdtar", "-xf", archive.string(), "-C", out.string()});
         },
         clean, {}, {}},
        {"Unrar32 listing", "bsdtar -tvf", {},
         [&] { return ListThroughModule(module, zb::ArchiverPrefix::Unrar, archive, files); },
         [&] { return Exec({"bsdtar", "-tvf", archive.string()}); }, clean, {}, {}},
    };
    std::printf("%-20s %-12s %10s %10s %8s %12s %12s\n", "row", "reference", "ours s", "theirs s", "ratio",
                "ours peak", "theirs peak");
    int failures = 0;
    for (const Row &row : rows) {
        const RowResult r = RunRow(row, options.runs);
        const Result &o = r.ours, &t = r.theirs;
        failures += (o.ok ? 0 : 1) + (t.ok ? 0 : 1);
        std::printf("%-20s %-12s %10.2f %10.2f %8.2f %9ld MB %9ld MB%s\n", row.name.c_str(), row.reference.c_str(),
                    o.seconds, t.seconds, r.ratio(), o.peakKb / 1024, t.peakKb / 1024,
                    o.ok && t.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    std::printf("\nratio = our time / reference time (median of %d runs); peak = maximum resident set size\n",
                options.runs);
    if (!options.keep)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
