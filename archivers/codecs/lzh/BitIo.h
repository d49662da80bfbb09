#pragma once
// MSB-first bit input and output, as every LZH method stores its codes.
//
// BitReader pulls compressed bytes from a source, never more than the
// member's compressed size. Past the end it delivers zero bits and remembers
// that it did, so a decoder can tell a short stream (Truncated) from a
// malformed one: overrun() turns true once a consumed bit lay past the end.

#include "ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace zb::lzh {

class BitReader {
public:
    static constexpr uint64_t kNoLimit = ~uint64_t{0};

    explicit BitReader(ByteSource &source, uint64_t limit = kNoLimit);
    BitReader(const BitReader &) = delete;
    BitReader &operator=(const BitReader &) = delete;

    // The next `n` bits (n <= 32) without consuming them.
    uint32_t peek(int n)
    {
        if (count_ < n)
            refill();
        return n == 0 ? 0 : static_cast<uint32_t>(bits_ >> (64 - n));
    }
    void skip(int n)
    {
        if (count_ < n)
            refill();
        bits_ <<= n;
        count_ -= n;
    }
    uint32_t get(int n)
    {
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    // True once a consumed bit lay past the end of the compressed data.
    bool overrun() const { return count_ < padding_; }
    // After a peek of `n` bits: true when fewer than `n` of them were data.
    bool endWithin(int n) const { return count_ - padding_ < n; }

private:
    void refill();
    bool fillBuffer();

    ByteSource &source_;
    uint64_t remaining_;
    uint64_t bits_ = 0;  // MSB-aligned
    int count_ = 0;      // valid bits in bits_, padding included
    int padding_ = 0;    // zero bits appended after the end of the data
    std::unique_ptr<uint8_t[]> buffer_;
    size_t position_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
};

class BitWriter {
public:
    explicit BitWriter(ByteSink &sink);
    BitWriter(const BitWriter &) = delete;
    BitWriter &operator=(const BitWriter &) = delete;

    // Appends the low `n` bits of `value`, most significant first (n <= 32).
    void put(int n, uint32_t value)
    {
        if (n == 0)
            return;
        bits_ |= (static_cast<uint64_t>(value) & ((uint64_t{1} << n) - 1)) << (64 - count_ - n);
        count_ += n;
        if (count_ >= 32)
            drain();
    }
    // Pads the last byte with zero bits and hands everything to the sink;
    // false when the sink refused bytes now or before.
    bool flush();
    uint64_t bytesWritten() const { return written_ + used_; }
    bool failed() const { return failed_; }
    // Forgets everything written; the next bit starts a new stream.
    void reset()
    {
        bits_ = 0;
        count_ = 0;
        used_ = 0;
        written_ = 0;
        failed_ = false;
    }

private:
    void drain()
    {
        while (count_ >= 8) {
            buffer_[used_++] = static_cast<uint8_t>(bits_ >> 56);
            bits_ <<= 8;
            count_ -= 8;
        }
        if (used_ > kBufferSize - 8)
            pushBuffer();
    }
    void pushBuffer();

    static constexpr size_t kBufferSize = 64 * 1024;
    ByteSink &sink_;
    uint64_t bits_ = 0;
    int count_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t used_ = 0;
    uint64_t written_ = 0;
    bool failed_ = false;
};

}  // namespace zb::lzh
