#include "MatchFinder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zb::lzh {
namespace {

constexpr int kMaxHashBits = 16;
constexpr int kMinHashBits = 10;
constexpr int32_t kNone = -1;
// Input kept ahead of the parse position so that a match can be full length.
constexpr size_t kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr size_t kInputChunk = 256 * 1024;
constexpr size_t kReadSlack = 8;  // match comparison reads whole words

inline uint32_t Load32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t Load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int HashBitsFor(uint64_t sizeHint)
{
    if (sizeHint == 0)
        return kMaxHashBits;
    int bits = kMinHashBits;
    while (bits < kMaxHashBits && (uint64_t{1} << bits) < sizeHint * 4)
        ++bits;
    return bits;
}

// Length of the common prefix of a and b, at most `limit`.
inline int CommonLength(const uint8_t *a, const uint8_t *b, int limit)
{
    int n = 0;
    while (n + 8 <= limit) {
        const uint64_t diff = Load64(a + n) ^ Load64(b + n);
        if (diff != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return n + (__builtin_ctzll(diff) >> 3);
            else
                return n + (__builtin_clzll(diff) >> 3);
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

}  // namespace

MatchFinder::MatchFinder(int windowBits, const MatchEffort &effort, uint64_t sizeHint)
    : window_(size_t{1} << windowBits), chainMask_((size_t{2} << windowBits) - 1), effort_(effort),
      capacity_(3 * window_ + kInputChunk), buffer_(new uint8_t[capacity_ + kReadSlack]),
      chain_(new int32_t[chainMask_ + 1])
{
    reset(sizeHint);
}

void MatchFinder::reset(uint64_t sizeHint)
{
    hashShift_ = 32 - HashBitsFor(sizeHint);
    shortShift_ = std::min(32 - kMinHashBits, hashShift_ + 2);
    head_.assign(size_t{1} << (32 - hashShift_), kNone);
    shortHead_.assign(size_t{1} << (32 - shortShift_), kNone);
    end_ = 0;
    pos_ = 0;
    prevLength_ = kMinMatch - 1;
    prevMatch_ = 0;
    matchLength_ = kMinMatch - 1;
    matchAt_ = 0;
    literalPending_ = false;
    std::memset(buffer_.get(), 0, kReadSlack);
}

size_t MatchFinder::feed(const uint8_t *data, size_t size)
{
    if (end_ == capacity_)
        slide();
    const size_t n = std::min(size, capacity_ - end_);
    std::memcpy(buffer_.get() + end_, data, n);
    end_ += n;
    std::memset(buffer_.get() + end_, 0, kReadSlack);  // what word reads see past the end
    return n;
}

// Drops old input, keeping a window (and one byte) before the parse
// position. The shift is a multiple of the chain table's size, so chain
// slots stay where they are; stored positions move down with the data.
// Every position before pos_ was inserted and pos_ > 2 windows here, so all
// chain slots hold positions.
void MatchFinder::slide()
{
    if (pos_ <= window_ + 1)
        return;
    const size_t period = chainMask_ + 1;
    const size_t shift = (pos_ - window_ - 1) / period * period;
    if (shift == 0)
        return;
    std::memmove(buffer_.get(), buffer_.get() + shift, end_ - shift);
    end_ -= shift;
    pos_ -= shift;
    const auto rebase = [shift](int32_t &p) { p = p >= static_cast<int32_t>(shift) ? p - static_cast<int32_t>(shift) : kNone; };
    std::for_each(head_.begin(), head_.end(), rebase);
    std::for_each(chain_.get(), chain_.get() + chainMask_ + 1, rebase);
    std::for_each(shortHead_.begin(), shortHead_.end(), rebase);
    prevMatch_ -= static_cast<int32_t>(shift);
    matchAt_ -= static_cast<int32_t>(shift);
}

// Near the end the fourth byte is a zero past the data; that only makes the
// chain a little less selective there.
inline MatchFinder::Candidates MatchFinder::insert(size_t position)
{
    const uint32_t word = Load32(buffer_.get() + position);
    const uint32_t h = (word * 0x9E3779B1u) >> hashShift_;
    const uint32_t h3 = ((word & 0xFFFFFF) * 0x9E3779B1u) >> shortShift_;
    const Candidates found{head_[h], shortHead_[h3]};
    chain_[position & chainMask_] = found.chain;
    head_[h] = static_cast<int32_t>(position);
    shortHead_[h3] = static_cast<int32_t>(position);
    return found;
}

inline int MatchFinder::longestMatch(const Candidates &candidates, size_t position, int known, size_t lookahead,
                                     int32_t *matchAt) const
{
    const int limit = static_cast<int>(std::min<size_t>(kMaxMatch, lookahead));
    const int nice = std::min(effort_.niceLength, limit);
    int best = known;
    if (best >= limit)
        return best;
    int chain = best >= effort_.goodLength ? effort_.maxChain >> 2 : effort_.maxChain;
    const int32_t lowest = position > window_ ? static_cast<int32_t>(position - window_) : 0;
    const uint8_t *scan = buffer_.get() + position;
    // The 3-byte table first: it finds short matches the chain (4 bytes)
    // does not hold.
    if (candidates.short3 >= lowest) {
        const int length = CommonLength(scan, buffer_.get() + candidates.short3, limit);
        if (length > best) {
            best = length;
            *matchAt = candidates.short3;
            if (length >= nice)
                return best;
        }
    }
    const int32_t *chainTable = chain_.get();
    int32_t candidate = candidates.chain;
    while (candidate >= lowest) {
        const uint8_t *match = buffer_.get() + candidate;
        // Cheap rejection: the byte that would make the match longer, and
        // the first two bytes.
        if (match[best] == scan[best] && match[0] == scan[0] && match[1] == scan[1]) {
            const int length = CommonLength(scan, match, limit);
            if (length > best) {
                best = length;
                *matchAt = candidate;
                if (length >= nice)
                    break;
            }
        }
        if (--chain <= 0)
            break;
        candidate = chainTable[candidate & chainMask_];
    }
    return best;
}

bool MatchFinder::parse(SymbolBlock &out, bool finishing)
{
    const auto emitLiteral = [&out](uint8_t byte) {
        out.codes[out.count] = byte;
        ++out.count;
        ++out.codeFrequency[byte];
    };
    const auto emitMatch = [&out](int length, uint32_t distance) {
        const uint16_t code = static_cast<uint16_t>(256 + length - kMinMatch);
        out.codes[out.count] = code;
        out.distances[out.count] = static_cast<uint16_t>(distance - 1);
        ++out.count;
        ++out.codeFrequency[code];
        ++out.slotFrequency[PositionSlot(distance - 1)];
    };

    for (;;) {
        // Room for a match and the literal that may precede it.
        if (out.count + 2 > SymbolBlock::kCapacity)
            return true;
        const size_t lookahead = end_ - pos_;
        if (lookahead < kMinLookahead && (!finishing || lookahead == 0))
            break;

        Candidates candidates{kNone, kNone};
        if (lookahead >= kMinMatch)
            candidates = insert(pos_);
        prevLength_ = matchLength_;
        prevMatch_ = matchAt_;
        matchLength_ = kMinMatch - 1;
        if ((candidates.chain != kNone || candidates.short3 != kNone) && prevLength_ < effort_.maxLazy) {
            matchLength_ = longestMatch(candidates, pos_, prevLength_, lookahead, &matchAt_);
            if (matchLength_ <= prevLength_)
                matchLength_ = kMinMatch - 1;
            else if (matchLength_ == kMinMatch && pos_ - matchAt_ > static_cast<size_t>(effort_.tooFar))
                matchLength_ = kMinMatch - 1;
        }

        if (prevLength_ >= kMinMatch && matchLength_ <= prevLength_) {
            // The match found at the previous position wins.
            const size_t matchStart = pos_ - 1;
            emitMatch(prevLength_, static_cast<uint32_t>(matchStart - prevMatch_));
            const size_t matchEnd = matchStart + prevLength_;
            const size_t lastInsert = end_ >= kMinMatch ? end_ - kMinMatch : 0;
            for (++pos_; pos_ < matchEnd; ++pos_)
                if (pos_ <= lastInsert)
                    insert(pos_);
            literalPending_ = false;
            matchLength_ = kMinMatch - 1;
        } else if (literalPending_) {
            emitLiteral(buffer_[pos_ - 1]);
            ++pos_;
        } else {
            literalPending_ = true;
            ++pos_;
        }
    }
    if (finishing && literalPending_) {
        emitLiteral(buffer_[pos_ - 1]);
        literalPending_ = false;
    }
    return false;
}

}  // namespace zb::lzh
