#pragma once
// The seam for the desktop's file types: the type name and small icon of a
// file on disk, and the registered class of an extension, its description
// and its icon, for entries that are not files on disk.

#include <QIcon>
#include <QString>

namespace zb {

class FileTypes {
public:
    virtual ~FileTypes() = default;
    // A file's type name as the desktop shows it; empty when it has none.
    virtual QString fileTypeName(const QString &path) const = 0;
    // A file's small icon; null when there is none.
    virtual QIcon fileIcon(const QString &path) const = 0;
    // The class registered for an extension (without the dot, any case);
    // empty when none is.
    virtual QString classOfExtension(const QString &extension) const = 0;
    // A class's description; empty when it has none.
    virtual QString classDescription(const QString &fileClass) const = 0;
    // A class's own icon; null when it has none or its icon is the file's own.
    virtual QIcon classIcon(const QString &fileClass) const = 0;
    // The description and icon of folders.
    virtual QString folderDescription() const = 0;
    virtual QIcon folderIcon() const = 0;
    // The icons of a file without a class and of a program.
    virtual QIcon genericFileIcon() const = 0;
    virtual QIcon executableIcon() const = 0;
};

}  // namespace zb
