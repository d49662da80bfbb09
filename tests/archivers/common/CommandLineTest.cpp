/*
 * Checks how a command line is split into switch, response-file and positional tokens. Parse turns
 * those tokens into a CommandLine that answers lookups for whole switches, switch values, bundled
 * letters, positionals and response files. The response files named on the line are read only
 * later, by readResponseEntries. That call yields one entry per non-blank line and fails if any of
 * the files cannot be read.
 */
#include "common/CommandLine.h"

#include "TestFolder.h"

#include <archiver_api.h>

#include <gtest/gtest.h>

namespace zb::arc {
namespace {

struct TokenCase {
    const char *line;
    std::vector<std::pair<TokenKind, std::string>> tokens;
};

// Short aliases keep the expected-token tables readable.
constexpr TokenKind S = TokenKind::Switch;
constexpr TokenKind R = TokenKind::Response;
constexpr TokenKind P = TokenKind::Positional;

TEST(Tokenize, SplitsQuotesAndKinds)
{
    // A token's kind comes from its first character after the quotes are taken off: "-" makes a
    // switch, "@" a response file, anything else a positional. Quoted parts join the unquoted text
    // next to them, as in "ab\"c d\"e" giving "abc de". CR and LF separate tokens just as blanks
    // do.
    const TokenCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"-xvaf \"/a/b.tar\" \"/out/\"", {{S, "-xvaf"}, {P, "/a/b.tar"}, {P, "/out/"}}},
        // A backslash before the closing quote is a name character, not an escape.
        {"x \"C:\\x\\\" \"D:\\y\\\" next", {{P, "x"}, {P, "C:\\x\\"}, {P, "D:\\y\\"}, {P, "next"}}},
        {"\"-grnew name\" \"-fdoc/b.txt\"", {{S, "-grnew name"}, {S, "-fdoc/b.txt"}}},
        {"a \"\" b", {{P, "a"}, {P, ""}, {P, "b"}}},
        {"\"@/tmp/list 1.tmp\" @plain", {{R, "@/tmp/list 1.tmp"}, {R, "@plain"}}},
        {"ab\"c d\"e", {{P, "abc de"}}},
        {"--display-dialog=0 -xvaf", {{S, "--display-dialog=0"}, {S, "-xvaf"}}},
        {"-c -v -AH -z9 \"/o/日本語.tgz\" \"/base/\" \"@/t/r.tmp\" ",
         {{S, "-c"}, {S, "-v"}, {S, "-AH"}, {S, "-z9"}, {P, "/o/日本語.tgz"}, {P, "/base/"}, {R, "@/t/r.tmp"}}},
        {"a\r\nb", {{P, "a"}, {P, "b"}}},
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<std::vector<Token>> tokens = Tokenize(c.line);
        ASSERT_TRUE(tokens.has_value());
        ASSERT_EQ(tokens->size(), c.tokens.size());
        for (size_t i = 0; i < c.tokens.size(); ++i) {
            EXPECT_EQ((*tokens)[i].kind, c.tokens[i].first) << i;
            EXPECT_EQ((*tokens)[i].text, c.tokens[i].second) << i;
        }
    }
}

TEST(Tokenize, AnUnclosedQuoteIsAnError)
{
    // Each of these lines leaves a quote open, and Parse reports that as a command error.
    for (const char *line : {"\"", "x \"/a/b", "-x \"a\" \"b"}) {
        EXPECT_FALSE(Tokenize(line).has_value()) << line;
        CommandLine parsed;
        EXPECT_EQ(CommandLine::Parse(line, &parsed), ARCHIVER_ERROR_COMMAND) << line;
    }
}

TEST(CommandLine, SwitchLookups)
{
    CommandLine line;
    ASSERT_EQ(CommandLine::Parse("--check-all-path=1 -xvaf -AH -z9 \"-grnew name\" -n x \"@/l.tmp\" \"/a.tar\" \"/o/\"",
                                 &line),
              ARCHIVER_OK);
    // has matches a whole switch only, so "-x" is not found even though "-xvaf" begins with it.
    EXPECT_TRUE(line.has("-n"));
    EXPECT_FALSE(line.has("-x"));
    // value returns what follows the prefix: "-z9" gives "9" and "-grnew name" gives "new name".
    EXPECT_EQ(line.value("--check-all-path="), "1");
    EXPECT_EQ(line.value("-gr"), "new name");
    EXPECT_EQ(line.value("-z"), "9");
    EXPECT_FALSE(line.value("--use-directory=").has_value());
    // letter looks inside single-dash bundles such as "-xvaf", "-AH" and "-n".
    for (char c : {'x', 'v', 'a', 'f', 'A', 'H', 'n'})
        EXPECT_TRUE(line.letter(c)) << c;
    for (char c : {'z', 'c', 'g', 'X'})
        EXPECT_FALSE(line.letter(c)) << c;  // "-z9" and "--check..." are not bundles
    EXPECT_EQ(line.positionals(), (std::vector<std::string>{"x", "/a.tar", "/o/"}));
    // The response file is listed without its leading "@".
    EXPECT_EQ(line.responseFiles(), std::vector<std::string>{"/l.tmp"});
}

TEST(CommandLine, TheLastValueWins)
{
    CommandLine line;
    ASSERT_EQ(CommandLine::Parse("--use-directory=1 --use-directory=0", &line), ARCHIVER_OK);
    // When a switch is repeated, the later occurrence overrides the earlier one.
    EXPECT_EQ(line.value("--use-directory="), "0");
}

struct ResponseCase {
    const char *name;
    std::string text;
    std::vector<std::string> entries;
};

TEST(ResponseFile, LinesQuotesAndBlankLines)
{
    // Entries are split on LF or CRLF. Blank and whitespace-only lines are skipped, surrounding
    // quotes are removed, and unquoted blanks are trimmed. A leading byte-order mark is dropped, a
    // leading "-" is still part of a name, and backslashes stay as they are.
    const ResponseCase cases[] = {
        {"crlf with leading line", "\r\n\"Report.doc\"\r\n\"Docs/*\"\r\n\"a[[]1].txt\"\r\n",
         {"Report.doc", "Docs/*", "a[[]1].txt"}},
        {"lf", "a.txt\nb/c.txt\n", {"a.txt", "b/c.txt"}},
        {"trailing empty line", "\"doc/img/*\"\r\n\"doc/a.txt\"\r\n\r\n", {"doc/img/*", "doc/a.txt"}},
        {"blank lines anywhere", "\n\n  \r\n\"x\"\r\n\t\r\n\"y\"", {"x", "y"}},
        {"names that look like switches", "\"-name\"\r\n-other\r\n./-third\r\n", {"-name", "-other", "./-third"}},
        {"blanks kept inside quotes", "\" spaced name \"\r\n  bare  \r\n", {" spaced name ", "bare"}},
        {"byte-order mark", "\xEF\xBB\xBF\"日本語.txt\"\r\n", {"日本語.txt"}},
        {"empty file", "", {}},
        {"backslashes are characters", "\"C:\\dir\\\"\r\n", {"C:\\dir\\"}},
    };
    test::TestFolder folder;
    for (const ResponseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The same list.tmp is rewritten for each case.
        const std::string path = folder.write("list.tmp", c.text);
        std::vector<std::string> entries;
        ASSERT_EQ(ReadResponseFile(path, &entries), ARCHIVER_OK);
        EXPECT_EQ(entries, c.entries);
    }
}

TEST(ResponseFile, TenThousandEntries)
{
    test::TestFolder folder;
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "\r\n\"dir" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".txt\"";
    text += "\r\n";
    CommandLine line;
    ASSERT_EQ(CommandLine::Parse("-x \"@" + folder.write("big.tmp", text) + "\"", &line), ARCHIVER_OK);
    std::vector<std::string> entries;
    ASSERT_EQ(line.readResponseEntries(&entries), ARCHIVER_OK);
    ASSERT_EQ(entries.size(), 10000u);
    EXPECT_EQ(entries.front(), "dir0/file0.txt");
    // The last index is 9999, and 9999 % 7 is 3, which gives "dir3/file9999.txt".
    EXPECT_EQ(entries.back(), "dir3/file9999.txt");
}

TEST(ResponseFile, MissingOrUnreadableIsAnError)
{
    test::TestFolder folder;
    std::vector<std::string> entries;
    EXPECT_EQ(ReadResponseFile(folder.path() + "/missing.tmp", &entries), ARCHIVER_ERROR_RESPONSE_READ);
    // Passing a folder instead of a file is also a read error.
    EXPECT_EQ(ReadResponseFile(folder.path(), &entries), ARCHIVER_ERROR_RESPONSE_READ);  // a folder
    CommandLine line;
    ASSERT_EQ(CommandLine::Parse("-x \"@" + folder.write("ok.tmp", "a\n") + "\" \"@" + folder.path() + "/none\"",
                                 &line),
              ARCHIVER_OK);
    // The whole call fails, even though the first response file can be read, because the second
    // one is missing.
    EXPECT_EQ(line.readResponseEntries(&entries), ARCHIVER_ERROR_RESPONSE_READ);
}

}  // namespace
}  // namespace zb::arc
