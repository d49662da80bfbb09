/*
 * Checks how SourceCollector turns entry names and wildcards, taken relative to a base folder,
 * into the list of items to store. SourceOptions switch recursion, walk depth, folders, hidden
 * names, link handling, brackets, literal-first matching and absolute names. The fixture builds
 * one tree with files, hidden names, names holding "[" and "*", an empty folder and three links.
 * Each test sets options the way one archiver takes its sources and compares the collected names;
 * totalBytes and exclude are checked at the end.
 */
#include "common/SourceFiles.h"

#include "TestFolder.h"

#include <archiver_api.h>

#include <filesystem>
#include <gtest/gtest.h>

namespace zb::arc {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class SourceFilesTest : public ::testing::Test {
protected:
    SourceFilesTest()
    {
        root.write("base/a.txt", "aaaa");
        root.write("base/.hidden.txt", "h");
        root.write("base/[1].txt", "1");
        root.write("base/x*", "star");
        root.write("base/xa", "xa");
        root.write("base/dir/b.txt", "bb");
        root.write("base/dir/.dot/c.txt", "c");
        root.write("base/dir/sub/d.txt", "ddd");
        fs::create_directories(root / "base/empty");
        // The links have relative targets: one to a file, one to the folder "dir", and one to
        // nothing.
        fs::create_symlink("a.txt", root / "base/link-to-a");
        fs::create_directory_symlink("dir", root / "base/link-to-dir");
        fs::create_symlink("nowhere", root / "base/dangling");
    }

    // The items the entries give: folders end with "/", folders whose
    // content was taken too with "/+".
    Names collect(const SourceOptions &options, const Names &entries, int32_t *result = nullptr)
    {
        SourceCollector collector(root / "base/", options);
        const int32_t r = collector.addAll(entries);
        // With no result pointer, any non-OK result fails the test; failure() passes a pointer so
        // the code can be returned instead.
        if (result != nullptr)
            *result = r;
        else
            EXPECT_EQ(r, ARCHIVER_OK);
        Names names;
        for (const SourceItem &item : collector.items())
            names.push_back(item.name + (item.folder ? (item.walked ? "/+" : "/") : ""));
        return names;
    }

    int32_t failure(const SourceOptions &options, const Names &entries)
    {
        int32_t r = ARCHIVER_OK;
        collect(options, entries, &r);
        return r;
    }

    test::TestFolder root;
};

TEST_F(SourceFilesTest, WalksFilesFollowingLinks)
{
    // What Cab32 and Bga32 take.
    SourceOptions options;
    // Defaults take the top level only, with no folders and no hidden names. Links are followed,
    // so link-to-a counts as a file, while link-to-dir and dangling are left out.
    EXPECT_EQ(collect(options, {"*"}), (Names{"[1].txt", "a.txt", "link-to-a", "x*", "xa"}));
    options.recurse = true;
    EXPECT_EQ(collect(options, {"*"}),
              (Names{"[1].txt", "a.txt", "dir/b.txt", "dir/sub/d.txt", "link-to-a", "x*", "xa"}));
    options.folders = true;
    EXPECT_EQ(collect(options, {"dir/*", "empty"}),
              (Names{"dir/+", "dir/b.txt", "dir/sub/+", "dir/sub/d.txt", "empty/+"}));
    options.hidden = true;
    EXPECT_EQ(collect(options, {"dir"}), (Names{"dir/+", "dir/.dot/+", "dir/.dot/c.txt", "dir/b.txt", "dir/sub/+",
                                              "dir/sub/d.txt"}));

    SourceOptions plain;
    // A named link to a folder is that folder; wildcards and walks leave it out.
    EXPECT_EQ(collect(plain, {"link-to-dir"}), (Names{"link-to-dir/b.txt"}));
    EXPECT_EQ(collect(plain, {"link*"}), (Names{"link-to-a"}));
    // Followed, the dangling link leads to nothing, so the name is not found.
    EXPECT_EQ(failure(plain, {"dangling"}), ARCHIVER_ERROR_NOT_FIND_FILE);
    // Hidden names: taken when named, or by a wildcard that begins with ".".
    EXPECT_EQ(collect(plain, {"*.txt"}), (Names{"[1].txt", "a.txt"}));
    EXPECT_EQ(collect(plain, {".*"}), (Names{".hidden.txt"}));
    // The "./" prefix is dropped, the repeated a.txt is taken once, and the order follows the
    // entries.
    EXPECT_EQ(collect(plain, {"./.hidden.txt", "a.txt", "a.txt"}), (Names{".hidden.txt", "a.txt"}));
    // "[" is an ordinary character, "x*" a wildcard.
    EXPECT_EQ(failure(plain, {"[[]1].txt"}), ARCHIVER_ERROR_NOT_FIND_FILE);
    // The wildcard matches the file literally named "x*" as well as "xa".
    EXPECT_EQ(collect(plain, {"x*"}), (Names{"x*", "xa"}));
}

TEST_F(SourceFilesTest, KeepsLinksAsLinks)
{
    // What Tar32 takes.
    SourceOptions options;
    options.recurse = true;
    options.folders = true;
    options.links = Links::Keep;
    // With Links::Keep, links are items themselves: the dangling one is included and link-to-dir
    // is not walked.
    EXPECT_EQ(collect(options, {"*"}),
              (Names{"[1].txt", "a.txt", "dangling", "dir/+", "dir/b.txt", "dir/sub/+", "dir/sub/d.txt", "empty/+",
                     "link-to-a", "link-to-dir", "x*", "xa"}));
    EXPECT_EQ(collect(options, {"link-to-dir", "dangling"}), (Names{"link-to-dir", "dangling"}));
}

TEST_F(SourceFilesTest, ShallowFolders)
{
    // What Zip32j takes: folders alone unless -r; "*" and "dir/*" one level.
    SourceOptions options;
    options.folders = true;
    options.walk = Walk::Shallow;
    options.links = Links::Keep;
    options.brackets = true;
    EXPECT_EQ(collect(options, {"dir"}), (Names{"dir/"}));
    EXPECT_EQ(collect(options, {"dir/*"}), (Names{"dir/+", "dir/b.txt", "dir/sub/"}));
    // With brackets, "[[]1].txt" is the literal "[1].txt" and "[a].txt" is a class matching a.txt.
    EXPECT_EQ(collect(options, {"[[]1].txt", "[a].txt"}), (Names{"[1].txt", "a.txt"}));
    options.recurse = true;
    EXPECT_EQ(collect(options, {"dir"}), (Names{"dir/+", "dir/b.txt", "dir/sub/+", "dir/sub/d.txt"}));
}

TEST_F(SourceFilesTest, NoWalkLiteralNamesFirst)
{
    // What 7-zip32 hands to 7zz: top-level names, the program walks.
    SourceOptions options;
    options.walk = Walk::None;
    options.links = Links::Keep;
    options.hidden = true;
    options.literalFirst = true;
    options.absoluteMissing = true;
    // Walk::None lists top-level names only, hidden ones included, with folders left unwalked.
    EXPECT_EQ(collect(options, {"*"}), (Names{".hidden.txt", "[1].txt", "a.txt", "dangling", "dir/", "empty/",
                                            "link-to-a", "link-to-dir", "x*", "xa"}));
    // With literalFirst, "x*" names the existing file "x*" and no longer matches "xa".
    EXPECT_EQ(collect(options, {"dir/*", "x*", "link-to-dir"}), (Names{"dir/", "x*", "link-to-dir"}));
    EXPECT_EQ(failure(options, {"/a.txt"}), ARCHIVER_ERROR_NOT_FIND_FILE);
    SourceCollector collector(root / "base", options);
    ASSERT_EQ(collector.addAll({"dir", "a.txt"}), ARCHIVER_OK);
    // The total counts below dir although dir is not walked: b.txt 2 + .dot/c.txt 1 + sub/d.txt 3,
    // plus a.txt 4, gives 10.
    EXPECT_EQ(collector.totalBytes(), 2u + 1u + 3u + 4u);  // everything below dir, and a.txt
}

TEST_F(SourceFilesTest, FailuresAndExclusions)
{
    SourceOptions options;
    // A name that climbs out of the base is refused even though it leads back into it.
    EXPECT_EQ(failure(options, {"../base/a.txt"}), ARCHIVER_ERROR_UNSAFE_PATH);
    // One missing name fails the whole call, even after a.txt was found.
    EXPECT_EQ(failure(options, {"a.txt", "missing.txt"}), ARCHIVER_ERROR_NOT_FIND_FILE);
    EXPECT_EQ(failure(options, {"none*"}), ARCHIVER_ERROR_NOT_FIND_FILE);
    EXPECT_EQ(failure(options, {}), ARCHIVER_ERROR_NOT_FIND_FILE);
    EXPECT_EQ(failure(options, {"/a.txt"}), ARCHIVER_OK);  // taken from the base
    // A base folder that does not exist gives NOT_EXIST rather than NOT_FIND_FILE.
    EXPECT_EQ(SourceCollector(root / "nowhere", options).addAll({"*"}), ARCHIVER_ERROR_NOT_EXIST);

    SourceCollector collector(root / "base", options);
    // Exclusion is by full path.
    collector.exclude(root / "base/a.txt");
    ASSERT_EQ(collector.addAll({"*"}), ARCHIVER_OK);
    Names names;
    for (const SourceItem &item : collector.items())
        names.push_back(item.name);
    EXPECT_EQ(names, (Names{"[1].txt", "x*", "xa"}));  // the link to a.txt is a.txt too
    // The total is 1 for [1].txt, 4 for x* and 2 for xa.
    EXPECT_EQ(collector.totalBytes(), 1u + 4u + 2u);
}

}  // namespace
}  // namespace zb::arc
