#include "common/NamePattern.h"

#include <gtest/gtest.h>

namespace zb::arc {
namespace {

constexpr PatternOptions kFull{false, true};
constexpr PatternOptions kLast{false, false};
constexpr PatternOptions kZip{true, true};

struct PatternCase {
    const char *pattern;
    PatternOptions options;
    const char *entry;
    bool matches;
};

const PatternCase kCases[] = {
    // "*" alone: everything at any depth, with either option.
    {"*", kFull, "a.txt", true},
    {"*", kFull, "deep/er/x.bin", true},
    {"*", kLast, "deep/er/", true},
    // "dir/*": the folder itself and everything below it, nothing else.
    {"doc/*", kFull, "doc/", true},
    {"doc/*", kFull, "doc", true},
    {"doc/*", kFull, "doc/a.txt", true},
    {"doc/*", kFull, "doc/img/b.png", true},
    {"doc/*", kFull, "docs/a.txt", false},
    {"doc/*", kFull, "other/doc/a.txt", false},
    {"doc/img/*", kLast, "doc/img/b.png", true},  // a pattern with "/" compares full paths
    {"d?c/*", kFull, "dac/x", true},
    // Exact names, trailing "/" ignored on both sides, case-sensitive.
    {"doc/a.txt", kFull, "doc/a.txt", true},
    {"doc/a.txt", kFull, "doc/A.txt", false},
    {"doc/", kFull, "doc", true},
    {"doc", kFull, "doc/", true},
    {"a.txt", kFull, "doc/a.txt", false},
    {"a.txt", kLast, "doc/a.txt", true},
    {"a.txt", kLast, "doc/b.txt", false},
    // Wildcards; "?" is one character, not one byte.
    {"*.txt", kFull, "doc/a.txt", true},
    {"*.txt", kFull, "a.txt.bak", false},
    {"?.txt", kFull, "日.txt", true},
    {"??.txt", kFull, "日.txt", false},
    {"日本*", kLast, "x/日本語.txt", true},
    {"a*b*c", kFull, "aXbYbZc", true},
    {"a*b*c", kFull, "aXbYbZ", false},
    {"", kFull, "", true},
    {"", kFull, "a", false},
    // "[" classes only where asked for; "[[]" is a literal "[".
    {"a[[]1].txt", kZip, "a[1].txt", true},
    {"a[[]1].txt", kFull, "a[1].txt", false},
    {"a[1].txt", kFull, "a[1].txt", true},
    {"a[1].txt", kZip, "a1.txt", true},
    {"a[1].txt", kZip, "a[1].txt", false},
    {"[a-c]x", kZip, "bx", true},
    {"[a-c]x", kZip, "dx", false},
    {"[!a-c]x", kZip, "dx", true},
    {"[^a-c]x", kZip, "ax", false},
    {"a[bc", kZip, "a[bc", true},  // never closed: literal
};

TEST(NamePattern, Table)
{
    for (const PatternCase &c : kCases) {
        EXPECT_EQ(NamePattern(c.pattern, c.options).matches(c.entry), c.matches)
            << "pattern " << c.pattern << " entry " << c.entry << " brackets " << c.options.brackets << " full "
            << c.options.fullPath;
        // A filter of one pattern answers the same, whether it takes the hash or the wildcard route.
        EXPECT_EQ(NameFilter({c.pattern}, c.options).matches(c.entry), c.matches)
            << "filter pattern " << c.pattern << " entry " << c.entry;
    }
}

TEST(NameFilter, EmptyMatchesEverythingAndManyPatternsStayFast)
{
    EXPECT_TRUE(NameFilter().matches("anything/at/all"));
    std::vector<std::string> patterns;
    for (int i = 0; i < 10000; ++i)
        patterns.push_back("dir" + std::to_string(i) + "/file.txt");
    patterns.push_back("tree/*");
    patterns.push_back("*.log");
    const NameFilter filter(patterns, kFull);
    int matched = 0;
    for (int i = 0; i < 100000; ++i)
        matched += filter.matches("dir" + std::to_string(i) + "/file.txt") ? 1 : 0;
    EXPECT_EQ(matched, 10000);
    EXPECT_TRUE(filter.matches("tree/x/y"));
    EXPECT_TRUE(filter.matches("a/b.log"));
    EXPECT_FALSE(filter.matches("trees/x"));
}

}  // namespace
}  // namespace zb::arc
