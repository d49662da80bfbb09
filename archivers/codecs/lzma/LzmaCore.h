#pragma once
// What the LZMA and LZMA2 decoders share: buffered byte input with an
// optional limit (an LZMA2 chunk's packed size), the range decoder, and the
// LZMA engine itself (probabilities, state, repeat distances, dictionary).

#include "Lzma.h"

#include <array>
#include <memory>

namespace zb::lzma::detail {

class ByteInput {
public:
    explicit ByteInput(Source &source);

    uint8_t next()
    {
        if (position_ < end_)
            return buffer_[position_++];
        return slowNext();
    }
    // Copies up to `size` bytes (within the limit) and answers how many.
    size_t readSome(uint8_t *out, size_t size);
    // From now on at most `count` more bytes may be read; then reads fail.
    void setLimit(uint64_t count);
    void clearLimit();
    uint64_t position() const { return base_ + position_; }
    bool limitReached() const { return limitEnd_ != kUnknownSize && position() >= limitEnd_; }
    // True once a read failed: the data or the limit ended.
    bool overrun() const { return overrun_; }
    bool sourceEnded() const { return sourceEnded_; }
    void clearOverrun() { overrun_ = false; }

private:
    uint8_t slowNext();
    bool refill();
    void updateEnd();

    Source &source_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t position_ = 0;
    size_t filled_ = 0;
    size_t end_ = 0;  // filled_, or less where the limit falls
    uint64_t base_ = 0;
    uint64_t limitEnd_ = kUnknownSize;
    bool sourceEnded_ = false;
    bool overrun_ = false;
};

class RangeDecoder {
public:
    static constexpr uint32_t kTop = 1u << 24;
    static constexpr int kModelBits = 11;
    static constexpr uint16_t kInitialProbability = 1u << (kModelBits - 1);

    explicit RangeDecoder(ByteInput &input) : in_(input) {}

    // Reads the five starting bytes; false when they are not a valid start
    // (the first byte is always 0). Check the input's overrun for a short one.
    bool init();

    unsigned bit(uint16_t &p)
    {
        if (range_ < kTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | in_.next();
        }
        const uint32_t bound = (range_ >> kModelBits) * p;
        if (code_ < bound) {
            range_ = bound;
            p = static_cast<uint16_t>(p + (((1u << kModelBits) - p) >> 5));
            return 0;
        }
        range_ -= bound;
        code_ -= bound;
        p = static_cast<uint16_t>(p - (p >> 5));
        return 1;
    }
    uint32_t directBits(unsigned count)
    {
        uint32_t result = 0;
        do {
            if (range_ < kTop) {
                range_ <<= 8;
                code_ = (code_ << 8) | in_.next();
            }
            range_ >>= 1;
            uint32_t b = 0;
            if (code_ >= range_) {
                code_ -= range_;
                b = 1;
            }
            result = (result << 1) | b;
        } while (--count != 0);
        return result;
    }
    // `count` bits through a binary tree of probabilities, most significant first.
    unsigned tree(uint16_t *probs, unsigned count)
    {
        unsigned m = 1;
        for (unsigned i = 0; i < count; ++i)
            m = (m << 1) | bit(probs[m]);
        return m - (1u << count);
    }
    // The same, least significant bit first.
    unsigned reverseTree(uint16_t *probs, unsigned count)
    {
        unsigned m = 1;
        unsigned symbol = 0;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned b = bit(probs[m]);
            m = (m << 1) | b;
            symbol |= b << i;
        }
        return symbol;
    }
    // A stream the encoder flushed ends, after one last normalisation,
    // with nothing left in the code: the input's last byte is used up.
    bool finishedCleanly()
    {
        if (range_ < kTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | in_.next();
        }
        return code_ == 0 && !in_.overrun();
    }

private:
    ByteInput &in_;
    uint32_t range_ = 0xFFFFFFFFu;
    uint32_t code_ = 0;
};

struct LengthProbabilities {
    uint16_t choice;
    uint16_t choice2;
    std::array<std::array<uint16_t, 8>, 16> low;
    std::array<std::array<uint16_t, 8>, 16> mid;
    std::array<uint16_t, 256> high;
};

class LzmaEngine {
public:
    static constexpr unsigned kStates = 12;
    static constexpr uint32_t kEndMarker = 0xFFFFFFFFu;

    // The dictionary buffer, `size` bytes (at least 4096); false when the
    // memory is not there.
    bool allocate(uint64_t size);
    // lc + lp is at most 12; the literal tables grow with it.
    void setProperties(unsigned lc, unsigned lp, unsigned pb);
    void resetState();
    void resetDictionary();

    enum class Result { Ok, EndMarker, Truncated, Corrupt };
    // Decodes until `limit` bytes went to `out` (and the dictionary) or an
    // end marker came. A match longer than the limit stays pending.
    Result run(RangeDecoder &rc, ByteInput &in, uint8_t *out, size_t limit, size_t *produced);
    // Bytes stored as they are (an LZMA2 copy chunk) enter the dictionary.
    void append(const uint8_t *data, size_t size);
    uint32_t pending() const { return pendingLength_; }

private:
    void put(uint8_t b)
    {
        dictionary_[position_] = b;
        if (++position_ == size_)
            position_ = 0;
        ++total_;
    }
    uint8_t back(uint32_t distance) const
    {
        // 1-based distance back from the next position.
        const size_t p = position_ >= distance ? position_ - distance : position_ + size_ - distance;
        return dictionary_[p];
    }
    bool distanceValid(uint32_t distance) const { return distance < total_ && distance < size_; }
    unsigned length(RangeDecoder &rc, LengthProbabilities &probs, unsigned posState);

    std::unique_ptr<uint8_t[]> dictionary_;
    size_t size_ = 0;
    size_t position_ = 0;
    uint64_t total_ = 0;  // bytes since the dictionary was reset
    uint32_t pendingLength_ = 0;

    unsigned lc_ = 3;
    unsigned lpMask_ = 0;
    unsigned pbMask_ = 3;
    unsigned state_ = 0;
    std::array<uint32_t, 4> reps_{};

    std::array<uint16_t, kStates * 16> isMatch_{};
    std::array<uint16_t, kStates> isRep_{};
    std::array<uint16_t, kStates> isRepG0_{};
    std::array<uint16_t, kStates> isRepG1_{};
    std::array<uint16_t, kStates> isRepG2_{};
    std::array<uint16_t, kStates * 16> isRep0Long_{};
    std::array<std::array<uint16_t, 64>, 4> posSlot_{};
    std::array<uint16_t, 114> specPos_{};
    std::array<uint16_t, 16> align_{};
    LengthProbabilities matchLength_{};
    LengthProbabilities repLength_{};
    std::vector<uint16_t> literal_;
};

}  // namespace zb::lzma::detail
