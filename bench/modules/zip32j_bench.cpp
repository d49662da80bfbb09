// zb_zip_bench: Unzip32 and Zip32j (with Zip32.dll) against Info-ZIP.
//
//   Unzip32 extraction      vs  unzip -q            (of an archive made by zip -6 -r)
//   Zip32j level-6 creation vs  zip -q -6 -r        (time and archive size)
//
// Both run on the mixed tree of zb_module_bench (text, source, binaries,
// generated data; about 200 MB): give one with --tree, or let this program
// have zb_module_bench (beside it) build one. Each job runs in a child
// process of its own; the table shows the median wall-clock and CPU times of
// --runs runs (on a busy machine the CPU times compare better), the ratios
// ours / reference, and the peak resident memory of each.
//
//   zb_zip_bench [--tree DIR] [--size MB] [--runs N] [--work DIR] [--keep]

#include "BenchModules.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zb::bench;

int main(int argc, char **argv)
{
    Options options;
    if (!options.parse(argc, argv, {"--tree"}, "[--tree DIR] [--size MB] [--runs N] [--work DIR] [--keep]"))
        return 2;
    const fs::path moduleDir = ZB_MODULE_DIR;
    const fs::path work = options.workFolder("zb-zip-bench");
    if (work.empty())
        return 1;
    fs::create_directories(work);
    fs::path tree = options.values.count("--tree") != 0 ? fs::path(options.values["--tree"]) : fs::path();
    if (tree.empty()) {
        // The module bench's tree: that program builds it (and runs its own
        // rows once) and leaves it in its work folder.
        const fs::path self = fs::canonical("/proc/self/exe").parent_path();
        const fs::path moduleBench = self / "zb_module_bench";
        std::printf("building the mixed tree with %s ...\n", moduleBench.c_str());
        std::fflush(stdout);
        if (!Exec({moduleBench.string(), "--size", std::to_string(static_cast<unsigned>(options.sizeMb)), "--runs", "1",
                   "--keep", "--work", (work / "module-bench").string()})) {
            std::fprintf(stderr, "zb_module_bench failed; give a tree with --tree\n");
            return 1;
        }
        tree = work / "module-bench" / "tree";
    }
    uintmax_t treeBytes = 0;
    size_t files = 0;
    for (const auto &e : fs::recursive_directory_iterator(tree))
        if (e.is_regular_file()) {
            treeBytes += e.file_size();
            ++files;
        }
    std::printf("tree: %s, %.1f MB in %zu files\n\n", tree.c_str(), static_cast<double>(treeBytes) / (1 << 20), files);

    const fs::path reference = work / "reference.zip";
    const fs::path made = work / "made.zip";
    const fs::path out = work / "out";
    WriteEverythingResponse(work / "all.rsp");
    if (!Exec({"zip", "-q", "-6", "-r", reference.string(), "."}, tree)) {
        std::fprintf(stderr, "zip is needed\n");
        return 1;
    }

    const auto clean = [&] {
        fs::remove_all(out);
        fs::remove(made);
        return true;
    };
    const std::vector<Row> rows = {
        {"Unzip32 extraction", "unzip -q", clean,
         [&] {
             return RunModule(moduleDir / "unzip32.dll", zb::ArchiverPrefix::UnZip,
                              "-x -n -a " + Quoted(reference) + " " + QuotedFolder(out));
         },
         [&] { return Exec({"unzip", "-q", reference.string(), "-d", out.string()}); }, clean, {}, {}},
        {"Zip32j creation -6", "zip -q -6 -r", clean,
         [&] {
             return RunModule(moduleDir / "Zip32j.dll", zb::ArchiverPrefix::Zip,
                              "-r -S -D -6 " + Quoted(made) + " " + QuotedFolder(tree) + " \"@"
                                  + (work / "all.rsp").string() + "\"");
         },
         [&] { return Exec({"zip", "-q", "-6", "-r", made.string(), "."}, tree); }, clean,
         [&] { return Bytes(made); }, [&] { return Bytes(made); }},
    };

    std::printf("%-20s %-13s %7s %7s %6s %7s %7s %6s %9s %9s %11s %11s %7s\n", "row", "reference", "ours s",
                "their s", "ratio", "our cpu", "their", "ratio", "our peak", "their", "our bytes", "their bytes",
                "size");
    int failures = 0;
    for (const Row &row : rows) {
        const RowResult r = RunRow(row, options.runs);
        const Result &o = r.ours, &t = r.theirs;
        failures += (o.ok ? 0 : 1) + (t.ok ? 0 : 1);
        std::printf("%-20s %-13s %7.2f %7.2f %6.2f %7.2f %7.2f %6.2f %6ld MB %6ld MB", row.name.c_str(),
                    row.reference.c_str(), o.seconds, t.seconds, r.ratio(), o.cpu, t.cpu, r.cpuRatio(),
                    o.peakKb / 1024, t.peakKb / 1024);
        if (row.oursSize)
            std::printf(" %11ju %11ju %6.2f%%", static_cast<uintmax_t>(r.oursBytes),
                        static_cast<uintmax_t>(r.theirsBytes),
                        r.theirsBytes > 0
                            ? 100.0 * (static_cast<double>(r.oursBytes) / static_cast<double>(r.theirsBytes) - 1)
                            : 0.0);
        std::printf("%s\n", o.ok && t.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    std::printf("\ns: wall-clock time, cpu: user + system time, each the median of %d runs; ratio: ours / reference;\n"
                "peak: maximum resident set size; size: how much larger our archive is than the reference's\n",
                options.runs);
    if (!options.keep)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
