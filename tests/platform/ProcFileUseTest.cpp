#include "platform/linux/ProcFileUse.h"

#include "TempTree.h"

#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace zb {
namespace {

TEST(ProcFileUse, OpenOrLoadedFilesAreInUseOthersAreNot)
{
    test::TempTree tree;
    const ProcFileUse use;
    const QString closed = tree.file(QStringLiteral("closed.dll"), "x");
    EXPECT_FALSE(use.inUse(closed));
    EXPECT_FALSE(use.inUse(tree.path(QStringLiteral("missing.dll"))));

    // Open in this process (any process the user may see counts the same way).
    const QString open = tree.file(QStringLiteral("open.dll"), "x");
    {
        QFile file(open);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(use.inUse(open));
    }
    EXPECT_FALSE(use.inUse(open));

    // Loaded into this process: a copy of a module.
    const QString loaded = tree.path(QStringLiteral("unzip32.dll"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELKOBAR_RECORDING_MODULE), loaded));
    void *handle = dlopen(QFile::encodeName(loaded).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(use.inUse(loaded));
    dlclose(handle);
}

}  // namespace
}  // namespace zb
