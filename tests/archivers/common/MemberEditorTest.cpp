/*
 * Tests MemberEditor, which rewrites an archive through an ArchiveRewrite on its path. The new
 * file holds the program part, kept or replaced members, additions, an end mark and the tail, in
 * that order. OldArchive writes a small file and describes its layout as an EditedArchive of byte
 * offsets. Writes and EndMark append text and pass a failed write to StopWith. DeleteMembers and
 * RenameMember work on the same layout. PlanAdditions decides which source items replace members
 * and which go at the end.
 */
#include "common/MemberEditor.h"

#include "TestFolder.h"
#include "common/NamePattern.h"

#include <archiver_api.h>

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zb::arc {
namespace {

namespace fs = std::filesystem;

// An archive of three members between a program and a tail, in a file:
// "PROG" "[a]" "[dir/]" "[dir/b]" "|" "TAIL" ("|" standing for an end mark
// the format writes again).
class OldArchive {
public:
    explicit OldArchive(const test::TestFolder &folder) : path_(folder.write("old.arc", "PROG[a][dir/][dir/b]|TAIL"))
    {
        archive_.fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        // In the 25-byte file the members run from byte 4 to 20. Byte 20 is the old end mark,
        // which is not copied, and the tail starts at 21.
        archive_.start = 4;
        archive_.members = {{"a", "a", false, 4, 7}, {"dir/", "dir", true, 7, 13}, {"dir/b", "dir/b", false, 13, 20}};
        archive_.tail = 21;
        archive_.size = 25;
    }
    ~OldArchive() { ::close(archive_.fd); }
    const std::string &path() const { return path_; }
    const EditedArchive &edited() const { return archive_; }

private:
    std::string path_;
    EditedArchive archive_;
};

void EndMark(ArchiveRewrite &out)
{
    if (!out.write("|", 1))
        StopWith(out);
}

MemberEditor::Writer Writes(std::string text)
{
    return [text](ArchiveRewrite &out) {
        if (!out.write(text.data(), text.size()))
            StopWith(out);
    };
}

TEST(MemberEditor, WritesProgramMembersAdditionsEndAndTailInOrder)
{
    test::TestFolder folder;
    const OldArchive old(folder);
    MemberEditor editor(&old.edited());
    // Member 0 is rewritten by its writer, member 2 is dropped, and [new] follows the kept
    // members; EndMark then writes the mark before the tail.
    editor.replace(0, Writes("[A]"));
    editor.leaveOut(2);
    editor.add(Writes("[new]"));
    ArchiveRewrite rewrite(old.path());
    ASSERT_EQ(rewrite.open(), ARCHIVER_OK);
    ASSERT_EQ(editor.write(rewrite, EndMark), ARCHIVER_OK);
    EXPECT_EQ(test::ReadAll(old.path()), "PROG[A][dir/][new]|TAIL");

    // A new archive: the additions and the end.
    MemberEditor fresh(nullptr);
    fresh.add(Writes("[x]"));
    ArchiveRewrite created(folder / "new.arc");
    ASSERT_EQ(created.open(), ARCHIVER_OK);
    ASSERT_EQ(fresh.write(created, EndMark), ARCHIVER_OK);
    EXPECT_EQ(test::ReadAll(folder / "new.arc"), "[x]|");
}

TEST(MemberEditor, AStoppedWriterLeavesTheArchiveAsItWas)
{
    test::TestFolder folder;
    const OldArchive old(folder);
    MemberEditor editor(&old.edited());
    // A writer stops the rewrite by throwing Stopped, and write returns its code.
    editor.replace(1, [](ArchiveRewrite &) { throw Stopped{ARCHIVER_ERROR_USER_CANCEL}; });
    {
        ArchiveRewrite rewrite(old.path());
        ASSERT_EQ(rewrite.open(), ARCHIVER_OK);
        EXPECT_EQ(editor.write(rewrite, EndMark), ARCHIVER_ERROR_USER_CANCEL);
    }
    // The archive is unchanged, and only old.arc remains in the folder, so nothing from the
    // stopped rewrite is left behind.
    EXPECT_EQ(test::ReadAll(old.path()), "PROG[a][dir/][dir/b]|TAIL");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(MemberEditor, DeletionsAndRenames)
{
    struct Case {
        const char *label;
        std::vector<std::string> deleted;  // patterns; empty for the rename of "a" to renameTo
        const char *renameTo;
        int32_t result;
        const char *after;  // nullptr: the archive is gone
    };
    const Case cases[] = {
        {"one member", {"dir/b"}, nullptr, ARCHIVER_OK, "PROG[a][dir/]|TAIL"},
        {"a folder and what is in it", {"dir/*"}, nullptr, ARCHIVER_OK, "PROG[a]|TAIL"},
        {"nothing that is there", {"zzz"}, nullptr, ARCHIVER_ERROR_NOT_FIND_FILE, "PROG[a][dir/][dir/b]|TAIL"},
        {"every member", {"*"}, nullptr, ARCHIVER_OK, nullptr},
        {"a rename", {}, "c", ARCHIVER_OK, "PROG(c)[dir/][dir/b]|TAIL"},
        {"a rename onto another member", {}, "dir/b", ARCHIVER_ERROR_ALREADY_EXIST, "PROG[a][dir/][dir/b]|TAIL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        test::TestFolder folder;
        const OldArchive old(folder);
        int32_t result;
        if (c.renameTo == nullptr) {
            const NameFilter filter(c.deleted, PatternOptions{false, true});
            result = DeleteMembers(old.path(), old.edited(), filter, EndMark);
        } else {
            // The callback gets the member's index and returns the writer for the renamed member;
            // a name already in the archive is refused and nothing changes.
            result = RenameMember(old.path(), old.edited(), "a", c.renameTo,
                                  [&](size_t) { return Writes("(" + std::string(c.renameTo) + ")"); }, EndMark);
        }
        EXPECT_EQ(result, c.result);
        if (c.after != nullptr)
            EXPECT_EQ(test::ReadAll(old.path()), c.after);
        else
            EXPECT_FALSE(fs::exists(old.path()));
    }
}

TEST(MemberEditor, AdditionsReplaceByNameOrFollow)
{
    test::TestFolder folder;
    const OldArchive old(folder);
    SourceItems items(4);
    items[0].name = "dir";  // there already: stays
    items[0].folder = true;
    items[1].name = "dir/b";  // not newer: stays
    items[1].st.st_size = 5;
    items[2].name = "a";  // replaces
    items[2].st.st_size = 7;
    items[3].name = "c";  // follows
    items[3].st.st_size = 11;
    // The callback decides whether an item replaces its existing member; here dir/b is judged not
    // newer.
    const Additions plan = PlanAdditions(&old.edited(), items, [](const SourceItem &item, size_t) {
        return item.name != "dir/b";
    });
    // replacing has one slot per old member, holding the index of the item that replaces it or
    // kNone; the folder already present is neither replaced nor appended.
    EXPECT_EQ(plan.replacing, (std::vector<size_t>{2, Additions::kNone, Additions::kNone}));
    EXPECT_EQ(plan.appending, (std::vector<size_t>{3}));
    // total sums the sizes of items to be written: 7 for a plus 11 for c.
    EXPECT_EQ(plan.total, 18u);

    const Additions fresh = PlanAdditions(nullptr, items, [](const SourceItem &, size_t) { return true; });
    EXPECT_TRUE(fresh.replacing.empty());
    EXPECT_EQ(fresh.appending, (std::vector<size_t>{0, 1, 2, 3}));
    // With no old archive every item is appended, and the total is 0 + 5 + 7 + 11.
    EXPECT_EQ(fresh.total, 23u);
}

}  // namespace
}  // namespace zb::arc
