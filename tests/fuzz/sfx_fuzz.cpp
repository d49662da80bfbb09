// Feeds arbitrary bytes to the extractor stub as the archive behind its
// program: finding the archive (LZH, ZIP, CAB, GZA/BZA, 7Z) and extracting
// every member into a sink that keeps nothing and stops after a cap. The
// first byte chooses the format's signature, so that every reader is reached
// from plain random input; a password is given when asked, once.

#include "SfxExtractor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace zb::sfx;

class Bytes final : public FileReader {
public:
    explicit Bytes(std::vector<uint8_t> data) : data_(std::move(data)) {}
    uint64_t size() const override { return data_.size(); }
    bool readAt(uint64_t offset, void *out, size_t size) override
    {
        if (offset > data_.size() || size > data_.size() - offset)
            return false;
        std::memcpy(out, data_.data() + offset, size);
        return true;
    }

private:
    std::vector<uint8_t> data_;
};

class Sink final : public ExtractionTarget {
public:
    std::u16string decodeName(const zb::lzh::Header &h) override { return {h.path.begin(), h.path.end()}; }
    std::u16string decodeUtf8(const std::string &s) override { return {s.begin(), s.end()}; }
    std::u16string decodeCp932(const std::string &s) override { return {s.begin(), s.end()}; }
    bool makeFolder(const std::vector<std::u16string> &) override { return true; }
    bool exists(const std::vector<std::u16string> &) override { return false; }
    bool mayOverwrite(const std::vector<std::u16string> &) override { return true; }
    bool beginFile(const std::vector<std::u16string> &) override { return true; }
    bool writeFile(const uint8_t *, size_t size) override
    {
        written_ += size;
        return written_ < (64u << 20);
    }
    bool endFile(bool keep, std::optional<int64_t>, uint16_t) override { return keep; }
    bool progress(uint64_t, uint64_t) override { return true; }
    std::optional<std::vector<std::string>> password(bool retry) override
    {
        if (retry)
            return std::nullopt;
        return std::vector<std::string>{"pw"};
    }

private:
    uint64_t written_ = 0;
};

// A program of one section whose data ends at 0x200.
std::vector<uint8_t> Program()
{
    std::vector<uint8_t> image(0x200, 0);
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;
    std::memcpy(image.data() + 0x40, "PE\0\0", 4);
    image[0x40 + 6] = 1;
    image[0x40 + 24 + 16] = 0x80;  // SizeOfRawData 0x180
    image[0x40 + 24 + 20] = 0x80;  // PointerToRawData 0x80
    image[0x40 + 24 + 21] = 0x00;
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const kHeads[] = {"", "PK\x03\x04", "MSCF", "7z\xBC\xAF\x27\x1C"};
    std::vector<uint8_t> image = Program();
    const char *head = kHeads[data[0] % 4];
    image.insert(image.end(), head, head + std::strlen(head));
    image.insert(image.end(), data + 1, data + size);
    Bytes file(std::move(image));
    Sink sink;
    const FoundArchive found = FindArchive(file);
    (void)ExtractFound(file, found, sink);
    return 0;
}
