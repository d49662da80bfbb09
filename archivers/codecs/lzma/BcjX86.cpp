// The x86 branch converter, decoding direction. The encoder turned the
// 32-bit relative targets of E8 (call) and E9 (jmp) instructions into
// absolute ones where the top byte looked like a near address (00 or FF);
// decoding subtracts the position again. Which E8/E9 bytes count depends
// on the E8/E9 bytes among the four before, as the encoder decided it:
// `previousMask_` remembers them.

#include "Lzma.h"

#include <algorithm>
#include <cstring>

namespace zb::lzma {

namespace {

bool NearAddressByte(uint8_t b) { return b == 0x00 || b == 0xFF; }

// Indexed by (mask >> 1) & 7: whether a conversion is allowed, and which
// byte of the converted value must be checked again.
constexpr bool kMaskAllowed[8] = {true, true, true, false, true, false, false, false};
constexpr unsigned kMaskByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};

}  // namespace

X86Converter::X86Converter(uint32_t startOffset) : position_(startOffset), previousPosition_(startOffset - 5) {}

size_t X86Converter::decode(uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    if (position_ - previousPosition_ > 5)
        previousPosition_ = position_ - 5;
    const size_t last = size - 5;
    size_t i = 0;
    while (i <= last) {
        if (data[i] != 0xE8 && data[i] != 0xE9) {
            ++i;
            continue;
        }
        const uint32_t here = position_ + static_cast<uint32_t>(i);
        const uint32_t gap = here - previousPosition_;
        previousPosition_ = here;
        if (gap > 5) {
            previousMask_ = 0;
        } else {
            for (uint32_t k = 0; k < gap; ++k)
                previousMask_ = (previousMask_ & 0x77) << 1;
        }
        const uint8_t top = data[i + 4];
        if (NearAddressByte(top) && kMaskAllowed[(previousMask_ >> 1) & 7] && (previousMask_ >> 1) < 0x10) {
            uint32_t value = static_cast<uint32_t>(data[i + 1]) | static_cast<uint32_t>(data[i + 2]) << 8 |
                             static_cast<uint32_t>(data[i + 3]) << 16 | static_cast<uint32_t>(top) << 24;
            uint32_t target;
            for (;;) {
                target = value - (here + 5);
                if (previousMask_ == 0)
                    break;
                const unsigned k = kMaskByte[previousMask_ >> 1];
                if (!NearAddressByte(static_cast<uint8_t>(target >> (24 - k * 8))))
                    break;
                value = target ^ ((1u << (32 - k * 8)) - 1);
            }
            // The top byte becomes 00 or FF again after bit 24 of the target.
            data[i + 4] = static_cast<uint8_t>(~(((target >> 24) & 1) - 1));
            data[i + 3] = static_cast<uint8_t>(target >> 16);
            data[i + 2] = static_cast<uint8_t>(target >> 8);
            data[i + 1] = static_cast<uint8_t>(target);
            i += 5;
            previousMask_ = 0;
        } else {
            ++i;
            previousMask_ |= 1;
            if (NearAddressByte(top))
                previousMask_ |= 0x10;
        }
    }
    position_ += static_cast<uint32_t>(i);
    return i;
}

namespace {

class BcjX86Decoder final : public Decoder {
public:
    BcjX86Decoder(Decoder &upstream, uint32_t startOffset) : upstream_(upstream), converter_(startOffset) {}

    Status read(uint8_t *out, size_t wanted, size_t *produced) override
    {
        size_t done = 0;
        *produced = 0;
        if (error_ != Status::Ok)
            return error_;
        while (done < wanted) {
            if (ready_ < converted_) {
                const size_t n = std::min(wanted - done, converted_ - ready_);
                std::memcpy(out + done, buffer_ + ready_, n);
                ready_ += n;
                done += n;
                continue;
            }
            // Keep the bytes not yet converted; they wait for what follows.
            std::memmove(buffer_, buffer_ + converted_, end_ - converted_);
            end_ -= converted_;
            converted_ = ready_ = 0;
            if (upstreamDone_) {
                if (end_ == 0) {
                    *produced = done;
                    return Status::Done;
                }
                converted_ = end_;  // the last few bytes stay as they are
                continue;
            }
            size_t n = 0;
            const Status s = upstream_.read(buffer_ + end_, sizeof buffer_ - end_, &n);
            end_ += n;
            if (s == Status::Done) {
                upstreamDone_ = true;
            } else if (s != Status::Ok) {
                *produced = done;
                return error_ = s;
            }
            converted_ = converter_.decode(buffer_, end_);
            if (upstreamDone_)
                converted_ = end_;
        }
        *produced = done;
        return Status::Ok;
    }

private:
    Decoder &upstream_;
    X86Converter converter_;
    uint8_t buffer_[16 * 1024];
    size_t end_ = 0;
    size_t converted_ = 0;
    size_t ready_ = 0;
    bool upstreamDone_ = false;
    Status error_ = Status::Ok;
};

}  // namespace

std::unique_ptr<Decoder> CreateBcjX86Decoder(Decoder &upstream, uint32_t startOffset)
{
    return std::make_unique<BcjX86Decoder>(upstream, startOffset);
}

}  // namespace zb::lzma
