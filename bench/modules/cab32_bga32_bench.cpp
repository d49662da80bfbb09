// zb_cab32_bga32_bench: Cab32 and Bga32, called through the ABI as the
// program calls them, against the reference tools:
//
//   Cab32 MSZIP creation  (-a -r -mz)          vs  gcab -c -z
//   Cab32 extraction      (-x -o -i)           vs  cabextract -q   (of gcab's cabinet)
//   Bga32 GZA creation    (a ... -m1 -l6)      vs  gzip -6 -n -r -k (one .gz per file)
//   Bga32 BZA creation    (a ... -m2 -l9)      vs  bzip2 -9 -k      (one .bz2 per file)
//   Bga32 GZA extraction  (x -a -o -i)         vs  gzip -d -r -k
//
// The tree: generated text with Japanese names, copies of /usr/bin and
// incompressible data (about 100 MB unless --size says otherwise). Each job
// runs in a child process of its own; the table shows the median time of
// --runs runs, the ratio ours / reference, the peak resident memory of each
// and, for creation, the output sizes.
//
//   zb_cab32_bga32_bench [--size MB] [--runs N] [--work DIR] [--keep]
//
// A row whose preparation needs another row's output (Cab32 extraction reads
// gcab's cabinet of the creation row) runs after it.

#include "BenchModules.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zb::bench;

namespace {

struct Context {
    fs::path work;
    fs::path tree;
    fs::path moduleDir;
    std::vector<std::string> files;  // relative to the tree
};

// Text 40 %, programs 40 %, incompressible data 20 %.
void BuildTree(const fs::path &root, uint64_t target)
{
    uint32_t x = 12345;
    uint64_t made = 0;
    for (int n = 0; made < target * 4 / 10; ++n) {
        const std::string text = WordText(&x, 150000);
        WriteFile(root / "text" / ("part" + std::to_string(n % 10)) / ("文書" + std::to_string(n) + ".txt"), text);
        made += text.size();
    }
    const uint64_t copied = CopyFiles("/usr/bin", root / "bin", target * 4 / 10, 8u << 20, false,
                                      [](const fs::path &) { return true; }, true);
    uint64_t y = 88172645463325252ull;
    for (int n = 0; made + copied < target; ++n) {
        std::string data(static_cast<size_t>(std::min<uint64_t>(target - made - copied, 4u << 20)), '\0');
        FillNoise(&y, &data);
        WriteFile(root / "data" / ("blob" + std::to_string(n) + ".bin"), data);
        made += data.size();
    }
}

std::vector<Row> Rows(const Context &c)
{
    std::vector<Row> rows;
    const fs::path rsp = c.work / "all.rsp";
    const fs::path cab32 = c.moduleDir / "cab32.dll", bga32 = c.moduleDir / "bga32.dll";
    auto removing = [&c](std::vector<std::string> names) {
        return [&c, names] {
            for (const std::string &n : names)
                fs::remove_all(c.work / n);
            return true;
        };
    };
    // A copy of the tree for the tools that write beside their input.
    auto copyTree = [&c](const std::string &name) {
        return [&c, name] {
            fs::remove_all(c.work / name);
            fs::copy(c.tree, c.work / name, fs::copy_options::recursive);
            return true;
        };
    };
    rows.push_back({"Cab32 MSZIP creation", "gcab -c -z",
                    [rsp] {
                        WriteEverythingResponse(rsp);
                        return true;
                    },
                    [&c, rsp, cab32] {
                        return RunModule(cab32, zb::ArchiverPrefix::Cab,
                                         "-a -r -mz " + Quoted(c.work / "ours.cab") + " " + QuotedFolder(c.tree)
                                             + " \"@" + rsp.string() + "\"");
                    },
                    [&c] {
                        std::vector<std::string> argv = {"gcab", "-c", "-z", (c.work / "theirs.cab").string()};
                        argv.insert(argv.end(), c.files.begin(), c.files.end());
                        return Exec(argv, c.tree);
                    },
                    {},
                    [&c] { return Bytes(c.work / "ours.cab"); },
                    [&c] { return Bytes(c.work / "theirs.cab"); }});

    rows.push_back({"Cab32 extraction", "cabextract -q", {},
                    [&c, cab32] {
                        return RunModule(cab32, zb::ArchiverPrefix::Cab,
                                         "-x -o -i " + Quoted(c.work / "theirs.cab") + " " + QuotedFolder(c.work / "out"));
                    },
                    [&c] {
                        return Exec({"cabextract", "-q", "-d", (c.work / "out").string(), (c.work / "theirs.cab").string()});
                    },
                    removing({"out"}), {}, {}});

    rows.push_back({"Bga32 GZA creation -l6", "gzip -6 -n -r -k", copyTree("gzcopy"),
                    [&c, rsp, bga32] {
                        fs::remove(c.work / "ours.gza");
                        return RunModule(bga32, zb::ArchiverPrefix::Bga,
                                         "a -n- -a -r -m1 -l6 " + Quoted(c.work / "ours.gza") + " "
                                             + QuotedFolder(c.tree) + " \"@" + rsp.string() + "\"");
                    },
                    [&c] { return Exec({"gzip", "-6", "-n", "-r", "-k", (c.work / "gzcopy").string()}); },
                    [&c] { return Exec({"find", (c.work / "gzcopy").string(), "-type", "f", "-name", "*.gz", "-delete"}); },
                    [&c] { return Bytes(c.work / "ours.gza"); },
                    [&c] { return Bytes(c.work / "gzcopy", ".gz"); }});

    rows.push_back({"Bga32 BZA creation -l9", "bzip2 -9 -k", copyTree("bzcopy"),
                    [&c, rsp, bga32] {
                        fs::remove(c.work / "ours.bza");
                        return RunModule(bga32, zb::ArchiverPrefix::Bga,
                                         "a -n- -a -r -m2 -l9 " + Quoted(c.work / "ours.bza") + " "
                                             + QuotedFolder(c.tree) + " \"@" + rsp.string() + "\"");
                    },
                    [&c] {
                        std::vector<std::string> argv = {"bzip2", "-9", "-k", "-f"};
                        for (const std::string &f : c.files)
                            argv.push_back((c.work / "bzcopy" / f).string());
                        return Exec(argv);
                    },
                    {},
                    [&c] { return Bytes(c.work / "ours.bza"); },
                    [&c] { return Bytes(c.work / "bzcopy", ".bz2"); }});

    rows.push_back({"Bga32 GZA extraction", "gzip -d -r -k",
                    [&c] {
                        // One .gz file per file of the tree, and nothing else.
                        return Exec({"gzip", "-6", "-n", "-r", "-k", (c.work / "gzcopy").string()})
                            && Exec({"find", (c.work / "gzcopy").string(), "-type", "f", "!", "-name", "*.gz", "-delete"});
                    },
                    [&c, bga32] {
                        return RunModule(bga32, zb::ArchiverPrefix::Bga,
                                         "x -a -o -i " + Quoted(c.work / "ours.gza") + " " + QuotedFolder(c.work / "out"));
                    },
                    [&c] { return Exec({"gzip", "-d", "-r", "-k", "-f", (c.work / "gzcopy").string()}); },
                    [&c] {
                        fs::remove_all(c.work / "out");
                        return Exec({"find", (c.work / "gzcopy").string(), "-type", "f", "!", "-name", "*.gz", "-delete"});
                    },
                    {}, {}});
    return rows;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    options.sizeMb = 100;
    options.runs = 5;
    if (!options.parse(argc, argv, {}, "[--size MB] [--runs N] [--work DIR] [--keep]"))
        return 2;
    Context context;
    context.moduleDir = ZB_MODULE_DIR;
    context.work = options.workFolder("zb-cab-bga-bench");
    if (context.work.empty())
        return 1;
    context.tree = context.work / "tree";
    BuildTree(context.tree, options.sizeMb << 20);
    for (auto it = fs::recursive_directory_iterator(context.tree); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            context.files.push_back(fs::relative(it->path(), context.tree).string());
    std::sort(context.files.begin(), context.files.end());
    std::printf("tree: %.1f MB in %zu files (%s)\n\n", static_cast<double>(Bytes(context.tree)) / (1 << 20),
                context.files.size(), context.tree.c_str());
    std::printf("%-24s %-18s %8s %8s %6s %10s %10s %10s %10s\n", "row", "reference", "ours s", "theirs s", "ratio",
                "ours KB", "theirs KB", "ours MB", "theirs MB");

    int failures = 0;
    for (const Row &row : Rows(context)) {
        const RowResult r = RunRow(row, options.runs);
        if (!r.prepared) {
            std::printf("%-24s preparation failed\n", row.name.c_str());
            ++failures;
            continue;
        }
        const Result &o = r.ours, &t = r.theirs;
        if (!o.ok || !t.ok)
            ++failures;
        std::printf("%-24s %-18s %8.2f %8.2f %6.2f %10ld %10ld", row.name.c_str(), row.reference.c_str(), o.seconds,
                    t.seconds, r.ratio(), o.peakKb, t.peakKb);
        if (row.oursSize)
            std::printf(" %10.2f %10.2f", static_cast<double>(r.oursBytes) / (1 << 20),
                        static_cast<double>(r.theirsBytes) / (1 << 20));
        std::printf("%s\n", o.ok && t.ok ? "" : "  (a job failed)");
        std::fflush(stdout);
    }
    if (!options.keep)
        fs::remove_all(context.work);
    return failures == 0 ? 0 : 1;
}
