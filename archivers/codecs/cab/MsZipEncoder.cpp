/*
 * Wraps one zlib deflate stream to build block payloads one at a time. Each encode resets the
 * stream, presets the dictionary and compresses into a buffer sized for the worst case. It falls
 * back to a stored deflate block when deflate does not finish or does not save space.
 */
#include "cab/MsZipEncoder.h"

#include "cab/CabFormat.h"

#include <zlib.h>

#include <cstring>

namespace zb::cab {

MsZipEncoder::MsZipEncoder(int level) : level_(level), stream_(new z_stream{})
{
    // The stream is already allocated, so each failure path deletes it before throwing; the
    // destructor does not run for a constructor that throws.
    if (level < 0 || level > 9) {
        delete stream_;
        throw CabError("MSZIP level must be 0 to 9");
    }
    // A negative window-bits value selects raw deflate, with no zlib header or trailer.
    if (deflateInit2(stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete stream_;
        throw CabError("cannot start the deflate compressor");
    }
}

MsZipEncoder::~MsZipEncoder()
{
    // deflateEnd frees zlib's internal state, which deleting the struct alone would not.
    deflateEnd(stream_);
    delete stream_;
}

void MsZipEncoder::encode(std::span<const std::uint8_t> dictionary,
                          std::span<const std::uint8_t> data, std::vector<std::uint8_t> &out)
{
    if (data.size() > kBlockSize) {
        throw CabError("MSZIP block larger than 32 KiB");
    }
    // "CK", then one stored deflate block: the fallback and the size bound.
    const std::size_t storedSize = 2 + 5 + data.size();
    // The buffer must hold either outcome; for 100 bytes the stored form needs 2 + 5 + 100 = 107.
    const std::size_t bound = 2 + deflateBound(stream_, static_cast<uLong>(data.size())) + 16;
    out.resize(bound > storedSize ? bound : storedSize);
    out[0] = 'C';
    out[1] = 'K';

    std::size_t produced = 0;
    if (level_ > 0 && !data.empty()) {
        // Resetting makes every block a complete, separate deflate stream; the dictionary only
        // primes its history.
        deflateReset(stream_);
        if (!dictionary.empty()) {
            deflateSetDictionary(stream_, dictionary.data(), static_cast<uInt>(dictionary.size()));
        }
        stream_->next_in = const_cast<Bytef *>(data.data());
        stream_->avail_in = static_cast<uInt>(data.size());
        stream_->next_out = out.data() + 2;
        stream_->avail_out = static_cast<uInt>(out.size() - 2);
        const int rc = deflate(stream_, Z_FINISH);
        // Any other result, such as running out of output room, leaves produced at 0 and selects
        // the stored form.
        if (rc == Z_STREAM_END) {
            produced = 2 + (out.size() - 2 - stream_->avail_out);
        }
    }
    if (produced == 0 || produced > storedSize) {
        std::uint8_t *p = out.data() + 2;
        const auto len = static_cast<std::uint16_t>(data.size());
        p[0] = 0x01; // BFINAL, stored
        // LEN follows, then its complement NLEN, each little-endian.
        p[1] = static_cast<std::uint8_t>(len);
        p[2] = static_cast<std::uint8_t>(len >> 8);
        p[3] = static_cast<std::uint8_t>(~len);
        p[4] = static_cast<std::uint8_t>(~len >> 8);
        if (!data.empty()) {
            std::memcpy(p + 5, data.data(), data.size());
        }
        produced = storedSize;
    }
    out.resize(produced);
}

}  // namespace zb::cab
