// Speed and size of the CAB and GZA writers against the reference tools.
//
// Builds a mixed corpus (copies of files from /usr/bin and /usr/share plus
// generated text, about 100 MB by default) in a temporary folder, then times
// in one run:
//   - CAB MSZIP creation: zb::cab::CabinetWriter vs `gcab -c -z`
//   - CAB extraction of that cabinet: libmspack called directly vs `cabextract`
//   - GZA creation: zb::bga::WriteMember (gzip level 6) vs `gzip -6 -n`
// and prints times, sizes and ratios. Goals: time ratios <= 1.10, sizes
// within 1 %.
//
//   zb_cab_bench [corpus-megabytes]

#include "bga/BgaArchive.h"
#include "cab/CabinetWriter.h"

#include <mspack.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One corpus file: its path under the corpus folder and its size in bytes as copied or written.
struct CorpusFile {
    std::string name; // relative, "/" separators
    std::uint64_t size = 0;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Single-quotes a path for the shell, turning each ' into '\'' so a name like it's becomes
// 'it'\''s'.
std::string Quote(const fs::path &p)
{
    std::string out = "'";
    for (char c : p.string()) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Returns the command's exit code, or -1 when it did not exit normally, for example when it was
// killed by a signal.
int Shell(const std::string &command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Copies regular files from `from` (sorted walk) until `budget` bytes.
void TakeFiles(const fs::path &from, const std::string &prefix, std::uint64_t budget, const fs::path &corpus,
               std::vector<CorpusFile> &files)
{
    std::vector<fs::path> found;
    std::error_code ec;
    // An error from the walk ends it but keeps what was found so far; unreadable folders are
    // skipped rather than failing the walk.
    for (fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
            const auto size = it->file_size(ec);
            // Only non-empty files below 16 MiB (16u << 20 = 16777216 bytes) are candidates.
            if (!ec && size > 0 && size < (16u << 20)) {
                found.push_back(it->path());
            }
        }
    }
    // Sorting makes the selection the same across runs on one machine, since directory order is
    // unspecified.
    std::sort(found.begin(), found.end());
    std::uint64_t taken = 0;
    for (const fs::path &p : found) {
        // The budget is checked before each copy, so a call can overshoot it by one file; the 6000
        // limit also counts files from earlier calls, because files is shared between calls.
        if (taken >= budget || files.size() >= 6000) {
            break;
        }
        const std::string rel = prefix + "/" + fs::relative(p, from).string();
        // Keep names plain: printable ASCII without quotes or backslashes.
        if (rel.size() > 200 || std::any_of(rel.begin(), rel.end(), [](char c) {
                // Bytes of 0x80 and above fail c < 0x21 when char is signed and c > 0x7E when it
                // is unsigned; space (0x20) is rejected too.
                return c < 0x21 || c > 0x7E || c == '\\' || c == '\'' || c == '"';
            })) {
            continue;
        }
        fs::create_directories((corpus / rel).parent_path());
        if (!fs::copy_file(p, corpus / rel, fs::copy_options::overwrite_existing, ec)) {
            continue;
        }
        // The size is taken from the copy, not from the earlier listing.
        const auto size = fs::file_size(corpus / rel);
        files.push_back({rel, size});
        taken += size;
    }
}

void GenerateText(const fs::path &corpus, std::uint64_t budget, std::vector<CorpusFile> &files)
{
    static const char *const words[] = {"archive", "cabinet", "folder", "block", "Zelkobar", "compression",
                                        "the", "of", "and", "data", "file", "name", "extract", "header"};
    // A fixed seed makes the generated text identical on every run.
    std::mt19937 rng(2025);
    fs::create_directories(corpus / "text");
    // Each of the ten files grows by whole lines until it reaches budget / 10, so it can end up to
    // one line longer; a budget of 0 gives ten empty files.
    const std::uint64_t per = budget / 10;
    for (int i = 0; i < 10; ++i) {
        const std::string rel = "text/generated" + std::to_string(i) + ".txt";
        std::ofstream out(corpus / rel, std::ios::binary);
        std::uint64_t written = 0;
        std::string line;
        while (written < per) {
            line.clear();
            // Lines hold 5 to 16 words, and about one word in nine is followed by a number from 0
            // to 9999.
            const int n = 5 + static_cast<int>(rng() % 12);
            for (int w = 0; w < n; ++w) {
                line += words[rng() % std::size(words)];
                line += (rng() % 9 == 0) ? std::to_string(rng() % 10000) + " " : " ";
            }
            line += '\n';
            out << line;
            written += line.size();
        }
        files.push_back({rel, written});
    }
}

std::uint64_t TotalSize(const std::vector<CorpusFile> &files)
{
    std::uint64_t n = 0;
    for (const auto &f : files) {
        n += f.size;
    }
    return n;
}

std::uint64_t TreeSize(const fs::path &dir)
{
    std::uint64_t n = 0;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) {
            n += e.file_size();
        }
    }
    return n;
}

void Row(const char *what, double ours, double theirs, const char *unit)
{
    // The ratio column is ours / theirs, or 0 when the reference value is 0: 1.2 s against 1.0 s
    // prints 1.200.
    std::printf("  %-34s %12.3f %12.3f %8.3f   (%s)\n", what, ours, theirs, theirs > 0 ? ours / theirs : 0.0, unit);
}

}  // namespace

int main(int argc, char **argv)
{
    // A non-numeric argument parses as 0, which gives a corpus of ten empty generated files.
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    const std::uint64_t budget = megabytes << 20;
    // mkdtemp fills in the XXXXXX in place, so templ then names the created folder.
    char templ[] = "/tmp/zb-cab-bench-XXXXXX";
    if (!::mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = templ;
    const fs::path corpus = work / "corpus";
    fs::create_directories(corpus);

    std::vector<CorpusFile> files;
    // About 45 % of the budget comes from /usr/bin and 35 % from /usr/share, and generated text
    // fills the rest; min keeps that remainder at 0 when the copies overshoot.
    TakeFiles("/usr/bin", "bin", budget * 45 / 100, corpus, files);
    TakeFiles("/usr/share", "share", budget * 35 / 100, corpus, files);
    GenerateText(corpus, budget - std::min(budget, TotalSize(files)), files);
    const std::uint64_t input = TotalSize(files);
    std::printf("corpus: %zu files, %.1f MB in %s\n", files.size(), input / 1e6, corpus.c_str());
    // Reads every corpus file once beforehand, so the timed runs find them in the page cache.
    Shell("cat " + Quote(corpus) + "/*/* >/dev/null 2>&1; find " + Quote(corpus) +
          " -type f -exec cat {} + >/dev/null");

    // --- CAB MSZIP creation -------------------------------------------------
    const fs::path ourCab = work / "ours.cab";
    auto start = std::chrono::steady_clock::now();
    {
        zb::cab::WriterOptions options;
        options.compression = zb::cab::Compression::MsZip;
        options.level = 6;
        zb::cab::CabinetWriter writer(ourCab, options);
        std::vector<std::uint8_t> buffer(1 << 20);
        for (const CorpusFile &f : files) {
            std::ifstream in(corpus / f.name, std::ios::binary);
            zb::cab::FileEntry entry;
            entry.name = f.name;
            // Cabinet names use backslash separators.
            std::replace(entry.name.begin(), entry.name.end(), '/', '\\');
            entry.attributes = zb::cab::kAttribArchive;
            entry.sizeHint = f.size;
            // The callback fills out from the file and returns the byte count gcount reports,
            // which is fewer than out.size() at end of file.
            writer.addFile(entry, [&](std::span<std::uint8_t> out) {
                in.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(out.size()));
                return static_cast<std::size_t>(in.gcount());
            });
        }
        // finish and the writer's destruction both fall inside the timed scope.
        writer.finish();
    }
    const double oursCab = Seconds(start);

    const fs::path listFile = work / "files.txt";
    {
        std::ofstream list(listFile);
        for (const CorpusFile &f : files) {
            list << f.name << '\n';
        }
    }
    const fs::path gcabCab = work / "gcab.cab";
    start = std::chrono::steady_clock::now();
    // xargs splits the list on newlines only (-d) and reads it from the file (-a) rather than
    // stdin; with -x it stops instead of running a command longer than the -s limit of 2000000
    // characters.
    if (Shell("cd " + Quote(corpus) + " && xargs -x -s 2000000 -d '\\n' -a " + Quote(listFile) + " gcab -c -z " + Quote(gcabCab)) !=
        0) {
        std::fprintf(stderr, "gcab failed\n");
        return 1;
    }
    const double gcabTime = Seconds(start);

    // --- CAB extraction -----------------------------------------------------
    const fs::path libOut = work / "x-libmspack";
    start = std::chrono::steady_clock::now();
    {
        mscab_decompressor *d = mspack_create_cab_decompressor(nullptr);
        // libmspack takes non-const char * paths, hence the casts.
        mscabd_cabinet *cab = d->open(d, const_cast<char *>(ourCab.c_str()));
        if (!cab) {
            std::fprintf(stderr, "libmspack cannot open the cabinet\n");
            return 1;
        }
        for (mscabd_file *f = cab->files; f; f = f->next) {
            std::string name = f->filename;
            // Stored backslashes become folders of the output tree.
            std::replace(name.begin(), name.end(), '\\', '/');
            const fs::path out = libOut / name;
            fs::create_directories(out.parent_path());
            if (d->extract(d, f, const_cast<char *>(out.c_str())) != MSPACK_ERR_OK) {
                std::fprintf(stderr, "libmspack failed on %s\n", f->filename);
                return 1;
            }
        }
        d->close(d, cab);
        mspack_destroy_cab_decompressor(d);
    }
    const double libTime = Seconds(start);
    const fs::path cabextractOut = work / "x-cabextract";
    start = std::chrono::steady_clock::now();
    if (Shell("cabextract -q -d " + Quote(cabextractOut) + " " + Quote(ourCab)) != 0) {
        std::fprintf(stderr, "cabextract failed\n");
        return 1;
    }
    const double cabextractTime = Seconds(start);
    // Each diff exits 0 only when the trees are identical, and && runs the second diff only if the
    // first matched, so sameTrees needs both extractors to reproduce the corpus.
    const bool sameTrees = Shell("diff -r -q " + Quote(corpus) + " " + Quote(libOut) + " >/dev/null && diff -r -q " +
                                 Quote(corpus) + " " + Quote(cabextractOut) + " >/dev/null") == 0;

    // --- GZA creation -------------------------------------------------------
    const fs::path ourGza = work / "ours.gza";
    start = std::chrono::steady_clock::now();
    {
        zb::bga::FileOutput out(ourGza, zb::bga::FileOutput::Mode::Create);
        for (const CorpusFile &f : files) {
            zb::bga::NewMember m;
            m.method = zb::bga::Method::Gzip;
            m.level = 6;
            const std::string backslashed = [&] {
                std::string s = f.name;
                std::replace(s.begin(), s.end(), '/', '\\');
                return s;
            }();
            // The backslashed path is split into the member's folder name and file name.
            std::tie(m.dirName, m.fileName) = zb::bga::SplitPath(backslashed);
            zb::bga::WriteMember(out, m, zb::bga::FileSource(corpus / f.name));
        }
        out.close();
    }
    const double oursGza = Seconds(start);
    const fs::path gzipOut = work / "gzip.gz";
    start = std::chrono::steady_clock::now();
    // gzip -c writes one gzip member per file, all concatenated into gzipOut.
    if (Shell("cd " + Quote(corpus) + " && xargs -d '\\n' -a " + Quote(listFile) + " gzip -6 -n -c > " +
              Quote(gzipOut)) != 0) {
        std::fprintf(stderr, "gzip failed\n");
        return 1;
    }
    const double gzipTime = Seconds(start);
    // Counted outside the timing, from a rescan of the written GZA: the members, how many were
    // stored uncompressed, and their compressed data bytes without headers.
    std::uint64_t gzaMembers = 0, gzaStored = 0, gzaData = 0;
    {
        zb::bga::FileInput in(ourGza);
        for (const auto &m : zb::bga::ScanMembers(in, 0).members) {
            ++gzaMembers;
            // The comparison's bool adds 0 or 1.
            gzaStored += m.header.arcType == zb::bga::kArcStored;
            gzaData += m.header.compressedSize;
        }
    }

    const auto ourCabSize = static_cast<double>(fs::file_size(ourCab));
    const auto gcabSize = static_cast<double>(fs::file_size(gcabCab));
    const auto ourGzaSize = static_cast<double>(fs::file_size(ourGza));
    const auto gzipSize = static_cast<double>(fs::file_size(gzipOut));
    std::printf("\n  %-34s %12s %12s %8s\n", "", "Zelkobar", "reference", "ratio");
    Row("CAB MSZIP create, s (gcab -c -z)", oursCab, gcabTime, "goal <= 1.10");
    Row("CAB MSZIP size, MB (gcab -c -z)", ourCabSize / 1e6, gcabSize / 1e6, "goal within 1 %, smaller is fine");
    Row("CAB extract, s (cabextract)", libTime, cabextractTime, "goal <= 1.10");
    Row("GZA create, s (gzip -6 -n)", oursGza, gzipTime, "goal <= 1.10");
    Row("GZA size, MB (gzip -6 -n)", ourGzaSize / 1e6, gzipSize / 1e6, "goal within 1 %");
    // gzip -n writes 18 bytes around each member's deflate data; a GZA member
    // adds its 28-byte header and names to the same gzip file.
    Row("GZA size without member headers, MB", static_cast<double>(gzaData) / 1e6, gzipSize / 1e6,
        "the data alone");
    std::printf("\n  input %.1f MB in %zu files; GZA: %llu members, %llu stored; extracted trees %s\n", input / 1e6,
                files.size(), static_cast<unsigned long long>(gzaMembers),
                static_cast<unsigned long long>(gzaStored), sameTrees ? "match the corpus" : "DIFFER");
    // Only the libmspack tree is measured; the diff above already compared both trees with the
    // corpus.
    std::printf("  CAB extraction: the Zelkobar cabinet, %.1f MB written by each extractor\n",
                static_cast<double>(TreeSize(libOut)) / 1e6);

    std::error_code ec;
    fs::remove_all(work, ec);
    // The exit status reflects only whether the extracted trees matched, not the ratio goals.
    return sameTrees ? 0 : 1;
}
