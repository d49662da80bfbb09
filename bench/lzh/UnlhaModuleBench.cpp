// Benchmark of the Unlha32 module end to end: the module loaded as the
// program loads it (unlha32.dll through the archiver ABI), on the same mixed
// corpus of about 100 MB as zb_lzh_bench, against the reference tools:
//   - creation:   Unlha "a -jm2" (-lh5-) and "a -jm4" (-lh7-) of the whole
//                 corpus vs `jlha a` / `jlha ao7`, with `gzip -6` of all
//                 files as one stream for scale: time and size;
//   - extraction: Unlha "x" of our -lh7- archive vs `lhasa x` of it (both
//                 results compared with the corpus).
// Every job runs in a child process of its own; the table shows wall-clock
// and CPU seconds (on a busy machine the CPU time is the steadier measure)
// and the child's peak resident memory.
//
//   zb_unlha_bench [--size MB] [--dir DIR] [--keep] [--ours-only]
//
// With --dir, a corpus already in DIR/corpus (zb_lzh_bench --keep leaves
// one) is used as it is and kept.

#include "BenchCorpus.h"
#include "archiver/ArchiverModule.h"

#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Measured {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
    long peakKiB = 0;
};

// Runs job in a child; its times and peak memory.
Measured Measure(const std::function<bool()> &job)
{
    Measured m;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return m;
    if (pid == 0)
        _exit(job() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakKiB = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

std::string Quote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool Shell(const std::string &command, const fs::path &dir)
{
    return std::system(("cd " + Quote(dir.string()) + " && " + command).c_str()) == 0;
}

bool HaveTool(const char *name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// One call of the module's main entry, in the child.
bool RunModule(const fs::path &module, const std::string &commandLine)
{
    zb::ArchiverModule unlha(zb::ArchiverPrefix::Unlha, QString::fromStdString(module.string()));
    if (!unlha.load()) {
        std::fprintf(stderr, "cannot load %s: %s\n", module.c_str(), unlha.loadError().toStdString().c_str());
        return false;
    }
    const std::optional<int32_t> result = unlha.run(nullptr, QString::fromStdString(commandLine));
    if (result != 0)
        std::fprintf(stderr, "Unlha returned %d for: %s\n", result.value_or(-1), commandLine.c_str());
    return result == 0;
}

struct Row {
    std::string name;
    Measured time;
    uint64_t bytes = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    uint64_t sizeMb = 100;
    bool keep = false;
    bool oursOnly = false;
    fs::path dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc)
            sizeMb = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--keep")
            keep = true;
        else if (arg == "--ours-only")
            oursOnly = true;
        else if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--size MB] [--dir DIR] [--keep] [--ours-only]\n", argv[0]);
            return 2;
        }
    }
    const fs::path module = fs::path(ZB_MODULE_DIR) / "unlha32.dll";
    const bool ownDir = dir.empty();
    if (ownDir) {
        std::string pattern = (fs::temp_directory_path() / "zb-unlha-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 1;
        dir = pattern;
    }
    const fs::path corpus = dir / "corpus";
    if (!fs::exists(corpus)) {
        std::printf("building a corpus of about %llu MB in %s\n", static_cast<unsigned long long>(sizeMb),
                    corpus.c_str());
        zb::bench::BuildCorpus(corpus, sizeMb * 1000 * 1000);
    }
    const std::vector<fs::path> files = zb::bench::ListFiles(corpus);
    uint64_t corpusBytes = 0;
    for (const fs::path &f : files)
        corpusBytes += fs::file_size(corpus / f);
    std::printf("corpus: %zu files, %.1f MB; module %s\n\n", files.size(), corpusBytes / 1e6, module.c_str());

    const fs::path response = dir / "all.rsp";
    std::ofstream(response, std::ios::binary) << "\r\n\"*\"\r\n";
    std::string topNames;
    for (const auto &entry : fs::directory_iterator(corpus))
        topNames += " " + Quote(entry.path().filename().string());

    std::vector<Row> rows;
    const auto measure = [&](const std::string &name, const std::function<bool()> &job, const fs::path &output) {
        std::error_code ec;
        fs::remove_all(output, ec);
        Row row{name, Measure(job), 0};
        if (row.time.ok && fs::is_regular_file(output))
            row.bytes = fs::file_size(output);
        std::printf("%-34s %8.2f s wall %8.2f s cpu %8.1f MiB peak %12llu bytes%s\n", name.c_str(), row.time.wall,
                    row.time.cpu, row.time.peakKiB / 1024.0, static_cast<unsigned long long>(row.bytes),
                    row.time.ok ? "" : "  FAILED");
        std::fflush(stdout);
        rows.push_back(row);
        return rows.back();
    };
    const auto create = [&](int jm, const fs::path &archive) {
        return RunModule(module, "a -jm" + std::to_string(jm) + " -x1 -jsz1 -jss1 -z0 -a1 -r2 \"" + archive.string()
                                     + "\" \"" + corpus.string() + "/\" \"@" + response.string() + "\"");
    };

    const Row ours5 = measure("Unlha a -jm2 (-lh5-)", [&] { return create(2, dir / "unlha5.lzh"); }, dir / "unlha5.lzh");
    const Row ours7 = measure("Unlha a -jm4 (-lh7-)", [&] { return create(4, dir / "unlha7.lzh"); }, dir / "unlha7.lzh");
    Row jlha5, jlha7, gzip;
    if (!oursOnly && HaveTool("jlha")) {
        jlha5 = measure("jlha a (-lh5-)", [&] { return Shell("jlha aq ../jlha5.lzh" + topNames + " >/dev/null", corpus); },
                        dir / "jlha5.lzh");
        jlha7 = measure("jlha ao7 (-lh7-)",
                        [&] { return Shell("jlha ao7q ../jlha7.lzh" + topNames + " >/dev/null", corpus); },
                        dir / "jlha7.lzh");
    }
    if (!oursOnly)
        gzip = measure("gzip -6 (one stream)",
                       [&] { return Shell("find . -type f | sort | xargs cat | gzip -6 > ../all.gz", corpus); },
                       dir / "all.gz");

    const fs::path oursOut = dir / "x-unlha";
    const fs::path lhasaOut = dir / "x-lhasa";
    const Row oursX = measure("Unlha x of unlha7.lzh", [&] {
        return RunModule(module, "x -a1 -jf0 -jd0 -jc1 -c1 -jn1 -n1 \"" + (dir / "unlha7.lzh").string() + "\" \""
                                     + oursOut.string() + "/\"");
    }, oursOut);
    const bool oursSame = Shell("diff -r -q corpus " + Quote(oursOut.string()) + " >/dev/null", dir);
    Row lhasaX;
    bool lhasaSame = false;
    if (!oursOnly && HaveTool("lhasa")) {
        lhasaX = measure("lhasa x of unlha7.lzh", [&] {
            fs::create_directories(lhasaOut);
            return Shell("lhasa xqfw=" + Quote(lhasaOut.string()) + " unlha7.lzh", dir);
        }, lhasaOut);
        lhasaSame = Shell("diff -r -q corpus " + Quote(lhasaOut.string()) + " >/dev/null", dir);
    }
    std::printf("\nextracted trees equal to the corpus: Unlha %s, lhasa %s\n\n", oursSame ? "yes" : "NO",
                lhasaX.time.ok ? (lhasaSame ? "yes" : "NO") : "-");

    std::printf("ratios (wall / cpu)\n");
    for (const Row *r : std::initializer_list<const Row *>{&ours5, &ours7, &jlha5, &jlha7, &gzip})
        if (r->time.ok && r->time.wall > 0)
            std::printf("  %-30s size/input %.4f  %6.1f MB/s wall %6.1f MB/s cpu\n", r->name.c_str(),
                        static_cast<double>(r->bytes) / corpusBytes, corpusBytes / 1e6 / r->time.wall,
                        corpusBytes / 1e6 / r->time.cpu);
    const auto ratio = [](const char *label, const Row &a, const Row &b) {
        if (a.time.ok && b.time.ok && a.time.wall > 0 && b.time.wall > 0)
            std::printf("  %-30s %5.2f / %5.2f\n", label, a.time.wall / b.time.wall, a.time.cpu / b.time.cpu);
    };
    ratio("jlha a / Unlha -jm2 time", jlha5, ours5);
    ratio("jlha ao7 / Unlha -jm4 time", jlha7, ours7);
    ratio("Unlha -jm4 / gzip -6 time", ours7, gzip);
    ratio("Unlha x / lhasa x time", oursX, lhasaX);
    if (ours7.bytes && jlha7.bytes)
        std::printf("  %-30s %.4f\n", "lh7 size Unlha / jlha", static_cast<double>(ours7.bytes) / jlha7.bytes);
    if (ours5.bytes && jlha5.bytes)
        std::printf("  %-30s %.4f\n", "lh5 size Unlha / jlha", static_cast<double>(ours5.bytes) / jlha5.bytes);

    if (keep) {
        std::printf("\nkept %s\n", dir.c_str());
    } else if (ownDir) {
        fs::remove_all(dir);
    } else {
        // A folder given with --dir keeps its corpus.
        for (const char *name : {"unlha5.lzh", "unlha7.lzh", "jlha5.lzh", "jlha7.lzh", "all.gz", "all.rsp", "x-unlha",
                                 "x-lhasa"})
            fs::remove_all(dir / name);
    }
    return oursSame ? 0 : 1;
}
