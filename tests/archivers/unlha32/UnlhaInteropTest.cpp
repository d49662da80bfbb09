// Archives other tools made: jlha's (made here), the LZH corpus (listed and
// extracted like lhasa does, old methods where we read them, the others
// failing cleanly), libarchive's fixtures (only its LZH files are ours), and
// the plain archive out of every self-extracting one.

#include "UnlhaFixture.h"

#include "common/Names.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace zb::test::modules {
namespace {

// Where lhasa 0.3.1 is not the reference (the codec tests know these too).
enum class Reference {
    Lhasa,
    LhasaStripsMacBinary,  // it drops the 128-byte MacBinary head of Mac members
    LhasaStopsEarly,       // it gives up on a member we read (its CRC agrees)
    ForeignLh7,            // LHARK's own "-lh7-", another format: must fail cleanly
    TooLarge,              // a member of more than 4 GiB: listed, not extracted here
    OwnNames,              // lhasa shows the stand-in bytes beside the UTF-16 names we read
    AbsoluteLink,          // a link to an absolute path: refused
    FolderData,            // OS/2 folders with data (extended attributes): lhasa makes files of them
};

// Matching is by prefix, so one entry covers every corpus path that starts with it, such as
// "lzh/maclha_224/l1_lh" and longer names beginning with it. The first matching entry wins, and an
// unmatched path falls back to Lhasa.
Reference ReferenceFor(const std::string &relative)
{
    const std::pair<const char *, Reference> special[] = {
        {"lzh/maclha_224/l1_lh", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l1_subdir", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l1_full_subdir", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l2_lh", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l2_subdir", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l2_full_subdir", Reference::LhasaStripsMacBinary},
        {"lzh/lha_amiga_122/lh0_dirs_bug.lzh", Reference::LhasaStopsEarly},
        {"lzh/lha_osk_201/h0_subdir.lzh", Reference::LhasaStopsEarly},
        {"lzh/lha_unix114i/h0_subdir.lzh", Reference::LhasaStopsEarly},
        {"lzh/lhark04d/lh7", Reference::ForeignLh7},
        {"lzh/morphos_lha_2717/h2_huge.lzh", Reference::TooLarge},
        {"libarchive/test_read_format_lha_filename_utf16.lzh", Reference::OwnNames},
        {"lzh/lha_unix114i/h1_symlink3.lzh", Reference::AbsoluteLink},
        {"lzh/lha_unix114i/h2_symlink3.lzh", Reference::AbsoluteLink},
        {"lzh/lh2_222/easubdir.lzh", Reference::FolderData},
    };
    for (const auto &[prefix, reference] : special)
        if (relative.starts_with(prefix))
            return reference;
    return Reference::Lhasa;
}

// Collects regular files under the named corpus folder, skipping README files and, when lzhOnly is
// set, anything whose extension is not ".lzh". A missing folder yields an empty list instead of
// letting the directory iterator throw.
std::vector<fs::path> CorpusFiles(const char *folder, bool lzhOnly)
{
    std::vector<fs::path> files;
    if (!fs::is_directory(kCorpus / folder))
        return files;
    for (const auto &entry : fs::recursive_directory_iterator(kCorpus / folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.starts_with("README"))
            continue;
        if (lzhOnly && entry.path().extension() != ".lzh")
            continue;
        files.push_back(entry.path());
    }
    // Directory iteration order is unspecified, so the list is sorted to keep test instances and
    // their order the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Takes the whole "lzh" tree plus only the .lzh files of "libarchive". It runs when the suite is
// instantiated, so without a corpus there are no instances at all.
std::vector<fs::path> LzhCorpus()
{
    std::vector<fs::path> files = CorpusFiles("lzh", false);
    for (const fs::path &f : CorpusFiles("libarchive", true))
        files.push_back(f);
    return files;
}

// gtest allows only letters, digits and '_' in test names, so every other character of the
// corpus-relative path becomes '_'; "lzh/pmarc2/sfx.com" becomes "lzh_pmarc2_sfx_com".
std::string TestName(const fs::path &path)
{
    std::string name = fs::relative(path, kCorpus).string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// Only lhasa names made of printable ASCII with no '?' are compared with ours; any other name is
// skipped by the test.
bool PlainAscii(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '?'; });
}

// The names `lhasa v` shows, one row per member: what follows the method,
// the CRC and the 12-character time stamp.
std::vector<std::string> LhasaNames(const fs::path &archive)
{
    // The exit code is ignored and stderr is discarded. Only lines the row pattern matches count,
    // so lines without a method column, CRC and stamp are dropped.
    std::string out;
    Shell("lhasa v " + ShellQuote(archive.string()) + " 2>/dev/null", archive.parent_path(), &out);
    static const std::regex row(R"(-[^ ]{3}- [0-9a-f]{4} .{12} (.*)$)");
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            names.push_back(m[1]);
    }
    return names;
}

// lhasa shows the all-capital names of MS-DOS tools in small letters.
bool SameName(const std::string &ours, const std::string &theirs)
{
    // Sizes are compared first so std::equal never reads past the end of theirs. Each char goes
    // through unsigned char before tolower, since tolower on a negative char, such as a UTF-8
    // byte, is undefined.
    return ours.size() == theirs.size()
        && std::equal(ours.begin(), ours.end(), theirs.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Any mode not on this list makes the test expect ARCHIVER_ERROR_METHOD for the whole extraction,
// and no file for that member. "-lhd-" is the folder mode, listed so that folders do not mark an
// archive undecodable.
bool Decodable(const std::string &mode)
{
    for (const char *m : {"-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhd-", "-lhx-", "-lzs-", "-lz4-", "-lz5-"})
        if (mode == m)
            return true;
    return false;
}

// One instance per corpus path. Each instance gets the fixture's loaded module and its own
// temporary folder dir.
class UnlhaCorpus : public UnlhaTest, public ::testing::WithParamInterface<fs::path> {};

TEST_P(UnlhaCorpus, ListsAndExtractsLikeLhasa)
{
    const fs::path &file = GetParam();
    const std::string relative = fs::relative(file, kCorpus).string();
    const Reference reference = ReferenceFor(relative);
    // A zero from check in mode 1 means the module rejects the file as an archive. Exactly one
    // corpus file may be rejected, and extracting it must report ARCHIVER_ERROR_NOT_ARC_FILE.
    if (check(file, 1) == 0) {
        // Only PMarc's own self-extractor is not ours: it is no LZH archive.
        EXPECT_EQ(relative, "lzh/pmarc2/sfx.com");
        EXPECT_EQ(extract(file, dir / "out", kUseC), ARCHIVER_ERROR_NOT_ARC_FILE);
        return;
    }
    // end receives the final find status, which must be ARCHIVER_FIND_END so the listing stopped
    // at the real end and not on an error. count must agree with the number of rows.
    int32_t end = 0;
    const std::vector<Listed> listed = List(module, file, "*", &end);
    EXPECT_EQ(end, ARCHIVER_FIND_END);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(count(file), static_cast<int32_t>(listed.size()));
    bool allDecodable = true;
    bool absolute = false;  // names made relative: extracted, and told
    for (const Listed &e : listed) {
        // A leading '/', or ':' as the second character as in "C:x", marks an absolute name. Such
        // an archive is expected to report ARCHIVER_ERROR_UNSAFE_PATH while its files are still
        // read below out.
        absolute = absolute || e.name.starts_with("/") || (e.name.size() > 1 && e.name[1] == ':');
        EXPECT_TRUE(arc::IsValidUtf8(e.name)) << e.name;
        EXPECT_EQ(e.name.find("\xEF\xBF\xBD"), std::string::npos) << e.name;
        allDecodable = allDecodable && Decodable(e.mode);
    }
    // Names are compared only where lhasa is the reference for them. RequireTool returns false
    // when lhasa is absent, which skips this block.
    if (RequireTool("lhasa") && reference != Reference::LhasaStopsEarly && reference != Reference::OwnNames) {
        const std::vector<std::string> theirs = LhasaNames(file);
        ASSERT_EQ(theirs.size(), listed.size());
        for (size_t i = 0; i < theirs.size(); ++i) {
            std::string name = theirs[i];
            // lhasa shows a link as "name -> target"; only the part before the arrow is compared.
            if (const size_t arrow = name.find(" -> "); arrow != std::string::npos)
                name.resize(arrow);
            // In FolderData archives we list an OS/2 folder with a trailing '/' where lhasa shows
            // a file name, so the slash is added before comparing.
            if (reference == Reference::FolderData && listed[i].name.ends_with("/") && !name.ends_with("/"))
                name += '/';
            if (PlainAscii(name)) {
                EXPECT_PRED2(SameName, listed[i].name, name);
            }
        }
    }
    // Members over 4 GiB are only listed, so extraction is not attempted.
    if (reference == Reference::TooLarge)
        return;

    const fs::path out = dir / "out";
    const int32_t result = extract(file, out, "x -a1 -jyo1 -n1 ");
    if (reference == Reference::ForeignLh7)
        EXPECT_EQ(result, ARCHIVER_ERROR_FILE_CRC);
    else if (reference == Reference::AbsoluteLink)
        EXPECT_EQ(result, ARCHIVER_ERROR_UNSAFE_PATH);
    else
        EXPECT_EQ(result, !allDecodable ? ARCHIVER_ERROR_METHOD : absolute ? ARCHIVER_ERROR_UNSAFE_PATH : ARCHIVER_OK);
    // Whatever the result code, Leftovers must find nothing under out, failed members included.
    EXPECT_TRUE(Leftovers(out).empty());

    // The files' bytes in archive order, as `lhasa pq` prints them.
    std::string ours;
    // Concatenates the extracted files in listing order, skipping folders. relative_path strips
    // any root, so absolute names are read from where they were made relative under out.
    for (const Listed &e : listed) {
        const fs::path path = out / fs::path(e.name).relative_path();
        if (e.name.back() == '/' || e.mode == "-lhd-")
            continue;
        // Members in undecodable methods, and LHARK's own -lh7- members, must not exist at all
        // after the failed extraction.
        if (!Decodable(e.mode) || (reference == Reference::ForeignLh7 && e.mode == "-lh7-")) {
            EXPECT_FALSE(fs::exists(path)) << e.name;  // nothing is left for it
            continue;
        }
        ASSERT_TRUE(fs::is_regular_file(path)) << e.name;
        ours += ReadFile(path);
    }
    // Bytes are compared only when every member decoded, the archive is not LHARK's, and lhasa is
    // present.
    if (!allDecodable || reference == Reference::ForeignLh7 || !RequireTool("lhasa"))
        return;
    std::string expected;
    Shell("lhasa pq " + ShellQuote(file.string()) + " 2>/dev/null", file.parent_path(), &expected);
    switch (reference) {
    case Reference::LhasaStripsMacBinary:
        // Our output keeps the 128-byte head, so lhasa's output must sit at offset 128. If lhasa
        // printed 1000 bytes, ours must be at least 1128 long, and bytes 128 through 1127 must
        // match.
        ASSERT_GE(ours.size(), 128 + expected.size());
        EXPECT_EQ(ours.substr(128, expected.size()), expected);
        break;
    case Reference::FolderData:
        // lhasa also writes the folders' data as files, so our bytes must be a strict suffix of
        // its output.
        ASSERT_LT(ours.size(), expected.size());
        EXPECT_EQ(expected.substr(expected.size() - ours.size()), ours);
        break;
    case Reference::LhasaStopsEarly:
        // lhasa stops early, so its output must be a strict prefix of ours.
        ASSERT_LT(expected.size(), ours.size());
        EXPECT_EQ(ours.substr(0, expected.size()), expected);
        break;
    default:
        // EXPECT_TRUE on == keeps possibly megabyte-sized strings out of the failure message; only
        // the two sizes are printed.
        EXPECT_TRUE(ours == expected) << ours.size() << " vs " << expected.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, UnlhaCorpus, ::testing::ValuesIn(LzhCorpus()),
                         [](const auto &info) { return TestName(info.param); });
// Permits zero instances when the corpus is absent.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UnlhaCorpus);

// Fixed expectations: CP932 and UTF-16 member names come back as UTF-8, and a self-extracting file
// is listed like an archive.
TEST_F(UnlhaTest, CorpusNamesAndFields)
{
    if (!fs::is_directory(kCorpus))
        FAIL() << "no corpus";
    const struct {
        const char *file;
        std::vector<std::string> names;
    } cases[] = {
        {"libarchive/test_read_format_lha_filename_cp932.lzh", {"漢字.txt", "表.txt"}},
        {"libarchive/test_read_format_lha_filename_utf16.lzh",
         {"ÜÖÄüöä/äöüÄÖÜ.txt", "ÜÖÄüöä/", "ÜÖÄüöä/テスト.txt", "テスト/äöüÄÖÜ.txt", "テスト/", "äöüÄÖÜ.txt"}},
        {"libarchive/test_read_format_lha_header0.lzh",
         {"dir/", "dir2/", "dir2/symlink1", "dir2/symlink2", "file1", "file2"}},
        {"lzh/lha_amiga_122/sfx.run", {"gpl-2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ListNames(module, kCorpus / c.file), c.names);
    }
    // In header0, the first row is a folder with attribute "D---". The fifth row is stored as
    // -lh5- and packs 60 bytes into 34.
    const std::vector<Listed> listed = List(module, kCorpus / "libarchive/test_read_format_lha_header0.lzh");
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[0].attribute, "D---");
    EXPECT_EQ(listed[4].mode, "-lh5-");
    EXPECT_EQ(listed[4].original, 60u);
    EXPECT_EQ(listed[4].compressed, 34u);
}

// Every libarchive fixture is checked in modes 0 and 1. A fixture is accepted exactly when its
// extension is .lzh, and a path that does not exist gives 0.
TEST_F(UnlhaTest, OnlyLzhFilesOfLibarchiveAreOurs)
{
    const std::vector<fs::path> files = CorpusFiles("libarchive", false);
    if (files.empty())
        FAIL() << "no corpus";
    for (const fs::path &file : files) {
        const bool lzh = file.extension() == ".lzh";
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(check(file, 0) != 0, lzh);
        EXPECT_EQ(check(file, 1) != 0, lzh);
    }
    EXPECT_EQ(check(dir / "missing.lzh"), 0);
}

TEST_F(UnlhaTest, JlhaArchivesExtract)
{
    if (!RequireTool("jlha"))
        return;  // RequireTool has reported it
    // The tree holds an empty file, incompressible noise, a long run of one byte and long
    // repetitive text, so it exercises both stored and compressed members.
    const fs::path in = dir / "in";
    std::map<std::string, std::string> files = {
        {"text.txt", std::string(200000, 'x') + "tail"},
        {"sub/noise.bin", NoiseBytes(70000, 3)},
        {"sub/deeper/words.txt", "the quick brown fox jumps over the lazy dog\n"},
        {"empty.txt", ""},
    };
    std::string words;
    // 20000 lines cycling through 97 numbers give many repeated matches spread over about a
    // megabyte.
    for (int i = 0; i < 20000; ++i)
        words += "member header " + std::to_string(i % 97) + " window\n";
    files["sub/deeper/many.txt"] = words;
    for (const auto &[name, content] : files)
        WriteFile(in / name, content);
    std::string names;
    for (const auto &[name, content] : files)
        names += " " + ShellQuote(name);
    // Each jlha command writes its own archive, and extracting it with use A must reproduce the
    // input tree byte for byte.
    for (const char *command : {"a", "ao6", "ao7", "az"}) {
        SCOPED_TRACE(command);
        const fs::path archive = dir / (std::string(command) + ".lzh");
        std::string log;
        // Names are passed shell-quoted and relative, and in is the working folder, so the archive
        // stores relative paths.
        ASSERT_EQ(Shell(std::string("jlha ") + command + " " + ShellQuote(archive.string()) + names, in, &log), 0) << log;
        EXPECT_NE(check(archive, 1), 0);
        const fs::path out = dir / (std::string("out-") + command);
        ASSERT_EQ(extract(archive, out, kUseA), ARCHIVER_OK);
        std::map<std::string, std::string> got;
        // Snapshot tags folders "folder" and files "file:" plus their bytes; substr(5) drops the
        // five-character "file:" prefix so the bytes can be compared with files.
        for (const auto &[name, what] : Snapshot(out))
            if (what != "folder")
                got[name] = what.substr(5);
        EXPECT_EQ(got, files);
    }
}

TEST_F(UnlhaTest, PlainArchiveOutOfEverySelfExtractor)
{
    int converted = 0;
    for (const fs::path &file : CorpusFiles("lzh", false)) {
        // Only corpus files named sfx* that check accepts are converted, so PMarc's rejected
        // sfx.com is skipped.
        if (!file.filename().string().starts_with("sfx") || check(file) == 0)
            continue;
        SCOPED_TRACE(file.string());
        // The target is named after the parent folder: "lzh/lha_amiga_122/sfx.run" gives
        // "lha_amiga_122.lzh".
        const fs::path target = dir / (file.parent_path().filename().string() + ".lzh");
        ASSERT_EQ(run("j " + Quoted(target) + " " + Quoted(file) + " "), ARCHIVER_OK);
        ++converted;
        const std::string image = ReadFile(target);
        // The written archive, minus its last byte, must occur inside the self-extractor's bytes,
        // so it is the embedded archive apart from that final byte.
        EXPECT_TRUE(ReadFile(file).find(image.substr(0, image.size() - 1)) != std::string::npos);
        EXPECT_EQ(ListNames(module, target), ListNames(module, file));
        if (RequireTool("lhasa")) {
            std::string before, after;
            // tail and head drop lhasa's first line and last two, so only the lines between them
            // must agree.
            Shell("lhasa v " + ShellQuote(file.string()) + " 2>&1 | tail -n +2 | head -n -2", dir.path(), &before);
            Shell("lhasa v " + ShellQuote(target.string()) + " 2>&1 | tail -n +2 | head -n -2", dir.path(), &after);
            EXPECT_EQ(after, before);
        }
    }
    // No conversion at all means no corpus; otherwise at least seven self-extractors must convert.
    if (converted == 0)
        FAIL() << "no corpus";
    EXPECT_GE(converted, 7);
    // A plain archive has no program to take away.
    WriteFile(dir / "in" / "a.txt", "a");
    ASSERT_EQ(add(dir / "plain.lzh", dir / "in", {"a.txt"}), ARCHIVER_OK);
    // Running "j" on a plain archive reports ARCHIVER_ERROR_NOT_SUPPORT and creates no target.
    EXPECT_EQ(run("j " + Quoted(dir / "again.lzh") + " " + Quoted(dir / "plain.lzh") + " "), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_FALSE(fs::exists(dir / "again.lzh"));
}

}  // namespace
}  // namespace zb::test::modules
