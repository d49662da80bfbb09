#pragma once
// Where a decoder pulls its compressed bytes from: the interface the codecs
// share, the source over bytes already in memory, and the loop that reads a
// decoder to its end. Header-only, like the
// rest of bytes/, so the extractor stub builds it too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace zb::bytes {

class Source {
public:
    virtual ~Source() = default;
    // Copies up to `capacity` next bytes into `buffer` and answers how many;
    // 0 means the data ended (or could not be read).
    virtual size_t read(uint8_t *buffer, size_t capacity) = 0;
};

// A byte range in memory; the range must outlive the source.
class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}

    size_t read(uint8_t *buffer, size_t capacity) override
    {
        const size_t n = std::min(capacity, data_.size() - position_);
        if (n > 0)
            std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        return n;
    }

    // How many bytes were read so far.
    size_t position() const { return position_; }

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

// Reads a decoder to its end into out, keeping at most maxOutput bytes:
// the status that ended it, or outputLimit when the decoder had more. The
// decoder's read(buffer, wanted, &produced) answers ok while more may come.
template <typename Status, typename Decoder>
Status ReadToEnd(Decoder &decoder, std::vector<uint8_t> &out, uint64_t maxOutput, Status ok, Status outputLimit)
{
    out.clear();
    constexpr size_t kPiece = 256 * 1024;
    for (;;) {
        const uint64_t room = maxOutput - out.size();
        // One byte more than the room tells a result that is too long.
        const size_t piece = room >= kPiece ? kPiece : static_cast<size_t>(room) + 1;
        const size_t before = out.size();
        out.resize(before + piece);
        size_t produced = 0;
        const Status status = decoder.read(out.data() + before, piece, &produced);
        out.resize(before + produced);
        if (out.size() > maxOutput) {
            out.resize(static_cast<size_t>(maxOutput));
            return outputLimit;
        }
        if (status != ok)
            return status;
    }
}

}  // namespace zb::bytes
