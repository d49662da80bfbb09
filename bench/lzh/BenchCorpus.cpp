/*
 * Builds the benchmark corpus folder from files already on this system plus generated text, and
 * lists a folder's files. Each kSources entry copies a size-filtered, shuffled pick of files under
 * its roots into its own category folder until its share of the byte budget is used. GenerateText
 * then writes seeded prose, log and CSV files for the remaining share. Both pickers use fixed
 * seeds, so the same machine yields the same corpus. ListFiles is independent and reads back
 * whatever lies under a folder.
 */
#include "BenchCorpus.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

namespace zb::bench {
namespace {

// One category of copied files: the folders to walk, the name filter Wanted applies, and the
// fraction of the total budget it may fill.
struct Source {
    const char *category;
    std::vector<const char *> roots;
    std::vector<const char *> extensions;  // empty: any file
    double share;                          // of the corpus size
};

// The shares sum to 0.90 and kGeneratedShare supplies the last 0.10, so a 100 MB budget gives bin
// 30 MB, include 25 MB, python 15 MB and so on.
const Source kSources[] = {
    {"bin", {"/usr/bin"}, {}, 0.30},
    {"lib", {"/usr/lib/x86_64-linux-gnu"}, {".so"}, 0.10},
    {"include", {"/usr/include"}, {".h", ".hpp", ".hxx", ""}, 0.25},
    {"python", {"/usr/lib/python3"}, {".py"}, 0.15},
    {"perl", {"/usr/share/perl", "/usr/share/perl5"}, {".pm", ".pl", ".pod"}, 0.10},
};
constexpr double kGeneratedShare = 0.10;

// An empty entry matches only names with no extension, such as headers without a suffix. Any other
// entry matches when it occurs anywhere in a longer file name, so ".so" accepts "libz.so.1", whose
// extension() alone would be ".1".
bool Wanted(const fs::path &path, const std::vector<const char *> &extensions)
{
    if (extensions.empty())
        return true;
    const std::string name = path.filename().string();
    for (const char *ext : extensions) {
        const std::string e = ext;
        if (e.empty() ? path.extension().empty() : name.size() > e.size() && name.find(e) != std::string::npos)
            return true;
    }
    return false;
}

// Collects regular files of 1 KiB to 4 MiB from every root, then copies picks until the budget is
// reached. It returns the bytes actually copied.
uint64_t CopyFiles(const Source &source, const fs::path &into, uint64_t budget)
{
    std::vector<fs::path> files;
    for (const char *root : source.roots) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // An iteration error ends the walk of this root only; the next root is still walked.
            if (ec)
                break;
            std::error_code typeError;
            // is_regular_file follows links, so links to regular files are excluded by the
            // explicit symlink test.
            if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
                continue;
            const uintmax_t size = it->file_size(typeError);
            if (typeError || size < 1024 || size > 4 * 1024 * 1024 || !Wanted(it->path(), source.extensions))
                continue;
            files.push_back(it->path());
        }
    }
    // Sorting first makes the shuffle's input independent of directory iteration order, so the
    // fixed seed gives the same picks every run.
    std::sort(files.begin(), files.end());
    // Spread the picks over the whole list, not just its first folders.
    std::mt19937 rng(12345);
    std::shuffle(files.begin(), files.end(), rng);
    uint64_t total = 0;
    int index = 0;
    for (const fs::path &file : files) {
        // The check happens before each copy, so the total can overshoot by one file of up to 4
        // MiB.
        if (total >= budget)
            break;
        // Picks go into numbered subfolders of 100: picks 0-99 into "0", 100-199 into "1". A name
        // already taken there, or a failed copy, is skipped but still uses an index.
        const fs::path target = into / source.category / (std::to_string(index++ / 100)) / file.filename();
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (fs::exists(target) || !fs::copy_file(file, target, ec) || ec)
            continue;
        total += fs::file_size(target);
    }
    return total;
}

// Writes files from 64 KiB up to just over 2 MiB, cycling by index through prose, log lines and
// CSV, until the budget is met. The last file may overshoot it, and a zero budget writes nothing.
// The word list mixes ASCII with multi-byte UTF-8 words.
void GenerateText(const fs::path &into, uint64_t budget)
{
    static const char *const words[] = {"archive", "圧縮",  "extract", "header", "window", "ファイル", "data",
                                        "the",     "of",    "and",     "to",     "in",     "is",       "that",
                                        "for",     "with",  "on",      "as",     "block",  "table",    "match",
                                        "length",  "value", "error",   "user",   "name",   "size",     "time"};
    std::mt19937 rng(777);
    fs::create_directories(into / "text");
    uint64_t total = 0;
    for (int file = 0; total < budget; ++file) {
        std::string text;
        const size_t size = 64 * 1024 + rng() % (2 * 1024 * 1024);
        const int kind = file % 3;
        while (text.size() < size) {
            if (kind == 0) {  // prose
                text += words[rng() % std::size(words)];
                text += rng() % 12 == 0 ? ".\n" : " ";
            } else if (kind == 1) {  // log lines
                text += "2024-0" + std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + " " +
                        std::to_string(rng() % 24) + ":" + std::to_string(rng() % 60) + " INFO worker-" +
                        std::to_string(rng() % 16) + " processed request id=" + std::to_string(rng()) + " in " +
                        std::to_string(rng() % 1000) + "ms\n";
            } else {  // CSV
                text += std::to_string(rng() % 100000) + "," + words[rng() % std::size(words)] + "," +
                        std::to_string(rng() % 1000) + "." + std::to_string(rng() % 100) + ",\"" +
                        words[rng() % std::size(words)] + " " + words[rng() % std::size(words)] + "\"\n";
            }
        }
        std::ofstream(into / "text" / ("gen" + std::to_string(file) + ".txt"), std::ios::binary) << text;
        total += text.size();
    }
}

}  // namespace

// Each category budget is truncated to whole bytes. A category with too few matching files simply
// yields less, and nothing makes up the difference.
void BuildCorpus(const fs::path &corpus, uint64_t budget)
{
    for (const Source &source : kSources)
        CopyFiles(source, corpus, static_cast<uint64_t>(budget * source.share));
    GenerateText(corpus, static_cast<uint64_t>(budget * kGeneratedShare));
}

std::vector<fs::path> ListFiles(const fs::path &root)
{
    std::vector<fs::path> files;
    // This uses the throwing iterator, so an unreadable folder raises std::filesystem_error.
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), root));
    std::sort(files.begin(), files.end());
    return files;
}


}  // namespace zb::bench
