#pragma once
// Helpers of the GZA/BZA codec tests: a temporary folder, running the
// reference tools, test data and CP932 names.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zb::bga::test {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs a shell command line (arguments quoted by the caller, standard error
// dropped); its exit code.
int RunCommand(const std::string &commandLine);
std::string Quote(const std::filesystem::path &path);
bool HasTool(const std::string &name);

Bytes ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const Bytes &data);

Bytes Noise(std::size_t size, std::uint32_t seed);
Bytes Text(std::size_t size, std::uint32_t seed);

std::string ToCp932(const std::string &utf8);

}  // namespace zb::bga::test
