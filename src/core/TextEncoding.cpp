/*
 * Turns bytes of unknown encoding into text. Any NUL byte marks the input as binary. Otherwise
 * clean UTF-8 wins. Failing that, CP932 and EUC-JP are both tried strictly through iconv, and the
 * one whose result scores higher as Japanese wins. Input that neither decodes is shown as Latin-1
 * with its control characters masked.
 */
#include "core/TextEncoding.h"

#include <QStringDecoder>
#include <optional>
#include <cerrno>
#include <iconv.h>

namespace zb {

namespace {

// Strict conversion to UTF-8 with iconv; nothing when a byte sequence is
// invalid in the source encoding.
std::optional<QString> Convert(const QByteArray &bytes, const char *from)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Three output bytes per input byte is enough, since a one-byte half-width katakana grows to
    // three UTF-8 bytes. So a single iconv call converts everything, and any input left over means
    // failure.
    QByteArray out(bytes.size() * 3 + 16, '\0');
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;
    // The last outLeft bytes were never written, so they are cut off before decoding.
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return QString::fromUtf8(out);
}

// How much a text reads like Japanese: kana and kanji count, the replacement
// character and half-width katakana runs (the usual misreading) count against.
int JapaneseScore(const QString &text)
{
    int score = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Kana, CJK ideographs and CJK punctuation add 2, half-width katakana only 1, and U+FFFD
        // or private-use characters subtract 4. For example, two kanji score 4 while two
        // half-width katakana score 2, so a misreading full of them loses.
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F))
            score += 2;
        else if (u >= 0xFF61 && u <= 0xFF9F)
            score += 1;
        else if (u == 0xFFFD || (u >= 0xE000 && u <= 0xF8FF))
            score -= 4;
    }
    return score;
}

QString ShowBinary(const QByteArray &bytes)
{
    // Latin-1 maps each byte to exactly one character, so nothing is dropped; newline and tab are
    // kept as they are.
    QString text = QString::fromLatin1(bytes);
    for (QChar &c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            c = QLatin1Char('.');
    }
    return text;
}

}  // namespace

DecodedText DecodeJapaneseText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return {ShowBinary(bytes), TextEncoding::Binary};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError())
        return {asUtf8, TextEncoding::Utf8};
    const std::optional<QString> cp932 = Convert(bytes, "CP932");
    const std::optional<QString> eucJp = Convert(bytes, "EUC-JP");
    // A tie goes to CP932. EUC-JP is chosen only when it scores strictly higher or when CP932
    // fails to decode.
    if (cp932 && (!eucJp || JapaneseScore(*cp932) >= JapaneseScore(*eucJp)))
        return {*cp932, TextEncoding::Cp932};
    if (eucJp)
        return {*eucJp, TextEncoding::EucJp};
    return {ShowBinary(bytes), TextEncoding::Binary};
}

QString EncodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Cp932: return QStringLiteral("Shift_JIS");
    case TextEncoding::EucJp: return QStringLiteral("EUC-JP");
    case TextEncoding::Binary: return QStringLiteral("ﾊﾞｲﾅﾘ");
    }
    return {};
}

}  // namespace zb
