#pragma once
// The two layers of escaping a desktop entry's values take: the string
// escapes of every value ("\s", "\n", "\t", "\r", "\\"), and the quoting of
// one argument of an Exec line.

#include <QString>

namespace zb {

// A value's text as written after "key=".
QString EscapeDesktopString(const QString &text);
// The reverse; other escapes (such as "\;" in lists) are left as written.
QString UnescapeDesktopString(const QString &raw);

// A path as one argument of an Exec line, before the string escapes: as it
// stands when it holds no reserved character (so that simple readers that
// split on blanks still find the program), otherwise double-quoted with
// '"', '`', '$' and '\' escaped. A "%" is always doubled.
QString DesktopExecArgument(const QString &path);

}  // namespace zb
