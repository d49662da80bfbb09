/*
 * Validates, repairs and measures UTF-8 with one strict decoder, SequenceLength, and converts
 * CP932 to and from UTF-8 through iconv. The UTF-8 helpers walk the text with SequenceLength and
 * differ only in what a broken byte does: IsValidUtf8 stops, Utf8PrefixLength counts it as one
 * byte, and RepairUtf8 and Utf8ToCodePoints replace it with U+FFFD. Decoding CP932 replaces what
 * it cannot read. Encoding refuses both broken UTF-8 input and characters that have no CP932 form.
 */
#include "common/Names.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace zb::arc {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at text[i], or 0 when it is broken.
size_t SequenceLength(std::string_view text, size_t i, char32_t *codePoint = nullptr)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    size_t length = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        length = 1;
        cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        // This branch takes continuation bytes 0x80 to 0xBF, 0xC0 and 0xC1 (which could only start
        // overlong two-byte forms), and 0xF5 and above (which would exceed U+10FFFF).
        return 0;
    }
    // A sequence that the end of the text cuts off is broken; the loop never reads past the end.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Two-byte overlongs are already excluded by the 0xC2 lower bound. This check rejects
    // three-byte overlongs ("E0 80 80" decodes to 0), UTF-16 surrogates, and four-byte values
    // outside 0x10000 to 0x10FFFF, such as "F4 90 80 80", which is 0x110000.
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
        || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    if (codePoint != nullptr)
        *codePoint = cp;
    return length;
}

// One conversion with iconv. replaceInvalid decides what an input byte that
// cannot be converted does: false stops the conversion (the result is then
// std::nullopt), true writes U+FFFD and skips the byte.
std::optional<std::string> Convert(const char *to, const char *from, std::string_view input,
                                   bool replaceInvalid)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string output;
    char buffer[1024];
    char *in = const_cast<char *>(input.data());
    size_t inLeft = input.size();
    bool ok = true;
    while (ok) {
        char *out = buffer;
        size_t outLeft = sizeof buffer;
        // A null input pointer asks iconv to flush its shift state; that happens when the input is
        // empty or already consumed.
        const size_t r = iconv(cd, inLeft > 0 ? &in : nullptr, &inLeft, &out, &outLeft);
        // Whatever one call produced is appended before its result is examined, so the 1024-byte
        // buffer limits only a single call, not the output.
        output.append(buffer, sizeof buffer - outLeft);
        if (r != static_cast<size_t>(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        // E2BIG only means that the buffer is full; the next pass continues where iconv stopped.
        if (errno == E2BIG)
            continue;
        // EILSEQ: a byte that cannot be converted; EINVAL: the input ends inside
        // a sequence.
        if (!replaceInvalid) {
            ok = false;
            break;
        }
        // Exactly one input byte is skipped. A CP932 lead byte with a bad trail byte therefore
        // gives one U+FFFD, and conversion resumes at that trail byte.
        output.append(kReplacement);
        ++in;
        --inLeft;
        if (inLeft == 0)
            break;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return output;
}

}  // namespace

bool IsValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t n = SequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

size_t Utf8PrefixLength(std::string_view text, size_t maxBytes)
{
    size_t end = 0;
    for (size_t i = 0; i < text.size();) {
        // A broken byte counts as length 1, so the loop always advances. Example: "ab" followed by
        // a three-byte character, with maxBytes 4, returns 2, because the character would end at
        // byte 5.
        const size_t n = std::max<size_t>(SequenceLength(text, i), 1);
        if (i + n > maxBytes)
            break;
        i += n;
        end = i;
    }
    return end;
}

std::string RepairUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = SequenceLength(text, i);
        if (n == 0) {
            out.append(kReplacement);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::u32string Utf8ToCodePoints(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0xFFFD;
        const size_t n = SequenceLength(text, i, &cp);
        // Each broken byte gives its own U+FFFD, so one bad two-byte sequence yields two code
        // points.
        out.push_back(n == 0 ? char32_t(0xFFFD) : cp);
        i += n == 0 ? 1 : n;
    }
    return out;
}

std::string DecodeCp932(std::string_view raw)
{
    std::optional<std::string> decoded = Convert("UTF-8", "CP932", raw, true);
    // When iconv cannot open the converter, the raw bytes are repaired as UTF-8 instead, so the
    // result is still UTF-8.
    return decoded ? *decoded : RepairUtf8(raw);
}

std::optional<std::string> EncodeCp932(std::string_view utf8)
{
    // Broken input is refused before iconv runs, so an invalid UTF-8 byte never reaches CP932
    // output.
    if (!IsValidUtf8(utf8))
        return std::nullopt;
    return Convert("CP932", "UTF-8", utf8, false);
}

std::string DecodeArchiveName(std::string_view raw, bool utf8Flag)
{
    // Valid UTF-8 wins over CP932 even without the flag. RepairUtf8 returns valid text unchanged.
    if (utf8Flag || IsValidUtf8(raw))
        return RepairUtf8(raw);
    return DecodeCp932(raw);
}

std::string BackslashToSlash(std::string_view name)
{
    std::string out(name);
    for (char &c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// The vector is taken by value, changed in place and returned.
std::vector<std::string> SlashEntries(std::vector<std::string> entries)
{
    for (std::string &e : entries)
        std::replace(e.begin(), e.end(), '\\', '/');
    return entries;
}

bool StoredCp932Name(const std::string &relative, std::string *stored)
{
    // Refused before encoding, because the stored "\" separators would split such a name into
    // folders.
    if (relative.find('\\') != std::string::npos)
        return false;
    std::optional<std::string> encoded = EncodeCp932(relative);
    if (!encoded)
        return false;
    // "/" (0x2F) is never the second byte of a CP932 character.
    std::replace(encoded->begin(), encoded->end(), '/', '\\');
    *stored = std::move(*encoded);
    return true;
}

}  // namespace zb::arc
