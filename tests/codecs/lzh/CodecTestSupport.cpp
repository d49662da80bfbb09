/*
 * Implements the shared helpers of the codec tests: seeded generators of text, random, run, repeat
 * and mixed data; whole-buffer Encode and Decode around the factory-made encoder and decoder; an
 * archive builder; file I/O; a temporary folder; and a shell runner. Each generator draws from its
 * own seeded std::mt19937, directly or through RandomData, so equal arguments give equal bytes.
 * Encode and Decode report problems as gtest failures rather than return codes. BuildArchive runs
 * Encode on each file member and places every header from WriteHeader before that member's data.
 */
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace zb::lzh::test {
namespace {

// The list mixes ASCII words with multi-byte UTF-8 words, so the text has repeated words and
// non-ASCII bytes.
constexpr const char *kWords[] = {"the",   "archive", "member",  "header", "window", "圧縮",  "解凍",
                                  "file",  "data",    "of",      "and",    "a",      "to",     "is",
                                  "block", "table",   "Huffman", "match",  "length", "ファイル"};

}  // namespace

Bytes TextData(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    // The loop can pass size by at most one word and its separator (the longest word is 12 bytes
    // in UTF-8, plus one byte), so the reserve avoids reallocating before the trim.
    out.reserve(size + 16);
    while (out.size() < size) {
        const std::string_view word = kWords[rng() % std::size(kWords)];
        out.insert(out.end(), word.begin(), word.end());
        const uint32_t r = rng() % 16;
        // Out of 16 separators, on average one is a newline, one is a comma and the rest are
        // spaces.
        out.push_back(r == 0 ? '\n' : r == 1 ? ',' : ' ');
    }
    // The trim can cut a word, or a multi-byte character, at the end.
    out.resize(size);
    return out;
}

Bytes RandomData(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(size);
    for (uint8_t &b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

Bytes RunsData(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        // Runs are 1 to 2000 bytes long and use only the byte values 0 to 3. The last run is
        // clipped to the space left.
        const size_t run = 1 + rng() % 2000;
        out.insert(out.end(), std::min(run, size - out.size()), static_cast<uint8_t>(rng() % 4));
    }
    return out;
}

Bytes RepeatAtDistance(size_t size, size_t distance, uint32_t seed)
{
    Bytes out;
    out.reserve(size);
    // Each block is distance random bytes written twice. For example, with distance 3: ABCABC
    // DEFDEF. The second copy matches the first exactly distance back, and each block gets its own
    // seed.
    for (uint32_t block = 0; out.size() < size; ++block) {
        const Bytes piece = RandomData(distance, seed * 7919 + block);
        for (int copy = 0; copy < 2; ++copy)
            out.insert(out.end(), piece.begin(), piece.end());
    }
    // The trim can drop part or all of the last block's second copy.
    out.resize(size);
    return out;
}

Bytes MixedData(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        // Pieces are 4096 to 4096 + 102399 bytes, and the last piece is capped at what remains.
        const size_t piece = std::min<size_t>(4096 + rng() % (100 * 1024), size - out.size());
        Bytes part;
        switch (rng() % 4) {
        case 0:
            part = TextData(piece, rng());
            break;
        case 1:
            part = RandomData(piece, rng());
            break;
        case 2:
            part = RunsData(piece, rng());
            break;
        default:
            // Repeat distances range from 1 to 60000 bytes.
            part = RepeatAtDistance(piece, 1 + rng() % 60000, rng());
            break;
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Encoded Encode(const std::string &method, const Bytes &input, size_t piece, int level)
{
    Encoded result;
    VectorSink sink(result.data);
    std::unique_ptr<Encoder> encoder = CreateEncoder(method, sink, EncoderOptions{level});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_NE(encoder, nullptr) << method;
    if (!encoder)
        return result;
    // Input arrives in chunks of piece bytes with a shorter last chunk. For example, 150000 bytes
    // with 65536 gives 65536, 65536 and 18928. Empty input calls only finish.
    for (size_t at = 0; at < input.size(); at += piece)
        EXPECT_TRUE(encoder->write(input.data() + at, std::min(piece, input.size() - at)));
    EXPECT_TRUE(encoder->finish());
    // The encoder's own counters must match the input length and the bytes that reached the sink.
    EXPECT_EQ(encoder->originalSize(), input.size());
    EXPECT_EQ(encoder->compressedSize(), result.data.size());
    result.crc = encoder->crc();
    return result;
}

Decoded Decode(const std::string &method, const Bytes &compressed, uint64_t originalSize, size_t piece)
{
    Decoded result;
    MemorySource source(compressed);
    std::unique_ptr<Decoder> decoder = CreateDecoder(method, source, originalSize, compressed.size());
    EXPECT_NE(decoder, nullptr) << method;
    if (!decoder)
        return result;
    Bytes buffer(piece);
    // The loop ends on the first status other than Ok, such as Done, Truncated or Corrupt. The
    // output produced by that last call is still appended.
    do {
        size_t produced = 0;
        result.status = decoder->decode(buffer.data(), buffer.size(), &produced);
        EXPECT_LE(produced, buffer.size());
        result.data.insert(result.data.end(), buffer.begin(), buffer.begin() + produced);
    } while (result.status == DecodeStatus::Ok);
    return result;
}

Bytes BuildArchive(const std::vector<Member> &members, uint8_t level)
{
    Bytes archive;
    for (const Member &m : members) {
        Header h;
        h.level = level;
        h.path = m.path;
        h.isDirectory = m.directory;
        // Directory members get the -lhd- method and no data, so their original size stays at its
        // default and their compressed size is 0.
        h.method = m.directory ? "-lhd-" : m.method;
        // Directory or regular-file attribute, and Unix mode in octal: 040755 for a directory,
        // 0100644 for a regular file.
        h.attribute = m.directory ? 0x10 : 0x20;
        h.osId = 'U';
        h.unixTime = 1700000000;
        h.unixMode = m.directory ? 040755 : 0100644;
        Bytes data;
        if (!m.directory) {
            // Files are encoded with their own method at the default piece size and level. The CRC
            // and original size go into the header.
            const Encoded encoded = Encode(m.method, m.content);
            data = encoded.data;
            h.dataCrc = encoded.crc;
            h.originalSize = m.content.size();
        }
        h.compressedSize = data.size();
        const Bytes header = WriteHeader(h);
        EXPECT_FALSE(header.empty()) << m.path;
        archive.insert(archive.end(), header.begin(), header.end());
        archive.insert(archive.end(), data.begin(), data.end());
    }
    // A single zero byte follows the last member.
    archive.push_back(0);
    return archive;
}

Bytes ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // If the file is missing the stream fails and the result is empty; the corpus tests treat
    // empty as absent.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path &path, const Bytes &bytes)
{
    // Missing parent folders are created first, so the output stream can open the file.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir()
{
    // mkdtemp replaces the XXXXXX in place, so the buffer passed must be writable. If it fails,
    // path_ keeps the unfilled pattern.
    std::string pattern = (std::filesystem::temp_directory_path() / "zb-lzh-XXXXXX").string();
    // A constructor cannot use ASSERT, so a failure is recorded and the object is still built.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a temporary folder";
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::string ShellQuote(const std::string &text)
{
    // Wraps the text in single quotes. Each embedded quote becomes '\'' (close, escaped quote,
    // reopen), so it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int RunCommand(const std::string &command, const std::filesystem::path &directory, Bytes *output)
{
    // The cd runs in the child shell, so the test process keeps its own working directory.
    const std::string line = "cd " + ShellQuote(directory.string()) + " && " + command;
    FILE *pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[65536];
    size_t n;
    // The pipe is read to its end before pclose waits for the command. Output is thrown away when
    // output is null.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output)
            output->insert(output->end(), buffer, buffer + n);
    const int status = pclose(pipe);
    // Returns the exit code on a normal exit. Returns -1 if the command ended another way or popen
    // failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path CorpusDir()
{
    // The path comes from a preprocessor definition given to the build.
    return ZELKOBAR_CORPUS_DIR;
}

}  // namespace zb::lzh::test
