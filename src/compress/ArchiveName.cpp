/*
 * Checks and cleans names typed into the name dialog, and supplies the dialog's texts for archive
 * and folder modes. One list of refused characters serves both the per-keystroke check and the
 * refusal message, so the two always agree. The clean-up runs on OK and returns either a usable
 * name or the complaint to show.
 */
#include "compress/ArchiveName.h"

namespace zb {

namespace {

// In the order the refusal message lists them.
constexpr char16_t kRefusedCharacters[] = u"\\/:,;*?\"<>|";

bool IsArchiveMode(NameDialogMode mode)
{
    return mode == NameDialogMode::ArchiveName;
}

// Only the space itself counts as a blank here: a tab or an ideographic space
// is kept as typed.
QString TrimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace

bool IsRefusedNameCharacter(QChar c)
{
    // The loop stops at the array's terminating NUL, so it tests exactly the eleven listed
    // characters.
    for (const char16_t *p = kRefusedCharacters; *p; ++p) {
        if (c.unicode() == *p)
            return true;
    }
    return false;
}

EnteredName CleanEnteredName(const QString &text, NameDialogMode mode)
{
    QString name = TrimSpaces(text);
    // A name that is empty after the first trim gets the not-given complaint; every later way of
    // ending empty gets the unusable one.
    if (name.isEmpty())
        return {QString(), texts::NameNotGiven(mode)};

    // Example: " .foo.. " trims to ".foo..", loses its dot to become "foo..", then chops and trims
    // to "foo". Input "..x" becomes ".x" after one dot, still starts with a dot, and is cleared.
    if (name.startsWith(u'.')) {
        name = TrimSpaces(name.mid(1));
        if (name.startsWith(u'.'))
            name.clear();
    }
    while (name.endsWith(u'.')) {
        name.chop(1);
        // Trimming after each chop removes spaces before a dot, so "a . ." ends as "a".
        name = TrimSpaces(name);
    }
    if (name.isEmpty())
        return {QString(), texts::NameUnusable()};
    return {name, QString()};
}

namespace texts {

QString NameDialogTitle(NameDialogMode mode)
{
    return IsArchiveMode(mode) ? QStringLiteral("Zelkobar - 書庫名指定")
                               : QStringLiteral("Zelkobar - ﾌｫﾙﾀﾞ名指定");
}

QString NameDialogLabel(NameDialogMode mode)
{
    return IsArchiveMode(mode) ? QStringLiteral("作成する書庫の名前を指定して下さい。")
                               : QStringLiteral("作成するﾌｫﾙﾀﾞの名前を指定して下さい。");
}

QString NameRefusalTitle(NameDialogMode mode)
{
    return IsArchiveMode(mode) ? QStringLiteral("Zelkobar - 書庫名")
                               : QStringLiteral("Zelkobar - ﾌｫﾙﾀﾞ名");
}

QString RefusedNameCharacters(NameDialogMode mode)
{
    QString text = IsArchiveMode(mode) ? QStringLiteral("書庫名に ") : QStringLiteral("ﾌｫﾙﾀﾞ名に ");
    for (const char16_t *p = kRefusedCharacters; *p; ++p) {
        // A blank goes between characters, but none goes before the first.
        if (p != kRefusedCharacters)
            text += u' ';
        text += QChar(*p);
    }
    return text + QStringLiteral(" の文字は使用できません。");
}

QString NameNotGiven(NameDialogMode mode)
{
    return IsArchiveMode(mode) ? QStringLiteral("書庫名が指定されていません。")
                               : QStringLiteral("ﾌｫﾙﾀﾞ名が指定されていません。");
}

QString NameUnusable()
{
    return QStringLiteral("指定した名前は、使用できません。");
}

}  // namespace texts

}  // namespace zb
