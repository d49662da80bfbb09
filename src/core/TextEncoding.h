#pragma once
// Text of unknown encoding as Japanese users' files come: UTF-8, Shift_JIS
// (CP932) or EUC-JP, told apart by which of them decodes it cleanly and reads
// most like Japanese; anything with NUL bytes is binary.

#include <QByteArray>
#include <QString>

namespace zb {

enum class TextEncoding { Utf8, Cp932, EucJp, Binary };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// The text of bytes. Binary data is shown with its control characters as
// "." and every byte that no encoding reads as U+FFFD.
DecodedText DecodeJapaneseText(const QByteArray &bytes);

// The name of an encoding as the viewer's title shows it.
QString EncodingName(TextEncoding encoding);

}  // namespace zb
