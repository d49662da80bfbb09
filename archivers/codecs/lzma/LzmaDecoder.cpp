// The LZMA engine (literals, matches, the four repeat distances, twelve
// states) and the decoder of raw LZMA data and .lzma files.

#include "LzmaCore.h"

#include "bytes/LittleEndian.h"

#include <algorithm>
#include <new>

namespace zb::lzma {

namespace detail {

namespace {
// Position slots below this index take their low distance bits from specPos_ probabilities; slots
// from 14 up take direct bits and then four bits from align_.
constexpr unsigned kEndPosModelIndex = 14;
// Lengths decode from 0, so pendingLength_ is the decoded length plus 2, which makes the shortest
// match 2 bytes.
constexpr unsigned kMatchMinLength = 2;

// States 0 to 6 follow a literal and 7 to 11 follow a match or repeat; run() decodes a literal
// against the match byte only when the state is 7 or more. After a literal, 0 to 3 go to 0, 4 to 9
// drop by 3 and 10 to 11 drop by 6, so 7 becomes 4.
unsigned AfterLiteral(unsigned s) { return s < 4 ? 0 : s < 10 ? s - 3 : s - 6; }
unsigned AfterMatch(unsigned s) { return s < 7 ? 7 : 10; }
unsigned AfterRep(unsigned s) { return s < 7 ? 8 : 11; }
unsigned AfterShortRep(unsigned s) { return s < 7 ? 9 : 11; }

// Every probability starts at the midpoint, 1024 out of 2048.
template <typename Array>
void Fill(Array &a)
{
    a.fill(RangeDecoder::kInitialProbability);
}

void FillLength(LengthProbabilities &l)
{
    l.choice = l.choice2 = RangeDecoder::kInitialProbability;
    for (auto &row : l.low)
        Fill(row);
    for (auto &row : l.mid)
        Fill(row);
    Fill(l.high);
}
}  // namespace

// The buffer is reallocated only when the size changes, and the old bytes are not cleared.
// resetDictionary sets total_ to 0, so distanceValid rejects every distance into them. On a failed
// allocation size_ is 0 and the old buffer is gone.
bool LzmaEngine::allocate(uint64_t size)
{
    // The floor is 4096, so even an empty output gets a working window.
    size = std::max<uint64_t>(size, 4096);
    if (size > SIZE_MAX)
        return false;
    if (size_ != size) {
        dictionary_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
        if (!dictionary_) {
            size_ = 0;
            return false;
        }
        size_ = static_cast<size_t>(size);
    }
    resetDictionary();
    return true;
}

// Each literal context holds 0x300 probabilities, and there are 2^(lc+lp) contexts. With lc=3 and
// lp=0 that is 0x300<<3 = 6144 entries.
void LzmaEngine::setProperties(unsigned lc, unsigned lp, unsigned pb)
{
    lc_ = lc;
    lpMask_ = (1u << lp) - 1;
    pbMask_ = (1u << pb) - 1;
    literal_.assign(size_t{0x300} << (lc + lp), RangeDecoder::kInitialProbability);
}

// Resets the probabilities, state and repeat distances and drops a pending match, but keeps the
// dictionary. State and dictionary can therefore be reset apart.
void LzmaEngine::resetState()
{
    state_ = 0;
    reps_ = {};
    pendingLength_ = 0;
    Fill(isMatch_);
    Fill(isRep_);
    Fill(isRepG0_);
    Fill(isRepG1_);
    Fill(isRepG2_);
    Fill(isRep0Long_);
    for (auto &row : posSlot_)
        Fill(row);
    Fill(specPos_);
    Fill(align_);
    FillLength(matchLength_);
    FillLength(repLength_);
    std::fill(literal_.begin(), literal_.end(), RangeDecoder::kInitialProbability);
}

// No bytes are erased. With total_ at 0 no distance is valid and back(1) is not used for the
// previous byte, so earlier data is unreachable.
void LzmaEngine::resetDictionary()
{
    position_ = 0;
    total_ = 0;
    pendingLength_ = 0;
}

// The bytes go through put, so they wrap, count toward total_ and become reachable by later
// matches. Probabilities and state are not touched.
void LzmaEngine::append(const uint8_t *data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        put(data[i]);
}

// Returns 0 to 7 through the low tree of this posState, 8 to 15 through the mid tree, or 16 to 271
// through the shared high tree. Adding kMatchMinLength gives 2 to 273.
unsigned LzmaEngine::length(RangeDecoder &rc, LengthProbabilities &probs, unsigned posState)
{
    if (!rc.bit(probs.choice))
        return rc.tree(probs.low[posState].data(), 3);
    if (!rc.bit(probs.choice2))
        return 8 + rc.tree(probs.mid[posState].data(), 3);
    return 16 + rc.tree(probs.high.data(), 8);
}

LzmaEngine::Result LzmaEngine::run(RangeDecoder &rc, ByteInput &in, uint8_t *out, size_t limit, size_t *produced)
{
    size_t n = 0;
    Result result = Result::Ok;
    while (n < limit) {
        // A match cut off by the previous call's limit is finished before any new symbol is
        // decoded.
        if (pendingLength_ > 0) {
            // reps_ holds 0-based distances, while back() counts from 1.
            const uint32_t distance = reps_[0] + 1;
            size_t count = std::min<size_t>(pendingLength_, limit - n);
            pendingLength_ -= static_cast<uint32_t>(count);
            while (count-- > 0) {
                const uint8_t b = back(distance);
                put(b);
                out[n++] = b;
            }
            continue;
        }
        // Once a read has failed, the bits would come from input that is not there, so decoding
        // stops here.
        if (in.overrun()) {
            result = Result::Truncated;
            break;
        }
        // posState is the low pb bits of the output position. With pb=2 and total_=13 it is 1; pb
        // up to 4 keeps it below 16, the row width of isMatch_.
        const unsigned posState = static_cast<unsigned>(total_) & pbMask_;
        if (!rc.bit(isMatch_[state_ * 16 + posState])) {
            // At the very start there is no previous byte, and 0 stands in for it.
            const unsigned previous = total_ > 0 ? back(1) : 0;
            // The context is the low lp bits of the position, shifted left by lc, plus the top lc
            // bits of the previous byte. With lc=3, lp=0 and previous 0xE5, 0xE5>>5 = 7 selects
            // the block at 0x300*7.
            uint16_t *probs = literal_.data() +
                              0x300 * (((static_cast<unsigned>(total_) & lpMask_) << lc_) + (previous >> (8 - lc_)));
            // symbol starts at 1, and each bit shifts it left. After eight bits it lies in
            // 0x100..0x1FF with the byte in its low eight bits.
            unsigned symbol = 1;
            // After a match or repeat the encoder used the byte at rep0 as context, but only if
            // that distance reaches into written data.
            if (state_ >= 7 && distanceValid(reps_[0])) {
                // After a match: the byte at the match distance guides the
                // first bits until one differs.
                unsigned matchByte = back(reps_[0] + 1);
                do {
                    const unsigned matchBit = (matchByte >> 7) & 1;
                    matchByte <<= 1;
                    // Within the context, offsets 0x100 and 0x200 hold the probabilities for a
                    // match bit of 0 and 1. After the first differing bit, the plain loop below
                    // finishes with probs[symbol].
                    const unsigned b = rc.bit(probs[((1 + matchBit) << 8) + symbol]);
                    symbol = (symbol << 1) | b;
                    if (matchBit != b)
                        break;
                } while (symbol < 0x100);
            }
            while (symbol < 0x100)
                symbol = (symbol << 1) | rc.bit(probs[symbol]);
            const uint8_t b = static_cast<uint8_t>(symbol);
            put(b);
            out[n++] = b;
            state_ = AfterLiteral(state_);
            continue;
        }
        unsigned len;
        // A 0 here means a new match with an explicit distance; a 1 means one of the four
        // remembered distances.
        if (!rc.bit(isRep_[state_])) {
            len = length(rc, matchLength_, posState);
            // Lengths 0, 1 and 2 each have their own slot tree, and every longer match shares tree
            // 3.
            const unsigned lenState = std::min(len, 3u);
            const unsigned slot = rc.tree(posSlot_[lenState].data(), 6);
            uint32_t distance;
            if (slot < 4) {
                distance = slot;
            } else {
                // For slot 9, direct is 3 and the distance is 3<<3 = 24, plus 3 reverse-tree bits
                // from specPos_ at offset 24-9-1 = 14, giving 24..31. Slot 63 gives 3<<30 plus 26
                // direct bits and 4 align bits, which can reach 0xFFFFFFFF.
                const unsigned direct = (slot >> 1) - 1;
                distance = (2u | (slot & 1)) << direct;
                if (slot < kEndPosModelIndex) {
                    distance += rc.reverseTree(specPos_.data() + distance - slot - 1, direct);
                } else {
                    distance += rc.directBits(direct - 4) << 4;
                    distance += rc.reverseTree(align_.data(), 4);
                }
            }
            // The all-ones distance is the end marker. If the input had already failed, it may
            // have been decoded from missing bytes.
            if (distance == kEndMarker) {
                result = in.overrun() ? Result::Truncated : Result::EndMarker;
                break;
            }
            // The new distance goes to the front, and the oldest of the four is dropped.
            reps_[3] = reps_[2];
            reps_[2] = reps_[1];
            reps_[1] = reps_[0];
            reps_[0] = distance;
            state_ = AfterMatch(state_);
        } else {
            if (!rc.bit(isRepG0_[state_])) {
                // A 0 here is a single byte copied from rep0, with no length decoded.
                if (!rc.bit(isRep0Long_[state_ * 16 + posState])) {
                    if (!distanceValid(reps_[0])) {
                        result = in.overrun() ? Result::Truncated : Result::Corrupt;
                        break;
                    }
                    state_ = AfterShortRep(state_);
                    const uint8_t b = back(reps_[0] + 1);
                    put(b);
                    out[n++] = b;
                    continue;
                }
            } else {
                // The chosen distance moves to the front and those before it move back one.
                // Choosing reps_[2] turns {r0,r1,r2,r3} into {r2,r0,r1,r3}.
                uint32_t distance;
                if (!rc.bit(isRepG1_[state_])) {
                    distance = reps_[1];
                } else {
                    if (!rc.bit(isRepG2_[state_])) {
                        distance = reps_[2];
                    } else {
                        distance = reps_[3];
                        reps_[3] = reps_[2];
                    }
                    reps_[2] = reps_[1];
                }
                reps_[1] = reps_[0];
                reps_[0] = distance;
            }
            len = length(rc, repLength_, posState);
            state_ = AfterRep(state_);
        }
        // This is checked once for both paths before any byte is copied. A 0-based distance d
        // needs more than d bytes written and must be smaller than the window.
        if (!distanceValid(reps_[0])) {
            result = in.overrun() ? Result::Truncated : Result::Corrupt;
            break;
        }
        // Copying is left to the top of the loop, so a match longer than the remaining limit can
        // run across calls.
        pendingLength_ = len + kMatchMinLength;
    }
    // A result of Ok can still rest on failed reads made while decoding the last symbols.
    if (result == Result::Ok && in.overrun())
        result = Result::Truncated;
    *produced = n;
    return result;
}

}  // namespace detail

// The first byte is (pb*5 + lp)*9 + lc, so it must be below 225. For 0x5D = 93: lc = 93%9 = 3,
// 93/9 = 10, lp = 0, pb = 2. Bytes 1 to 4 are the dictionary size, little-endian.
bool ParseLzmaProperties(std::span<const uint8_t> bytes, LzmaProperties &props)
{
    if (bytes.size() < 5 || bytes[0] >= 9 * 5 * 5)
        return false;
    unsigned d = bytes[0];
    props.lc = d % 9;
    d /= 9;
    props.lp = d % 5;
    props.pb = d / 5;
    props.dictionarySize = le::Get32(bytes.data() + 1);
    return true;
}

// The five property bytes are followed by a 64-bit little-endian unpacked size at offset 5.
bool ParseLzmaFileHeader(std::span<const uint8_t> bytes, LzmaProperties &props, uint64_t &unpackSize)
{
    if (bytes.size() < kLzmaFileHeaderSize || !ParseLzmaProperties(bytes, props))
        return false;
    unpackSize = le::Get64(bytes.data() + 5);
    return true;
}

namespace {

class LzmaDecoder final : public Decoder {
public:
    // rc_ refers to in_, which works because in_ is declared first and so is built first.
    LzmaDecoder(Source &input, const LzmaProperties &props, uint64_t unpackSize, const Limits &limits)
        : in_(input), rc_(in_), props_(props), unpackSize_(unpackSize), limits_(limits)
    {
    }

    // status_ sticks: after Done or an error, every later call returns it again with nothing
    // produced.
    Status read(uint8_t *out, size_t wanted, size_t *produced) override
    {
        *produced = 0;
        if (status_ != Status::Ok)
            return status_;
        // Setup waits until the first read, so its failures come back as a status.
        if (!started_) {
            started_ = true;
            // These bounds keep lc+lp within the 12 that setProperties allows.
            if (props_.lc > 8 || props_.lp > 4 || props_.pb > 4)
                return status_ = Status::Unsupported;
            if (props_.dictionarySize > limits_.maxDictionary)
                return status_ = Status::LimitExceeded;
            // No need for a window larger than the whole output.
            const uint64_t window = std::min<uint64_t>(props_.dictionarySize, unpackSize_);
            if (!engine_.allocate(window))
                return status_ = Status::LimitExceeded;
            engine_.setProperties(props_.lc, props_.lp, props_.pb);
            engine_.resetState();
            // The overrun is checked first, so a short start reads as Truncated rather than
            // Corrupt.
            const bool valid = rc_.init();
            if (in_.overrun())
                return status_ = Status::Truncated;
            if (!valid)
                return status_ = Status::Corrupt;
            // Empty data of known size must consist of nothing but a flushed range coder.
            if (unpackSize_ == 0)
                return status_ = rc_.finishedCleanly() ? Status::Done : Status::Corrupt;
        }
        size_t limit = wanted;
        // Capping at what is left keeps the engine from decoding past the declared size.
        if (unpackSize_ != kUnknownSize)
            limit = static_cast<size_t>(std::min<uint64_t>(limit, unpackSize_ - total_));
        size_t n = 0;
        const auto result = engine_.run(rc_, in_, out, limit, &n);
        *produced = n;
        total_ += n;
        switch (result) {
        case detail::LzmaEngine::Result::Truncated:
            return status_ = Status::Truncated;
        case detail::LzmaEngine::Result::Corrupt:
            return status_ = Status::Corrupt;
        case detail::LzmaEngine::Result::EndMarker:
            // A marker may close data of known size, but only at its end.
            if (unpackSize_ != kUnknownSize && total_ != unpackSize_)
                return status_ = Status::Corrupt;
            return status_ = rc_.finishedCleanly() ? Status::Done : Status::Corrupt;
        case detail::LzmaEngine::Result::Ok:
            break;
        }
        if (unpackSize_ != kUnknownSize && total_ == unpackSize_) {
            // The last match must end exactly here, and the encoder's flush
            // leaves nothing in the range decoder's code, or an end marker
            // follows right away.
            if (engine_.pending() != 0)
                return status_ = Status::Corrupt;
            if (rc_.finishedCleanly())
                return status_ = Status::Done;
            // Otherwise the only valid continuation is an end marker. Decoding one symbol with
            // room for one byte must yield the marker and no byte.
            uint8_t beyond = 0;
            size_t more = 0;
            const bool marker = engine_.run(rc_, in_, &beyond, 1, &more) == detail::LzmaEngine::Result::EndMarker;
            return status_ = marker && more == 0 && rc_.finishedCleanly() ? Status::Done : Status::Corrupt;
        }
        return Status::Ok;
    }

private:
    // The declaration order matters, because rc_ is built from in_.
    detail::ByteInput in_;
    detail::RangeDecoder rc_;
    detail::LzmaEngine engine_;
    LzmaProperties props_;
    uint64_t unpackSize_;
    Limits limits_;
    uint64_t total_ = 0;
    bool started_ = false;
    Status status_ = Status::Ok;
};

}  // namespace

std::unique_ptr<Decoder> CreateLzmaDecoder(Source &input, const LzmaProperties &props, uint64_t unpackSize,
                                           const Limits &limits)
{
    return std::make_unique<LzmaDecoder>(input, props, unpackSize, limits);
}

// A header too short for its size reads as Truncated and a bad property byte as Corrupt. A known
// size above maxOutput is refused before any decoding, and ReadAll bounds an unknown one.
Status DecodeLzmaFile(std::span<const uint8_t> input, std::vector<uint8_t> &out, uint64_t maxOutput,
                      const Limits &limits)
{
    out.clear();
    LzmaProperties props;
    uint64_t unpackSize = 0;
    if (input.size() < kLzmaFileHeaderSize)
        return Status::Truncated;
    if (!ParseLzmaFileHeader(input, props, unpackSize))
        return Status::Corrupt;
    if (unpackSize != kUnknownSize && unpackSize > maxOutput)
        return Status::OutputLimit;
    MemorySource source(input.subspan(kLzmaFileHeaderSize));
    auto decoder = CreateLzmaDecoder(source, props, unpackSize, limits);
    return ReadAll(*decoder, out, maxOutput);
}

}  // namespace zb::lzma
