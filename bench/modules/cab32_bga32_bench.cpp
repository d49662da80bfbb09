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
    std::vector<std::string> files;  // relative to the tree
};

using Job = std::function<bool(const Context &)>;
using Size = std::function<uint64_t(const Context &)>;

struct Row {
    std::string name;
    std::string reference;
    Job prepare;  // once, untimed (may be empty)
    Job ours;
    Job theirs;
    Job cleanup;  // after each run of either job (may be empty)
    Size oursSize;    // what ours wrote (creation rows)
    Size theirsSize;
};

struct Result {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;
};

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

bool Exec(const std::vector<std::string> &argv, const fs::path &folder = {})
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(126);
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

uint64_t Bytes(const fs::path &path, const std::string &suffix = "")
{
    std::error_code ec;
    if (fs::is_regular_file(path, ec))
        return fs::file_size(path, ec);
    uint64_t total = 0;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && (suffix.empty() || it->path().string().ends_with(suffix)))
            total += it->file_size(ec);
    return total;
}

void Write(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Text 40 %, programs 40 %, incompressible data 20 %.
void BuildTree(const fs::path &root, uint64_t target)
{
    static const char *words[] = {"archive", "folder", "file", "extract", "compress", "name", "size", "time",
                                  "日本語", "書庫", "解凍", "圧縮", "the", "of", "and", "a", "to", "in"};
    uint32_t x = 12345;
    uint64_t made = 0;
    for (int n = 0; made < target * 4 / 10; ++n) {
        std::string text;
        while (text.size() < 150000) {
            x = x * 1103515245 + 12345;
            text += words[(x >> 16) % (sizeof words / sizeof *words)];
            text += ((x >> 8) % 13 == 0) ? "\n" : " ";
        }
        Write(root / "text" / ("part" + std::to_string(n % 10)) / ("文書" + std::to_string(n) + ".txt"), text);
        made += text.size();
    }
    std::error_code ec;
    uint64_t copied = 0;
    for (auto it = fs::directory_iterator("/usr/bin", ec); !ec && it != fs::directory_iterator() && copied < target * 4 / 10;
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        const uintmax_t size = it->file_size(ec);
        if (ec || size == 0 || size > 8u << 20)
            continue;
        fs::create_directories(root / "bin");
        const fs::path copy = root / "bin" / it->path().filename();
        if (fs::copy_file(it->path(), copy, ec)) {
            fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                      | fs::perms::others_read, ec);  // no set-user-ID copies
            copied += size;
        }
    }
    uint64_t y = 88172645463325252ull;
    for (int n = 0; made + copied < target; ++n) {
        std::string data(static_cast<size_t>(std::min<uint64_t>(target - made - copied, 4u << 20)), '\0');
        for (char &c : data) {
            y ^= y << 13;
            y ^= y >> 7;
            y ^= y << 17;
            c = static_cast<char>(y);
        }
        Write(root / "data" / ("blob" + std::to_string(n) + ".bin"), data);
        made += data.size();
    }
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    const fs::path rsp = "all.rsp";
    auto removing = [](std::vector<std::string> names) {
        return [names](const Context &c) {
            for (const std::string &n : names)
                fs::remove_all(c.work / n);
            return true;
        };
    };
    // A copy of the tree for the tools that write beside their input.
    auto copyTree = [](const std::string &name) {
        return [name](const Context &c) {
            fs::remove_all(c.work / name);
            fs::copy(c.tree, c.work / name, fs::copy_options::recursive);
            return true;
        };
    };
    rows.push_back({"Cab32 MSZIP creation", "gcab -c -z",
                    [](const Context &c) {
                        std::ofstream(c.work / "all.rsp") << "\r\n\"*\"\r\n";
                        return true;
                    },
                    [rsp](const Context &c) {
                        return RunModule(c, zb::ArchiverPrefix::Cab, "cab32.dll",
                                         "-a -r -mz " + Quoted(c.work / "ours.cab") + " " + QuotedFolder(c.tree)
                                             + " \"@" + (c.work / rsp).string() + "\"");
                    },
                    [](const Context &c) {
                        std::vector<std::string> argv = {"gcab", "-c", "-z", (c.work / "theirs.cab").string()};
                        argv.insert(argv.end(), c.files.begin(), c.files.end());
                        return Exec(argv, c.tree);
                    },
                    {},
                    [](const Context &c) { return Bytes(c.work / "ours.cab"); },
                    [](const Context &c) { return Bytes(c.work / "theirs.cab"); }});

    rows.push_back({"Cab32 extraction", "cabextract -q", {},
                    [](const Context &c) {
                        return RunModule(c, zb::ArchiverPrefix::Cab, "cab32.dll",
                                         "-x -o -i " + Quoted(c.work / "theirs.cab") + " " + QuotedFolder(c.work / "out"));
                    },
                    [](const Context &c) {
                        return Exec({"cabextract", "-q", "-d", (c.work / "out").string(), (c.work / "theirs.cab").string()});
                    },
                    removing({"out"}), {}, {}});

    rows.push_back({"Bga32 GZA creation -l6", "gzip -6 -n -r -k", copyTree("gzcopy"),
                    [rsp](const Context &c) {
                        fs::remove(c.work / "ours.gza");
                        return RunModule(c, zb::ArchiverPrefix::Bga, "bga32.dll",
                                         "a -n- -a -r -m1 -l6 " + Quoted(c.work / "ours.gza") + " "
                                             + QuotedFolder(c.tree) + " \"@" + (c.work / rsp).string() + "\"");
                    },
                    [](const Context &c) { return Exec({"gzip", "-6", "-n", "-r", "-k", (c.work / "gzcopy").string()}); },
                    [](const Context &c) {
                        return Exec({"find", (c.work / "gzcopy").string(), "-type", "f", "-name", "*.gz", "-delete"});
                    },
                    [](const Context &c) { return Bytes(c.work / "ours.gza"); },
                    [](const Context &c) { return Bytes(c.work / "gzcopy", ".gz"); }});

    rows.push_back({"Bga32 BZA creation -l9", "bzip2 -9 -k", copyTree("bzcopy"),
                    [rsp](const Context &c) {
                        fs::remove(c.work / "ours.bza");
                        return RunModule(c, zb::ArchiverPrefix::Bga, "bga32.dll",
                                         "a -n- -a -r -m2 -l9 " + Quoted(c.work / "ours.bza") + " "
                                             + QuotedFolder(c.tree) + " \"@" + (c.work / rsp).string() + "\"");
                    },
                    [](const Context &c) {
                        std::vector<std::string> argv = {"bzip2", "-9", "-k", "-f"};
                        for (const std::string &f : c.files)
                            argv.push_back((c.work / "bzcopy" / f).string());
                        return Exec(argv);
                    },
                    {},
                    [](const Context &c) { return Bytes(c.work / "ours.bza"); },
                    [](const Context &c) { return Bytes(c.work / "bzcopy", ".bz2"); }});

    rows.push_back({"Bga32 GZA extraction", "gzip -d -r -k",
                    [](const Context &c) {
                        // One .gz file per file of the tree, and nothing else.
                        return Exec({"gzip", "-6", "-n", "-r", "-k", (c.work / "gzcopy").string()})
                            && Exec({"find", (c.work / "gzcopy").string(), "-type", "f", "!", "-name", "*.gz", "-delete"});
                    },
                    [](const Context &c) {
                        return RunModule(c, zb::ArchiverPrefix::Bga, "bga32.dll",
                                         "x -a -o -i " + Quoted(c.work / "ours.gza") + " " + QuotedFolder(c.work / "out"));
                    },
                    [](const Context &c) { return Exec({"gzip", "-d", "-r", "-k", "-f", (c.work / "gzcopy").string()}); },
                    [](const Context &c) {
                        fs::remove_all(c.work / "out");
                        return Exec({"find", (c.work / "gzcopy").string(), "-type", "f", "!", "-name", "*.gz", "-delete"});
                    },
                    {}, {}});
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
    uint64_t sizeMb = 100;
    int runs = 5;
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
            std::fprintf(stderr, "usage: %s [--size MB] [--runs N] [--work DIR] [--keep]\n", argv[0]);
            return 2;
        }
    }
    Context context;
    context.moduleDir = ZB_MODULE_DIR;
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "zb-cab-bga-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return 1;
        work = pattern;
    }
    context.work = work;
    context.tree = work / "tree";
    BuildTree(context.tree, sizeMb << 20);
    for (auto it = fs::recursive_directory_iterator(context.tree); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            context.files.push_back(fs::relative(it->path(), context.tree).string());
    std::sort(context.files.begin(), context.files.end());
    std::printf("tree: %.1f MB in %zu files (%s)\n\n", static_cast<double>(Bytes(context.tree)) / (1 << 20),
                context.files.size(), context.tree.c_str());
    std::printf("%-24s %-18s %8s %8s %6s %10s %10s %10s %10s\n", "row", "reference", "ours s", "theirs s", "ratio",
                "ours KB", "theirs KB", "ours MB", "theirs MB");

    int failures = 0;
    for (const Row &row : Rows()) {
        if (row.prepare && !row.prepare(context)) {
            std::printf("%-24s preparation failed\n", row.name.c_str());
            ++failures;
            continue;
        }
        std::vector<Result> ours, theirs;
        uint64_t oursBytes = 0, theirsBytes = 0;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(Measure(row.ours, context));
            if (row.oursSize)
                oursBytes = row.oursSize(context);
            if (row.cleanup)
                row.cleanup(context);
            theirs.push_back(Measure(row.theirs, context));
            if (row.theirsSize)
                theirsBytes = row.theirsSize(context);
            if (row.cleanup)
                row.cleanup(context);
        }
        const Result o = Median(ours), t = Median(theirs);
        if (!o.ok || !t.ok)
            ++failures;
        std::printf("%-24s %-18s %8.2f %8.2f %6.2f %10ld %10ld", row.name.c_str(), row.reference.c_str(), o.seconds,
                    t.seconds, t.seconds > 0 ? o.seconds / t.seconds : 0.0, o.peakKb, t.peakKb);
        if (row.oursSize)
            std::printf(" %10.2f %10.2f", static_cast<double>(oursBytes) / (1 << 20),
                        static_cast<double>(theirsBytes) / (1 << 20));
        std::printf("%s\n", o.ok && t.ok ? "" : "  (a job failed)");
        std::fflush(stdout);
    }
    if (!keep)
        fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
