// The bzip2 decoder: bit input, the block parser (symbol map, Huffman
// tables, selectors), the zero-run and move-to-front decoding, the inverse
// Burrows-Wheeler transform and the final run-length expansion with the CRC.

#include "Bzip2Decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zb::bzip2 {

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359ull;
constexpr uint64_t kEndMagic = 0x177245385090ull;
constexpr int kMaxGroups = 6;
constexpr int kMinGroups = 2;
constexpr int kGroupSize = 50;
constexpr int kMaxAlphabet = 258;
constexpr int kMaxCodeLength = 20;
// The selector count field allows 32767; the reference encoder never writes
// more than 18002 and decoders keep at most that many.
constexpr int kMaxSelectors = 18002;
constexpr int kFastBits = 10;
constexpr size_t kInputBuffer = 64 * 1024;

// CRC-32 with the polynomial 0x04C11DB7, most significant bit first.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// MSB-first bits. Past the end of the data it delivers zero bits and counts
// them, so the parser can tell a short stream from a malformed one.
class BitInput {
public:
    explicit BitInput(Source &source) : source_(source), buffer_(new uint8_t[kInputBuffer]) {}

    uint32_t peek(int n)
    {
        if (count_ < n)
            refill();
        return static_cast<uint32_t>(bits_ >> (64 - n));
    }
    void skip(int n)
    {
        bits_ <<= n;
        count_ -= n;
        consumed_ += static_cast<uint64_t>(n);
    }
    uint32_t get(int n)
    {
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    uint64_t get48() { return (static_cast<uint64_t>(get(24)) << 24) | get(24); }
    // True once a consumed bit lay past the end of the data.
    bool overrun() const { return count_ < padding_; }
    void alignToByte()
    {
        const int n = static_cast<int>((8 - consumed_ % 8) % 8);
        if (n > 0)
            get(n);
    }
    // Whether at least one more byte of real data is there (at a byte boundary).
    bool moreData()
    {
        if (count_ - padding_ >= 8)
            return true;
        refill();
        return count_ - padding_ >= 8;
    }

private:
    void refill()
    {
        while (count_ <= 56) {
            if (position_ == end_ && !ended_) {
                end_ = source_.read(buffer_.get(), kInputBuffer);
                position_ = 0;
                if (end_ == 0)
                    ended_ = true;
            }
            if (position_ < end_) {
                bits_ |= static_cast<uint64_t>(buffer_[position_++]) << (56 - count_);
            } else {
                padding_ += 8;
            }
            count_ += 8;
        }
    }

    Source &source_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t position_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
    uint64_t bits_ = 0;   // MSB-aligned
    int count_ = 0;       // valid bits in bits_, padding included
    int64_t padding_ = 0; // zero bits appended after the data
    uint64_t consumed_ = 0;
};

// A canonical Huffman code of one group: lengths 1..20, codes assigned in
// order of length, then symbol.
class HuffmanTable {
public:
    // False for lengths that claim more codes than there are bit patterns.
    bool build(const uint8_t *lengths, int alphabetSize)
    {
        std::array<int, kMaxCodeLength + 2> count{};
        for (int s = 0; s < alphabetSize; ++s)
            ++count[lengths[s]];
        int64_t left = 1;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            left = (left << 1) - count[len];
            if (left < 0)
                return false;
        }
        std::array<int, kMaxCodeLength + 2> offset{};
        uint32_t code = 0;
        int index = 0;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            first_[len] = code;
            count_[len] = static_cast<uint32_t>(count[len]);
            offset[len] = index;
            offset_[len] = index;
            index += count[len];
            code = (code + static_cast<uint32_t>(count[len])) << 1;
        }
        for (int s = 0; s < alphabetSize; ++s)
            sorted_[offset[lengths[s]]++] = static_cast<uint16_t>(s);
        fast_.fill(0);
        for (int len = 1; len <= kFastBits; ++len) {
            for (uint32_t i = 0; i < count_[len]; ++i) {
                const uint32_t c = first_[len] + i;
                const uint16_t symbol = sorted_[offset_[len] + static_cast<int>(i)];
                const uint32_t from = c << (kFastBits - len);
                const uint32_t to = (c + 1) << (kFastBits - len);
                for (uint32_t e = from; e < to; ++e)
                    fast_[e] = static_cast<uint16_t>((symbol << 5) | len);
            }
        }
        return true;
    }

    // The next symbol, or -1 for a bit pattern that is no code.
    int decode(BitInput &in) const
    {
        const uint32_t v = in.peek(kMaxCodeLength);
        const uint16_t e = fast_[v >> (kMaxCodeLength - kFastBits)];
        if (e != 0) {
            in.skip(e & 31);
            return e >> 5;
        }
        for (int len = kFastBits + 1; len <= kMaxCodeLength; ++len) {
            const uint32_t c = v >> (kMaxCodeLength - len);
            if (c - first_[len] < count_[len]) {
                in.skip(len);
                return sorted_[offset_[len] + static_cast<int>(c - first_[len])];
            }
        }
        return -1;
    }

private:
    std::array<uint32_t, kMaxCodeLength + 2> first_{};
    std::array<uint32_t, kMaxCodeLength + 2> count_{};
    std::array<int, kMaxCodeLength + 2> offset_{};
    std::array<uint16_t, kMaxAlphabet> sorted_{};
    std::array<uint16_t, 1u << kFastBits> fast_{};  // symbol << 5 | length; 0 = longer code
};

enum class Phase { StreamHeader, BlockHeader, Output, Finished, Failed };

}  // namespace

const char *StatusName(Status status)
{
    switch (status) {
    case Status::Ok: return "Ok";
    case Status::Done: return "Done";
    case Status::Truncated: return "Truncated";
    case Status::Corrupt: return "Corrupt";
    case Status::CrcMismatch: return "CrcMismatch";
    case Status::Unsupported: return "Unsupported";
    case Status::OutputLimit: return "OutputLimit";
    }
    return "?";
}

struct Decoder::State {
    explicit State(Source &source) : in(source) {}

    Status fail(Status s)
    {
        phase = Phase::Failed;
        error = s;
        return s;
    }

    Status readStreamHeader();
    Status readBlockHeader();
    Status readBlock();

    BitInput in;
    Phase phase = Phase::StreamHeader;
    Status error = Status::Ok;
    uint64_t streams = 0;
    bool trailing = false;

    uint32_t blockSizeMax = 0;  // from the stream header's level digit
    // Low byte: the block's byte; above: the inverse transform's links. Left
    // uninitialised: a block writes every entry it reads, and pages a small
    // stream never reaches are never touched.
    std::unique_ptr<uint32_t[]> tt;
    uint32_t storedBlockCrc = 0;
    uint32_t streamCrc = 0;

    // Output of the current block.
    uint32_t tPos = 0;
    uint32_t remaining = 0;  // transform bytes not yet taken
    uint32_t crc = 0;
    int lastByte = -1;
    int runLength = 0;       // equal bytes seen in a row, up to 4
    uint32_t repeats = 0;    // copies of lastByte still to hand out

    std::array<HuffmanTable, kMaxGroups> tables;
    std::vector<uint8_t> selectors = std::vector<uint8_t>(kMaxSelectors);
};

Status Decoder::State::readStreamHeader()
{
    const uint32_t magic = in.get(24);
    const uint32_t level = in.get(8);
    if (in.overrun())
        return fail(Status::Truncated);
    if (magic != 0x425A68u /* "BZh" */ || level < '1' || level > '9')
        return fail(Status::Corrupt);
    const uint32_t size = (level - '0') * 100000u;
    if (size != blockSizeMax) {
        blockSizeMax = size;
        tt.reset(new uint32_t[size]);
    }
    streamCrc = 0;
    phase = Phase::BlockHeader;
    return Status::Ok;
}

Status Decoder::State::readBlockHeader()
{
    const uint64_t magic = in.get48();
    const uint32_t storedCrc = in.get(32);
    if (in.overrun())
        return fail(Status::Truncated);
    if (magic == kBlockMagic) {
        storedBlockCrc = storedCrc;
        return readBlock();
    }
    if (magic != kEndMagic)
        return fail(Status::Corrupt);
    if (storedCrc != streamCrc)
        return fail(Status::CrcMismatch);
    ++streams;
    in.alignToByte();
    if (!in.moreData()) {
        phase = Phase::Finished;
        return Status::Done;
    }
    // Another stream follows, or something that is none: the bzip2 tool
    // ignores such trailing bytes, and so do we.
    const uint32_t next = in.peek(32);
    if ((next >> 8) != 0x425A68u || (next & 0xFF) < '1' || (next & 0xFF) > '9') {
        trailing = true;
        phase = Phase::Finished;
        return Status::Done;
    }
    phase = Phase::StreamHeader;
    return Status::Ok;
}

Status Decoder::State::readBlock()
{
    if (in.get(1) != 0)
        return fail(in.overrun() ? Status::Truncated : Status::Unsupported);
    const uint32_t origPtr = in.get(24);

    // The byte values that occur, as sixteen ranges of sixteen.
    std::array<uint8_t, 256> symbolToByte{};
    int inUse = 0;
    const uint32_t ranges = in.get(16);
    for (int i = 0; i < 16; ++i) {
        if (ranges & (0x8000u >> i)) {
            const uint32_t bits = in.get(16);
            for (int j = 0; j < 16; ++j)
                if (bits & (0x8000u >> j))
                    symbolToByte[inUse++] = static_cast<uint8_t>(i * 16 + j);
        }
    }
    if (in.overrun())
        return fail(Status::Truncated);
    if (inUse == 0)
        return fail(Status::Corrupt);
    const int alphabetSize = inUse + 2;

    const int groups = static_cast<int>(in.get(3));
    const int selectorCount = static_cast<int>(in.get(15));
    if (groups < kMinGroups || groups > kMaxGroups || selectorCount == 0)
        return fail(in.overrun() ? Status::Truncated : Status::Corrupt);

    // Selectors: unary move-to-front indices of the table for each group of 50 symbols.
    std::array<uint8_t, kMaxGroups> selectorMtf{0, 1, 2, 3, 4, 5};
    const int kept = std::min(selectorCount, kMaxSelectors);
    for (int i = 0; i < selectorCount; ++i) {
        int j = 0;
        while (in.get(1)) {
            if (++j >= groups)
                return fail(in.overrun() ? Status::Truncated : Status::Corrupt);
        }
        if (i < kept) {
            const uint8_t v = selectorMtf[j];
            for (; j > 0; --j)
                selectorMtf[j] = selectorMtf[j - 1];
            selectorMtf[0] = v;
            selectors[i] = v;
        }
        if (in.overrun())
            return fail(Status::Truncated);
    }

    // Code lengths: a start value, then per symbol a delta of +1/-1 steps.
    for (int t = 0; t < groups; ++t) {
        std::array<uint8_t, kMaxAlphabet> lengths{};
        int current = static_cast<int>(in.get(5));
        for (int s = 0; s < alphabetSize; ++s) {
            for (;;) {
                if (current < 1 || current > kMaxCodeLength)
                    return fail(in.overrun() ? Status::Truncated : Status::Corrupt);
                if (!in.get(1))
                    break;
                current += in.get(1) ? -1 : 1;
            }
            lengths[s] = static_cast<uint8_t>(current);
        }
        if (in.overrun())
            return fail(Status::Truncated);
        if (!tables[t].build(lengths.data(), alphabetSize))
            return fail(Status::Corrupt);
    }

    // The symbols: zero runs (RUNA/RUNB, bijective base 2), move-to-front
    // indices, end of block.
    std::array<uint8_t, 256> mtf{};
    for (int i = 0; i < 256; ++i)
        mtf[i] = static_cast<uint8_t>(i);
    std::array<uint32_t, 256> byteCount{};
    const int endOfBlock = alphabetSize - 1;
    uint32_t n = 0;
    uint32_t run = 0;
    uint32_t runWeight = 1;
    int group = -1;
    int groupLeft = 0;
    const HuffmanTable *table = nullptr;
    for (;;) {
        if (groupLeft == 0) {
            if (in.overrun())
                return fail(Status::Truncated);
            if (++group >= kept)
                return fail(Status::Corrupt);
            table = &tables[selectors[group]];
            groupLeft = kGroupSize;
        }
        --groupLeft;
        const int symbol = table->decode(in);
        if (symbol < 0)
            return fail(in.overrun() ? Status::Truncated : Status::Corrupt);
        if (symbol <= 1) {
            // Runs longer than a block are corrupt; stop counting well before overflow.
            if (runWeight > blockSizeMax)
                return fail(Status::Corrupt);
            run += runWeight << symbol;
            runWeight <<= 1;
            continue;
        }
        if (run > 0) {
            if (run > blockSizeMax - n)
                return fail(Status::Corrupt);
            const uint8_t b = symbolToByte[mtf[0]];
            byteCount[b] += run;
            std::fill(tt.get() + n, tt.get() + n + run, b);
            n += run;
            run = 0;
            runWeight = 1;
        }
        if (symbol == endOfBlock)
            break;
        if (n >= blockSizeMax)
            return fail(Status::Corrupt);
        const int index = symbol - 1;
        // Most indices are small: a plain shift, not a call to memmove
        // (which costs a library call per symbol where it is not inlined).
        const uint8_t v = mtf[index];
        for (int k = index; k > 0; --k)
            mtf[k] = mtf[k - 1];
        mtf[0] = v;
        const uint8_t b = symbolToByte[v];
        ++byteCount[b];
        tt[n++] = b;
    }
    if (in.overrun())
        return fail(Status::Truncated);
    if (origPtr >= n)
        return fail(Status::Corrupt);

    // Inverse transform: link each position to the next in the original order.
    std::array<uint32_t, 256> start{};
    uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
        start[b] = sum;
        sum += byteCount[b];
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = static_cast<uint8_t>(tt[i] & 0xFF);
        tt[start[b]++] |= i << 8;
    }
    tPos = tt[origPtr] >> 8;
    remaining = n;
    crc = 0xFFFFFFFFu;
    lastByte = -1;
    runLength = 0;
    repeats = 0;
    phase = Phase::Output;
    return Status::Ok;
}

Decoder::Decoder(Source &input) : state_(std::make_unique<State>(input)) {}
Decoder::~Decoder() = default;

uint64_t Decoder::streams() const { return state_->streams; }
bool Decoder::trailingData() const { return state_->trailing; }

Status Decoder::read(uint8_t *out, size_t wanted, size_t *produced)
{
    State &s = *state_;
    size_t done = 0;
    *produced = 0;
    while (done < wanted) {
        switch (s.phase) {
        case Phase::Failed:
            *produced = done;
            return s.error;
        case Phase::Finished:
            *produced = done;
            return Status::Done;
        case Phase::StreamHeader:
            s.readStreamHeader();
            break;
        case Phase::BlockHeader:
            s.readBlockHeader();
            break;
        case Phase::Output: {
            // Local copies keep the hot loop in registers.
            uint32_t crc = s.crc;
            uint32_t tPos = s.tPos;
            uint32_t remaining = s.remaining;
            int last = s.lastByte;
            int runLength = s.runLength;
            uint32_t repeats = s.repeats;
            const uint32_t *tt = s.tt.get();
            while (done < wanted) {
                if (repeats > 0) {
                    --repeats;
                } else {
                    if (remaining == 0)
                        break;
                    const uint32_t entry = tt[tPos];
                    tPos = entry >> 8;
                    const int b = static_cast<int>(entry & 0xFF);
                    --remaining;
                    if (runLength == 4) {
                        repeats = static_cast<uint32_t>(b);
                        runLength = 0;
                        continue;
                    }
                    if (b == last && runLength > 0) {
                        ++runLength;
                    } else {
                        last = b;
                        runLength = 1;
                    }
                }
                out[done++] = static_cast<uint8_t>(last);
                crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ static_cast<uint32_t>(last)) & 0xFF];
            }
            s.crc = crc;
            s.tPos = tPos;
            s.remaining = remaining;
            s.lastByte = last;
            s.runLength = runLength;
            s.repeats = repeats;
            if (remaining == 0 && repeats == 0) {
                const uint32_t blockCrc = ~crc;
                if (blockCrc != s.storedBlockCrc) {
                    s.fail(Status::CrcMismatch);
                    break;
                }
                s.streamCrc = ((s.streamCrc << 1) | (s.streamCrc >> 31)) ^ blockCrc;
                s.phase = Phase::BlockHeader;
            }
            break;
        }
        }
    }
    *produced = done;
    if (s.phase == Phase::Failed)
        return s.error;
    // Everything asked for was given; answer Done only when nothing is left,
    // which the next call finds out.
    return Status::Ok;
}

Status DecodeAll(std::span<const uint8_t> input, std::vector<uint8_t> &out, uint64_t maxOutput)
{
    MemorySource source(input);
    Decoder decoder(source);
    return bytes::ReadToEnd(decoder, out, maxOutput, Status::Ok, Status::OutputLimit);
}

}  // namespace zb::bzip2
