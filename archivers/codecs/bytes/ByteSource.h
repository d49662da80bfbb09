#pragma once
// Where a decoder pulls its compressed bytes from: the interface the codecs
// share, and the source over bytes already in memory. Header-only, like the
// rest of bytes/, so the extractor stub builds it too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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

}  // namespace zb::bytes
