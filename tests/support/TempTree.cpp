/*
 * Makes files and folders inside one temporary directory, creating missing parent folders first;
 * each call returns the absolute path it built.
 */
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zb::test {

QString TempTree::path(const QString &relative) const
{
    return relative.isEmpty() ? dir_.path() : dir_.path() + QLatin1Char('/') + relative;
}

QString TempTree::file(const QString &relative, const QByteArray &content)
{
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    // If opening fails nothing is written, but the path is still returned.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return target;
}

QString TempTree::folder(const QString &relative)
{
    const QString target = path(relative);
    QDir().mkpath(target);
    return target;
}

}  // namespace zb::test
