/*
 * Picks a decoder for an LZH method id and implements the stored one. The stored decoder copies
 * member bytes from a source capped at the compressed size and stops after the original size. Done
 * and error statuses are kept, and the first check in decode returns them unchanged on every later
 * call.
 */
#include "Decoder.h"

#include "LzDecoder.h"
#include "StaticHuffmanFormat.h"

namespace zb::lzh {
namespace {

// -lh0-, -lz4- and -lhd-: the data as it is.
class StoredDecoder final : public Decoder {
public:
    StoredDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize)
        : in_(input, compressedSize), remaining_(originalSize)
    {
    }

    DecodeStatus decode(uint8_t *out, size_t wanted, size_t *produced) override
    {
        *produced = 0;
        if (status_ != DecodeStatus::Ok)
            return status_;
        // Never asks past the original size: with 10 bytes left and 4 wanted per call, the calls
        // give 4, then 4, then 2 with Done.
        const size_t limit = static_cast<size_t>(std::min<uint64_t>(wanted, remaining_));
        size_t n = 0;
        // A source may answer fewer bytes than asked, so reads repeat; a zero reply means the
        // capped input ran out before the data did.
        while (n < limit) {
            const size_t got = in_.read(out + n, limit - n);
            if (got == 0) {
                status_ = DecodeStatus::Truncated;
                break;
            }
            n += got;
        }
        remaining_ -= n;
        *produced = n;
        if (status_ == DecodeStatus::Ok && remaining_ == 0)
            status_ = DecodeStatus::Done;
        return status_;
    }

private:
    LimitedSource in_;
    uint64_t remaining_;
    DecodeStatus status_ = DecodeStatus::Ok;
};

}  // namespace

Decoder::~Decoder() = default;

std::unique_ptr<Decoder> MakeStoredDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize)
{
    return std::make_unique<StoredDecoder>(input, originalSize, compressedSize);
}

std::unique_ptr<Decoder> CreateDecoder(std::string_view method, ByteSource &input, uint64_t originalSize,
                                       uint64_t compressedSize)
{
    if (method == "-lh0-" || method == "-lz4-")
        return MakeStoredDecoder(input, originalSize, compressedSize);
    // A directory entry carries no data: both sizes set to 0 make the first decode answer Done
    // with 0 bytes.
    if (method == "-lhd-")
        return MakeStoredDecoder(input, 0, 0);
    // -lh4- uses the same parameters as -lh5-.
    if (method == "-lh4-" || method == "-lh5-")
        return MakeStaticHuffmanDecoder(input, originalSize, compressedSize, kLh5Params);
    if (method == "-lh6-")
        return MakeStaticHuffmanDecoder(input, originalSize, compressedSize, kLh6Params);
    if (method == "-lh7-")
        return MakeStaticHuffmanDecoder(input, originalSize, compressedSize, kLh7Params);
    if (method == "-lhx-")
        return MakeStaticHuffmanDecoder(input, originalSize, compressedSize, kLhxParams);
    if (method == "-lh1-")
        return MakeLh1Decoder(input, originalSize, compressedSize);
    if (method == "-lzs-")
        return MakeLzsDecoder(input, originalSize, compressedSize);
    if (method == "-lz5-")
        return MakeLz5Decoder(input, originalSize, compressedSize);
    return nullptr;
}

bool IsDecodableMethod(std::string_view method)
{
    // These eleven ids must stay the same set that CreateDecoder accepts.
    static constexpr std::string_view kMethods[] = {"-lh0-", "-lz4-", "-lhd-", "-lh4-", "-lh5-", "-lh6-",
                                                    "-lh7-", "-lhx-", "-lh1-", "-lzs-", "-lz5-"};
    for (std::string_view m : kMethods)
        if (m == method)
            return true;
    return false;
}

}  // namespace zb::lzh
