#include "Huffman.h"

#include <algorithm>

namespace zb::lzh {

template <int kPrimaryBits>
bool HuffmanDecodeTable<kPrimaryBits>::build(const uint8_t *lengths, int count)
{
    if (count < 0 || count > kMaxHuffmanSymbols)
        return false;
    lengthCount_.fill(0);
    for (int s = 0; s < count; ++s) {
        if (lengths[s] > kMaxCodeLength)
            return false;
        ++lengthCount_[lengths[s]];
    }
    lengthCount_[0] = 0;

    // Room left in the code space, in units of one code of each length.
    int64_t left = 1;
    uint32_t code = 0;
    uint16_t index = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        left = left * 2 - lengthCount_[len];
        if (left < 0)
            return false;
        code = (code + lengthCount_[len - 1]) << 1;
        firstCode_[len] = code;
        firstIndex_[len] = index;
        index = static_cast<uint16_t>(index + lengthCount_[len]);
    }

    std::array<uint16_t, kMaxCodeLength + 1> next = firstIndex_;
    for (int s = 0; s < count; ++s)
        if (lengths[s] != 0)
            sorted_[next[lengths[s]]++] = static_cast<uint16_t>(s);

    primary_.fill(static_cast<uint16_t>(kLongCode << kLengthShift));
    for (int len = 1; len <= kPrimaryBits; ++len) {
        const int span = 1 << (kPrimaryBits - len);
        for (int i = 0; i < lengthCount_[len]; ++i) {
            const uint32_t start = (firstCode_[len] + i) << (kPrimaryBits - len);
            const uint16_t entry = static_cast<uint16_t>((len << kLengthShift) | sorted_[firstIndex_[len] + i]);
            std::fill_n(primary_.begin() + start, span, entry);
        }
    }
    return true;
}

template <int kPrimaryBits>
void HuffmanDecodeTable<kPrimaryBits>::setSingle(int symbol)
{
    primary_.fill(static_cast<uint16_t>(symbol & kSymbolMask));
    lengthCount_.fill(0);
}

template <int kPrimaryBits>
int HuffmanDecodeTable<kPrimaryBits>::decodeLong(BitReader &in, uint32_t peeked) const
{
    for (int len = kPrimaryBits + 1; len <= kMaxCodeLength; ++len) {
        const uint32_t offset = (peeked >> (kMaxCodeLength - len)) - firstCode_[len];
        if (offset < lengthCount_[len]) {
            in.skip(len);
            return sorted_[firstIndex_[len] + offset];
        }
    }
    return -1;
}

template class HuffmanDecodeTable<8>;
template class HuffmanDecodeTable<12>;

void BuildCodeLengths(const uint32_t *frequencies, int count, int maxLength, uint8_t *lengths)
{
    std::fill_n(lengths, count, uint8_t{0});
    // Used symbols by ascending frequency, ties by symbol: a radix sort on
    // the frequency bytes (stable, so the symbol order holds within ties),
    // skipping bytes that are the same for all.
    std::array<uint16_t, kMaxHuffmanSymbols> leaves;
    std::array<uint16_t, kMaxHuffmanSymbols> scratch;
    int used = 0;
    uint32_t anyBits = 0;
    uint32_t allBits = ~0u;
    for (int s = 0; s < count; ++s)
        if (frequencies[s] != 0) {
            leaves[used++] = static_cast<uint16_t>(s);
            anyBits |= frequencies[s];
            allBits &= frequencies[s];
        }
    if (used == 0)
        return;
    if (used == 1) {
        lengths[leaves[0]] = 1;
        return;
    }
    for (int shift = 0; shift < 32; shift += 8) {
        if (((anyBits ^ allBits) >> shift & 0xFF) == 0)
            continue;  // this byte is equal in every frequency
        std::array<int, 257> start{};
        for (int i = 0; i < used; ++i)
            ++start[(frequencies[leaves[i]] >> shift & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            start[b + 1] += start[b];
        for (int i = 0; i < used; ++i)
            scratch[start[frequencies[leaves[i]] >> shift & 0xFF]++] = leaves[i];
        std::copy_n(scratch.begin(), used, leaves.begin());
    }

    // Huffman's construction with two queues: the sorted leaves and the
    // internal nodes, which are made in order of increasing weight.
    std::array<uint64_t, 2 * kMaxHuffmanSymbols> weight;
    std::array<uint16_t, 2 * kMaxHuffmanSymbols> parent;
    for (int i = 0; i < used; ++i)
        weight[i] = frequencies[leaves[i]];
    int nextLeaf = 0;
    int nextNode = used;
    int made = used;
    const auto take = [&]() {
        if (nextLeaf < used && (nextNode >= made || weight[nextLeaf] <= weight[nextNode]))
            return nextLeaf++;
        return nextNode++;
    };
    while (made < 2 * used - 1) {
        const int a = take();
        const int b = take();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = static_cast<uint16_t>(made);
        ++made;
    }

    // Depths, from the root down; count the leaves per depth.
    std::array<uint16_t, 2 * kMaxHuffmanSymbols> depth;
    std::array<int, 2 * kMaxHuffmanSymbols> perLength{};
    depth[made - 1] = 0;
    int deepest = 0;
    for (int i = made - 2; i >= 0; --i) {
        depth[i] = static_cast<uint16_t>(depth[parent[i]] + 1);
        if (i < used) {
            ++perLength[depth[i]];
            deepest = std::max<int>(deepest, depth[i]);
        }
    }

    // Too deep: move pairs of the deepest leaves up, each time splitting a
    // shallower leaf in two, which keeps the code complete.
    for (int len = deepest; len > maxLength; --len) {
        while (perLength[len] > 0) {
            int j = len - 2;
            while (perLength[j] == 0)
                --j;
            perLength[len] -= 2;
            perLength[len - 1] += 1;
            perLength[j + 1] += 2;
            perLength[j] -= 1;
        }
    }

    // The least frequent symbols get the longest codes.
    int leaf = 0;
    for (int len = std::min(deepest, maxLength); len >= 1; --len)
        for (int i = 0; i < perLength[len]; ++i)
            lengths[leaves[leaf++]] = static_cast<uint8_t>(len);
}

void MakeCanonicalCodes(const uint8_t *lengths, int count, uint16_t *codes)
{
    std::array<uint32_t, kMaxCodeLength + 2> next{};
    std::array<uint32_t, kMaxCodeLength + 1> perLength{};
    for (int s = 0; s < count; ++s)
        ++perLength[lengths[s]];
    perLength[0] = 0;
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        code = (code + perLength[len - 1]) << 1;
        next[len] = code;
    }
    for (int s = 0; s < count; ++s)
        codes[s] = lengths[s] == 0 ? 0 : static_cast<uint16_t>(next[lengths[s]]++);
}

}  // namespace zb::lzh
