#pragma once
// Compresses one MSZIP block: "CK" followed by a complete raw deflate stream of
// at most 32 KiB, with the previous block of the folder as preset dictionary
// (a decoder keeps its history window across the blocks of a folder).

#include <cstdint>
#include <span>
#include <vector>

struct z_stream_s;

namespace zb::cab {

class MsZipEncoder {
public:
    explicit MsZipEncoder(int level);
    ~MsZipEncoder();
    MsZipEncoder(const MsZipEncoder &) = delete;
    MsZipEncoder &operator=(const MsZipEncoder &) = delete;

    int level() const { return level_; }

    // Replaces `out` with the payload of the block holding `data` (at most
    // kBlockSize bytes). `dictionary` is the folder's previous block, empty for
    // its first. Never longer than kMaxMsZipPayload: data that deflate would
    // not shrink goes into one stored deflate block.
    void encode(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> data,
                std::vector<std::uint8_t> &out);

private:
    int level_;
    z_stream_s *stream_;
};

}  // namespace zb::cab
