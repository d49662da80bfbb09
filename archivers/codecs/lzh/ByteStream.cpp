/*
 * Caps reads from a wrapped source at a byte budget and clamps each reply to what was asked.
 */
#include "ByteStream.h"

#include <algorithm>
#include <cstring>

namespace zb::lzh {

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
