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
// To add a row (Unzip32 vs unzip, Zip32j vs zip, 7-zip32 listing vs 7zz l,
// ...): write a Row with a preparation step (made once, untimed), our job
// and the reference job, and append it in Rows(). A job runs in a forked
// child: return true for success.

#include "archiver/ArchiverModule.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    fs::path work;        // the benchmark's folder
    fs::path tree;        // the mixed tree
    fs::path moduleDir;   // where the modules are
    uint64_t treeBytes = 0;
};

struct Result {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;
};

using Job = std::function<bool(const Context &)>;

struct Row {
    std::string name;       // "Tar32 TGZ extraction"
    std::string reference;  // "bsdtar -xf"
    Job prepare;            // once, untimed (may be empty)
    Job ours;
    Job theirs;
    Job cleanup;            // after each run of either job (may be empty)
};

// ---------------------------------------------------------------------------
// Running jobs in children.

Result Measure(const Job &job, const Context &context)
{
    Result result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        bool ok = false;
        try {
            ok = job(context);
        } catch (...) {
            ok = false;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKb = usage.ru_maxrss;
    return result;
}

// Runs a program in the current (child) process's place; false when it fails.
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

// Calls a module's main entry as the program does.
bool RunModule(const Context &context, zb::ArchiverPrefix prefix, const char *file, const std::string &line)
{
    zb::ArchiverModule module(prefix, QString::fromStdString((context.moduleDir / file).string()));
    if (!module.load()) {
        std::fprintf(stderr, "cannot load %s: %s\n", file, module.loadError().toStdString().c_str());
        return false;
    }
    return module.run(nullptr, QString::fromStdString(line)) == 0;
}

std::string Quoted(const fs::path &p)
{
    return "\"" + p.string() + "\"";
}

std::string QuotedFolder(const fs::path &p)
{
    return "\"" + p.string() + "/\"";
}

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
        copyFrom("/usr/include", root_ / "source", target_ / 4, [](const fs::path &p) {
            const std::string e = p.extension().string();
            return e == ".h" || e == ".hpp" || e == ".c" || e == ".cc" || e == ".tcc" || e.empty();
        });
        const uint64_t binaries = target_ * 3 / 10;
        copyFrom("/usr/bin", root_ / "bin", binaries / 2, [](const fs::path &) { return true; });
        copyFrom("/usr/lib/x86_64-linux-gnu", root_ / "lib", binaries / 2,
                 [](const fs::path &p) { return p.filename().string().find(".so") != std::string::npos; });
        generateData(root_ / "data", target_ - std::min(target_, bytes_));
        return bytes_;
    }

private:
    void write(const fs::path &path, const std::string &content)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        bytes_ += content.size();
    }

    void generateText(const fs::path &folder, uint64_t budget)
    {
        static const char *words[] = {"archive", "folder", "file", "extract", "compress", "name", "size", "time",
                                      "日本語", "書庫", "解凍", "圧縮", "the", "of", "and", "a", "to", "in"};
        uint32_t x = 12345;
        uint64_t made = 0;
        for (int n = 0; made < budget; ++n) {
            std::string text;
            while (text.size() < 200000) {
                x = x * 1103515245 + 12345;
                text += words[(x >> 16) % (sizeof words / sizeof *words)];
                text += ((x >> 8) % 13 == 0) ? "\n" : " ";
            }
            write(folder / ("part" + std::to_string(n % 20)) / ("文書" + std::to_string(n) + ".txt"), text);
            made += text.size();
        }
    }

    template <typename Filter>
    void copyFrom(const fs::path &source, const fs::path &folder, uint64_t budget, Filter filter)
    {
        uint64_t made = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(source, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator() && made < budget; it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->is_symlink(ec) || !filter(it->path()))
                continue;
            const uintmax_t size = it->file_size(ec);
            if (ec || size == 0 || size > 20u << 20)
                continue;
            const fs::path target = folder / fs::relative(it->path(), source);
            fs::create_directories(target.parent_path());
            if (fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec)) {
                made += size;
                bytes_ += size;
            }
        }
    }

    void generateData(const fs::path &folder, uint64_t budget)
    {
        uint64_t x = 88172645463325252ull;
        for (int n = 0; budget > 0; ++n) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(budget, 8u << 20));
            std::string data(size, '\0');
            if (n % 2 == 0) {
                for (char &c : data) {  // incompressible
                    x ^= x << 13;
                    x ^= x >> 7;
                    x ^= x << 17;
                    c = static_cast<char>(x);
                }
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

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    const auto clean = [](const fs::path &p) {
        return [p](const Context &c) {
            fs::remove_all(c.work / p);
            return true;
        };
    };

    // Tar32: extraction of a TGZ made by bsdtar.
    rows.push_back({"Tar32 TGZ extraction", "bsdtar -xf",
                    [](const Context &c) {
                        return Exec({"bsdtar", "-czf", (c.work / "tree.tgz").string(), "-C", c.tree.string(), "."});
                    },
                    [](const Context &c) {
                        return RunModule(c, zb::ArchiverPrefix::Tar, "tar32.dll",
                                         "-xvaf " + Quoted(c.work / "tree.tgz") + " " + QuotedFolder(c.work / "out"));
                    },
                    [](const Context &c) {
                        fs::create_directories(c.work / "out");
                        return Exec({"bsdtar", "-xf", (c.work / "tree.tgz").string(), "-C", (c.work / "out").string()});
                    },
                    clean("out")});

    // Tar32: creation of a TGZ at the default gzip level.
    rows.push_back({"Tar32 TGZ creation", "bsdtar -czf",
                    [](const Context &c) {
                        std::ofstream(c.work / "all.rsp") << "\r\n\"*\"\r\n";
                        return true;
                    },
                    [](const Context &c) {
                        return RunModule(c, zb::ArchiverPrefix::Tar, "tar32.dll",
                                         "-c -v -AH -z6 " + Quoted(c.work / "made.tgz") + " " + QuotedFolder(c.tree)
                                             + " \"@" + (c.work / "all.rsp").string() + "\"");
                    },
                    [](const Context &c) {
                        return Exec({"bsdtar", "-czf", (c.work / "made.tgz").string(), "-C", c.tree.string(), "."});
                    },
                    [](const Context &c) {
                        fs::remove(c.work / "made.tgz");
                        return true;
                    }});

    // Tar32: listing (count and every record) of the same TGZ.
    rows.push_back({"Tar32 TGZ listing", "bsdtar -tvf", {},
                    [](const Context &c) {
                        zb::ArchiverModule module(zb::ArchiverPrefix::Tar,
                                                  QString::fromStdString((c.moduleDir / "tar32.dll").string()));
                        const QString archive = QString::fromStdString((c.work / "tree.tgz").string());
                        if (module.getFileCount(archive) <= 0)
                            return false;
                        void *h = module.openArchive(nullptr, archive, 0);
                        ArchiveEntryRecord record{};
                        int32_t r = module.findFirst(h, QStringLiteral("*"), &record);
                        while (r == ARCHIVER_FIND_DELIVERED)
                            r = module.findNext(h, &record);
                        module.closeArchive(h);
                        return r == ARCHIVER_FIND_END;
                    },
                    [](const Context &c) { return Exec({"bsdtar", "-tvf", (c.work / "tree.tgz").string()}); },
                    {}});
    return rows;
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
    int runs = 3;
    bool keep = false;
    fs::path work;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc)
            sizeMb = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep")
            keep = true;
        else if (a == "--work" && i + 1 < argc)
            work = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--size MB] [--runs N] [--keep] [--work DIR]\n", argv[0]);
            return 2;
        }
    }
    Context context;
    context.moduleDir = ZB_MODULE_DIR;
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "zb-module-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return 1;
        work = pattern;
    }
    context.work = work;
    context.tree = work / "tree";

    std::printf("building a mixed tree of about %llu MB in %s ...\n", static_cast<unsigned long long>(sizeMb),
                context.tree.c_str());
    std::fflush(stdout);
    context.treeBytes = TreeBuilder(context.tree, sizeMb << 20).build();
    std::printf("tree: %.1f MB\n\n", static_cast<double>(context.treeBytes) / (1 << 20));
    std::printf("%-24s %-14s %10s %10s %8s %12s %12s\n", "row", "reference", "ours s", "theirs s", "ratio",
                "ours peak", "theirs peak");

    int failures = 0;
    for (const Row &row : Rows()) {
        if (row.prepare && !row.prepare(context)) {
            std::printf("%-24s preparation failed\n", row.name.c_str());
            ++failures;
            continue;
        }
        std::vector<Result> ours, theirs;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(Measure(row.ours, context));
            if (row.cleanup)
                row.cleanup(context);
            theirs.push_back(Measure(row.theirs, context));
            if (row.cleanup)
                row.cleanup(context);
        }
        const Result o = Median(ours), t = Median(theirs);
        failures += (o.ok ? 0 : 1) + (t.ok ? 0 : 1);
        std::printf("%-24s %-14s %10.2f %10.2f %8.2f %9ld MB %9ld MB%s\n", row.name.c_str(), row.reference.c_str(),
                    o.seconds, t.seconds, t.seconds > 0 ? o.seconds / t.seconds : 0.0, o.peakKb / 1024,
                    t.peakKb / 1024, o.ok && t.ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    std::printf("\nratio = our time / reference time (median of %d runs); peak = maximum resident set size\n", runs);
    if (!keep)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
