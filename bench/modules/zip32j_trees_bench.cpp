// zb_zip32j_trees_bench: Zip32j's creation of archives of many files against
// zip: time and peak memory.
//
// Two trees, made in the work folder (and kept there with --keep, to be
// taken again by a later run with the same --work):
//   mixed  32,600 files, about 178 MB: small text files, larger text,
//          incompressible and very compressible data, Japanese and hidden
//          names, a few empty folders, in 326 folders of two levels;
//   small  100,000 small files ("entry N"), 100 in each of 1,000 folders.
//
// ours:   Zip32j.dll (with Zip32.dll beside it) loaded with dlopen in a
//         process of its own that links no Qt, so that its peak memory is
//         the module's, and called as the program calls it:
//           Zip "-r -S -D -6 "<archive>" "<tree>/" "@<response file naming *>""
// theirs: zip -q -r -6 <archive> . in the tree (as /usr/bin/time -f %M zip
//         -q -r -6 ... measures it).
//
// Each job runs --runs times (3); the rows show the median wall-clock and CPU
// times, the largest peak resident set of each side and the ratios, with the
// goals: our peak at most 1.5 times zip's, our time at most zip's. Before the
// timed runs each archive of ours is tested once with unzip -tqq.
//
//   zb_zip32j_trees_bench [--runs N] [--work DIR] [--keep] [--tree mixed|small]

#include "BenchSupport.h"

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

constexpr double kPeakGoal = 1.5;  // our peak / zip's, at most
constexpr double kTimeGoal = 1.0;  // our time / zip's, at most

// The child that creates through the module: ZipMain with the command line.
int CreateThroughModule(const char *module, const char *line)
{
    void *lib = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    using Main = int32_t (*)(void *, const char *, char *, uint32_t);
    auto zip = reinterpret_cast<Main>(dlsym(lib, "Zip"));
    if (zip == nullptr)
        return 2;
    const int32_t r = zip(nullptr, line, nullptr, 0);
    if (r != ARCHIVER_OK)
        std::fprintf(stderr, "Zip: result %d\n", r);
    return r == ARCHIVER_OK ? 0 : 1;
}

struct Made {
    size_t files = 0;
    uint64_t bytes = 0;
};

void Put(const fs::path &path, const std::string &content, Made *made)
{
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    ++made->files;
    made->bytes += content.size();
}

// 326 folders (proj<p>/mod<m>) of 100 files each: 96 small text files of
// 0.5 to 4.5 KB (every 7th with a Japanese name, every 50th hidden), one
// larger text of 80 KB, one of 112 KB of noise, one of 128 KB of records
// that compress very well and one empty file; every 40th folder has an
// empty folder too.
Made MakeMixedTree(const fs::path &root)
{
    Made made;
    uint32_t text = 4242;
    uint64_t noise = 0x9E3779B97F4A7C15ull;
    for (int folder = 0; folder < 326; ++folder) {
        const fs::path dir = root / ("proj" + std::to_string(folder / 20)) / ("mod" + std::to_string(folder % 20));
        fs::create_directories(dir);
        if (folder % 40 == 0)
            fs::create_directories(dir / "empty");
        for (int i = 0; i < 96; ++i) {
            const int n = folder * 100 + i;
            text = text * 1664525u + 1013904223u;
            const size_t size = 512 + (text >> 8) % 4096;
            std::string name = (i % 7 == 3 ? "資料_" : "file_") + std::to_string(n) + ".txt";
            if (i % 50 == 49)
                name = "." + name;
            Put(dir / name, WordText(&text, size).substr(0, size), &made);
        }
        Put(dir / ("notes" + std::to_string(folder) + ".txt"), WordText(&text, 80 << 10), &made);
        std::string data(112 << 10, '\0');
        FillNoise(&noise, &data);
        Put(dir / ("blob" + std::to_string(folder) + ".bin"), data, &made);
        data.assign(128 << 10, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i % 64) < 8 ? ((i / 64) + folder) >> ((i % 8) * 8) : 'r');
        Put(dir / ("records" + std::to_string(folder) + ".dat"), data, &made);
        Put(dir / "empty.txt", "", &made);
    }
    return made;
}

// 1,000 folders of 100 files "entry <n>".
Made MakeSmallTree(const fs::path &root)
{
    Made made;
    for (int n = 0; n < 100000; ++n) {
        const fs::path dir = root / ("folder" + std::to_string(n / 100));
        if (n % 100 == 0)
            fs::create_directories(dir);
        Put(dir / ("ファイル_" + std::to_string(n) + ".txt"), "entry " + std::to_string(n) + "\n", &made);
    }
    return made;
}

// The tree under work/<name>, made unless a complete one is there.
bool Tree(const fs::path &work, const std::string &name, Made (*make)(const fs::path &), fs::path *tree, Made *made)
{
    *tree = work / name;
    const fs::path done = work / (name + ".done");
    if (fs::exists(done)) {
        std::ifstream(done) >> made->files >> made->bytes;
        return made->files > 0;
    }
    fs::remove_all(*tree);
    std::printf("making the %s tree in %s ...\n", name.c_str(), tree->c_str());
    std::fflush(stdout);
    *made = make(*tree);
    std::ofstream(done) << made->files << ' ' << made->bytes << '\n';
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--create-child") == 0)
        return CreateThroughModule(argv[2], argv[3]);

    Options options;
    if (!options.parse(argc, argv, {"--tree"}, "[--runs N] [--work DIR] [--keep] [--tree mixed|small]"))
        return 2;
    const std::string only = options.values.count("--tree") != 0 ? options.values["--tree"] : "";
    const std::string module = (fs::path(ZB_MODULE_DIR) / "Zip32j.dll").string();
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path work = options.workFolder("zb-zip32j-trees-bench");
    if (work.empty())
        return 1;
    fs::create_directories(work);
    const fs::path response = work / "all.rsp";
    WriteEverythingResponse(response);

    struct Case {
        std::string name;
        Made (*make)(const fs::path &);
    };
    const std::vector<Case> cases = {{"mixed", &MakeMixedTree}, {"small", &MakeSmallTree}};

    std::printf("%-36s %7s %7s %6s %7s %7s %6s %9s %9s %6s  %s\n", "row", "ours s", "zip s", "ratio", "our cpu",
                "zip cpu", "ratio", "our peak", "zip peak", "ratio", "goal");
    int failures = 0;
    for (const Case &c : cases) {
        if (!only.empty() && only != c.name)
            continue;
        fs::path tree;
        Made made;
        if (!Tree(work, c.name, c.make, &tree, &made)) {
            std::printf("%s: no tree\n", c.name.c_str());
            ++failures;
            continue;
        }
        const fs::path ours = work / (c.name + "-ours.zip");
        const fs::path theirs = work / (c.name + "-zip.zip");
        const std::string line = "-r -S -D -6 " + Quoted(ours) + " " + QuotedFolder(tree) + " \"@" + response.string()
                               + "\"";
        const auto clean = [&] {
            fs::remove(ours);
            fs::remove(theirs);
        };
        clean();
        if (!MeasureProgram({self, "--create-child", module, line}).ok || !Exec({"unzip", "-tqq", ours.string()})) {
            std::printf("%s: our archive could not be made or does not test well\n", c.name.c_str());
            ++failures;
            continue;
        }
        clean();
        std::vector<Result> our, their;
        for (int i = 0; i < options.runs; ++i) {
            our.push_back(MeasureProgram({self, "--create-child", module, line}));
            clean();
            // zip runs in the tree; MeasureProgram has no folder, so sh changes to it.
            their.push_back(MeasureProgram(
                {"sh", "-c", "cd \"$1\" && exec zip -q -r -6 \"$2\" .", "sh", tree.string(), theirs.string()}));
            clean();
        }
        const Result o = Median(our), t = Median(their);
        failures += (o.ok ? 0 : 1) + (t.ok ? 0 : 1);
        const double timeRatio = t.seconds > 0 ? o.seconds / t.seconds : 0.0;
        const double cpuRatio = t.cpu > 0 ? o.cpu / t.cpu : 0.0;
        const double peakRatio = t.peakKb > 0 ? static_cast<double>(o.peakKb) / static_cast<double>(t.peakKb) : 0.0;
        const bool met = o.ok && t.ok && peakRatio <= kPeakGoal && timeRatio <= kTimeGoal;
        char row[96];
        std::snprintf(row, sizeof row, "Zip32j -6, %s %zu files %.0f MB", c.name.c_str(), made.files,
                      static_cast<double>(made.bytes) / (1 << 20));
        std::printf("%-36s %7.2f %7.2f %6.2f %7.2f %7.2f %6.2f %5.1f MiB %5.1f MiB %6.2f  peak <= %.1fx, time <= %.1fx: %s%s\n",
                    row, o.seconds, t.seconds, timeRatio, o.cpu, t.cpu, cpuRatio, o.peakKb / 1024.0, t.peakKb / 1024.0,
                    peakRatio, kPeakGoal, kTimeGoal, met ? "met" : "NOT met", o.ok && t.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    std::printf("\ns: wall-clock time, cpu: user + system time, each the median of %d runs (on a shared machine the\n"
                "cpu times compare better); peak: largest maximum resident set size; ratio: ours / zip's\n",
                options.runs);
    if (!options.keep)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
