#pragma once
// File types for tests that do not look at them: no classes, no icons; a
// file's type name is its extension in capitals and " ファイル".

#include "platform/FileTypes.h"

#include <QFileInfo>

namespace zb::test {

class NullFileTypes : public FileTypes {
public:
    QString fileTypeName(const QString &path) const override
    {
        return QFileInfo(path).suffix().toUpper() + QStringLiteral(" ファイル");
    }
    QIcon fileIcon(const QString &) const override { return {}; }
    QString classOfExtension(const QString &) const override { return {}; }
    QString classDescription(const QString &) const override { return {}; }
    QIcon classIcon(const QString &) const override { return {}; }
    QString folderDescription() const override { return {}; }
    QIcon folderIcon() const override { return {}; }
    QIcon genericFileIcon() const override { return {}; }
    QIcon executableIcon() const override { return {}; }
};

}  // namespace zb::test
