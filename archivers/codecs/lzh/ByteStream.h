#pragma once
// Where compressed bytes come from and where they go: a pull source for the
// decoders and a push sink for the encoders, with the small adapters the
// module and the tests need.

#include "bytes/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zb::lzh {

// Where the compressed bytes come from (bytes/ByteSource.h).
using ByteSource = bytes::Source;
using MemorySource = bytes::MemorySource;

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes all `size` bytes; false when they could not be stored.
    virtual bool write(const uint8_t *data, size_t size) = 0;
};

// Passes on at most `limit` bytes of another source: one member's
// compressed data inside an archive.
class LimitedSource final : public ByteSource {
public:
    LimitedSource(ByteSource &inner, uint64_t limit) : inner_(inner), remaining_(limit) {}
    size_t read(uint8_t *buffer, size_t capacity) override;
    uint64_t remaining() const { return remaining_; }

private:
    ByteSource &inner_;
    uint64_t remaining_;
};

// A source over a pull callback with the signature of ByteSource::read.
class CallbackSource final : public ByteSource {
public:
    using Pull = std::function<size_t(uint8_t *buffer, size_t capacity)>;
    explicit CallbackSource(Pull pull) : pull_(std::move(pull)) {}
    size_t read(uint8_t *buffer, size_t capacity) override { return pull_(buffer, capacity); }

private:
    Pull pull_;
};

// Appends everything to a vector.
class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::vector<uint8_t> &out) : out_(out) {}
    bool write(const uint8_t *data, size_t size) override
    {
        out_.insert(out_.end(), data, data + size);
        return true;
    }

private:
    std::vector<uint8_t> &out_;
};

// A sink over a push callback with the signature of ByteSink::write.
class CallbackSink final : public ByteSink {
public:
    using Push = std::function<bool(const uint8_t *data, size_t size)>;
    explicit CallbackSink(Push push) : push_(std::move(push)) {}
    bool write(const uint8_t *data, size_t size) override { return push_(data, size); }

private:
    Push push_;
};

}  // namespace zb::lzh
