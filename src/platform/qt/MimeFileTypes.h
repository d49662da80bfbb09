#pragma once
// File types from the desktop's MIME database and icon theme, with the
// program's own pictures where the theme has none.

#include "platform/FileTypes.h"

#include <QMimeDatabase>

namespace zb {

class MimeFileTypes : public FileTypes {
public:
    MimeFileTypes();

    QString fileTypeName(const QString &path) const override;
    QIcon fileIcon(const QString &path) const override;
    QString classOfExtension(const QString &extension) const override;
    QString classDescription(const QString &fileClass) const override;
    QIcon classIcon(const QString &fileClass) const override;
    QString folderDescription() const override;
    QIcon folderIcon() const override;
    QIcon genericFileIcon() const override;
    QIcon executableIcon() const override;

    // Makes the icon theme usable where the session names none: the first
    // installed theme of a short list, so that type icons are found.
    static void ChooseIconTheme();

private:
    QMimeDatabase db_;
};

}  // namespace zb
