#pragma once
// Helpers of the cabinet codec tests: the shared codec test files, and text
// that deflate halves.

#include "CodecTestFiles.h"

namespace zb::cab::test {

using codectest::Bytes;
using codectest::FindTool;
using codectest::FromCp932;
using codectest::Noise;
using codectest::Quote;
using codectest::ReadFile;
using codectest::RunCommand;
using codectest::RunResult;
using codectest::ToCp932;
using codectest::WriteFile;

struct TempDir : codectest::TempDir {
    TempDir() : codectest::TempDir("cab") {}
};

Bytes Text(std::size_t size, std::uint32_t seed);

}  // namespace zb::cab::test
