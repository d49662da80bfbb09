/*
 * Turns member bytes into LZH compressed data for the stored method and the static-Huffman
 * methods. The public Encoder calls keep the CRC and original size and pass bytes to a subclass's
 * consume; finish calls end once, and reset clears both levels for the next member. The Huffman
 * encoder feeds bytes to a MatchFinder, which parses them into a SymbolBlock of codes and
 * distances. Each completed block is cut into parts by estimated bit cost from Plan, and
 * writeBlock writes each part through a BitWriter in the same field order that Plan counts.
 */
#include "Encoder.h"

#include "BitIo.h"
#include "Huffman.h"
#include "MatchFinder.h"
#include "StaticHuffmanFormat.h"

#include <algorithm>

namespace zb::lzh {
namespace {

// Match finder settings per level; bench/lzh measured the default (6)
// against other tools. 7 to 9 search deeper for a little less output.
constexpr MatchEffort kEfforts[] = {
    {4, 4, 8, 4, 4096},          // 1
    {4, 5, 16, 8, 4096},         // 2
    {4, 6, 32, 32, 4096},        // 3
    {4, 8, 32, 48, 4096},        // 4
    {8, 16, 64, 64, 4096},       // 5
    {8, 16, 128, 128, 4096},     // 6
    {8, 32, 128, 256, 4096},     // 7
    {32, 128, 256, 1024, 4096},  // 8
    {32, 256, 256, 4096, 4096},  // 9
};

// Blocks are split in halves, and those in halves again, down to this many
// codes; each part is kept whole or split as comes out smaller.
constexpr size_t kMinSplitCodes = 512;

// Huffman tables of one block and what the block costs in bits.
struct BlockPlan {
    // Lengths and canonical codes of the literal and match-length symbols.
    std::array<uint8_t, kSymbolCount> codeLength{};
    std::array<uint16_t, kSymbolCount> code{};
    int codeTableSize = 0;  // lengths written (trailing zeros dropped)
    // The table that codes the entries of codeLength.
    std::array<uint8_t, kLengthCodeSymbols> lengthCodeLength{};
    std::array<uint16_t, kLengthCodeSymbols> lengthCode{};
    // Position-slot table; all its lengths stay 0 when singleSlot is set.
    std::array<uint8_t, SymbolBlock::kMaxSlots> slotLength{};
    std::array<uint16_t, SymbolBlock::kMaxSlots> slotCode{};
    // The one slot used when the position table is written in its one-symbol form; -1 otherwise.
    int singleSlot = -1;
    // Estimated block size in bits, including the 16-bit code count.
    uint64_t bits = 0;
};

struct Frequencies {
    std::array<uint32_t, kSymbolCount> code{};
    std::array<uint32_t, SymbolBlock::kMaxSlots> slot{};
};

// Number of lengths up to the last nonzero one; 0 when all are zero.
int TrimmedSize(const uint8_t *lengths, int count)
{
    while (count > 0 && lengths[count - 1] == 0)
        --count;
    return count;
}

// The code lengths of the literal/length table as length-code symbols:
// 0 one zero, 1 + 4 bits 3..18 zeros, 2 + 9 bits 20.. zeros, 3.. a length.
template <class Visit>
void WalkCodeLengths(const uint8_t *lengths, int count, Visit visit)
{
    // visit receives the symbol, the extra bit count and the extra value. A length l becomes
    // symbol l + 2, so 5 is sent as 7. A run of 25 zeros becomes symbol 2 with value 5, and a run
    // of 10 becomes symbol 1 with value 7.
    int i = 0;
    while (i < count) {
        const int length = lengths[i++];
        if (length != 0) {
            visit(length + 2, 0, 0);
            continue;
        }
        int zeros = 1;
        while (i < count && lengths[i] == 0) {
            ++i;
            ++zeros;
        }
        // One or two zeros cost less as plain zero symbols than as symbol 1 with 4 extra bits.
        if (zeros <= 2) {
            for (int k = 0; k < zeros; ++k)
                visit(0, 0, 0);
        } else if (zeros <= 18) {
            visit(1, 4, zeros - 3);
        } else if (zeros == 19) {
            visit(0, 0, 0);
            visit(1, 4, 15);
        } else {
            visit(2, kSymbolCountBits, zeros - 20);
        }
    }
}

// Bits of a length table in the 3-bit-plus-unary form; `skipAfter` as the
// decoder reads it.
uint64_t ShortTableBits(const uint8_t *lengths, int symbolCount, int countBits, int skipAfter)
{
    // Counts the count field, then 3 bits per length up to 6 and length - 3 bits above that; a
    // length of 9 costs 3 + 3 = 6 bits, as WriteShortTable writes it.
    const int n = TrimmedSize(lengths, symbolCount);
    uint64_t bits = countBits;
    for (int i = 0; i < n;) {
        const int length = lengths[i++];
        bits += length <= 6 ? 3 : length - 3;
        // After entry skipAfter, a 2-bit field counts the zeros that follow within the first six
        // entries; -1 never matches, so no such field is counted.
        if (i == skipAfter) {
            bits += 2;
            while (i < std::min(n, 6) && lengths[i] == 0)
                ++i;
        }
    }
    return bits;
}

void WriteShortTable(BitWriter &out, const uint8_t *lengths, int symbolCount, int countBits, int skipAfter)
{
    const int n = TrimmedSize(lengths, symbolCount);
    out.put(countBits, static_cast<uint32_t>(n));
    for (int i = 0; i < n;) {
        const int length = lengths[i++];
        if (length <= 6) {
            out.put(3, static_cast<uint32_t>(length));
        } else {
            out.put(3, 7);
            out.put(length - 6, (1u << (length - 6)) - 2);  // length - 7 ones and a zero
        }
        if (i == skipAfter) {
            int zeros = 0;
            while (i < std::min(n, 6) && lengths[i] == 0) {
                ++i;
                ++zeros;
            }
            // With skipAfter 3, as the callers pass it, at most three zeros can be skipped, which
            // fits in two bits.
            out.put(2, static_cast<uint32_t>(zeros));
        }
    }
}

// Code lengths and codes for one table. With two or more used symbols the
// lengths are written out. With one, the position table uses its one-symbol
// form (answered as the symbol; -1 otherwise); the other tables give the
// symbol an unused partner instead, as bsdtar rejects their one-symbol form.
template <size_t N>
int MakeLengths(const uint32_t *frequencies, std::array<uint8_t, N> &lengths, std::array<uint16_t, N> *codes,
                int symbolCount, bool allowSingle)
{
    // Counts the used symbols and keeps the last one, which stays 0 when none is used.
    int used = 0;
    int last = 0;
    for (int s = 0; s < symbolCount; ++s)
        if (frequencies[s] != 0) {
            ++used;
            last = s;
        }
    // The one-symbol form writes the symbol instead of lengths, so all lengths are set to 0.
    if (used <= 1 && allowSingle) {
        lengths.fill(0);
        return last;
    }
    std::array<uint32_t, N> adjusted{};
    std::copy_n(frequencies, symbolCount, adjusted.begin());
    // A lone symbol gets a neighbour with frequency 1: symbol 1 when the lone symbol is 0,
    // otherwise the symbol just below it. The lengths are then built from two used symbols.
    if (used <= 1)
        adjusted[last == 0 ? 1 : last - 1] = 1;
    BuildCodeLengths(adjusted.data(), symbolCount, kMaxCodeLength, lengths.data());
    // Planning passes no codes pointer and so skips the canonical codes when only the size is
    // wanted.
    if (codes)
        MakeCanonicalCodes(lengths.data(), symbolCount, codes->data());
    return -1;
}

// The tables for a block with frequencies `f` and its size in bits; the
// codes themselves only `withCodes`.
BlockPlan Plan(const Frequencies &f, int positionCount, int positionBits, bool withCodes)
{
    BlockPlan plan;
    // Starts with the block's 16-bit code count; the terms below follow writeBlock's order.
    uint64_t bits = 16;
    MakeLengths(f.code.data(), plan.codeLength, withCodes ? &plan.code : nullptr, kSymbolCount, false);
    plan.codeTableSize = TrimmedSize(plan.codeLength.data(), kSymbolCount);
    std::array<uint32_t, kLengthCodeSymbols> lengthCodeFrequency{};
    uint64_t extraBits = 0;
    // Counts how often each length-code symbol occurs and how many extra bits its runs need.
    WalkCodeLengths(plan.codeLength.data(), plan.codeTableSize, [&](int symbol, int extra, int) {
        ++lengthCodeFrequency[symbol];
        extraBits += extra;
    });
    MakeLengths(lengthCodeFrequency.data(), plan.lengthCodeLength, withCodes ? &plan.lengthCode : nullptr,
                kLengthCodeSymbols, false);
    bits += ShortTableBits(plan.lengthCodeLength.data(), kLengthCodeSymbols, kLengthCodeCountBits, 3);
    bits += kSymbolCountBits + extraBits;
    for (int s = 0; s < kLengthCodeSymbols; ++s)
        bits += uint64_t{lengthCodeFrequency[s]} * plan.lengthCodeLength[s];
    for (int s = 0; s < kSymbolCount; ++s)
        bits += uint64_t{f.code[s]} * plan.codeLength[s];
    plan.singleSlot =
        MakeLengths(f.slot.data(), plan.slotLength, withCodes ? &plan.slotCode : nullptr, positionCount, true);
    // The one-symbol form is two positionBits fields: a zero count, then the symbol.
    bits += plan.singleSlot >= 0 ? 2 * positionBits
                                 : ShortTableBits(plan.slotLength.data(), positionCount, positionBits, -1);
    for (int s = 0; s < positionCount; ++s)
        bits += uint64_t{f.slot[s]} * (plan.slotLength[s] + (s > 1 ? s - 1 : 0));
    plan.bits = bits;
    return plan;
}

class StoredEncoder final : public Encoder {
public:
    explicit StoredEncoder(ByteSink &sink) : sink_(sink) {}
    uint64_t compressedSize() const override { return written_; }

protected:
    // Failure stays set; written_ counts only the bytes the sink accepted.
    bool consume(const uint8_t *data, size_t size) override
    {
        if (failed_ || !sink_.write(data, size)) {
            failed_ = true;
            return false;
        }
        written_ += size;
        return true;
    }
    bool end() override { return !failed_; }
    void restart(uint64_t) override
    {
        written_ = 0;
        failed_ = false;
    }

private:
    ByteSink &sink_;
    uint64_t written_ = 0;
    bool failed_ = false;
};

class StaticHuffmanEncoder final : public Encoder {
public:
    StaticHuffmanEncoder(const StaticHuffmanParams &params, ByteSink &sink, const MatchEffort &effort,
                         uint64_t sizeHint)
        : params_(params), finder_(params.windowBits, effort, sizeHint), out_(sink)
    {
    }
    uint64_t compressedSize() const override { return out_.bytesWritten(); }

protected:
    bool consume(const uint8_t *data, size_t size) override
    {
        // feed may take fewer bytes than offered, so feeding repeats; after each feed, every block
        // that parse completes is written.
        while (size > 0) {
            const size_t taken = finder_.feed(data, size);
            data += taken;
            size -= taken;
            while (finder_.parse(block_, false))
                flushSymbols();
        }
        // Bytes still buffered in out_ have not reached the sink yet, so a sink failure may first
        // show at finish.
        return !out_.failed();
    }

    bool end() override
    {
        // The final parse drains what the finder still holds, and a partly filled block is written
        // too. flush then pads and sends the last byte.
        while (finder_.parse(block_, true))
            flushSymbols();
        if (block_.count > 0)
            flushSymbols();
        return out_.flush();
    }

    void restart(uint64_t sizeHint) override
    {
        // All three are reset so that the next member starts afresh.
        finder_.reset(sizeHint);
        block_.clear();
        out_.reset();
    }

private:
    void flushSymbols()
    {
        // Whole-block counts come from block_'s own tallies, so only the chosen parts are
        // recounted.
        Frequencies all;
        all.code = block_.codeFrequency;
        all.slot = block_.slotFrequency;
        blocks_.clear();
        chooseBlocks(0, block_.count, all);
        for (const auto &[begin, end] : blocks_)
            writeBlock(Plan(countRange(begin, end), params_.positionCount, params_.positionBits, true), begin, end);
        block_.clear();
    }

    Frequencies countRange(size_t begin, size_t end) const
    {
        Frequencies f;
        // Codes of 256 and up are matches; only they carry a distance, which is counted by its
        // position slot.
        for (size_t i = begin; i < end; ++i) {
            const uint16_t code = block_.codes[i];
            ++f.code[code];
            if (code >= 256)
                ++f.slot[PositionSlot(block_.distances[i])];
        }
        return f;
    }

    // Decides how codes [begin, end) are cut into blocks: whole, or each
    // half cut the best way, whichever is smaller. Appends the blocks to
    // blocks_ and answers their size in bits.
    uint64_t chooseBlocks(size_t begin, size_t end, const Frequencies &all)
    {
        const uint64_t whole = Plan(all, params_.positionCount, params_.positionBits, false).bits;
        // Marks where this range's blocks begin, so that the blocks of a losing split can be
        // dropped.
        const size_t mark = blocks_.size();
        // Only ranges of at least twice kMinSplitCodes are split, so no part is shorter than
        // kMinSplitCodes. For example, 4096 codes can end up in parts of 2048, 1024 or 512.
        if (end - begin >= 2 * kMinSplitCodes) {
            const size_t middle = begin + (end - begin) / 2;
            const Frequencies left = countRange(begin, middle);
            // The right half's counts are the whole minus the left half's, which saves a second
            // count.
            Frequencies right = all;
            for (int s = 0; s < kSymbolCount; ++s)
                right.code[s] -= left.code[s];
            for (size_t s = 0; s < right.slot.size(); ++s)
                right.slot[s] -= left.slot[s];
            const uint64_t split = chooseBlocks(begin, middle, left) + chooseBlocks(middle, end, right);
            // A tie keeps the range whole.
            if (split < whole)
                return split;
            blocks_.resize(mark);
        }
        blocks_.emplace_back(begin, end);
        return whole;
    }

    void writeBlock(const BlockPlan &plan, size_t begin, size_t end)
    {
        // Fields go out in the order Plan counts them: code count, length-code table, code
        // lengths, position table, then the codes.
        out_.put(16, static_cast<uint32_t>(end - begin));
        WriteShortTable(out_, plan.lengthCodeLength.data(), kLengthCodeSymbols, kLengthCodeCountBits, 3);
        out_.put(kSymbolCountBits, static_cast<uint32_t>(plan.codeTableSize));
        WalkCodeLengths(plan.codeLength.data(), plan.codeTableSize, [&](int symbol, int extra, int value) {
            out_.put(plan.lengthCodeLength[symbol], plan.lengthCode[symbol]);
            out_.put(extra, static_cast<uint32_t>(value));
        });
        if (plan.singleSlot >= 0) {
            // One-symbol form: a zero count, then the slot.
            out_.put(params_.positionBits, 0);
            out_.put(params_.positionBits, static_cast<uint32_t>(plan.singleSlot));
        } else {
            WriteShortTable(out_, plan.slotLength.data(), params_.positionCount, params_.positionBits, -1);
        }

        const uint16_t *codes = block_.codes.get();
        const uint16_t *distances = block_.distances.get();
        for (size_t i = begin; i < end; ++i) {
            const uint16_t code = codes[i];
            out_.put(plan.codeLength[code], plan.code[code]);
            if (code < 256)
                continue;
            const uint32_t distance = distances[i];
            const int slot = PositionSlot(distance);
            out_.put(plan.slotLength[slot], plan.slotCode[slot]);
            // The low slot - 1 bits of the distance follow the slot code.
            if (slot > 1)
                out_.put(slot - 1, distance & ((1u << (slot - 1)) - 1));
        }
    }

    StaticHuffmanParams params_;
    MatchFinder finder_;
    SymbolBlock block_;
    std::vector<std::pair<size_t, size_t>> blocks_;  // of the codes in block_
    BitWriter out_;
};

}  // namespace

Encoder::~Encoder() = default;

bool Encoder::write(const uint8_t *data, size_t size)
{
    if (finished_)
        return false;
    // The CRC and size include every byte passed in, even when consume then fails.
    crc_.update(data, size);
    originalSize_ += size;
    return consume(data, size);
}

void Encoder::reset(uint64_t sizeHint)
{
    crc_.reset();
    originalSize_ = 0;
    finished_ = false;
    // The base state is cleared before the subclass restarts with the hint.
    restart(sizeHint);
}

bool Encoder::finish()
{
    // A second finish answers false without calling end again, so a stream is ended only once.
    if (finished_)
        return false;
    finished_ = true;
    return end();
}

std::unique_ptr<Encoder> CreateEncoder(std::string_view method, ByteSink &sink, const EncoderOptions &options)
{
    // Levels outside 1 to 9 are clamped, so level 0 uses level 1's effort and level 12 uses level
    // 9's.
    const MatchEffort &effort = kEfforts[std::clamp(options.level, 1, 9) - 1];
    if (method == "-lh0-")
        return std::make_unique<StoredEncoder>(sink);
    if (method == "-lh5-")
        return std::make_unique<StaticHuffmanEncoder>(kLh5Params, sink, effort, options.sizeHint);
    if (method == "-lh6-")
        return std::make_unique<StaticHuffmanEncoder>(kLh6Params, sink, effort, options.sizeHint);
    if (method == "-lh7-")
        return std::make_unique<StaticHuffmanEncoder>(kLh7Params, sink, effort, options.sizeHint);
    // Any other method, including some that CreateDecoder accepts, has no encoder and answers
    // null.
    return nullptr;
}

}  // namespace zb::lzh
