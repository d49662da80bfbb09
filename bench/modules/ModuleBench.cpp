// zb_module_bench: our archiver modules against the reference tools.
//
// Builds a mixed tree (text, source, binaries, generated data; about 200 MB
// unless --size says otherwise) in a temporary folder, then runs every row:
// each row times one job done by one of our modules (loaded with dlopen and
// called through the ABI, as the program calls it) and the same job done by
// a reference tool, each in a child process of its own, and prints the times,
// their ratio and both peak memory figures (getrusage of the child).
//
//   zb_module_bench [--size MB] [--runs N] [--keep] [--work DIR]
//
// To add a row: write a Row (BenchSupport.h) with a preparation step (made
// once, untimed), our job and the reference job, and append it in Rows(). A
// job runs in a forked child: return true for success. The other modules'
// rows are in benches of their own beside this one, on the same support.

#include "BenchModules.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zb::bench;

namespace {

struct Context {
    fs::path work;        // the benchmark's folder
    fs::path tree;        // the mixed tree
    fs::path moduleDir;   // where the modules are
    uint64_t treeBytes = 0;
};

// ---------------------------------------------------------------------------
// The mixed tree.

class TreeBuilder {
public:
    TreeBuilder(fs::path root, uint64_t target) : root_(std::move(root)), target_(target) {}

    uint64_t build()
    {
        // Shares of the target: text 25 %, source 25 %, binaries 30 %,
        // generated data 20 % (half incompressible, half repetitive).
        generateText(root_ / "text", target_ / 4);
        bytes_ += CopyFiles("/usr/include", root_ / "source", target_ / 4, 20u << 20, true, [](const fs::path &p) {
            const std::string e = p.extension().string();
            return e == ".h" || e == ".hpp" || e == ".c" || e == ".cc" || e == ".tcc" || e.empty();
        }, false);
        const uint64_t binaries = target_ * 3 / 10;
        bytes_ += CopyFiles("/usr/bin", root_ / "bin", binaries / 2, 20u << 20, true,
                            [](const fs::path &) { return true; }, false);
        bytes_ += CopyFiles("/usr/lib/x86_64-linux-gnu", root_ / "lib", binaries / 2, 20u << 20, true,
                            [](const fs::path &p) { return p.filename().string().find(".so") != std::string::npos; },
                            false);
        generateData(root_ / "data", target_ - std::min(target_, bytes_));
        return bytes_;
    }

private:
    void write(const fs::path &path, const std::string &content)
    {
        WriteFile(path, content);
        bytes_ += content.size();
    }

    void generateText(const fs::path &folder, uint64_t budget)
    {
        uint32_t x = 12345;
        uint64_t made = 0;
        for (int n = 0; made < budget; ++n) {
            const std::string text = WordText(&x, 200000);
            write(folder / ("part" + std::to_string(n % 20)) / ("文書" + std::to_string(n) + ".txt"), text);
            made += text.size();
        }
    }

    void generateData(const fs::path &folder, uint64_t budget)
    {
        uint64_t x = 88172645463325252ull;
        for (int n = 0; budget > 0; ++n) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(budget, 8u << 20));
            std::string data(size, '\0');
            if (n % 2 == 0) {
                FillNoise(&x, &data);  // incompressible
            } else {
                for (size_t i = 0; i < size; ++i)  // records with a counter: very compressible
                    data[i] = static_cast<char>((i % 64) < 8 ? (i / 64) >> ((i % 8) * 8) : 'r');
            }
            write(folder / ("blob" + std::to_string(n) + ".bin"), data);
            budget -= size;
        }
    }

    fs::path root_;
    uint64_t target_;
    uint64_t bytes_ = 0;
};

// ---------------------------------------------------------------------------
// The rows.

std::vector<Row> Rows(const Context &c)
{
    std::vector<Row> rows;
    const fs::path tar32 = c.moduleDir / "tar32.dll";
    const auto clean = [&c](const fs::path &p) {
        return [&c, p] {
            fs::remove_all(c.work / p);
            return true;
        };
    };

    // Tar32: extraction of a TGZ made by bsdtar.
    rows.push_back({"Tar32 TGZ extraction", "bsdtar -xf",
                    [&c] {
                        return Exec({"bsdtar", "-czf", (c.work / "tree.tgz").string(), "-C", c.tree.string(), "."});
                    },
                    [&c, tar32] {
                        return RunModule(tar32, zb::ArchiverPrefix::Tar,
                                         "-xvaf " + Quoted(c.work / "tree.tgz") + " " + QuotedFolder(c.work / "out"));
                    },
                    [&c] {
                        fs::create_directories(c.work / "out");
                        return Exec({"bsdtar", "-xf", (c.work / "tree.tgz").string(), "-C", (c.work / "out").string()});
                    },
                    clean("out"), {}, {}});

    // Tar32: creation of a TGZ at the default gzip level.
    rows.push_back({"Tar32 TGZ creation", "bsdtar -czf",
                    [&c] {
                        WriteEverythingResponse(c.work / "all.rsp");
                        return true;
                    },
                    [&c, tar32] {
                        return RunModule(tar32, zb::ArchiverPrefix::Tar,
                                         "-c -v -AH -z6 " + Quoted(c.work / "made.tgz") + " " + QuotedFolder(c.tree)
                                             + " \"@" + (c.work / "all.rsp").string() + "\"");
                    },
                    [&c] {
                        return Exec({"bsdtar", "-czf", (c.work / "made.tgz").string(), "-C", c.tree.string(), "."});
                    },
                    [&c] {
                        fs::remove(c.work / "made.tgz");
                        return true;
                    },
                    {}, {}});

    // Tar32: listing (count and every record) of the same TGZ.
    rows.push_back({"Tar32 TGZ listing", "bsdtar -tvf", {},
                    [&c, tar32] { return ListThroughModule(tar32, zb::ArchiverPrefix::Tar, c.work / "tree.tgz"); },
                    [&c] { return Exec({"bsdtar", "-tvf", (c.work / "tree.tgz").string()}); },
                    {}, {}, {}});
    return rows;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!options.parse(argc, argv, {}, "[--size MB] [--runs N] [--keep] [--work DIR]"))
        return 2;
    Context context;
    context.moduleDir = ZB_MODULE_DIR;
    context.work = options.workFolder("zb-module-bench");
    if (context.work.empty())
        return 1;
    context.tree = context.work / "tree";

    std::printf("building a mixed tree of about %llu MB in %s ...\n", static_cast<unsigned long long>(options.sizeMb),
                context.tree.c_str());
    std::fflush(stdout);
    context.treeBytes = TreeBuilder(context.tree, options.sizeMb << 20).build();
    std::printf("tree: %.1f MB\n\n", static_cast<double>(context.treeBytes) / (1 << 20));
    std::printf("%-24s %-14s %10s %10s %8s %12s %12s\n", "row", "reference", "ours s", "theirs s", "ratio",
                "ours peak", "theirs peak");

    int failures = 0;
    for (const Row &row : Rows(context)) {
        const RowResult r = RunRow(row, options.runs);
        if (!r.prepared) {
            std::printf("%-24s preparation failed\n", row.name.c_str());
            ++failures;
            continue;
        }
        const Result &o = r.ours, &t = r.theirs;
        failures += (o.ok ? 0 : 1) + (t.ok ? 0 : 1);
        std::printf("%-24s %-14s %10.2f %10.2f %8.2f %9ld MB %9ld MB%s\n", row.name.c_str(), row.reference.c_str(),
                    o.seconds, t.seconds, r.ratio(), o.peakKb / 1024, t.peakKb / 1024,
                    o.ok && t.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    std::printf("\nratio = our time / reference time (median of %d runs); peak = maximum resident set size\n",
                options.runs);
    if (!options.keep)
        fs::remove_all(context.work);
    return failures == 0 ? 0 : 1;
}
