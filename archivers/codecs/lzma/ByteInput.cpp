// Buffered input of the LZMA decoders, the range decoder's start and the
// shared helpers of the public header.

#include "LzmaCore.h"

#include <algorithm>
#include <cstring>

namespace zb::lzma {

namespace {
// How many bytes each refill asks the source for.
constexpr size_t kInputBuffer = 64 * 1024;
}

const char *StatusName(Status status)
{
    switch (status) {
    case Status::Ok: return "Ok";
    case Status::Done: return "Done";
    case Status::Truncated: return "Truncated";
    case Status::Corrupt: return "Corrupt";
    case Status::Unsupported: return "Unsupported";
    case Status::LimitExceeded: return "LimitExceeded";
    case Status::OutputLimit: return "OutputLimit";
    }
    // Covers a value outside the enumerators.
    return "?";
}

Status ReadAll(Decoder &decoder, std::vector<uint8_t> &out, uint64_t maxOutput)
{
    return bytes::ReadToEnd(decoder, out, maxOutput, Status::Ok, Status::OutputLimit);
}

namespace detail {

ByteInput::ByteInput(Source &source) : source_(source), buffer_(new uint8_t[kInputBuffer]) {}

// end_ is how far reads in the buffer may go: the filled bytes, cut to the limit. base_ is the
// stream offset of buffer_[0]. For example, with base_ 65536, limitEnd_ 65600 and 65536 filled,
// end_ becomes 64.
void ByteInput::updateEnd()
{
    end_ = filled_;
    if (limitEnd_ != kUnknownSize) {
        const uint64_t allowed = limitEnd_ > base_ ? limitEnd_ - base_ : 0;
        if (allowed < end_)
            end_ = static_cast<size_t>(allowed);
    }
    // Keeping end_ at or above position_ stops end_ - position_ in readSome from underflowing.
    if (end_ < position_)
        end_ = position_;
}

bool ByteInput::refill()
{
    // Unread bytes still in the buffer mean only the limit blocks reading, so nothing is refilled.
    if (position_ < filled_ || sourceEnded_)
        return false;  // the limit stops us, or nothing more comes
    base_ += filled_;
    position_ = 0;
    filled_ = source_.read(buffer_.get(), kInputBuffer);
    if (filled_ == 0)
        sourceEnded_ = true;
    updateEnd();
    // True only if a byte is readable within the limit.
    return position_ < end_;
}

uint8_t ByteInput::slowNext()
{
    if (!refill()) {
        // Callers test overrun() after a run of reads instead of checking each byte.
        overrun_ = true;
        return 0;
    }
    return buffer_[position_++];
}

size_t ByteInput::readSome(uint8_t *out, size_t size)
{
    if (position_ == end_ && !refill())
        return 0;
    const size_t n = std::min(size, end_ - position_);
    std::memcpy(out, buffer_.get() + position_, n);
    position_ += n;
    return n;
}

void ByteInput::setLimit(uint64_t count)
{
    // The limit counts from the current read position.
    limitEnd_ = position() + count;
    updateEnd();
}

void ByteInput::clearLimit()
{
    limitEnd_ = kUnknownSize;
    updateEnd();
}

bool RangeDecoder::init()
{
    range_ = 0xFFFFFFFFu;
    code_ = 0;
    // The first byte must be zero. The next four form code_ big-endian, and a code_ equal to the
    // full range is rejected.
    const uint8_t first = in_.next();
    for (int i = 0; i < 4; ++i)
        code_ = (code_ << 8) | in_.next();
    return first == 0 && code_ != range_;
}

}  // namespace detail
}  // namespace zb::lzma
