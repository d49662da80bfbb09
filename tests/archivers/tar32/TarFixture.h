#pragma once
// The Tar32 module loaded as the program loads it, in a temporary folder.

#include "ModuleTestSupport.h"

#include <QString>
#include <gtest/gtest.h>

namespace zb::test::modules {

class TarTest : public ::testing::Test {
protected:
    TarTest() : module(ArchiverPrefix::Tar, QStringLiteral(ZB_TAR32_MODULE)) {}

    void SetUp() override { ASSERT_TRUE(module.load()) << module.loadError().toStdString(); }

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

    // -c -v [switches] "<archive>" "<base>/" "@<rsp>"
    int32_t create(const fs::path &archive, const fs::path &base, const std::vector<std::string> &entries,
                   const std::string &switches = "")
    {
        return run("-c -v " + switches + Quoted(archive) + " " + QuotedFolder(base) + " \"@"
                   + listFile(entries, "create.tmp").string() + "\"");
    }

    // [switches] -xvaf "<archive>" "<dest>/" ["@<list>"]
    int32_t extract(const fs::path &archive, const fs::path &dest, const std::string &switches = "",
                    const std::vector<std::string> *list = nullptr, void *owner = nullptr)
    {
        std::string line = switches + "-xvaf " + Quoted(archive) + " " + QuotedFolder(dest);
        if (list != nullptr)
            line += " \"@" + listFile(*list).string() + "\"";
        return run(line, owner);
    }

    int32_t type(const fs::path &archive) { return module.getArchiveType(QString::fromStdString(archive.string())); }
    int32_t check(const fs::path &archive, int32_t mode = 0)
    {
        return module.checkArchive(QString::fromStdString(archive.string()), mode);
    }
    int32_t count(const fs::path &archive) { return module.getFileCount(QString::fromStdString(archive.string())); }

    TempDir dir;
    ArchiverModule module;
};

}  // namespace zb::test::modules
