#pragma once
// Unzip32 and Zip32j loaded as the program loads them, a temporary folder,
// and ZIP files written with libzip for cases no tool would make.

#include "ModuleFixture.h"

#include <QString>
#include <climits>

namespace zb::test::modules {

// Unzip32 is the fixture's module; Zip32j is loaded beside it.
class ZipTest : public ModuleTest {
protected:
    ZipTest()
        : ModuleTest(ArchiverPrefix::UnZip, ZB_UNZIP32_MODULE),
          zip(ArchiverPrefix::Zip, QStringLiteral(ZB_ZIP32J_MODULE))
    {
    }

    void SetUp() override
    {
        ModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(zip.load()) << zip.loadError().toStdString();
    }

    void TearDown() override
    {
        ModuleTest::TearDown();
        zip.setHostCallbacks(nullptr);
    }

    // <switches>"<archive>" "<base>/" "@<rsp>", switches as "-r -S -D -6 ".
    int32_t create(const std::string &switches, const fs::path &archive, const fs::path &base,
                   const std::vector<std::string> &entries, void *owner = nullptr)
    {
        return zip.run(owner, QString::fromStdString(switches + paths(archive, base, &entries, "create.tmp"))).value_or(INT32_MIN);
    }

    // -d -q "<archive>" "@<rsp>"
    int32_t remove(const fs::path &archive, const std::vector<std::string> &entries)
    {
        return zip.run(nullptr, QString::fromStdString("-d -q " + archiveAndList(archive, entries, "delete.tmp"))).value_or(INT32_MIN);
    }

    // <switches>"<archive>" "<dest>/" ["@<list>"], switches as "-x -n -a ".
    int32_t extract(const std::string &switches, const fs::path &archive, const fs::path &dest,
                    const std::vector<std::string> *list = nullptr, void *owner = nullptr)
    {
        return run(switches + paths(archive, dest, list), owner);
    }

    ArchiverModule &unzip = module;
    ArchiverModule zip;
};

// The fixture under the name of each test program.
class UnzipTest : public ZipTest {};
class Zip32jTest : public ZipTest {};

// One entry of a ZIP written with libzip. unixMode 0 leaves the attributes
// alone; S_IFLNK | 0777 makes a symbolic link whose target is data.
struct ZipMember {
    std::string name;
    std::string data;
    uint32_t unixMode = 0;
};
void WriteZip(const fs::path &path, const std::vector<ZipMember> &members);

// The data of an entry as stored (compressed, encrypted), to see that it was
// copied untouched.
std::string StoredBytes(const fs::path &archive, const std::string &name);
// Whether an entry's name carries the UTF-8 flag.
bool Utf8Flagged(const fs::path &archive, const std::string &name);

// A tree as Snapshot describes it, of a folder that must be there.
std::map<std::string, std::string> Tree(const fs::path &root);

// Whether two trees are equal; when not, the names that differ (the
// contents are left out of the message: they may be large).
::testing::AssertionResult SameTree(const fs::path &actual, const fs::path &expected);

// The file names in a folder, the temporary files of any writer included.
std::vector<std::string> FolderNames(const fs::path &folder);

}  // namespace zb::test::modules
