#include "common/Names.h"

#include <gtest/gtest.h>

namespace zb::arc {
namespace {

struct Cp932Case {
    const char *utf8;
    std::string cp932;
};

TEST(Cp932, RoundTrips)
{
    const Cp932Case cases[] = {
        {"日本語.txt", "\x93\xFA\x96\x7B\x8C\xEA.txt"},
        {"ﾌｧｲﾙ", "\xCC\xA7\xB2\xD9"},   // half-width katakana: one byte each
        {"①", "\x87\x40"},               // an NEC special character CP932 holds
        {"表", "\x95\x5C"},               // second byte 0x5C, the byte of "\"
        {"a\\b", "a\\b"},                 // a backslash stays a backslash
        {"", ""},
    };
    for (const Cp932Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::optional<std::string> encoded = EncodeCp932(c.utf8);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(*encoded, c.cp932);
        EXPECT_EQ(DecodeCp932(c.cp932), c.utf8);
        EXPECT_EQ(DecodeArchiveName(c.cp932, false), c.utf8);
    }
}

TEST(Cp932, CharactersItCannotHoldAreRefused)
{
    for (const char *text : {"😀", "a😀b", "Ω≠ŝ", "\xFF\xFE"})
        EXPECT_FALSE(EncodeCp932(text).has_value()) << text;
}

TEST(Names, DecodingPrefersUtf8AndNeverFails)
{
    EXPECT_EQ(DecodeArchiveName("日本語.txt", false), "日本語.txt");           // valid UTF-8 as is
    EXPECT_EQ(DecodeArchiveName("\x93\xFA\x96\x7B", false), "日本");          // CP932
    EXPECT_EQ(DecodeArchiveName("a\xFF" "b", true), "a\xEF\xBF\xBD" "b");       // flagged: repaired
    // Undecodable CP932 bytes become U+FFFD; the result is always valid UTF-8.
    for (const std::string &raw : {std::string("\x81"), std::string("\xA0\xFD\xFE\xFF"), std::string("\x82\x00", 2),
                                  std::string("\xB4\xC1\xBB\xFA.txt")}) {
        const std::string decoded = DecodeArchiveName(raw, false);
        EXPECT_TRUE(IsValidUtf8(decoded)) << decoded;
        EXPECT_FALSE(decoded.empty());
    }
}

TEST(Names, Utf8Checks)
{
    EXPECT_TRUE(IsValidUtf8("plain ascii"));
    EXPECT_TRUE(IsValidUtf8("日本語😀"));
    for (const char *bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x97", "\x80"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    // Prefixes end on a character boundary.
    EXPECT_EQ(Utf8PrefixLength("日本語", 8), 6u);
    EXPECT_EQ(Utf8PrefixLength("日本語", 9), 9u);
    EXPECT_EQ(Utf8PrefixLength("ab日", 4), 2u);
    EXPECT_EQ(Utf8PrefixLength("abc", 10), 3u);
}

TEST(Names, BackslashesBecomeSlashes)
{
    EXPECT_EQ(BackslashToSlash("doc\\img\\a.png"), "doc/img/a.png");
    EXPECT_EQ(BackslashToSlash("plain/name"), "plain/name");
}

}  // namespace
}  // namespace zb::arc
