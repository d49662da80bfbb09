#pragma once
// Helpers of the LZH codec tests: test data, whole-buffer encode/decode,
// temporary folders and running the reference tools.

#include "CodecTestFiles.h"
#include "lzh/Decoder.h"
#include "lzh/Encoder.h"
#include "lzh/Header.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zb::lzh::test {

using Bytes = std::vector<uint8_t>;

// Deterministic test data; `seed` varies the content.
Bytes TextData(size_t size, uint32_t seed = 1);
Bytes RandomData(size_t size, uint32_t seed = 1);
Bytes RunsData(size_t size, uint32_t seed = 1);
// Random blocks of `distance` bytes, each repeated once: matches that are
// exactly `distance` back and nowhere nearer.
Bytes RepeatAtDistance(size_t size, size_t distance, uint32_t seed = 1);
// Text, random bytes, runs and repeats in pieces of a few KiB to 100 KiB.
Bytes MixedData(size_t size, uint32_t seed = 1);

struct Encoded {
    Bytes data;
    uint16_t crc = 0;
};
// Compresses `input` handing it to the encoder in pieces of `piece` bytes.
Encoded Encode(const std::string &method, const Bytes &input, size_t piece = 65536, int level = 6);

struct Decoded {
    Bytes data;
    DecodeStatus status = DecodeStatus::Ok;
};
// Decodes asking for `piece` bytes at a time; stops at the first non-Ok.
Decoded Decode(const std::string &method, const Bytes &compressed, uint64_t originalSize, size_t piece = 65536);

// An archive of one member per entry, level-2 headers unless given.
struct Member {
    std::string path;
    Bytes content;
    std::string method = "-lh5-";
    bool directory = false;
};
Bytes BuildArchive(const std::vector<Member> &members, uint8_t level = 2);

Bytes ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const Bytes &bytes);

// A fresh folder removed again with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Whether a tool is on PATH; when it is not, the running test fails.
using codectest::RequireTool;
// Runs a shell command in `directory`; its exit status, and its standard
// output in *output when given.
int RunCommand(const std::string &command, const std::filesystem::path &directory, Bytes *output = nullptr);
std::string ShellQuote(const std::string &text);

std::filesystem::path CorpusDir();

}  // namespace zb::lzh::test
