// libFuzzer target for the LZH codec: the input is read as archive bytes by
// the header parser (and headers that parse are written back and parsed
// again), then as compressed data by every decoder with a capped output
// size, and finally compressed (by one of the encoders) and decompressed
// again, which must give the input back. Built by build-lzh-fuzz.sh.

#include "lzh/Decoder.h"
#include "lzh/Encoder.h"
#include "lzh/Header.h"

#include <cstdlib>
#include <string_view>
#include <vector>

using namespace zb::lzh;

namespace {

// Every decoder's original size is reduced modulo this value in DecodeWithEveryMethod, so no input
// can ask one method for more than 512 KiB of output.
constexpr size_t kMaxOutput = 512 * 1024;

// Aborting is what libFuzzer reports as a crash, so each Check states a rule the code under test
// must keep for every possible input.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Walks at most 64 members. It starts at the first header found, or at offset 0 when none is
// found, and stops at the first header that does not parse.
void ParseArchive(std::span<const uint8_t> bytes)
{
    const std::optional<size_t> first = FindFirstHeader(bytes);
    uint64_t at = first.value_or(0);
    for (int member = 0; member < 64 && at < bytes.size(); ++member) {
        const HeaderParse parse = ParseHeader(bytes.subspan(at), at);
        // A NeedMore answer must ask for more bytes than remain after at. Otherwise the parser
        // gave up while it already held enough.
        if (parse.status == HeaderStatus::NeedMore)
            Check(parse.needed > bytes.size() - at);
        if (parse.status != HeaderStatus::Ok)
            break;
        const Header &h = parse.header;
        // A nonzero size that fits in the remaining bytes means the parser never claims bytes it
        // was not given.
        Check(h.headerSize > 0 && h.headerSize <= bytes.size() - at);
        // What was read can be written again, and reads back the same.
        const std::vector<uint8_t> written = WriteHeader(h);
        // An empty result skips the reparse. Only method, sizes and CRC are compared, so other
        // fields may differ after rewriting.
        if (!written.empty()) {
            const HeaderParse again = ParseHeader(written);
            Check(again.status == HeaderStatus::Ok);
            Check(again.header.method == h.method && again.header.originalSize == h.originalSize &&
                  again.header.compressedSize == h.compressedSize && again.header.dataCrc == h.dataCrc);
        }
        // Stops on a header whose next offset does not move forward, which would otherwise loop on
        // a header pointing at itself or backwards.
        if (h.nextHeaderOffset() <= at)
            break;
        at = h.nextHeaderOffset();
    }
}

void DecodeWithEveryMethod(std::span<const uint8_t> bytes)
{
    static constexpr const char *kMethods[] = {"-lh0-", "-lhd-", "-lh1-", "-lh4-", "-lh5-", "-lh6-",
                                               "-lh7-", "-lhx-", "-lzs-", "-lz4-", "-lz5-"};
    // Derived from the input so that sizes vary from run to run. For example, first byte 3 and 10
    // bytes give 3*2048+30 = 6174.
    const uint64_t originalSize = bytes.empty() ? 0 : (bytes[0] * 2048u + bytes.size() * 3) % kMaxOutput;
    std::vector<uint8_t> out(4096);
    for (const char *method : kMethods) {
        MemorySource source(bytes);
        std::unique_ptr<Decoder> decoder = CreateDecoder(method, source, originalSize, bytes.size());
        Check(decoder != nullptr);
        uint64_t total = 0;
        // Piece sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 1649, and so on. They always stay
        // within 1..4096, the size of out, so odd boundaries are exercised.
        size_t piece = 1;
        DecodeStatus status;
        do {
            size_t produced = 0;
            status = decoder->decode(out.data(), piece, &produced);
            Check(produced <= piece);
            // An Ok result must fill the whole piece. A short piece has to come with a status
            // other than Ok.
            Check(status != DecodeStatus::Ok || produced == piece);
            total += produced;
            piece = piece * 3 % out.size() + 1;
        } while (status == DecodeStatus::Ok);
        const uint64_t expected = std::string_view(method) == "-lhd-" ? 0 : originalSize;  // never has data
        Check(total <= expected);
        // Error statuses may stop short, but Done means exactly the expected number of bytes came
        // out.
        Check(status != DecodeStatus::Done || total == expected);
    }
}

void RoundTrip(std::span<const uint8_t> bytes)
{
    static constexpr const char *kMethods[] = {"-lh5-", "-lh6-", "-lh7-"};
    {
        // The last byte picks the method and the first byte the level (1..9). Empty input uses
        // -lh5- at level 6.
        const char *method = kMethods[bytes.empty() ? 0 : bytes.back() % 3];
        std::vector<uint8_t> compressed;
        VectorSink sink(compressed);
        EncoderOptions options;
        options.level = bytes.empty() ? 6 : 1 + bytes[0] % 9;
        options.sizeHint = bytes.size();
        std::unique_ptr<Encoder> encoder = CreateEncoder(method, sink, options);
        Check(encoder->write(bytes.data(), bytes.size()) && encoder->finish());
        MemorySource source(compressed);
        std::unique_ptr<Decoder> decoder = CreateDecoder(method, source, bytes.size(), compressed.size());
        // One byte larger than the input, so a decoder that produces too much shows it in produced
        // instead of being stopped by the buffer's end.
        std::vector<uint8_t> back(bytes.size() + 1);
        size_t produced = 0;
        // A single decode call must both finish the stream and report Done.
        Check(decoder->decode(back.data(), back.size(), &produced) == DecodeStatus::Done);
        Check(produced == bytes.size() && std::equal(bytes.begin(), bytes.end(), back.begin()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    ParseArchive(bytes);
    DecodeWithEveryMethod(bytes);
    RoundTrip(bytes);
    return 0;
}
