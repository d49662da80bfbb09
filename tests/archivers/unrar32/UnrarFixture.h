#pragma once
// The Unrar32 module (with its engine beside it) loaded as the program loads
// it, a temporary folder, and the corpus.

#include "ModuleTestSupport.h"

#include <QString>
#include <gtest/gtest.h>

namespace zb::test::modules {

inline const fs::path kCorpus = ZB_CORPUS_DIR;

// A tree as Snapshot() gives it, with each path taken as it lies under root
// (Snapshot's fs::relative resolves symbolic links, so a link to a file in
// the same folder is reported as that file).
inline std::map<std::string, std::string> Tree(const fs::path &root)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink())
            tree[relative] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[relative] = "folder";
        else
            tree[relative] = "file:" + ReadFile(it->path());
    }
    return tree;
}
inline const char *const kMultiPrefix = "test_read_format_rar5_multiarchive.part0";

class UnrarTest : public ::testing::Test {
protected:
    UnrarTest() : module(ArchiverPrefix::Unrar, QStringLiteral(ZB_UNRAR32_MODULE)) {}

    void SetUp() override { ASSERT_TRUE(module.load()) << module.loadError().toStdString(); }

    int32_t run(const std::string &commandLine, void *owner = nullptr)
    {
        return module.run(owner, QString::fromStdString(commandLine));
    }

    // A list file as the program writes it: each entry quoted and followed
    // by CR LF, the writer's own CR LF at the end.
    fs::path listFile(const std::vector<std::string> &entries)
    {
        std::string text;
        for (const std::string &e : entries)
            text += "\"" + e + "\"\r\n";
        text += "\r\n";
        const fs::path path = dir / ("list" + std::to_string(++lists_) + ".tmp");
        WriteFile(path, text);
        return path;
    }

    // <switches>"<archive>" "<dest>/" ["@<list>"]
    int32_t extract(const std::string &switches, const fs::path &archive, const fs::path &dest,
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

    // The corpus volume set, copied (the corpus stays read-only), as
    // <stem>.part01.rar ... .part05.rar in folder.
    std::vector<fs::path> copyVolumeSet(const fs::path &folder)
    {
        fs::create_directories(folder);
        std::vector<fs::path> parts;
        for (int i = 1; i <= 5; ++i) {
            const std::string name = kMultiPrefix + std::to_string(i) + ".rar";
            parts.push_back(folder / name);
            fs::copy_file(kCorpus / name, parts.back());
        }
        return parts;
    }

    TempDir dir;
    ArchiverModule module;

private:
    int lists_ = 0;
};

}  // namespace zb::test::modules
