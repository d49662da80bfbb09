#pragma once
// CRC-16 of LZH archives (the ARC CRC): reflected polynomial 0xA001, initial
// value 0, no final inversion. Used for member data and for the header CRC of
// header levels 2 and 3.

#include <cstddef>
#include <cstdint>

namespace zb::lzh {

// Continues `crc` over `size` bytes.
uint16_t Crc16Update(uint16_t crc, const uint8_t *data, size_t size);

inline uint16_t Crc16Of(const uint8_t *data, size_t size)
{
    return Crc16Update(0, data, size);
}

// Incremental form.
class Crc16 {
public:
    void update(const uint8_t *data, size_t size) { value_ = Crc16Update(value_, data, size); }
    uint16_t value() const { return value_; }
    void reset() { value_ = 0; }

private:
    uint16_t value_ = 0;
};

}  // namespace zb::lzh
