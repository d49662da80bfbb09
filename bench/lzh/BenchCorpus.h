#pragma once
// The mixed corpus the LZH benchmarks measure: programs and shared
// libraries, C headers, Python and Perl sources and generated text, copied
// from this system into a folder (about `budget` bytes).

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zb::bench {

namespace fs = std::filesystem;

void BuildCorpus(const fs::path &corpus, uint64_t budget);
// The regular files below root, relative to it, sorted.
std::vector<fs::path> ListFiles(const fs::path &root);

}  // namespace zb::bench
