#pragma once
// The Bga32 module loaded as the program loads it, in a temporary folder,
// with archives of raw members written by the GZA/BZA codec for the cases no
// proper tool would write.

#include "ModuleFixture.h"
#include "bga/BgaArchive.h"

namespace zb::test::modules {

class BgaTest : public ModuleTest {
protected:
    BgaTest() : ModuleTest(ArchiverPrefix::Bga, ZB_BGA32_MODULE) {}

    // a <switches>"<archive>" "<base>/" "@<rsp>"
    int32_t add(const fs::path &archive, const fs::path &base, const std::vector<std::string> &entries,
                const std::string &switches = "a -n- -a -r -m1 -l6 ")
    {
        return run(switches + paths(archive, base, &entries, "create.tmp"));
    }

    // x <switches>"<archive>" "<dest>/" ["@<list>"]
    int32_t extract(const fs::path &archive, const fs::path &dest, const std::string &switches = "x -a ",
                    const std::vector<std::string> *list = nullptr, void *owner = nullptr)
    {
        return run(switches + paths(archive, dest, list), owner);
    }

    int32_t erase(const fs::path &archive, const std::vector<std::string> &entries)
    {
        return run("d -i " + archiveAndList(archive, entries, "delete.tmp"));
    }

    int32_t renameMember(const fs::path &archive, const std::string &from, const std::string &to)
    {
        return run("n " + Quoted(archive) + " \"" + from + "\" \"-f" + to + "\"");
    }
};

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

}  // namespace zb::test::modules
