/*
 * Builds the text cells of the archive list and finds the files that a pattern names. The cell
 * functions depend only on their arguments. MatchingFiles reads the folder directly and calls stat
 * only for entries whose type the listing leaves open.
 */
#include "window/ArchiveListFormat.h"

#include <QDir>
#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <dirent.h>
#include <sys/stat.h>

namespace zb {

QString ArchiveSizeText(qint64 bytes)
{
    // The 0.999 rounds up any fraction of at least one thousandth: 1234567 bytes is 1205.63 KB,
    // plus 0.999 is 1206.63, which floors to 1206.
    const auto kb = static_cast<qint64>(std::floor(static_cast<double>(bytes) / 1024.0 + 0.999));
    QString digits = QString::number(kb);
    // Commas go in from the right, so positions further left stay valid: 1234567 becomes 1234,567
    // and then 1,234,567.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits.rightJustified(9, QLatin1Char(' '));
}

QString ArchiveTimeText(const QDateTime &lastWrite)
{
    // Converting to UTC first makes the result the same in every machine zone, and the shifted
    // value keeps the UTC spec, so toString prints the shifted fields.
    const QDateTime shown = lastWrite.toUTC().addSecs(9 * 3600);
    return shown.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString ArchiveAttributeText(bool hidden, bool readOnly)
{
    QString text = QStringLiteral("A-");
    text += hidden ? QLatin1Char('H') : QLatin1Char('-');
    text += readOnly ? QLatin1Char('R') : QLatin1Char('W');
    return text;
}

QStringList MatchingFiles(const QString &folder, const QString &pattern)
{
    QStringList names;
    // "*.LZH" gives the suffix ".LZH". The name must be longer than the suffix, so a file named
    // only ".lzh" does not match.
    const bool extensionPattern = pattern.startsWith(QLatin1String("*."));
    const QString suffix = extensionPattern ? pattern.mid(1) : QString();
    // Read with readdir: a folder of ten thousand files is listed once per
    // pattern, and QDir would stat every entry to sort and filter.
    const QByteArray encoded = QFile::encodeName(folder);
    DIR *dir = opendir(encoded.constData());
    if (dir == nullptr)
        return names;
    while (const dirent *entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const bool match = extensionPattern
            ? (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
            : name.compare(pattern, Qt::CaseInsensitive) == 0;
        if (!match)
            continue;
        // Entries of unknown type (left unset by some file systems) and links are settled by stat,
        // which follows a link, so a link to a regular file is listed while directories and other
        // types are dropped.
        if (entry->d_type != DT_REG) {
            if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
                continue;
            struct stat st {};
            const QByteArray full = QFile::encodeName(QDir(folder).filePath(name));
            if (stat(full.constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        names.append(name);
    }
    closedir(dir);
    return names;
}

}  // namespace zb
