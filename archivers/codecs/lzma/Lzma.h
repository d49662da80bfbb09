#pragma once
// Decoders of the LZMA family: raw LZMA (as a 7z coder stores it, or inside
// an .lzma file), LZMA2 chunks, and the x86 branch converter that undoes the
// BCJ filter.
//
// Every decoder pulls its input from a Source and hands out bytes in pieces
// of the caller's size through the one Decoder interface, so they chain: a
// BCJ decoder reads from an LZMA decoder. Memory is one dictionary, whose
// size the stream names and the caller bounds (Limits), plus fixed tables
// and a read buffer. Damaged or short data ends in an error status; once
// one is answered it is answered again.

#include "bytes/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zb::lzma {

enum class Status {
    Ok,             // more output follows
    Done,           // the stream ended where it should
    Truncated,      // the input ended early
    Corrupt,        // the input is malformed
    Unsupported,    // properties outside what the format allows
    LimitExceeded,  // the stream wants a bigger dictionary than the caller allows
    OutputLimit,    // whole-buffer calls only: the output would exceed the caller's limit
};

const char *StatusName(Status status);

constexpr uint64_t kUnknownSize = ~uint64_t{0};

struct Limits {
    // The largest dictionary a stream may ask for; larger ones answer LimitExceeded.
    uint64_t maxDictionary = uint64_t{1} << 30;
};

// Where the compressed bytes come from (bytes/ByteSource.h).
using Source = bytes::Source;
using MemorySource = bytes::MemorySource;

class Decoder {
public:
    virtual ~Decoder() = default;
    // Writes up to `wanted` next bytes to `out` and sets *produced. With Ok,
    // *produced == wanted; with Done, what was left (maybe 0); with an error,
    // the bytes decoded before it was found.
    virtual Status read(uint8_t *out, size_t wanted, size_t *produced) = 0;
};

// lc (literal context bits), lp (literal position bits), pb (position bits)
// and the dictionary size: the five property bytes of an LZMA coder.
struct LzmaProperties {
    unsigned lc = 3;
    unsigned lp = 0;
    unsigned pb = 2;
    uint32_t dictionarySize = 1u << 23;
};

// Reads the property byte (lc + lp * 9 + pb * 45) and the little-endian
// dictionary size; false for a byte of 225 or more.
bool ParseLzmaProperties(std::span<const uint8_t> bytes, LzmaProperties &props);

// The head of an .lzma file: five property bytes and the 64-bit size of the
// output (all ones when an end marker closes the data instead).
constexpr size_t kLzmaFileHeaderSize = 13;
bool ParseLzmaFileHeader(std::span<const uint8_t> bytes, LzmaProperties &props, uint64_t &unpackSize);

// Raw LZMA data: with a known size it ends after `unpackSize` bytes (an
// end marker right there is accepted too); with kUnknownSize only at the
// end marker.
std::unique_ptr<Decoder> CreateLzmaDecoder(Source &input, const LzmaProperties &props, uint64_t unpackSize,
                                           const Limits &limits = {});

// LZMA2 chunks up to the end byte. The dictionary size comes from the
// one-byte property of the 7z coder or the xz filter (see
// Lzma2DictionarySize) or is given directly.
std::unique_ptr<Decoder> CreateLzma2Decoder(Source &input, uint32_t dictionarySize, const Limits &limits = {});
// The dictionary size an LZMA2 property byte stands for; false above 40.
bool Lzma2DictionarySize(uint8_t property, uint32_t &size);

// Undoes the x86 branch conversion on the bytes of `upstream`; `upstream`
// must outlive the decoder. `startOffset` is the position the filtered data
// had in its stream (0 in 7z and xz).
std::unique_ptr<Decoder> CreateBcjX86Decoder(Decoder &upstream, uint32_t startOffset = 0);

// The x86 branch converter over a buffer, for callers that filter in place.
class X86Converter {
public:
    explicit X86Converter(uint32_t startOffset = 0);
    // Converts what it can of `data` back to the original and answers how
    // many leading bytes are final; the rest (at most four bytes) must be
    // passed again with what follows. At the end of the data the rest stays
    // as it is.
    size_t decode(uint8_t *data, size_t size);

private:
    uint32_t position_;
    uint32_t previousPosition_;
    uint32_t previousMask_ = 0;
};

// Whole-buffer helpers: never more than `maxOutput` bytes of output.
Status DecodeLzmaFile(std::span<const uint8_t> input, std::vector<uint8_t> &out, uint64_t maxOutput,
                      const Limits &limits = {});
// Reads `decoder` to its end into `out`.
Status ReadAll(Decoder &decoder, std::vector<uint8_t> &out, uint64_t maxOutput);

}  // namespace zb::lzma
