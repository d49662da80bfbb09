#include "ByteStream.h"

#include <algorithm>
#include <cstring>

namespace zb::lzh {

size_t MemorySource::read(uint8_t *buffer, size_t capacity)
{
    const size_t n = std::min(capacity, data_.size() - position_);
    if (n > 0)
        std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

size_t LimitedSource::read(uint8_t *buffer, size_t capacity)
{
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(capacity, remaining_));
    if (wanted == 0)
        return 0;
    const size_t n = std::min(inner_.read(buffer, wanted), wanted);
    remaining_ -= n;
    return n;
}

}  // namespace zb::lzh
