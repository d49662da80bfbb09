// Benchmark of the LZH codec against the reference tools.
//
// Builds a mixed corpus of about 100 MB in a temporary folder (programs and
// shared libraries, C headers, Python and Perl sources, generated text),
// then measures in one run:
//   - our -lh5- and -lh7- archive creation: time and size, against
//     `jlha a` / `jlha ao7` on the same files and `gzip -6` on all of them;
//   - our extraction of our -lh7- archive against `lhasa x` of it;
//   - our peak memory (ru_maxrss).
// Goals: lh7 size <= jlha's; compression >= 3x as fast as jlha and within
// 2x gzip -6; extraction within 1.2x lhasa; peak memory under 64 MiB.

#include "BenchCorpus.h"
#include "lzh/Crc16.h"
#include "lzh/Decoder.h"
#include "lzh/Encoder.h"
#include "lzh/Header.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using namespace zb::lzh;
using zb::bench::BuildCorpus;
using zb::bench::ListFiles;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// who is RUSAGE_SELF or RUSAGE_CHILDREN. The value is user plus system time, with the microsecond
// parts summed and then scaled. Children count only after they have been waited for, which
// std::system does.
double CpuSecondsOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall-clock and CPU seconds of one step. On a busy machine the CPU time
// is the steadier measure.
struct Timing {
    // -1 marks a failed step. Later code tests wall < 0 or wall > 0 to tell failures from results.
    double wall = -1;
    double cpu = -1;
};

// Wraps text in single quotes for the shell and turns each embedded quote into '\'' so it closes,
// escapes and reopens: it's becomes 'it'\''s'.
std::string Quote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command in `dir`; its times (all its processes' CPU), or
// -1 on failure.
Timing TimeCommand(const std::string &command, const fs::path &dir)
{
    const auto start = Clock::now();
    const double cpuStart = CpuSecondsOf(RUSAGE_CHILDREN);
    // The cd makes relative names in the command, such as ../all.gz, resolve from dir.
    const int status = std::system(("cd " + Quote(dir.string()) + " && " + command).c_str());
    // The children's CPU difference covers the shell and every process it ran, since all have
    // ended by the time std::system returns.
    Timing t{SecondsSince(start), CpuSecondsOf(RUSAGE_CHILDREN) - cpuStart};
    if (status != 0) {
        std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
        return {};
    }
    return t;
}

// step returns false on failure, which yields the -1 Timing. The CPU time counts this process
// only.
template <class Step>
Timing TimeOurs(Step step)
{
    const auto start = Clock::now();
    const double cpuStart = CpuSecondsOf(RUSAGE_SELF);
    if (!step())
        return {};
    return {SecondsSince(start), CpuSecondsOf(RUSAGE_SELF) - cpuStart};
}

// This relies on command -v exiting non-zero when the name is not found on PATH.
bool HaveTool(const char *name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// --- our archiver ---------------------------------------------------------

// Writes an archive of `files` (relative to `root`) with level-2 headers; a
// member that does not shrink is stored instead, as LHA does.
bool CreateArchive(const fs::path &root, const std::vector<fs::path> &files, const std::string &method,
                   const fs::path &archive)
{
    // The file is opened for update because each member's header is rewritten, and stored data
    // overwritten, after seeking back.
    FILE *out = std::fopen(archive.c_str(), "wb+");
    if (!out)
        return false;
    std::vector<uint8_t> buffer(256 * 1024);
    bool ok = true;
    // One encoder for all members, as a module adding many files would.
    CallbackSink sink([out](const uint8_t *data, size_t size) { return std::fwrite(data, 1, size, out) == size; });
    std::unique_ptr<Encoder> encoder = CreateEncoder(method, sink);
    for (const fs::path &relative : files) {
        FILE *in = std::fopen((root / relative).c_str(), "rb");
        if (!in) {
            ok = false;
            break;
        }
        Header h;
        h.method = method;
        h.path = relative.generic_string();
        h.osId = 'U';
        h.unixTime = 1700000000;
        // The header's offset is remembered so the final header, with sizes and CRC known, can
        // replace the placeholder. The rewrite assumes both headers have the same length, because
        // member data follows directly.
        const long headerAt = std::ftell(out);
        std::vector<uint8_t> header = WriteLevel2Header(h);  // sizes follow
        std::fwrite(header.data(), 1, header.size(), out);
        // The encoder is reused across members, and reset with the next member's expected size.
        encoder->reset(fs::file_size(root / relative));
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            encoder->write(buffer.data(), n);
        // ok only accumulates failures; the loop still goes on to the next member after a failed
        // finish.
        ok = encoder->finish() && ok;
        h.originalSize = encoder->originalSize();
        h.compressedSize = encoder->compressedSize();
        h.dataCrc = encoder->crc();
        // Equal sizes are stored too. The stored copy re-reads the input from its start and
        // overwrites the compressed bytes just after the header. A 1000-byte file that compresses
        // to 1010 is stored as 1000 bytes of -lh0-.
        if (h.compressedSize >= h.originalSize) {
            h.method = "-lh0-";
            h.compressedSize = h.originalSize;
            std::fseek(out, headerAt + static_cast<long>(header.size()), SEEK_SET);
            std::rewind(in);
            while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
                std::fwrite(buffer.data(), 1, n, out);
        }
        std::fclose(in);
        // The end of this member's data is recorded before seeking back, so the next header is
        // written there.
        const long end = std::ftell(out);
        header = WriteLevel2Header(h);
        std::fseek(out, headerAt, SEEK_SET);
        std::fwrite(header.data(), 1, header.size(), out);
        std::fseek(out, end, SEEK_SET);
    }
    // A zero byte where the next header would start ends the member list.
    std::fputc(0, out);
    // This is the true archive length. Any longer leftovers beyond it are what the truncation
    // below removes.
    const long size = std::ftell(out);
    ok = std::fclose(out) == 0 && ok;
    // A member stored after all leaves stale compressed bytes behind it.
    std::error_code ec;
    fs::resize_file(archive, static_cast<uintmax_t>(size), ec);
    return ok && !ec;
}

// Reads from wherever the FILE currently points, so the caller must seek to the member's data
// first. It does not own or close the FILE.
class FileSource final : public ByteSource {
public:
    explicit FileSource(FILE *file) : file_(file) {}
    size_t read(uint8_t *buffer, size_t capacity) override { return std::fread(buffer, 1, capacity, file_); }

private:
    FILE *file_;
};

// Extracts every member into `into`, checking CRCs; false on any error.
bool ExtractArchive(const fs::path &archive, const fs::path &into)
{
    // at holds the offset of the next header. Each round seeks there and parses from up to 64 KiB
    // read at that point.
    FILE *in = std::fopen(archive.c_str(), "rb");
    if (!in)
        return false;
    std::vector<uint8_t> head(64 * 1024);
    std::vector<uint8_t> buffer(256 * 1024);
    uint64_t at = 0;
    bool ok = true;
    for (;;) {
        std::fseek(in, static_cast<long>(at), SEEK_SET);
        const size_t got = std::fread(head.data(), 1, head.size(), in);
        const HeaderParse parse = ParseHeader(std::span<const uint8_t>(head.data(), got), at);
        if (parse.status != HeaderStatus::Ok) {
            // Only a clean End counts as success; any other non-Ok status fails the extraction.
            ok = parse.status == HeaderStatus::End;
            break;
        }
        const Header &h = parse.header;
        std::fseek(in, static_cast<long>(h.dataOffset()), SEEK_SET);
        FileSource file(in);
        // This may return null, for example for an unknown method; the check below treats that as
        // an error.
        std::unique_ptr<Decoder> decoder = CreateDecoder(h.method, file, h.originalSize, h.compressedSize);
        const fs::path target = into / h.path;
        fs::create_directories(target.parent_path());
        FILE *out = std::fopen(target.c_str(), "wb");
        if (!decoder || !out) {
            ok = false;
            break;
        }
        Crc16 crc;
        DecodeStatus status;
        // Every chunk, including the one returned with the final status, is checksummed and
        // written before the status is tested.
        do {
            size_t produced = 0;
            status = decoder->decode(buffer.data(), buffer.size(), &produced);
            crc.update(buffer.data(), produced);
            std::fwrite(buffer.data(), 1, produced, out);
        } while (status == DecodeStatus::Ok);
        std::fclose(out);
        // A member needs both a Done status and a matching CRC. A bad member is reported, and
        // extraction goes on with the next one.
        if (status != DecodeStatus::Done || crc.value() != h.dataCrc) {
            std::fprintf(stderr, "bad member %s\n", h.path.c_str());
            ok = false;
        }
        at = h.nextHeaderOffset();
    }
    std::fclose(in);
    return ok;
}

// On Linux ru_maxrss is in KiB and covers the whole life of this process, including corpus
// building and both archive runs.
long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// bytes is the output file's size, or 0 when the step failed.
struct Row {
    std::string name;
    Timing time;
    uint64_t bytes;
};

}  // namespace

int main(int argc, char **argv)
{
    // Sizes are decimal megabytes. A non-numeric --size parses as 0.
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
            std::fprintf(stderr, "usage: %s [--size MB] [--keep] [--dir DIR] [--ours-only]\n", argv[0]);
            return 2;
        }
    }
    if (dir.empty()) {
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created folder's name.
        std::string pattern = (fs::temp_directory_path() / "zb-lzh-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 1;
        dir = pattern;
    }
    const fs::path corpus = dir / "corpus";
    const uint64_t budget = sizeMb * 1000 * 1000;
    // A corpus already present, for example from --keep with --dir, is reused as it is.
    if (!fs::exists(corpus)) {
        std::printf("building a corpus of about %llu MB in %s\n", static_cast<unsigned long long>(sizeMb),
                    corpus.c_str());
        BuildCorpus(corpus, budget);
    }
    const std::vector<fs::path> files = ListFiles(corpus);
    uint64_t corpusBytes = 0;
    for (const fs::path &f : files)
        corpusBytes += fs::file_size(corpus / f);
    std::printf("corpus: %zu files, %.1f MB\n\n", files.size(), corpusBytes / 1e6);

    std::vector<Row> rows;
    const auto measure = [&](const std::string &name, Timing time, const fs::path &output) {
        std::error_code ec;
        // When the step failed, its output may be missing, so the size is not read and is recorded
        // as 0.
        rows.push_back({name, time, time.wall < 0 ? 0 : static_cast<uint64_t>(fs::file_size(output, ec))});
        std::printf("%-28s %8.2f s wall %8.2f s cpu %12llu bytes\n", name.c_str(), time.wall, time.cpu,
                    static_cast<unsigned long long>(rows.back().bytes));
        std::fflush(stdout);
    };

    for (const char *method : {"-lh5-", "-lh7-"}) {
        // method[3] is the level digit, so "-lh5-" writes ours5.lzh and "-lh7-" writes ours7.lzh.
        const fs::path archive = dir / (std::string("ours") + method[3] + ".lzh");
        measure(std::string("ours ") + method + " compress",
                TimeOurs([&] { return CreateArchive(corpus, files, method, archive); }), archive);
    }
    if (!oursOnly && HaveTool("jlha")) {
        std::string names;
        // Only the top-level category folders are named; jlha runs inside the corpus and writes
        // its archive to the parent folder.
        for (const auto &entry : fs::directory_iterator(corpus))
            names += " " + Quote(entry.path().filename().string());
        measure("jlha -lh5- (a) compress", TimeCommand("jlha aq ../jlha5.lzh" + names + " >/dev/null", corpus),
                dir / "jlha5.lzh");
        measure("jlha -lh7- (ao7) compress", TimeCommand("jlha ao7q ../jlha7.lzh" + names + " >/dev/null", corpus),
                dir / "jlha7.lzh");
    }
    if (!oursOnly)
        measure("gzip -6 (one stream)",
                TimeCommand("find . -type f | sort | xargs cat | gzip -6 > ../all.gz", corpus), dir / "all.gz");

    const fs::path oursOut = dir / "x-ours";
    const fs::path lhasaOut = dir / "x-lhasa";
    // Earlier results are cleared so stale files do not mix into this run's extraction.
    fs::remove_all(oursOut);
    fs::remove_all(lhasaOut);
    // This extracts the -lh7- archive made above. If that step failed, the archive is missing and
    // this fails.
    const Timing oursExtract = TimeOurs([&] { return ExtractArchive(dir / "ours7.lzh", oursOut); });
    std::printf("%-28s %8.2f s wall %8.2f s cpu\n", "ours extract ours7.lzh", oursExtract.wall, oursExtract.cpu);
    Timing lhasaExtract;
    if (!oursOnly && HaveTool("lhasa")) {
        fs::create_directories(lhasaOut);
        // lhasa runs in the corpus folder, so ../ours7.lzh names the same archive. The w= option
        // sets its output folder.
        lhasaExtract = TimeCommand("lhasa xqfw=" + Quote(lhasaOut.string()) + " ../ours7.lzh", corpus);
        std::printf("%-28s %8.2f s wall %8.2f s cpu\n", "lhasa extract ours7.lzh", lhasaExtract.wall,
                    lhasaExtract.cpu);
    }
    // Only this process counts. The external tools ran as children and are not included.
    const long peakKiB = PeakMemoryKiB();
    std::printf("%-28s %8.1f MiB\n\n", "our peak memory (maxrss)", peakKiB / 1024.0);

    // Returns the first row with the prefix that succeeded; failed rows, with wall < 0, are
    // skipped.
    const auto find = [&](const std::string &prefix) -> const Row * {
        for (const Row &r : rows)
            if (r.name.starts_with(prefix) && r.time.wall > 0)
                return &r;
        return nullptr;
    };
    const Row *ours5 = find("ours -lh5-");
    const Row *ours7 = find("ours -lh7-");
    const Row *jlha5 = find("jlha -lh5-");
    const Row *jlha7 = find("jlha -lh7-");
    const Row *gzip = find("gzip");
    // Both measures meeting the goal gives "met", exactly one gives "met by one measure", and
    // neither gives "MISSED".
    const auto verdict = [](bool wall, bool cpu) {
        return wall && cpu ? "met" : wall || cpu ? "met by one measure" : "MISSED";
    };
    std::printf("ratios: wall-clock / CPU time (goal)\n");
    // Throughput is corpus megabytes over seconds: 100 MB in 4 s prints 25.0 MB/s.
    for (const Row *r : {ours5, ours7, jlha5, jlha7, gzip})
        if (r)
            std::printf("  %-26s size/input %.4f, %.1f MB/s wall, %.1f MB/s cpu\n", r->name.c_str(),
                        static_cast<double>(r->bytes) / corpusBytes, corpusBytes / 1e6 / r->time.wall,
                        corpusBytes / 1e6 / r->time.cpu);
    if (ours7 && jlha7)
        std::printf("  lh7 size ours/jlha        %.4f              (<= 1)   %s\n", double(ours7->bytes) / jlha7->bytes,
                    ours7->bytes <= jlha7->bytes ? "met" : "MISSED");
    if (ours5 && jlha5)
        std::printf("  lh5 size ours/jlha        %.4f\n", double(ours5->bytes) / jlha5->bytes);
    // jlha's time over ours, so at least 3 means ours is three times as fast. For example, jlha at
    // 30 s against ours at 9 s gives 3.33 and is met.
    for (const auto &[ours, jlha, label] : {std::tuple{ours5, jlha5, "lh5"}, std::tuple{ours7, jlha7, "lh7"}})
        if (ours && jlha)
            std::printf("  %s time jlha/ours        %5.2f / %5.2f       (>= 3)   %s\n", label,
                        jlha->time.wall / ours->time.wall, jlha->time.cpu / ours->time.cpu,
                        verdict(jlha->time.wall >= 3 * ours->time.wall, jlha->time.cpu >= 3 * ours->time.cpu));
    // Ours over gzip, so 2 means ours may take up to twice gzip's time.
    for (const auto &[ours, label] : {std::pair{ours5, "lh5"}, std::pair{ours7, "lh7"}})
        if (ours && gzip)
            std::printf("  %s time ours/gzip -6     %5.2f / %5.2f       (<= 2)   %s\n", label,
                        ours->time.wall / gzip->time.wall, ours->time.cpu / gzip->time.cpu,
                        verdict(ours->time.wall <= 2 * gzip->time.wall, ours->time.cpu <= 2 * gzip->time.cpu));
    // The extraction verdict needs both extractions to have succeeded.
    if (oursExtract.wall > 0 && lhasaExtract.wall > 0)
        std::printf("  extract time ours/lhasa   %5.2f / %5.2f       (<= 1.2) %s\n", oursExtract.wall / lhasaExtract.wall,
                    oursExtract.cpu / lhasaExtract.cpu,
                    verdict(oursExtract.wall <= 1.2 * lhasaExtract.wall, oursExtract.cpu <= 1.2 * lhasaExtract.cpu));
    // The goal is strictly below 64 MiB, that is, 65536 KiB.
    std::printf("  peak memory               %.1f MiB            (< 64)   %s\n", peakKiB / 1024.0,
                peakKiB < 64 * 1024 ? "met" : "MISSED");

    // Without --keep the whole folder is deleted, including one given with --dir and its corpus.
    if (!keep)
        fs::remove_all(dir);
    else
        std::printf("\nkept %s\n", dir.c_str());
    // The exit status is 0 whether or not the goals were met.
    return 0;
}
