/*
 * Names and icons for file types, taken from Qt's MIME database by file-name extension and then
 * from the current icon theme. When the theme has no icon, the program's own pictures from
 * window/Pictures.h are used instead. Every lookup treats the catch-all octet-stream type as no
 * type at all. ChooseIconTheme is static and changes the process-wide theme, so it has to run
 * before icons are asked for if it is to affect them.
 */
#include "platform/qt/MimeFileTypes.h"

#include "window/Pictures.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeType>

namespace zb {

namespace {
const QString kUnknownType = QStringLiteral("application/octet-stream");

QIcon ThemeIcon(const QMimeType &type)
{
    // The type's own icon name is tried before its generic one; the result is null when the theme
    // has neither.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

QIcon FromPixmap(const QPixmap &picture)
{
    return QIcon(picture);
}
}  // namespace

MimeFileTypes::MimeFileTypes() = default;

void MimeFileTypes::ChooseIconTheme()
{
    // The current theme already has a folder icon, so the session's choice is kept as it is.
    if (QIcon::hasThemeIcon(QStringLiteral("folder")))
        return;
    for (const char *theme : {"Adwaita", "breeze", "Papirus", "Tango", "gnome"}) {
        QIcon::setThemeName(QString::fromLatin1(theme));
        if (QIcon::hasThemeIcon(QStringLiteral("folder")))
            return;
    }
    // None of the listed themes has a folder icon, so the last resort is hicolor, the fallback
    // theme of the icon theme specification.
    QIcon::setThemeName(QStringLiteral("hicolor"));
}

QString MimeFileTypes::fileTypeName(const QString &path) const
{
    // For "doc.tar.gz", suffix() gives "gz" rather than "tar.gz"; a name without a dot gives "".
    const QString extension = QFileInfo(path).suffix();
    const QString fileClass = classOfExtension(extension);
    const QString description = fileClass.isEmpty() ? QString() : classDescription(fileClass);
    if (!description.isEmpty())
        return description;
    // With no description, the extension is upper-cased and the word is appended, so "abc" becomes
    // "ABC" and the word. Without an extension, the word stands alone.
    return extension.isEmpty() ? QStringLiteral("ファイル") : extension.toUpper() + QStringLiteral(" ファイル");
}

QIcon MimeFileTypes::fileIcon(const QString &path) const
{
    // MatchExtension never opens the file, so a path that does not exist still gets an icon.
    const QMimeType type = db_.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = type.isValid() && type.name() != kUnknownType ? ThemeIcon(type) : QIcon();
    if (icon.isNull()) {
        // An unknown type ends with the executable icon for ".exe" in any letter case, and with
        // the archive picture for anything else.
        icon = path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? executableIcon()
                                                                           : FromPixmap(ArchiveFilePicture());
    }
    return icon;
}

QString MimeFileTypes::classOfExtension(const QString &extension) const
{
    if (extension.isEmpty())
        return {};
    // The database matches names, so the extension is turned into the dummy name "x.<ext>". It is
    // lowered first, so "ZIP" and "zip" give the same class. Several types may match, and the
    // first real one wins.
    const QList<QMimeType> types = db_.mimeTypesForFileName(QStringLiteral("x.") + extension.toLower());
    for (const QMimeType &type : types) {
        if (type.isValid() && type.name() != kUnknownType)
            return type.name();
    }
    return {};
}

QString MimeFileTypes::classDescription(const QString &fileClass) const
{
    const QMimeType type = db_.mimeTypeForName(fileClass);
    return type.isValid() ? type.comment() : QString();
}

QIcon MimeFileTypes::classIcon(const QString &fileClass) const
{
    const QMimeType type = db_.mimeTypeForName(fileClass);
    return type.isValid() ? ThemeIcon(type) : QIcon();
}

QString MimeFileTypes::folderDescription() const
{
    // The folder's description is the database comment for the directory type, or "" when the
    // database lacks that type.
    return classDescription(QStringLiteral("inode/directory"));
}

QIcon MimeFileTypes::folderIcon() const
{
    const QIcon icon = QIcon::fromTheme(QStringLiteral("folder"));
    return icon.isNull() ? FromPixmap(TreeFallbackPicture(TreeImage::Folder)) : icon;
}

QIcon MimeFileTypes::genericFileIcon() const
{
    const QIcon icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return icon.isNull() ? FromPixmap(GenericFilePicture()) : icon;
}

QIcon MimeFileTypes::executableIcon() const
{
    const QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return icon.isNull() ? FromPixmap(ExecutablePicture()) : icon;
}

}  // namespace zb
