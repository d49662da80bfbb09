// Changing archives: adding, updating, deleting, encrypting, stubs.

#include "ZipFixture.h"

#include <sys/time.h>

namespace zb::test::modules {
namespace {

// Only the address is used, as the non-null owner argument of the calls made while host callbacks
// are installed; the value itself is not read in this file.
int owner = 0;

// Sets both the access and the modification time to t in whole seconds; the update test needs it
// after each WriteFile, because writing a file gives it the current time.
void SetTime(const fs::path &path, time_t t)
{
    const struct timeval times[2] = {{t, 0}, {t, 0}};
    utimes(path.c_str(), times);
}

// Takes its argument by value and returns the sorted copy, so listings can be compared without
// depending on the order the archive keeps its entries in.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(Zip32jTest, AddingKeepsTheOtherEntriesAsTheyWere)
{
    const fs::path tree = dir / "tree";
    WriteFile(tree / "keep/one.txt", std::string(30000, '1'));
    WriteFile(tree / "keep/two.bin", NoiseBytes(30000, 2));
    const fs::path archive = dir / "a.zip";
    ASSERT_EQ(create("-r -D -9 ", archive, tree, {"*"}), ARCHIVER_OK);
    // The raw stored bytes are kept, not the extracted text. Equal bytes after the second run show
    // that the old entries were copied across; equal text alone would not show that.
    const std::string one = StoredBytes(archive, "keep/one.txt");
    const std::string two = StoredBytes(archive, "keep/two.bin");

    // Added at another level: the old entries are not packed again.
    WriteFile(tree / "new/三.txt", std::string(30000, '3'));
    ASSERT_EQ(create("-r -D -1 ", archive, tree, {"new/*"}), ARCHIVER_OK);
    // All three names must be present, the non-ASCII one included, so the second run added to the
    // archive rather than replacing it.
    EXPECT_EQ(Sorted(ListNames(unzip, archive)), Sorted({"keep/one.txt", "keep/two.bin", "new/三.txt"}));
    EXPECT_EQ(StoredBytes(archive, "keep/one.txt"), one);
    EXPECT_EQ(StoredBytes(archive, "keep/two.bin"), two);
    ASSERT_EQ(extract("-x -n -a ", archive, dir / "out"), ARCHIVER_OK);
    // The tree now holds the old and the new files, so this also checks that the added entry
    // extracts under its own folder.
    EXPECT_TRUE(SameTree(dir / "out", tree));
}

TEST_F(Zip32jTest, UpdateReplacesOnlyWithNewerFiles)
{
    const fs::path tree = dir / "tree";
    // A fixed time in the past. Both files get it before the archive is made, so their entries
    // carry the same time.
    const time_t then = 1600000000;
    WriteFile(tree / "older.txt", "v1");
    WriteFile(tree / "newer.txt", "v1");
    SetTime(tree / "older.txt", then);
    SetTime(tree / "newer.txt", then);
    const fs::path archive = dir / "u.zip";
    ASSERT_EQ(create("-r -D -6 ", archive, tree, {"*"}), ARCHIVER_OK);
    // Each case writes v2 into both files, with older.txt dated an hour before the entries and
    // newer.txt an hour after; only the switches differ.
    const struct {
        const char *name;
        const char *switches;
        const char *older;  // content of older.txt in the archive afterwards
    } cases[] = {{"-u keeps an entry the file is not newer than", "-u -r -D -6 ", "v1"},
                 {"without -u every same-named entry is replaced", "-r -D -6 ", "v2"}};
    // The cases share one archive, so the second case runs against what the first left. There
    // older.txt is still v1 and newer.txt and added.txt are already in, so only older.txt can
    // change.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(tree / "older.txt", "v2");
        // WriteFile resets the time to now, so SetTime must come after it. An hour either side of
        // the entry time leaves no doubt about which file is newer.
        SetTime(tree / "older.txt", then - 3600);
        WriteFile(tree / "newer.txt", "v2");
        SetTime(tree / "newer.txt", then + 3600);
        // A name not yet in the archive is added whatever the switches.
        WriteFile(tree / "added.txt", "new");
        ASSERT_EQ(create(c.switches, archive, tree, {"*"}), ARCHIVER_OK);
        const fs::path out = dir / "out";
        // Without this, files extracted by the previous case could satisfy the reads below.
        fs::remove_all(out);
        ASSERT_EQ(extract("-x -n -a ", archive, out), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(out / "older.txt"), c.older);
        EXPECT_EQ(ReadFile(out / "newer.txt"), "v2");
        EXPECT_EQ(ReadFile(out / "added.txt"), "new");
    }
}

TEST_F(Zip32jTest, DeleteKeepsTheRestAsItWas)
{
    const fs::path tree = dir / "tree";
    // "doc/" and "docs/" share a prefix, and "a1.txt" would match "a[1].txt" if the brackets were
    // read as a class. The deletions below must hit only the first of each pair.
    WriteFile(tree / "doc/a.txt", std::string(20000, 'a'));
    WriteFile(tree / "doc/img/p.bin", NoiseBytes(20000, 3));
    WriteFile(tree / "docs/x.txt", std::string(20000, 'x'));
    WriteFile(tree / "a[1].txt", "bracket");
    WriteFile(tree / "a1.txt", "one");
    WriteFile(tree / "top.txt", std::string(20000, 't'));
    const fs::path archive = dir / "d.zip";
    // Made without -D, so folder entries exist; that is why "docs/" is still listed after the
    // deletion.
    ASSERT_EQ(create("-r -6 ", archive, tree, {"*"}), ARCHIVER_OK);
    const std::string x = StoredBytes(archive, "docs/x.txt");
    const std::string top = StoredBytes(archive, "top.txt");

    // As the program sends them: "dir/*" for a folder, names unescaped.
    ASSERT_EQ(remove(archive, {"doc/*", "a[1].txt"}), ARCHIVER_OK);
    EXPECT_EQ(Sorted(ListNames(unzip, archive)), Sorted({"docs/", "docs/x.txt", "a1.txt", "top.txt"}));
    EXPECT_EQ(StoredBytes(archive, "docs/x.txt"), x);
    EXPECT_EQ(StoredBytes(archive, "top.txt"), top);
    // A non-zero result from check is what these tests expect of a readable archive.
    EXPECT_NE(check(archive, 1), 0);

    // Nothing matched: an error, the archive unchanged.
    const std::string before = ReadFile(archive);
    EXPECT_EQ(remove(archive, {"missing.txt"}), ARCHIVER_ERROR_NOT_FIND_FILE);
    // Compared as whole files, so any change to the archive's bytes fails the test.
    EXPECT_EQ(ReadFile(archive), before);
    // An archive that does not exist is an open error, not a no-match.
    EXPECT_EQ(remove(dir / "none.zip", {"a"}), ARCHIVER_ERROR_ARC_FILE_OPEN);

    // Everything: an empty archive remains.
    ASSERT_EQ(remove(archive, {"*"}), ARCHIVER_OK);
    // Deleting every entry leaves the archive file in place rather than removing it.
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_TRUE(ListNames(unzip, archive).empty());
    EXPECT_NE(check(archive, 1), 0);
    // The folder must hold exactly these four names, so a temporary file left beside the archive
    // by any of the three deletions fails here.
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"create.tmp", "d.zip", "delete.tmp", "tree"}));
}

TEST_F(Zip32jTest, EncryptionWithTheHostsPassword)
{
    const fs::path tree = dir / "tree";
    // The CR LF ending and the Japanese name are compared after decryption; the noise file below
    // is data that does not shrink.
    WriteFile(tree / "秘密.txt", std::string(5000, 's') + "\r\n");
    WriteFile(tree / "data.bin", NoiseBytes(30000, 12));
    const fs::path archive = dir / "e.zip";

    // No password: nothing written.
    ScriptedHost none;
    zip.setHostCallbacks(none.table());
    EXPECT_EQ(create("-r -e -D -6 ", archive, tree, {"*"}, &owner), ARCHIVER_ERROR_PASSWORD);
    EXPECT_FALSE(fs::exists(archive));

    // The password contains a space, so the external tools below must get it as one argument.
    ScriptedHost host;
    host.password = "pass word";
    zip.setHostCallbacks(host.table());
    ASSERT_EQ(create("-r -e -D -6 ", archive, tree, {"*"}, &owner), ARCHIVER_OK);

    // The Unzip32 side gets the same host, so it supplies the password the archive was made with.
    unzip.setHostCallbacks(host.table());
    ASSERT_EQ(extract("-x -a ", archive, dir / "ours", nullptr, &owner), ARCHIVER_OK);
    EXPECT_TRUE(SameTree(dir / "ours", tree));
    ScriptedHost wrong;
    wrong.password = "word pass";
    unzip.setHostCallbacks(wrong.table());
    // A wrong password is a password error, and nothing is extracted into the target folder.
    EXPECT_EQ(extract("-x -a ", archive, dir / "wrong", nullptr, &owner), ARCHIVER_ERROR_PASSWORD);
    EXPECT_TRUE(FolderNames(dir / "wrong").empty());

    // RequireTool returns false when the tool is missing, and then the block is skipped.
    if (RequireTool("unzip")) {
        fs::create_directories(dir / "theirs");
        // Runs with "theirs" as the working folder; -P gives the password on the command line.
        EXPECT_EQ(RunTool({"unzip", "-q", "-P", "pass word", archive.string()}, dir / "theirs"), 0);
        EXPECT_TRUE(SameTree(dir / "theirs", tree));
    }
    if (RequireTool("7zz")) {
        // 7zz takes the password and the output folder joined to their switches, -p and -o. -bd
        // and -bso0 turn off its progress display and its normal output.
        EXPECT_EQ(RunTool({"7zz", "x", "-bd", "-bso0", "-ppass word", "-o" + (dir / "7zz").string(), archive.string()}),
                  0);
        EXPECT_TRUE(SameTree(dir / "7zz", tree));
    }
}

TEST_F(Zip32jTest, SelfExtractingArchives)
{
    const fs::path tree = dir / "tree";
    WriteFile(tree / "a.txt", std::string(10000, 'a'));
    WriteFile(tree / "日本.txt", "jp");
    const fs::path plain = dir / "plain.zip";
    ASSERT_EQ(create("-r -D -6 ", plain, tree, {"*"}), ARCHIVER_OK);
    // The "MZ" signature of an executable followed by filler, 2 + 4094 = 4096 bytes in all.
    const std::string stub = "MZ" + std::string(4094, '\x90');

    // In round one the offsets count from the archive's start. Round two first lets zip -A shift
    // them to count from the start of the file, and it is skipped when zip is not installed.
    for (const bool adjusted : {false, true}) {
        SCOPED_TRACE(adjusted ? "offsets from the file" : "offsets from the archive");
        const fs::path exe = dir / "sfx.exe";
        // Plain concatenation: the stub is in front, but the offsets inside the archive still
        // count from its own start.
        WriteFile(exe, stub + ReadFile(plain));
        if (adjusted) {
            if (!RequireTool("zip"))
                continue;
            ASSERT_EQ(RunTool({"zip", "-q", "-A", exe.string()}), 0);
        }
        // Adding keeps the stub and makes the offsets count from the file.
        WriteFile(tree / "added.txt", "added");
        ASSERT_EQ(create("-r -D -6 ", exe, tree, {"added.txt"}), ARCHIVER_OK);
        // The first 4096 bytes must still be the stub, unchanged.
        EXPECT_EQ(ReadFile(exe).substr(0, stub.size()), stub);
        EXPECT_EQ(Sorted(ListNames(unzip, exe)), Sorted({"a.txt", "日本.txt", "added.txt"}));
        if (RequireTool("unzip")) {
            std::string output;
            EXPECT_EQ(RunTool({"unzip", "-t", exe.string()}, {}, &output), 0) << output;
            // unzip reports "extra bytes" when the offsets are off by the stub's length, so its
            // absence shows they now count from the start of the file.
            EXPECT_EQ(output.find("extra bytes"), std::string::npos) << output;
        }
        // Deleting keeps the stub too.
        ASSERT_EQ(remove(exe, {"added.txt"}), ARCHIVER_OK);
        const std::string changed = ReadFile(exe);
        EXPECT_EQ(changed.substr(0, stub.size()), stub);
        EXPECT_EQ(Sorted(ListNames(unzip, exe)), Sorted({"a.txt", "日本.txt"}));
        // -J: the stub goes, a plain ZIP remains.
        ASSERT_EQ(zip.run(nullptr, QString::fromStdString("-J " + Quoted(exe) + " ")), ARCHIVER_OK);
        const std::string stripped = ReadFile(exe);
        // After -J the file begins with a local header signature, PK 3 4.
        EXPECT_EQ(stripped.substr(0, 4), "PK\x03\x04");
        // Exactly the 4096 stub bytes are gone; the rest keeps its length and only its offsets
        // change.
        EXPECT_EQ(stripped.size(), changed.size() - stub.size());
        if (RequireTool("unzip")) {
            std::string output;
            EXPECT_EQ(RunTool({"unzip", "-t", exe.string()}, {}, &output), 0) << output;
        }
        // The tree must match what the archive now holds, which no longer includes added.txt.
        fs::remove(tree / "added.txt");
        ASSERT_EQ(extract("-x -n -a ", exe, dir / "out"), ARCHIVER_OK);
        EXPECT_TRUE(SameTree(dir / "out", tree));
        // Cleared so the next round extracts into an empty folder.
        fs::remove_all(dir / "out");

        // A second -J finds no stub: an error, nothing changed.
        EXPECT_EQ(zip.run(nullptr, QString::fromStdString("-J " + Quoted(exe) + " ")), ARCHIVER_ERROR_NOT_ARC_FILE);
        EXPECT_EQ(ReadFile(exe), stripped);
    }
}

// --sfx: the self-extractor module beside Zip32j (our stub, as Sfx32gui.dat)
// in front of the archive, in a new .exe beside it whose offsets count from
// the start of the file; -J takes it off again to the very same archive.
TEST_F(Zip32jTest, SfxPutsTheExtractorModuleInFront)
{
    const fs::path tree = dir / "tree";
    WriteFile(tree / "a.txt", std::string(10000, 'a'));
    WriteFile(tree / "日本語/表.txt", "jp");
    // The .exe made below gets this name with .exe in place of .zip.
    const fs::path plain = dir / "書庫.sfx$.zip";
    ASSERT_EQ(create("-r -S -D -6 ", plain, tree, {"*"}), ARCHIVER_OK);
    const std::string archive = ReadFile(plain);
    // The stub is read from the folder the Unzip32 module was built into.
    const std::string stub = ReadFile(fs::path(ZB_UNZIP32_MODULE).parent_path() / "Sfx32gui.dat");
    // More than 1024 bytes rules out a missing or empty stub file.
    ASSERT_GT(stub.size(), 1024u) << "the stub is built beside the modules";

    ASSERT_EQ(zip.run(&owner, QString::fromStdString("--sfx " + Quoted(plain) + " ")), ARCHIVER_OK);
    const fs::path exe = dir / "書庫.sfx$.exe";
    const std::string made = ReadFile(exe);
    EXPECT_EQ(ReadFile(plain), archive);  // the archive itself stays
    EXPECT_EQ(made.substr(0, stub.size()), stub);
    // The .exe is the stub and the archive end to end, with nothing added between them.
    EXPECT_EQ(made.size(), stub.size() + archive.size());
    // check must accept the .exe itself, not only the plain archive.
    EXPECT_NE(check(exe, 1), 0);
    ASSERT_EQ(extract("-x -n -a ", exe, dir / "out"), ARCHIVER_OK);
    EXPECT_TRUE(SameTree(dir / "out", tree));
    if (RequireTool("unzip")) {
        std::string output;
        EXPECT_EQ(RunTool({"unzip", "-t", exe.string()}, {}, &output), 0) << output;
        EXPECT_EQ(output.find("extra bytes"), std::string::npos) << output;
    }
    // Made again over an existing .exe: replaced whole.
    ASSERT_EQ(zip.run(&owner, QString::fromStdString("--sfx " + Quoted(plain) + " ")), ARCHIVER_OK);
    // Byte-for-byte equal to the first .exe, so nothing of the old file survives and nothing is
    // appended to it.
    EXPECT_EQ(ReadFile(exe), made);

    ASSERT_EQ(zip.run(nullptr, QString::fromStdString("-J " + Quoted(exe) + " ")), ARCHIVER_OK);
    // Taking the stub off restores the plain archive exactly, with its offsets shifted back.
    EXPECT_EQ(ReadFile(exe), archive);

    // What is no ZIP is refused and nothing is written.
    WriteFile(dir / "text.zip", "not an archive");
    EXPECT_NE(zip.run(&owner, QString::fromStdString("--sfx " + Quoted(dir / "text.zip") + " ")), ARCHIVER_OK);
    // A refused input leaves no .exe under the derived name.
    EXPECT_FALSE(fs::exists(dir / "text.exe"));
}

TEST_F(Zip32jTest, Zip64ArchiveAfterAStub)
{
    // Without zip the ZIP64 archive cannot be made, so the test ends here.
    if (!RequireTool("zip"))
        return;  // RequireTool has reported it
    const fs::path tree = dir / "tree";
    WriteFile(tree / "a.txt", std::string(50000, 'a'));
    WriteFile(tree / "b/日本.txt", "jp");
    const fs::path plain = dir / "z64.zip";
    ASSERT_EQ(RunTool({"zip", "-q", "-fz", "-r", plain.string(), "."}, tree), 0);  // ZIP64 records throughout
    const fs::path exe = dir / "z64.exe";
    // 3002 bytes sit in front, so every offset in the archive, including those in the ZIP64 end
    // records, counts from the archive's start and not from the file's.
    WriteFile(exe, "MZ" + std::string(3000, '\0') + ReadFile(plain));
    // Both check and extraction must locate the archive behind the stub and read those offsets
    // relative to it.
    EXPECT_NE(check(exe, 1), 0);
    ASSERT_EQ(extract("-x -n -a ", exe, dir / "out"), ARCHIVER_OK);
    EXPECT_TRUE(SameTree(dir / "out", tree));
    ASSERT_EQ(zip.run(nullptr, QString::fromStdString("-J " + Quoted(exe) + " ")), ARCHIVER_OK);
    // -J must give back exactly the bytes zip wrote.
    EXPECT_EQ(ReadFile(exe), ReadFile(plain));

    // Deleting from it keeps its ZIP64 end records right.
    ASSERT_EQ(remove(exe, {"a.txt"}), ARCHIVER_OK);
    // zip made a folder entry "b/", so it is listed beside the file that remains.
    EXPECT_EQ(Sorted(ListNames(unzip, exe)), Sorted({"b/", "b/日本.txt"}));
    std::string output;
    EXPECT_EQ(RunTool({"unzip", "-t", exe.string()}, {}, &output), 0) << output;
    // zip -T tests the archive's integrity, as a second reader besides unzip.
    EXPECT_EQ(RunTool({"zip", "-T", "-q", exe.string()}, {}, &output), 0) << output;
}

TEST_F(Zip32jTest, TheArchiveIsNeverTakenIntoItself)
{
    const fs::path tree = dir / "tree";
    WriteFile(tree / "a.txt", "a");
    // The archive lies inside the folder it is made from, and "*" matches it.
    const fs::path archive = tree / "self.zip";
    ASSERT_EQ(create("-r -S -D -6 ", archive, tree, {"*"}), ARCHIVER_OK);
    // Even the first run, which creates the archive, leaves it out.
    EXPECT_EQ(ListNames(unzip, archive), std::vector<std::string>{"a.txt"});
    WriteFile(tree / "b.txt", "b");
    // The archive now exists in the tree when the tree is scanned, and it must still not be taken
    // in.
    ASSERT_EQ(create("-r -S -D -6 ", archive, tree, {"*"}), ARCHIVER_OK);
    EXPECT_EQ(Sorted(ListNames(unzip, archive)), Sorted({"a.txt", "b.txt"}));
    // No temporary file is left in the tree either.
    EXPECT_EQ(FolderNames(tree), (std::vector<std::string>{"a.txt", "b.txt", "self.zip"}));
}

}  // namespace
}  // namespace zb::test::modules
