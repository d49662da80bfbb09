#pragma once
// The bzip2 decoder.
//
// A bzip2 file is one or more streams, each "BZh" plus a level digit (the
// block size in units of 100 000 bytes), then blocks, then an end marker
// with the CRC of the whole stream. A block is Huffman-coded move-to-front
// indices with zero runs, the Burrows-Wheeler transform of run-length
// encoded bytes; every block carries the CRC of its output.
//
// Decoder pulls the compressed bytes from a Source and hands out the
// original bytes in pieces of the caller's size. Its memory is bounded by
// the stream's block size (at most 900 000 entries of four bytes plus fixed
// tables and a read buffer), whatever the input says. Damaged or short data
// ends in an error status; once one is answered it is answered again.

#include "bytes/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zb::bzip2 {

enum class Status {
    Ok,           // more output follows
    Done,         // every stream ended with its end marker and a matching CRC
    Truncated,    // the compressed data ended early
    Corrupt,      // the compressed data is malformed
    CrcMismatch,  // a block or stream decoded to bytes whose CRC differs from the stored one
    Unsupported,  // a block in the old randomised form (no encoder of the last 20 years writes it)
    OutputLimit,  // DecodeAll only: the output would exceed the caller's limit
};

const char *StatusName(Status status);

// Where the compressed bytes come from (bytes/ByteSource.h).
using Source = bytes::Source;
using MemorySource = bytes::MemorySource;

class Decoder {
public:
    // `input` must outlive the decoder.
    explicit Decoder(Source &input);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Writes up to `wanted` next bytes to `out` and sets *produced. With Ok,
    // *produced == wanted; with Done, what was left (maybe 0); with an error,
    // the bytes decoded before it was found. A block's bytes are handed out
    // before its CRC is known, so a CrcMismatch follows bytes that are wrong.
    Status read(uint8_t *out, size_t wanted, size_t *produced);

    // Streams decoded completely so far.
    uint64_t streams() const;
    // Whether bytes that are no bzip2 stream followed the last stream; they
    // are left alone, as the bzip2 tool does.
    bool trailingData() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Decodes a whole buffer into `out` (replacing its content), never more than
// `maxOutput` bytes: a longer result answers OutputLimit.
Status DecodeAll(std::span<const uint8_t> input, std::vector<uint8_t> &out, uint64_t maxOutput);

}  // namespace zb::bzip2
