#pragma once
// The LZ77 half of the encoder (internal to the codec): a sliding window
// with hash chains over 4-byte prefixes, the newest position of each 3-byte
// prefix for short matches, and lazy matching; it turns input bytes into
// literal and match symbols for the block writer.

#include "StaticHuffmanFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zb::lzh {

// How hard the match finder looks.
struct MatchEffort {
    int goodLength;  // with a match this long already, search a quarter as far
    int maxLazy;     // do not look for a better match after one this long
    int niceLength;  // stop searching at a match this long
    int maxChain;    // hash chain entries looked at per search
    int tooFar;      // 3-byte matches farther than this are not worth it
};

// The symbols of one block, with their frequencies.
struct SymbolBlock {
    static constexpr size_t kCapacity = kMaxBlockCodes;
    static constexpr int kMaxSlots = 18;

    // The arrays are written before they are read: left uninitialised, the
    // pages a small member never reaches are never touched.
    SymbolBlock() : codes(new uint16_t[kCapacity]), distances(new uint16_t[kCapacity]) {}
    bool full() const { return count == kCapacity; }
    void clear()
    {
        count = 0;
        codeFrequency.fill(0);
        slotFrequency.fill(0);
    }

    std::unique_ptr<uint16_t[]> codes;      // 0..255 literal, 256.. match length - 3 + 256
    std::unique_ptr<uint16_t[]> distances;  // distance - 1, for matches
    size_t count = 0;
    std::array<uint32_t, kSymbolCount> codeFrequency{};
    std::array<uint32_t, kMaxSlots> slotFrequency{};
};

// Position-table symbol of a distance - 1: 0 for 0, else its bit length.
inline int PositionSlot(uint32_t distanceMinusOne)
{
    return distanceMinusOne == 0 ? 0 : 32 - __builtin_clz(distanceMinusOne);
}

class MatchFinder {
public:
    // `sizeHint`: the expected input size if known (0 if not); a small one
    // gets a small hash table.
    MatchFinder(int windowBits, const MatchEffort &effort, uint64_t sizeHint);
    // Forgets all input, for a new stream.
    void reset(uint64_t sizeHint);

    // Copies as much of `data` as there is room for; answers how much.
    size_t feed(const uint8_t *data, size_t size);
    // Turns buffered input into symbols until `out` is full (true) or too
    // little input is left to parse on (false). With `finishing` all of the
    // input is parsed.
    bool parse(SymbolBlock &out, bool finishing);

private:
    void slide();
    struct Candidates {
        int32_t chain;  // newest earlier position with the same 4-byte hash
        int32_t short3;  // newest earlier position with the same 3-byte hash
    };
    Candidates insert(size_t position);
    int longestMatch(const Candidates &candidates, size_t position, int known, size_t lookahead,
                     int32_t *matchAt) const;

    const size_t window_;  // largest distance
    const size_t chainMask_;
    const MatchEffort effort_;
    int hashShift_ = 0;   // of the 4-byte hash
    int shortShift_ = 0;  // of the 3-byte hash
    const size_t capacity_;
    // Input; only what was fed is read (plus bytes a hash masks off).
    std::unique_ptr<uint8_t[]> buffer_;
    size_t end_ = 0;  // bytes held
    size_t pos_ = 0;  // next position to parse
    std::vector<int32_t> head_;           // newest position per 4-byte hash
    std::unique_ptr<int32_t[]> chain_;    // older position per position; written before read
    std::vector<int32_t> shortHead_;      // newest position per 3-byte hash
    // Lazy matching state, kept between calls.
    int prevLength_ = kMinMatch - 1;
    int32_t prevMatch_ = 0;
    int matchLength_ = kMinMatch - 1;
    int32_t matchAt_ = 0;
    bool literalPending_ = false;
};

}  // namespace zb::lzh
