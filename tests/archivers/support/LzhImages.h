#pragma once
// LZH archives of raw members written by the LZH codec, for the cases no
// proper tool would write (names that leave the destination, NUL bytes in
// names, wrong CRCs), and the members of an archive file as bytes.

#include "ModuleTestSupport.h"

#include "lzh/Crc16.h"
#include "lzh/Encoder.h"
#include "lzh/Header.h"

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zb::test::modules::lzh_image {

// A member as the codec writes it: raw name bytes with "/" between folders.
struct RawMember {
    RawMember(std::string path, std::string data, std::string method = "-lh5-", uint8_t level = 2)
        : path(std::move(path)), data(std::move(data)), method(std::move(method)), level(level)
    {
    }
    std::string path;
    std::string data;
    std::string method;
    uint8_t level;
    bool directory = false;
    std::string symlink;  // a link target: the member is a link
    uint16_t attribute = 0x20;
    std::optional<uint16_t> crc;  // a wrong CRC on purpose

    RawMember &withAttribute(uint16_t a) { attribute = a; return *this; }
    RawMember &withCrc(uint16_t c) { crc = c; return *this; }
};

inline RawMember RawFolder(std::string path)
{
    RawMember m(std::move(path), "", "-lhd-");
    m.directory = true;
    return m;
}

inline RawMember RawLink(std::string path, std::string target)
{
    RawMember m(std::move(path), "", "-lhd-");
    m.symlink = std::move(target);
    return m;
}

inline std::string RawArchive(const std::vector<RawMember> &members, bool endMark = true)
{
    std::string out;
    for (const RawMember &m : members) {
        lzh::Header h;
        h.level = m.level;
        h.path = m.path;
        h.osId = 'U';
        h.unixTime = 1700000000;
        h.attribute = m.attribute;
        h.isDirectory = m.directory;
        h.symlinkTarget = m.symlink;
        std::vector<uint8_t> data;
        if (m.directory || !m.symlink.empty()) {
            h.method = "-lhd-";
        } else {
            h.method = m.method;
            lzh::VectorSink sink(data);
            std::unique_ptr<lzh::Encoder> encoder = lzh::CreateEncoder(m.method == "-lh0-" ? m.method : "-lh5-", sink);
            encoder->write(reinterpret_cast<const uint8_t *>(m.data.data()), m.data.size());
            encoder->finish();
            h.dataCrc = m.crc.value_or(encoder->crc());
            h.originalSize = m.data.size();
        }
        h.compressedSize = data.size();
        const std::vector<uint8_t> header = lzh::WriteHeader(h);
        out.append(header.begin(), header.end());
        out.append(data.begin(), data.end());
    }
    if (endMark)
        out.push_back('\0');
    return out;
}

// The members of an archive file: raw path, header bytes and data bytes.
struct ImageMember {
    lzh::Header header;
    std::string bytes;  // header and data
    std::string data;
};

inline std::vector<ImageMember> ImageMembers(const std::string &image)
{
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t *>(image.data()), image.size());
    std::vector<ImageMember> out;
    std::optional<size_t> at = lzh::FindFirstHeader(bytes);
    while (at && *at < image.size()) {
        const lzh::HeaderParse parse = lzh::ParseHeader(bytes.subspan(*at), *at);
        if (parse.status != lzh::HeaderStatus::Ok || parse.header.nextHeaderOffset() > image.size())
            break;
        const lzh::Header &h = parse.header;
        out.push_back({h, image.substr(*at, h.nextHeaderOffset() - *at), image.substr(h.dataOffset(), h.compressedSize)});
        at = h.nextHeaderOffset();
    }
    return out;
}

// Member bytes by raw path.
inline std::map<std::string, std::string> MemberBytes(const fs::path &archive)
{
    std::map<std::string, std::string> out;
    for (const ImageMember &m : ImageMembers(ReadFile(archive)))
        out[m.header.path] = m.bytes;
    return out;
}

}  // namespace zb::test::modules::lzh_image
