#pragma once
// Shared machinery of the sliding-window decoders (internal to the codec).
//
// LzDecoder keeps the history ring and the output accounting; the method
// supplies next(), which decodes one item and answers a literal byte (0..255),
// kMatch after calling startCopy(), or an error. A copy longer than the
// caller's buffer carries over to the next decode() call.

#include "BitIo.h"
#include "Decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace zb::lzh {

struct StaticHuffmanParams {
    int windowBits;    // history size: 2^windowBits bytes
    int positionCount;  // NP: symbols of the position table
    int positionBits;   // bits of the position table's count field
};

std::unique_ptr<Decoder> MakeStoredDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize);
std::unique_ptr<Decoder> MakeStaticHuffmanDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize,
                                                  const StaticHuffmanParams &params);
std::unique_ptr<Decoder> MakeLh1Decoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize);
std::unique_ptr<Decoder> MakeLzsDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize);
std::unique_ptr<Decoder> MakeLz5Decoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize);

template <class Method>
class LzDecoder : public Decoder {
public:
    DecodeStatus decode(uint8_t *out, size_t wanted, size_t *produced) final
    {
        *produced = 0;
        if (status_ != DecodeStatus::Ok)
            return status_;
        const size_t limit = static_cast<size_t>(std::min<uint64_t>(wanted, remaining_));
        size_t n = 0;
        while (n < limit) {
            if (copyLeft_ > 0) {
                n += copyOut(out + n, limit - n);
                continue;
            }
            const int item = static_cast<Method *>(this)->next();
            if (item < 0) {
                status_ = item == kTruncated ? DecodeStatus::Truncated : DecodeStatus::Corrupt;
                break;
            }
            if (item == kMatch) {
                if (!historyIsPreset_ && copyDistance_ > position_ + n) {
                    copyLeft_ = 0;
                    status_ = DecodeStatus::Corrupt;
                    break;
                }
                continue;
            }
            const uint8_t byte = static_cast<uint8_t>(item);
            ring_[ringPos_] = byte;
            ringPos_ = (ringPos_ + 1) & mask_;
            out[n++] = byte;
        }
        position_ += n;
        remaining_ -= n;
        *produced = n;
        if (status_ == DecodeStatus::Ok && remaining_ == 0)
            status_ = DecodeStatus::Done;
        return status_;
    }

protected:
    static constexpr int kMatch = 256;
    static constexpr int kCorrupt = -1;
    static constexpr int kTruncated = -2;

    // ringBits: history size 2^ringBits. With `preset` the ring starts with
    // those bytes and the write position at `start`, and copies may reach
    // into the preset; without, a copy from before the first byte is corrupt.
    LzDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize, int ringBits)
        : in_(input, compressedSize), ring_(new uint8_t[size_t{1} << ringBits]), mask_((size_t{1} << ringBits) - 1),
          remaining_(originalSize)
    {
        if (originalSize == 0)
            status_ = DecodeStatus::Done;
    }
    void presetRing(const uint8_t *bytes, size_t start)
    {
        std::memcpy(ring_.get(), bytes, mask_ + 1);
        ringPos_ = start & mask_;
        historyIsPreset_ = true;
    }

    // A copy of `length` bytes from `distance` bytes back (1..ring size).
    // Answers kMatch; decode() rejects a distance before the first byte.
    int startCopy(uint32_t length, size_t distance)
    {
        if (distance == 0 || distance > mask_ + 1)
            return kCorrupt;
        copyLeft_ = length;
        copyDistance_ = distance;
        return kMatch;
    }

    // Where the next byte goes in the ring.
    size_t ringPosition() const { return ringPos_; }

    BitReader in_;

private:
    // Copies up to `room` bytes of the pending match into the ring and out.
    size_t copyOut(uint8_t *out, size_t room)
    {
        const size_t count = std::min<size_t>(copyLeft_, room);
        const size_t ringSize = mask_ + 1;
        uint8_t *ring = ring_.get();
        size_t done = 0;
        while (done < count) {
            const size_t from = (ringPos_ - copyDistance_) & mask_;
            // A stretch that wraps around neither the source nor the target.
            const size_t chunk = std::min({count - done, ringSize - from, ringSize - ringPos_});
            uint8_t *target = ring + ringPos_;
            const uint8_t *source = ring + from;
            if (copyDistance_ >= chunk) {
                std::memmove(target, source, chunk);
            } else {
                // Overlapping: the last `distance` bytes repeat. Copy them
                // once, then double the copied stretch.
                std::memcpy(target, source, copyDistance_);
                for (size_t filled = copyDistance_; filled < chunk;) {
                    const size_t n = std::min(filled, chunk - filled);
                    std::memcpy(target + filled, target, n);
                    filled += n;
                }
            }
            std::memcpy(out + done, target, chunk);
            ringPos_ = (ringPos_ + chunk) & mask_;
            done += chunk;
        }
        copyLeft_ -= static_cast<uint32_t>(count);
        return count;
    }

    // History. Without a preset only bytes already written are read (a copy
    // from before the first byte is refused), so it starts uninitialised.
    std::unique_ptr<uint8_t[]> ring_;
    size_t mask_;
    size_t ringPos_ = 0;
    bool historyIsPreset_ = false;
    uint64_t position_ = 0;  // bytes handed out before this decode() call
    uint64_t remaining_;
    uint32_t copyLeft_ = 0;
    size_t copyDistance_ = 0;
    DecodeStatus status_ = DecodeStatus::Ok;
};

}  // namespace zb::lzh
