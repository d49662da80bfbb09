#pragma once
// Decoders for the data of LZH members, one interface for every method.
//
// A decoder pulls compressed bytes from a ByteSource and hands out the
// member's original bytes in pieces of the caller's size; its memory does
// not grow with the member (at most one window plus fixed tables and a read
// buffer). It produces exactly `originalSize` bytes and then answers Done.
// Corrupt or short data ends in an error status, never in undefined
// behaviour; once an error is answered every later call answers it again.

#include "ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zb::lzh {

enum class DecodeStatus {
    Ok,         // more data follows
    Done,       // all originalSize bytes were produced
    Truncated,  // the compressed data ended early
    Corrupt,    // the compressed data is malformed
};

class Decoder {
public:
    virtual ~Decoder();
    // Writes up to `wanted` next bytes to `out` and sets *produced. With Ok,
    // *produced == wanted; with Done, *produced is what was left (maybe 0);
    // with an error, the bytes decoded before it was found.
    virtual DecodeStatus decode(uint8_t *out, size_t wanted, size_t *produced) = 0;
};

constexpr uint64_t kUnknownSize = ~uint64_t{0};

// The decoder for a five-character method id ("-lh5-"), reading from `input`
// no more than `compressedSize` bytes; null for a method this library cannot
// decode. Supported: -lh0- -lhd- -lh1- -lh4- -lh5- -lh6- -lh7- -lhx- -lzs-
// -lz4- -lz5-. `input` must outlive the decoder.
std::unique_ptr<Decoder> CreateDecoder(std::string_view method, ByteSource &input, uint64_t originalSize,
                                       uint64_t compressedSize = kUnknownSize);

bool IsDecodableMethod(std::string_view method);

}  // namespace zb::lzh
