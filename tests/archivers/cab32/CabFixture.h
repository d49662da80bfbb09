#pragma once
// The Cab32 module loaded as the program loads it, in a temporary folder,
// with cabinets written by the cabinet codec for the cases no proper tool
// would write.

#include "ModuleTestSupport.h"
#include "cab/CabinetWriter.h"

#include <QString>
#include <gtest/gtest.h>

#include <utility>

namespace zb::test::modules {

class CabTest : public ::testing::Test {
protected:
    CabTest() : module(ArchiverPrefix::Cab, QStringLiteral(ZB_CAB32_MODULE)) {}

    void SetUp() override { ASSERT_TRUE(module.load()) << module.loadError().toStdString(); }
    void TearDown() override { module.setHostCallbacks(nullptr); }

    int32_t run(const std::string &commandLine, void *owner = nullptr)
    {
        return module.run(owner, QString::fromStdString(commandLine));
    }

    // A response or list file as the program writes it: each entry quoted,
    // CR LF separated.
    fs::path listFile(const std::vector<std::string> &entries, const std::string &name = "list.tmp")
    {
        std::string text;
        for (const std::string &e : entries)
            text += "\r\n\"" + e + "\"";
        text += "\r\n";
        const fs::path path = dir / name;
        WriteFile(path, text);
        return path;
    }

    // <switches>"<archive>" "<base>/" "@<rsp>"; switches end with a blank.
    int32_t create(const fs::path &archive, const fs::path &base, const std::vector<std::string> &entries,
                   const std::string &switches = "-a -r -mz ")
    {
        return run(switches + Quoted(archive) + " " + QuotedFolder(base) + " \"@"
                   + listFile(entries, "create.tmp").string() + "\"");
    }

    // <switches>"<archive>" "<dest>/" ["@<list>"]
    int32_t extract(const fs::path &archive, const fs::path &dest, const std::string &switches = "-x ",
                    const std::vector<std::string> *list = nullptr, void *owner = nullptr)
    {
        std::string line = switches + Quoted(archive) + " " + QuotedFolder(dest);
        if (list != nullptr)
            line += " \"@" + listFile(*list).string() + "\"";
        return run(line, owner);
    }

    int32_t check(const fs::path &archive, int32_t mode = 0)
    {
        return module.checkArchive(QString::fromStdString(archive.string()), mode);
    }
    int32_t count(const fs::path &archive) { return module.getFileCount(QString::fromStdString(archive.string())); }

    TempDir dir;
    ArchiverModule module;
};

// A cabinet written by the codec with the names exactly as given (raw bytes,
// "\" between folders).
inline void WriteCabinet(const fs::path &path, const std::vector<std::pair<std::string, std::string>> &files,
                         cab::Compression compression = cab::Compression::MsZip)
{
    cab::WriterOptions options;
    options.compression = compression;
    cab::CabinetWriter writer(path, options);
    for (const auto &[name, data] : files) {
        cab::FileEntry entry;
        entry.name = name;
        entry.dosDate = (44 << 9) | (1 << 5) | 2;  // 2024-01-02
        entry.attributes = cab::kAttribArchive;
        writer.addFile(entry, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(data.data()), data.size()));
    }
    writer.finish();
}

}  // namespace zb::test::modules
