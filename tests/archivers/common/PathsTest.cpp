#include "common/Paths.h"

#include <archiver_api.h>

#include <gtest/gtest.h>

namespace zb::arc {
namespace {

TEST(Paths, RenamingAmongTheOtherMembers)
{
    const std::vector<KeyedMember> members = {
        {"a.txt", false}, {"c.txt", false}, {"doc", true}, {"doc/b.txt", false}, {"img/p.png", false},
    };
    const struct {
        const char *from;
        const char *to;
        int32_t result;
        size_t index;
    } cases[] = {
        {"a.txt", "z.txt", ARCHIVER_OK, 0},
        {"a.txt", "a.txt", ARCHIVER_OK, 0},                // to itself
        {"a.txt", "doc/a.txt", ARCHIVER_OK, 0},            // into a folder
        {"a.txt", "new/deep/a.txt", ARCHIVER_OK, 0},
        {"c.txt", "c.txt/x.txt", ARCHIVER_OK, 1},          // the file itself is the one that moves
        {"missing.txt", "z.txt", ARCHIVER_ERROR_NOT_FIND_FILE, 0},
        {"a.txt", "c.txt", ARCHIVER_ERROR_ALREADY_EXIST, 0},
        {"a.txt", "doc", ARCHIVER_ERROR_ALREADY_EXIST, 0},
        {"a.txt", "c.txt/x.txt", ARCHIVER_ERROR_ALREADY_EXIST, 0},  // below a file
        {"a.txt", "img", ARCHIVER_ERROR_ALREADY_EXIST, 0},          // a folder of other members
        {"doc", "img", ARCHIVER_OK, 2},                              // a folder may stand for one
        {"doc", "c.txt/sub", ARCHIVER_ERROR_ALREADY_EXIST, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        size_t index = 99;
        EXPECT_EQ(PlaceRename(members, c.from, c.to, &index), c.result);
        if (c.result != ARCHIVER_ERROR_NOT_FIND_FILE)
            EXPECT_EQ(index, c.index);
    }
}

}  // namespace
}  // namespace zb::arc
