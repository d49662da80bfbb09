// The LZMA2 decoder: a sequence of chunks, each either stored bytes or LZMA
// data with its own range coder start, and a control byte that says what
// is reset first (nothing, the state, the state and the properties, or all
// of that and the dictionary). A zero control byte ends the stream.

#include "LzmaCore.h"

#include <algorithm>

namespace zb::lzma {

// For example, property 0 gives 2<<11 = 4096, property 1 gives 3<<11 = 6144, property 18 gives
// 2<<20 and property 39 gives 3<<30.
bool Lzma2DictionarySize(uint8_t property, uint32_t &size)
{
    if (property > 40)
        return false;
    if (property == 40) {
        size = 0xFFFFFFFFu;
        return true;
    }
    size = (2u | (property & 1u)) << (property / 2 + 11);
    return true;
}

namespace {

// read alternates between stored bytes (copyLeft_) and an LZMA run (lzmaLeft_). It reads the next
// chunk header only when both counts are zero.
class Lzma2Decoder final : public Decoder {
public:
    Lzma2Decoder(Source &input, uint32_t dictionarySize, const Limits &limits)
        : in_(input), rc_(in_), dictionarySize_(dictionarySize), limits_(limits)
    {
    }

    Status read(uint8_t *out, size_t wanted, size_t *produced) override
    {
        *produced = 0;
        if (status_ != Status::Ok)
            return status_;
        // The dictionary is allocated on the first read and checked against the caller's bound. A
        // failed allocation is also reported as LimitExceeded.
        if (!allocated_) {
            if (dictionarySize_ > limits_.maxDictionary)
                return status_ = Status::LimitExceeded;
            if (!engine_.allocate(dictionarySize_))
                return status_ = Status::LimitExceeded;
            allocated_ = true;
        }
        size_t done = 0;
        while (done < wanted) {
            if (copyLeft_ == 0 && lzmaLeft_ == 0) {
                const Status s = startChunk();
                if (s != Status::Ok) {
                    *produced = done;
                    return status_ = s;
                }
                continue;
            }
            // Stored bytes go straight to the caller and are also appended to the dictionary, so
            // later LZMA chunks can match into them.
            if (copyLeft_ > 0) {
                const size_t n = in_.readSome(out + done, std::min<size_t>(copyLeft_, wanted - done));
                if (n == 0) {
                    *produced = done;
                    return status_ = Status::Truncated;
                }
                engine_.append(out + done, n);
                copyLeft_ -= static_cast<uint32_t>(n);
                done += n;
                continue;
            }
            size_t n = 0;
            // A run never goes past the chunk's remaining unpacked size.
            const auto result =
                engine_.run(rc_, in_, out + done, std::min<size_t>(lzmaLeft_, wanted - done), &n);
            done += n;
            lzmaLeft_ -= static_cast<uint32_t>(n);
            if (result != detail::LzmaEngine::Result::Ok) {
                *produced = done;
                // Reading past the chunk's packed size is damage, not a short file.
                if (result == detail::LzmaEngine::Result::Truncated && in_.sourceEnded() && !in_.limitReached())
                    return status_ = Status::Truncated;
                return status_ = Status::Corrupt;
            }
            if (lzmaLeft_ == 0) {
                // The chunk ends with its last match, its range coder flushed
                // and its packed bytes used up exactly.
                if (engine_.pending() != 0 || !rc_.finishedCleanly() || !in_.limitReached()) {
                    *produced = done;
                    return status_ = Status::Corrupt;
                }
                // Lifting the limit lets the next control byte be read past this chunk's packed
                // bytes.
                in_.clearLimit();
            }
        }
        *produced = done;
        return Status::Ok;
    }

private:
    Status startChunk()
    {
        const uint8_t control = in_.next();
        if (in_.overrun())
            return Status::Truncated;
        if (control == 0x00)
            return Status::Done;
        // Control 0x01 (stored) or 0xE0 and above (LZMA with full reset) clears the dictionary and
        // then demands new properties. Until such a chunk has come, every other chunk is Corrupt.
        if (control >= 0xE0 || control == 0x01) {
            engine_.resetDictionary();
            needDictionaryReset_ = false;
            needProperties_ = true;
        } else if (needDictionaryReset_) {
            return Status::Corrupt;
        }
        // Only 0x01 and 0x02 are stored chunks. Their 16-bit size plus one gives 1 to 65536 bytes.
        if (control < 0x80) {
            if (control > 0x02)
                return Status::Corrupt;
            const uint32_t high = in_.next();
            const uint32_t low = in_.next();
            if (in_.overrun())
                return Status::Truncated;
            copyLeft_ = (high << 8 | low) + 1;
            return Status::Ok;
        }
        // The unpacked size takes 21 bits (the control's low 5 bits and two bytes), and the packed
        // size takes 16. Both get one added.
        uint32_t unpack = static_cast<uint32_t>(control & 0x1F) << 16;
        unpack |= static_cast<uint32_t>(in_.next()) << 8;
        unpack |= in_.next();
        uint32_t pack = static_cast<uint32_t>(in_.next()) << 8;
        pack |= in_.next();
        // Bits 5-6: 0 resets nothing, 1 the state, 2 also the properties, 3 also the dictionary
        // (handled above).
        const unsigned reset = (control >> 5) & 3;
        if (reset >= 2) {
            const unsigned d = in_.next();
            if (in_.overrun())
                return Status::Truncated;
            // The byte is lc + lp*9 + pb*45. For example, 93 gives lc 3, lp 0 and pb 2.
            if (d >= 9 * 5 * 5)
                return Status::Corrupt;
            const unsigned lc = d % 9;
            const unsigned lp = (d / 9) % 5;
            const unsigned pb = d / 45;
            if (lc + lp > 4)
                return Status::Corrupt;
            engine_.setProperties(lc, lp, pb);
            needProperties_ = false;
        } else if (needProperties_) {
            return Status::Corrupt;
        }
        if (in_.overrun())
            return Status::Truncated;
        if (reset >= 1)
            engine_.resetState();
        // The limit covers the packed bytes including the range coder's five start bytes, so
        // decoding cannot read into the next chunk.
        in_.setLimit(pack + 1);
        const bool valid = rc_.init();
        if (in_.overrun())
            return in_.sourceEnded() && !in_.limitReached() ? Status::Truncated : Status::Corrupt;
        if (!valid)
            return Status::Corrupt;
        lzmaLeft_ = unpack + 1;
        return Status::Ok;
    }

    detail::ByteInput in_;
    detail::RangeDecoder rc_;
    detail::LzmaEngine engine_;
    uint32_t dictionarySize_;
    Limits limits_;
    bool allocated_ = false;
    // Stays true until a chunk that resets the dictionary has been read.
    bool needDictionaryReset_ = true;
    bool needProperties_ = true;
    uint32_t copyLeft_ = 0;
    uint32_t lzmaLeft_ = 0;
    Status status_ = Status::Ok;
};

}  // namespace

std::unique_ptr<Decoder> CreateLzma2Decoder(Source &input, uint32_t dictionarySize, const Limits &limits)
{
    return std::make_unique<Lzma2Decoder>(input, dictionarySize, limits);
}

}  // namespace zb::lzma
