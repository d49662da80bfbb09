#pragma once
// What the codec tests share: a temporary folder, running the reference
// tools, reading and writing files, incompressible test data and CP932 names.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zb::codectest {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
public:
    // prefix names the folder: "zb-<prefix>-test-XXXXXX" in the temporary folder.
    explicit TempDir(const std::string &prefix);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and error together, apart from what the line redirects
};

// Runs a shell command line; arguments must be quoted with Quote().
RunResult RunCommand(const std::string &commandLine);
std::string Quote(const std::filesystem::path &path);
// The full path of a tool on PATH, empty when missing.
std::string FindTool(const std::string &name);
// Whether a tool is on PATH; when it is not, the running test fails:
// scripts/setup.sh installs every tool the tests use.
bool RequireTool(const std::string &name);

Bytes ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const Bytes &data);

// Deterministic incompressible data.
Bytes Noise(std::size_t size, std::uint32_t seed);

// UTF-8 to CP932 and back through iconv.
std::string ToCp932(const std::string &utf8);
std::string FromCp932(const std::string &cp932);

}  // namespace zb::codectest
