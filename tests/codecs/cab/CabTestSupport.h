#pragma once
// Helpers of the cabinet codec tests: a temporary folder, running the
// reference tools, file contents and test data.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zb::cab::test {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
public:
    TempDir();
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
    std::string output; // stdout and stderr together
};

// Runs a shell command line; arguments must be quoted with Quote().
RunResult RunCommand(const std::string &commandLine);
std::string Quote(const std::filesystem::path &path);
// The full path of a tool on PATH, empty when missing.
std::string FindTool(const std::string &name);

Bytes ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const Bytes &data);

// Deterministic test data: incompressible noise, and text that deflate halves.
Bytes Noise(std::size_t size, std::uint32_t seed);
Bytes Text(std::size_t size, std::uint32_t seed);

// UTF-8 to CP932 and back through iconv.
std::string ToCp932(const std::string &utf8);
std::string FromCp932(const std::string &cp932);

}  // namespace zb::cab::test
