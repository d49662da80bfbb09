#pragma once
// GZA and BZA archives of raw members written by the GZA/BZA codec, for the
// cases no proper tool would write, and the members of an archive image.

#include "bga/BgaArchive.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zb::test::modules::bga_image {

// A member as the codec writes it, names raw (CP932, "\" between folders).
struct RawMember {
    std::string dirName;
    std::string fileName;
    std::string data;
    bool directory = false;
    uint8_t attributes = bga::kAttrArchive;
};

inline std::string RawArchive(const std::vector<RawMember> &members, bga::Method method = bga::Method::Gzip)
{
    bga::MemoryOutput out;
    for (const RawMember &m : members) {
        if (m.directory) {
            bga::WriteDirectory(out, method, m.dirName, 0x5822, 0);
            continue;
        }
        bga::NewMember n;
        n.method = method;
        n.level = 6;
        n.dirName = m.dirName;
        n.fileName = m.fileName;
        n.dosDate = 0x5822;  // 2024-01-02
        n.attributes = m.attributes;
        bga::WriteMember(out, n, bga::MemorySource(std::span<const uint8_t>(
                                     reinterpret_cast<const uint8_t *>(m.data.data()), m.data.size())));
    }
    return std::string(out.bytes().begin(), out.bytes().end());
}

// The members of an archive image, each with its bytes (header and data).
struct ImageMember {
    bga::Member member;
    std::string bytes;
    std::string data;
};

inline std::vector<ImageMember> ImageMembers(const std::string &image, uint64_t start = 0)
{
    const bga::MemoryInput input(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(image.data()), image.size()));
    std::vector<ImageMember> out;
    for (const bga::Member &m : bga::ScanMembers(input, start).members)
        out.push_back({m, image.substr(m.offset, m.end() - m.offset),
                       image.substr(m.dataOffset(), m.header.compressedSize)});
    return out;
}

}  // namespace zb::test::modules::bga_image
