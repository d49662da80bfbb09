#pragma once
// Encoders for new LZH members: -lh5-, -lh6- and -lh7- (LZ77 with a
// hash-chain match finder and lazy matching, then static-Huffman blocks
// whose boundaries follow the data), and -lh0- (stored).
//
// Input arrives in pieces through write() and leaves through the sink as it
// is compressed; memory stays bounded (under 2 MiB) whatever the size of the
// input. The CRC-16 and sizes for the member's header are kept on the way.

#include "ByteStream.h"
#include "Crc16.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zb::lzh {

struct EncoderOptions {
    // 1 (fastest) to 9 (smallest output).
    int level = 6;
    // The expected input size when known, 0 otherwise. Lets small members
    // start faster with smaller tables; any size still works.
    uint64_t sizeHint = 0;
};

class Encoder {
public:
    virtual ~Encoder();
    // Takes the next `size` bytes of the member; false once the sink failed.
    bool write(const uint8_t *data, size_t size);
    // Compresses what is left and ends the stream; false if the sink failed.
    bool finish();
    // Starts a new member into the same sink, keeping the tables and their
    // memory: much cheaper than a new encoder when there are many members.
    void reset(uint64_t sizeHint = 0);

    uint64_t originalSize() const { return originalSize_; }
    uint16_t crc() const { return crc_.value(); }
    // Bytes handed to the sink so far (all of them after finish()).
    virtual uint64_t compressedSize() const = 0;

protected:
    virtual bool consume(const uint8_t *data, size_t size) = 0;
    virtual bool end() = 0;
    virtual void restart(uint64_t sizeHint) = 0;

private:
    Crc16 crc_;
    uint64_t originalSize_ = 0;
    bool finished_ = false;
};

// The encoder for "-lh0-", "-lh5-", "-lh6-" or "-lh7-"; null for any other
// method. `sink` must outlive the encoder.
std::unique_ptr<Encoder> CreateEncoder(std::string_view method, ByteSink &sink, const EncoderOptions &options = {});

}  // namespace zb::lzh
