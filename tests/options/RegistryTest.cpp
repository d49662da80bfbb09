/*
 * Checks reading and writing text values of a classes root held in memory, where each map key
 * joins the key path and the value name with '|' and an empty value name stands for the default
 * value. A read that finds nothing returns an empty string, and a failed write returns false.
 */
#include "options/Registry.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

TEST(Registry, ReadRegistryText)
{
    test::MemoryClassesRoot classes;
    classes.values[QStringLiteral(".lzh|")] = QStringLiteral("Zelkobar.Archive");
    classes.values[QStringLiteral("K|nul")] = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    classes.values[QStringLiteral("K|long")] = QString(1022, QLatin1Char('x'));
    classes.values[QStringLiteral("K|toolong")] = QString(1023, QLatin1Char('x'));
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    EXPECT_EQ(ReadRegistryText(classes, root, QStringLiteral(".lzh"), {}), QStringLiteral("Zelkobar.Archive"));
    EXPECT_EQ(ReadRegistryText(classes, root, QStringLiteral(".zip"), {}), QString());
    // Reading ends at the first NUL character, so only the text before it is returned.
    EXPECT_EQ(ReadRegistryText(classes, root, QStringLiteral("K"), QStringLiteral("nul")), QStringLiteral("before"));
    EXPECT_EQ(ReadRegistryText(classes, root, QStringLiteral("K"), QStringLiteral("long")).size(), 1022);
    // 1022 characters come back whole but 1023 give an empty string, so the readable length ends
    // between the two.
    EXPECT_EQ(ReadRegistryText(classes, root, QStringLiteral("K"), QStringLiteral("toolong")), QString());
}

TEST(Registry, WriteRegistryText)
{
    test::MemoryClassesRoot classes;
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    EXPECT_TRUE(WriteRegistryText(classes, root, QStringLiteral("Zelkobar.Archive\\shell\\open"), {},
                                  QStringLiteral("Zelkobarで解凍")));
    EXPECT_EQ(ReadRegistryText(classes, root, QStringLiteral("Zelkobar.Archive\\shell\\open"), {}),
              QStringLiteral("Zelkobarで解凍"));
    classes.failWrites = true;
    // With failWrites set, the write reports false instead of storing.
    EXPECT_FALSE(WriteRegistryText(classes, root, QStringLiteral(".zip"), {}, QStringLiteral("x")));
}

}  // namespace
}  // namespace zb
