#pragma once
// What the module benchmarks share: the options they take, jobs run and
// measured in child processes (time, CPU time, peak memory), the reference
// tools run, rows of "ours against theirs" with their medians, and generated
// test data. Free of Qt, so that a bench that measures a module loaded by
// hand is not measured with Qt loaded too; calling a module as the program
// does is in BenchModules.h.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zb::bench {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Options: [--size MB] [--runs N] [--work DIR] [--keep], and the bench's own
// options that take a value (own, e.g. "--files"), found in `values`.

struct Options {
    uint64_t sizeMb = 200;
    int runs = 3;
    bool keep = false;
    fs::path work;
    std::map<std::string, std::string> values;

    // false (and the usage line printed) for anything else.
    bool parse(int argc, char **argv, const std::vector<std::string> &own, const char *usage);
    // The work folder: --work, or a fresh one under the temporary folder
    // named after stem; empty when none can be made.
    fs::path workFolder(const std::string &stem);
};

// ---------------------------------------------------------------------------
// Measuring.

struct Result {
    bool ok = false;
    double seconds = 0;  // wall-clock
    double cpu = 0;      // user + system time of the child (and what it waited for)
    long peakKb = 0;     // maximum resident set size
};

// A job in a forked child; true is success, an exception a failure.
Result Measure(const std::function<bool()> &job);
// A program run as a fresh process, its output to /dev/null.
Result MeasureProgram(const std::vector<std::string> &argv);
// The median run by wall-clock time, with the median CPU time; ok only when
// every run was; the largest peak.
Result Median(std::vector<Result> results);

// Runs a program and waits, its output to /dev/null; folder: where it runs.
bool Exec(const std::vector<std::string> &argv, const fs::path &folder = {});

// ---------------------------------------------------------------------------
// Command lines (the modules themselves are called through BenchModules.h).

std::string Quoted(const fs::path &path);        // "\"<path>\""
std::string QuotedFolder(const fs::path &path);  // "\"<path>/\""
// A response file that names everything ("*"), as the program writes it.
void WriteEverythingResponse(const fs::path &path);

// ---------------------------------------------------------------------------
// Rows: one job of ours against the same job of a reference tool.

struct Row {
    std::string name;                      // "Tar32 TGZ extraction"
    std::string reference;                 // "bsdtar -xf"
    std::function<bool()> prepare;         // once, untimed (may be empty)
    std::function<bool()> ours;
    std::function<bool()> theirs;
    std::function<bool()> cleanup;         // after each run of either job (may be empty)
    std::function<uint64_t()> oursSize;    // what ours wrote (creation rows; may be empty)
    std::function<uint64_t()> theirsSize;
};

struct RowResult {
    bool prepared = true;
    Result ours, theirs;         // medians
    uint64_t oursBytes = 0;      // of the last run
    uint64_t theirsBytes = 0;
    bool ok() const { return prepared && ours.ok && theirs.ok; }
    double ratio() const { return theirs.seconds > 0 ? ours.seconds / theirs.seconds : 0.0; }
    double cpuRatio() const { return theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0.0; }
};

// Prepares the row, then runs ours and theirs in turn, runs times.
RowResult RunRow(const Row &row, int runs);

// ---------------------------------------------------------------------------
// Generated data.

// Words (English and Japanese, blanks and line breaks) up to at least size
// bytes; state carries the generator from one text to the next.
std::string WordText(uint32_t *state, size_t size);
// Incompressible bytes over the whole of *data.
void FillNoise(uint64_t *state, std::string *data);
// A file with its folders.
void WriteFile(const fs::path &path, const std::string &content);

// Copies regular files (no links, none empty or larger than `largest`) from
// a system folder into `to` until `budget` bytes were copied; recursive:
// from its subfolders too, keeping their places; plainPermissions: the copies
// become rw-r--r-- (no set-user-ID copies). The bytes copied.
uint64_t CopyFiles(const fs::path &from, const fs::path &to, uint64_t budget, uint64_t largest, bool recursive,
                   const std::function<bool(const fs::path &)> &filter, bool plainPermissions);

// Bytes of a file, or of the files below a folder (those ending in suffix).
uint64_t Bytes(const fs::path &path, const std::string &suffix = "");

}  // namespace zb::bench
