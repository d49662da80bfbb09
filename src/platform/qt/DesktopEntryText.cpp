/*
 * Converts text to and from the escaped form of desktop entry values, and quotes a path as one
 * Exec argument. EscapeDesktopString() and UnescapeDesktopString() undo each other for the five
 * escapes they handle. DesktopExecArgument() produces an argument that still needs the string
 * escapes applied to it.
 */
#include "platform/qt/DesktopEntryText.h"

namespace zb {

QString EscapeDesktopString(const QString &text)
{
    // Blanks are escaped only at either end, where readers would drop them.
    qsizetype first = 0;
    // first and last bound the blanks at either end. For "  a b ", first is 2 and last is 5, so
    // the blanks at 0, 1 and 5 become "\s" and the inner one stays. An all-blank text escapes
    // every blank.
    while (first < text.size() && text.at(first) == QLatin1Char(' '))
        ++first;
    qsizetype last = text.size();
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && (i < first || i >= last))
            escaped += QLatin1String("\\s");
        else
            escaped += c;
    }
    return escaped;
}

QString UnescapeDesktopString(const QString &raw)
{
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A lone trailing backslash is kept as it stands.
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            text += c;
            continue;
        }
        switch (raw.at(i + 1).unicode()) {
        case 's': text += QLatin1Char(' '); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'r': text += QLatin1Char('\r'); break;
        case '\\': text += QLatin1Char('\\'); break;
        // An unknown escape keeps its backslash and leaves the next character for the next turn,
        // so "\;" comes out unchanged.
        default:
            text += c;
            continue;
        }
        ++i;
    }
    return text;
}

QString DesktopExecArgument(const QString &path)
{
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString argument;
    // An empty path counts as reserved, so it becomes "" and is not lost as an argument.
    bool reserved = path.isEmpty();
    for (const QChar c : path) {
        if (kReserved.contains(c))
            reserved = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            argument += QLatin1Char('\\');
        argument += c;
    }
    // Doubling "%" keeps field codes such as "%f" from being read inside the path.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!reserved)
        return argument;  // only "%" can have been doubled
    return QLatin1Char('"') + argument + QLatin1Char('"');
}

}  // namespace zb
