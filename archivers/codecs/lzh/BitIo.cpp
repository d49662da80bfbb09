/*
 * Implements the chunked refill of the bit reader and the byte output of the bit writer. The
 * reader loads bytes in chunks capped by the remaining limit into a 64-bit MSB-aligned register.
 * The writer gathers finished bytes and hands them to the sink when its buffer is nearly full or
 * on flush.
 */
#include "BitIo.h"

#include <algorithm>

namespace zb::lzh {
namespace {

constexpr size_t kReadBufferSize = 32 * 1024;

}  // namespace

BitReader::BitReader(ByteSource &source, uint64_t limit)
    : source_(source), remaining_(limit), buffer_(new uint8_t[kReadBufferSize])
{
}

bool BitReader::fillBuffer()
{
    if (ended_)
        return false;
    // Reads never pass the limit, and a reply larger than asked is clamped, so remaining_ cannot
    // underflow.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kReadBufferSize, remaining_));
    const size_t n = wanted == 0 ? 0 : std::min(source_.read(buffer_.get(), wanted), wanted);
    if (n == 0) {
        ended_ = true;
        return false;
    }
    remaining_ -= n;
    position_ = 0;
    end_ = n;
    return true;
}

void BitReader::refill()
{
    if (end_ - position_ >= 8) {
        // Whole bytes that fit, taken from one big-endian load.
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = (word << 8) | buffer_[position_ + i];
        // Takes as many whole bytes as fit below 64 bits, so total stays at most 63 and the mask
        // shift stays defined. With count_ 10, take is 6 and total is 58; with count_ 0, take is
        // 7.
        const int take = (63 - count_) >> 3;
        const int total = count_ + take * 8;
        bits_ |= (word >> count_) & ~(~uint64_t{0} >> total);
        count_ = total;
        position_ += take;
        return;
    }
    while (count_ <= 56) {
        if (position_ == end_ && !fillBuffer()) {
            // Past the end: zero bits, counted as padding. Once far past the
            // end the counts stop growing; overrun() stays true.
            if (padding_ > 128) {
                // count_ 64 stays below padding_, which already exceeds 128, so overrun() keeps
                // answering true.
                bits_ = 0;
                count_ = 64;
                return;
            }
            count_ += 8;
            padding_ += 8;
            continue;
        }
        bits_ |= static_cast<uint64_t>(buffer_[position_++]) << (56 - count_);
        count_ += 8;
    }
}

BitWriter::BitWriter(ByteSink &sink) : sink_(sink), buffer_(new uint8_t[kBufferSize]) {}

void BitWriter::pushBuffer()
{
    // After a failure, bytes are no longer sent but are still counted in written_.
    if (used_ > 0 && !failed_ && !sink_.write(buffer_.get(), used_))
        failed_ = true;
    written_ += used_;
    used_ = 0;
}

bool BitWriter::flush()
{
    drain();
    // drain leaves fewer than 8 bits at the top of bits_ with zeros below them, so the top byte is
    // the padded last byte.
    if (count_ > 0) {
        buffer_[used_++] = static_cast<uint8_t>(bits_ >> 56);
        bits_ = 0;
        count_ = 0;
    }
    pushBuffer();
    return !failed_;
}

}  // namespace zb::lzh
