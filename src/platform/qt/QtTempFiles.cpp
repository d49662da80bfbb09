#include "QtTempFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace zb {

QString QtTempFiles::tempFolder() const
{
    return QDir::tempPath();
}

QString QtTempFiles::createTempFile(const QString &extension)
{
    // A $TMPDIR that does not exist leaves Qt without a temporary folder:
    // never fall back to the current or the root folder.
    const QString folder = tempFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    // Created, not merely named, so that no other process can take the name.
    QTemporaryFile file(folder + QStringLiteral("/zbXXXXXX") + extension);
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

}  // namespace zb
