// -lh1-: a 4 KiB window whose literals and match lengths are coded with an
// adaptive Huffman tree that is updated after every symbol; the upper six
// bits of a match position use a fixed prefix code, the lower six are plain.
// The history starts out as 4 KiB of spaces, which matches may copy from.

#include "LzDecoder.h"

#include <array>

namespace zb::lzh {
namespace {

constexpr int kWindowBits = 12;
constexpr int kMaxMatchLength = 60;
constexpr int kMinMatchLength = 3;
constexpr int kLeafCount = 256 + kMaxMatchLength - kMinMatchLength + 1;  // 314
constexpr int kNodeCount = 2 * kLeafCount - 1;                           // 627
constexpr int kRoot = kNodeCount - 1;
constexpr uint16_t kFrequencyLimit = 0x8000;

// The prefix code of the upper six position bits: how many of the 64 codes
// have each length (3 to 8 bits).
struct PositionCode {
    std::array<uint8_t, 256> upper{};   // by the first 8 bits read
    std::array<uint8_t, 256> length{};  // code length for those 8 bits
};

constexpr PositionCode MakePositionCode()
{
    constexpr int perLength[] = {1, 3, 8, 12, 24, 16};  // lengths 3..8
    PositionCode table;
    int index = 0;
    int upper = 0;
    for (int i = 0; i < 6; ++i) {
        const int length = 3 + i;
        const int span = 1 << (8 - length);
        for (int c = 0; c < perLength[i]; ++c, ++upper)
            for (int k = 0; k < span; ++k, ++index) {
                table.upper[index] = static_cast<uint8_t>(upper);
                table.length[index] = static_cast<uint8_t>(length);
            }
    }
    return table;
}

constexpr PositionCode kPositionCode = MakePositionCode();

class Lh1Decoder final : public LzDecoder<Lh1Decoder> {
public:
    Lh1Decoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize)
        : LzDecoder(input, originalSize, compressedSize, kWindowBits)
    {
        std::array<uint8_t, 1 << kWindowBits> spaces;
        spaces.fill(' ');
        presetRing(spaces.data(), 0);
        startTree();
    }

    int next()
    {
        const int symbol = decodeSymbol();
        if (in_.overrun())
            return kTruncated;
        if (symbol < 256)
            return symbol;
        const uint32_t first = in_.get(8);
        const int extra = kPositionCode.length[first] - 2;
        const uint32_t bits = (first << extra) | in_.get(extra);
        const uint32_t distance = ((uint32_t{kPositionCode.upper[first]} << 6) | (bits & 0x3F)) + 1;
        if (in_.overrun())
            return kTruncated;
        return startCopy(static_cast<uint32_t>(symbol - 256 + kMinMatchLength), distance);
    }

private:
    // Nodes are kept in order of non-decreasing frequency. child_[n] is the
    // first of two adjacent children of an inner node, or kNodeCount + leaf
    // for a leaf; parent_ is indexed by node, and by kNodeCount + leaf.
    void startTree()
    {
        for (int i = 0; i < kLeafCount; ++i) {
            frequency_[i] = 1;
            child_[i] = static_cast<int16_t>(i + kNodeCount);
            parent_[i + kNodeCount] = static_cast<int16_t>(i);
        }
        for (int i = 0, j = kLeafCount; j <= kRoot; i += 2, ++j) {
            frequency_[j] = static_cast<uint16_t>(frequency_[i] + frequency_[i + 1]);
            child_[j] = static_cast<int16_t>(i);
            parent_[i] = parent_[i + 1] = static_cast<int16_t>(j);
        }
        frequency_[kNodeCount] = 0xFFFF;  // stops the reordering scan
        parent_[kRoot] = 0;
    }

    int decodeSymbol()
    {
        int node = child_[kRoot];
        while (node < kNodeCount)
            node = child_[node + static_cast<int>(in_.get(1))];
        const int symbol = node - kNodeCount;
        update(symbol);
        return symbol;
    }

    // Halves every leaf's frequency and rebuilds the tree from them.
    void rebuild()
    {
        int j = 0;
        for (int i = 0; i < kNodeCount; ++i) {
            if (child_[i] >= kNodeCount) {
                frequency_[j] = static_cast<uint16_t>((frequency_[i] + 1) / 2);
                child_[j] = child_[i];
                ++j;
            }
        }
        for (int i = 0, n = kLeafCount; n < kNodeCount; i += 2, ++n) {
            const uint16_t sum = static_cast<uint16_t>(frequency_[i] + frequency_[i + 1]);
            int k = n - 1;
            while (sum < frequency_[k])
                --k;
            ++k;
            for (int m = n; m > k; --m) {
                frequency_[m] = frequency_[m - 1];
                child_[m] = child_[m - 1];
            }
            frequency_[k] = sum;
            child_[k] = static_cast<int16_t>(i);
        }
        for (int i = 0; i < kNodeCount; ++i) {
            const int k = child_[i];
            if (k >= kNodeCount)
                parent_[k] = static_cast<int16_t>(i);
            else
                parent_[k] = parent_[k + 1] = static_cast<int16_t>(i);
        }
    }

    void update(int symbol)
    {
        if (frequency_[kRoot] == kFrequencyLimit)
            rebuild();
        int node = parent_[symbol + kNodeCount];
        do {
            const uint16_t count = ++frequency_[node];
            // Keep the order: swap with the last node of lower frequency.
            if (count > frequency_[node + 1]) {
                int other = node + 1;
                while (count > frequency_[other + 1])
                    ++other;
                frequency_[node] = frequency_[other];
                frequency_[other] = count;

                const int a = child_[node];
                parent_[a] = static_cast<int16_t>(other);
                if (a < kNodeCount)
                    parent_[a + 1] = static_cast<int16_t>(other);
                const int b = child_[other];
                child_[other] = static_cast<int16_t>(a);
                parent_[b] = static_cast<int16_t>(node);
                if (b < kNodeCount)
                    parent_[b + 1] = static_cast<int16_t>(node);
                child_[node] = static_cast<int16_t>(b);
                node = other;
            }
            node = parent_[node];
        } while (node != 0);
    }

    std::array<uint16_t, kNodeCount + 1> frequency_{};
    std::array<int16_t, kNodeCount> child_{};
    std::array<int16_t, kNodeCount + kLeafCount> parent_{};
};

}  // namespace

std::unique_ptr<Decoder> MakeLh1Decoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize)
{
    return std::make_unique<Lh1Decoder>(input, originalSize, compressedSize);
}

}  // namespace zb::lzh
