#pragma once
// What the archive list shows of a file: its size, time and attribute cells,
// and the files of a folder that match one of its name patterns.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zb {

// Size in kilobytes, the integer part of bytes / 1024 + 0.999, with a comma
// every three digits, padded on the left with blanks to 9 characters.
QString ArchiveSizeText(qint64 bytes);

// The last-write time shown at nine hours past coordinated universal time,
// whatever the machine's zone: "yyyy/mm/dd hh:nn".
QString ArchiveTimeText(const QDateTime &lastWrite);

// The four attribute letters: archive, system, hidden, read-only ("W" when
// writable). On our file systems every plain file carries the archive mark,
// none is a system file, and a name that begins with "." is hidden.
QString ArchiveAttributeText(bool hidden, bool readOnly);

// The regular files of folder whose names match the pattern (a "*.EXT"
// pattern or one exact file name), compared without regard to case, in the
// order the file system lists them.
QStringList MatchingFiles(const QString &folder, const QString &pattern);

}  // namespace zb
