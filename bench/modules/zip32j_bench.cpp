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

namespace {

struct Context {
    fs::path work;
    fs::path tree;
    fs::path moduleDir;
};

struct Result {
    bool ok = false;
    double seconds = 0;
    double cpu = 0;  // user + system time of the child
    long peakKb = 0;
};

using Job = std::function<bool(const Context &)>;

Result Measure(const Job &job, const Context &context)
{
    Result result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0)
        _exit(job(context) ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKb = usage.ru_maxrss;
    result.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

// Runs a program and waits for it, its output thrown away.
bool Exec(const std::vector<std::string> &argv, const fs::path &folder = {})
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(127);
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

bool RunModule(const Context &context, zb::ArchiverPrefix prefix, const char *file, const std::string &line)
{
    zb::ArchiverModule module(prefix, QString::fromStdString((context.moduleDir / file).string()));
    if (!module.load()) {
        std::fprintf(stderr, "cannot load %s: %s\n", file, module.loadError().toStdString().c_str());
        return false;
    }
    const int32_t r = module.run(nullptr, QString::fromStdString(line));
    if (r != 0)
        std::fprintf(stderr, "%s: result %d\n", file, r);
    return r == 0;
}

std::string Quoted(const fs::path &p)
{
    return "\"" + p.string() + "\"";
}

std::string QuotedFolder(const fs::path &p)
{
    return "\"" + p.string() + "/\"";
}

Result Median(std::vector<Result> results)
{
    std::sort(results.begin(), results.end(), [](const Result &a, const Result &b) { return a.seconds < b.seconds; });
    Result m = results[results.size() / 2];
    std::vector<double> cpu;
    for (const Result &r : results)
        cpu.push_back(r.cpu);
    std::sort(cpu.begin(), cpu.end());
    m.cpu = cpu[cpu.size() / 2];
    for (const Result &r : results) {
        m.ok = m.ok && r.ok;
        m.peakKb = std::max(m.peakKb, r.peakKb);
    }
    return m;
}

uintmax_t SizeOf(const fs::path &p)
{
    std::error_code ec;
    const uintmax_t s = fs::file_size(p, ec);
    return ec ? 0 : s;
}

}  // namespace

int main(int argc, char **argv)
{
    fs::path tree, work;
    int runs = 3;
    unsigned sizeMb = 200;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tree" && i + 1 < argc)
            tree = argv[++i];
        else if (a == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--size" && i + 1 < argc)
            sizeMb = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (a == "--keep")
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--tree DIR] [--size MB] [--runs N] [--work DIR] [--keep]\n", argv[0]);
            return 2;
        }
    }
    Context c;
    c.moduleDir = ZB_MODULE_DIR;
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "zb-zip-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return 1;
        work = pattern;
    }
    fs::create_directories(work);
    c.work = work;
    if (tree.empty()) {
        // The module bench's tree: that program builds it (and runs its own
        // rows once) and leaves it in its work folder.
        const fs::path self = fs::canonical("/proc/self/exe").parent_path();
        const fs::path moduleBench = self / "zb_module_bench";
        std::printf("building the mixed tree with %s ...\n", moduleBench.c_str());
        std::fflush(stdout);
        if (!Exec({moduleBench.string(), "--size", std::to_string(sizeMb), "--runs", "1", "--keep", "--work",
                   (work / "module-bench").string()})) {
            std::fprintf(stderr, "zb_module_bench failed; give a tree with --tree\n");
            return 1;
        }
        tree = work / "module-bench" / "tree";
    }
    c.tree = tree;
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
    std::ofstream(work / "all.rsp") << "\r\n\"*\"\r\n";
    if (!Exec({"zip", "-q", "-6", "-r", reference.string(), "."}, tree)) {
        std::fprintf(stderr, "zip is needed\n");
        return 1;
    }

    struct Row {
        const char *name;
        const char *reference;
        Job ours, theirs;
        fs::path output;  // the archive made, for its size
    };
    const std::vector<Row> rows = {
        {"Unzip32 extraction", "unzip -q",
         [&](const Context &ctx) {
             return RunModule(ctx, zb::ArchiverPrefix::UnZip, "unzip32.dll",
                              "-x -n -a " + Quoted(reference) + " " + QuotedFolder(out));
         },
         [&](const Context &) { return Exec({"unzip", "-q", reference.string(), "-d", out.string()}); },
         {}},
        {"Zip32j creation -6", "zip -q -6 -r",
         [&](const Context &ctx) {
             return RunModule(ctx, zb::ArchiverPrefix::Zip, "Zip32j.dll",
                              "-r -S -D -6 " + Quoted(made) + " " + QuotedFolder(ctx.tree) + " \"@"
                                  + (ctx.work / "all.rsp").string() + "\"");
         },
         [&](const Context &ctx) { return Exec({"zip", "-q", "-6", "-r", made.string(), "."}, ctx.tree); },
         made},
    };

    std::printf("%-20s %-13s %7s %7s %6s %7s %7s %6s %9s %9s %11s %11s %7s\n", "row", "reference", "ours s",
                "their s", "ratio", "our cpu", "their", "ratio", "our peak", "their", "our bytes", "their bytes",
                "size");
    int failures = 0;
    for (const Row &row : rows) {
        std::vector<Result> ours, theirs;
        uintmax_t ourSize = 0, theirSize = 0;
        const auto clean = [&] {
            fs::remove_all(out);
            fs::remove(made);
        };
        for (int i = 0; i < runs; ++i) {
            clean();
            ours.push_back(Measure(row.ours, c));
            if (!row.output.empty())
                ourSize = SizeOf(row.output);
            clean();
            theirs.push_back(Measure(row.theirs, c));
            if (!row.output.empty())
                theirSize = SizeOf(row.output);
        }
        clean();
        const Result o = Median(ours), t = Median(theirs);
        failures += (o.ok ? 0 : 1) + (t.ok ? 0 : 1);
        std::printf("%-20s %-13s %7.2f %7.2f %6.2f %7.2f %7.2f %6.2f %6ld MB %6ld MB", row.name, row.reference,
                    o.seconds, t.seconds, t.seconds > 0 ? o.seconds / t.seconds : 0.0, o.cpu, t.cpu,
                    t.cpu > 0 ? o.cpu / t.cpu : 0.0, o.peakKb / 1024, t.peakKb / 1024);
        if (!row.output.empty())
            std::printf(" %11ju %11ju %6.2f%%", ourSize, theirSize,
                        theirSize > 0 ? 100.0 * (static_cast<double>(ourSize) / static_cast<double>(theirSize) - 1)
                                      : 0.0);
        std::printf("%s\n", o.ok && t.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    std::printf("\ns: wall-clock time, cpu: user + system time, each the median of %d runs; ratio: ours / reference;\n"
                "peak: maximum resident set size; size: how much larger our archive is than the reference's\n",
                runs);
    if (!keep)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
