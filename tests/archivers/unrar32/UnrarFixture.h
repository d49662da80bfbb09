#pragma once
// The Unrar32 module (with its engine beside it) loaded as the program loads
// it, a temporary folder, and the corpus.

#include "ModuleFixture.h"

namespace zb::test::modules {

inline const fs::path kCorpus = ZB_CORPUS_DIR;
inline const char *const kMultiPrefix = "test_read_format_rar5_multiarchive.part0";

class UnrarTest : public ModuleTest {
protected:
    UnrarTest() : ModuleTest(ArchiverPrefix::Unrar, ZB_UNRAR32_MODULE) {}

    // A list file written the other way the program may write one: each
    // entry quoted and followed by CR LF, the writer's own CR LF at the end.
    fs::path unrarList(const std::vector<std::string> &entries)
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
        std::string line = switches + paths(archive, dest, nullptr);
        if (list != nullptr)
            line += " \"@" + unrarList(*list).string() + "\"";
        return run(line, owner);
    }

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

private:
    int lists_ = 0;
};

}  // namespace zb::test::modules
