#pragma once
// Helpers of the GZA/BZA codec tests: the shared codec test files, and text
// that gzip and bzip2 shrink.

#include "CodecTestFiles.h"

namespace zb::bga::test {

using codectest::Bytes;
using codectest::FromCp932;
using codectest::Noise;
using codectest::Quote;
using codectest::ReadFile;
using codectest::RunCommand;
using codectest::ToCp932;
using codectest::WriteFile;

struct TempDir : codectest::TempDir {
    TempDir() : codectest::TempDir("bga") {}
};

using codectest::RequireTool;

Bytes Text(std::size_t size, std::uint32_t seed);

}  // namespace zb::bga::test
