// Text files of Japanese users in the encodings they come in.

#include "core/TextEncoding.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

// Checks that DecodeJapaneseText finds the encoding under which a byte string reads as the
// expected Japanese text. It also checks that bytes which are not text come back marked Binary
// with their control bytes made visible.
TEST(TextEncodingTest, TheEncodingThatReadsAsJapanese)
{
    const QString text = QStringLiteral("日本語のテキスト、半角ｶﾅも。");
    const struct {
        QByteArray bytes;
        TextEncoding encoding;
    } cases[] = {
        {text.toUtf8(), TextEncoding::Utf8},
        // The same text as Shift_JIS and as EUC-JP bytes.
        {QByteArray("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41\x94\xbc\x8a\x70\xb6\xc5\x82\xe0\x81\x42"),
         TextEncoding::Cp932},
        {QByteArray("\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xc6\xa5\xad\xa5\xb9\xa5\xc8\xa1\xa2\xc8\xbe\xb3\xd1\x8e\xb6\x8e\xc5\xa4\xe2\xa1\xa3"),
         TextEncoding::EucJp},
    };
    for (const auto &c : cases) {
        const DecodedText decoded = DecodeJapaneseText(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding) << EncodingName(c.encoding).toStdString();
        EXPECT_EQ(decoded.text, text) << EncodingName(c.encoding).toStdString();
    }
}

TEST(TextEncodingTest, BinaryDataIsShownWithoutItsControlCharacters)
{
    // The explicit length 8 keeps the embedded zero byte, where the char-pointer constructor alone
    // would stop at it: 2 letters, the bytes zero and one, then 4 more. Each of the two control
    // bytes shows as a dot, while the newline is kept.
    const DecodedText decoded = DecodeJapaneseText(QByteArray("MZ\x00\x01" "abc\n", 8));
    EXPECT_EQ(decoded.encoding, TextEncoding::Binary);
    EXPECT_EQ(decoded.text, QStringLiteral("MZ..abc\n"));
    // Empty input gives nothing to choose by and is reported as Utf8.
    EXPECT_EQ(DecodeJapaneseText(QByteArray()).encoding, TextEncoding::Utf8);
}

}  // namespace
}  // namespace zb
