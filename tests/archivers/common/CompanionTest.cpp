#include "common/Companion.h"

#include <gtest/gtest.h>

#include <string>

namespace zb::arc {
namespace {

TEST(Companion, AMissingCompanionIsLookedForBesideTheCodeOnly)
{
    Companion companion("zb-no-such-companion.dll");
    int bound = 0;
    const auto bind = [&bound](const Companion &) {
        ++bound;
        return true;
    };
    EXPECT_EQ(companion.load(bind), Companion::Status::Missing);
    EXPECT_FALSE(companion.loaded());
    EXPECT_EQ(bound, 0);
    // Beside the program that holds this code (here the test program).
    const std::string &path = companion.path();
    EXPECT_TRUE(path.ends_with("/tests/archivers/zb-no-such-companion.dll")) << path;
    EXPECT_TRUE(path.starts_with("/")) << path;
    EXPECT_FALSE(companion.error().empty());
    // Looked for again at the next load.
    EXPECT_EQ(companion.load(bind), Companion::Status::Missing);
}

}  // namespace
}  // namespace zb::arc
