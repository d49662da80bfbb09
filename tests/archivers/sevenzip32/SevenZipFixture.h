#pragma once
// The 7-zip32 module loaded as the program loads it, in a temporary folder,
// with the command lines the program sends.

#include "ModuleFixture.h"

#include <QString>

#include <cstdlib>

namespace zb::test::modules {

class SevenZipTest : public ModuleTest {
protected:
    SevenZipTest() : ModuleTest(ArchiverPrefix::SevenZip, ZB_SEVENZIP32_MODULE) {}

    void SetUp() override
    {
        ModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(RequireTool("7zz")) << "the 7zip package (7zz) is needed";
    }

    // <switches>"<archive>" "<base>/" "@<rsp>", switches as "a -t7z -r0 -mx=5 ".
    int32_t create(const std::string &switches, const fs::path &archive, const fs::path &base,
                   const std::vector<std::string> &entries)
    {
        return run(switches + paths(archive, base, &entries, "create.tmp"));
    }

    // <switches>"<archive>" "@<rsp>", switches as "d -hide -ms=off ".
    int32_t remove(const std::string &switches, const fs::path &archive, const std::vector<std::string> &entries)
    {
        return run(switches + archiveAndList(archive, entries, "delete.tmp"));
    }

    // <switches>"<archive>" "<dest>/" ["@<list>"], switches as "x -aos ".
    int32_t extract(const std::string &switches, const fs::path &archive, const fs::path &dest,
                    const std::vector<std::string> *list = nullptr, void *owner = nullptr)
    {
        return run(switches + paths(archive, dest, list), owner);
    }

    int32_t type(const fs::path &archive) { return module.getArchiveType(QString::fromStdString(archive.string())); }

    // The 64-bit compressed total; std::nullopt when the call fails.
    std::optional<int64_t> compressedTotal(const fs::path &archive, uint32_t *total32 = nullptr)
    {
        void *h = module.openArchive(nullptr, QString::fromStdString(archive.string()), 0);
        if (h == nullptr)
            return std::nullopt;
        int64_t size = 0;
        const bool ok = module.getArcCompressedSizeEx(h, &size);
        if (total32 != nullptr)
            *total32 = module.getArcCompressedSize(h);
        module.closeArchive(h);
        return ok ? std::optional<int64_t>(size) : std::nullopt;
    }

    std::set<std::string> names(const fs::path &archive)
    {
        const std::vector<std::string> v = ListNames(module, archive);
        return {v.begin(), v.end()};
    }

    // 7zz as a reference tool; its exit code.
    int sevenZip(const std::vector<std::string> &args, const fs::path &cwd = {}, std::string *output = nullptr)
    {
        std::vector<std::string> argv = {"7zz"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, cwd, output);
    }

    // A tree with Japanese names, nested and empty folders, names with
    // blanks, brackets and a leading "-".
    std::map<std::string, std::string> writeTree(const fs::path &root)
    {
        const std::map<std::string, std::string> files = {
            {"readme.txt", "read me\n"},
            {"日本語のファイル.txt", "日本語の内容\n"},
            {"資料/報告書.txt", std::string(5000, 'x') + "報告"},
            {"資料/深い/階層/データ.bin", NoiseBytes(40000, 7)},
            {"with space.txt", "blank"},
            {"[1].txt", "bracket"},
            {"-minus.txt", "minus"},
            {"zero.txt", ""},
        };
        for (const auto &[name, content] : files)
            WriteFile(root / name, content);
        fs::create_directories(root / "空のフォルダ");
        fs::create_directories(root / "資料/empty");
        return Snapshot(root);
    }
};

// Sets PATH for one scope.
class ScopedPath {
public:
    explicit ScopedPath(const std::string &value)
    {
        const char *old = getenv("PATH");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath()
    {
        if (had_)
            setenv("PATH", old_.c_str(), 1);
        else
            unsetenv("PATH");
    }

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace zb::test::modules
