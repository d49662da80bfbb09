#include "QtTempFiles.h"

#include <QDir>
#include <QTemporaryFile>

namespace zb {

QString QtTempFiles::tempFolder() const
{
    return QDir::tempPath();
}

QString QtTempFiles::createTempFile(const QString &extension)
{
    // Created, not merely named, so that no other process can take the name.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/zbXXXXXX") + extension);
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

}  // namespace zb
