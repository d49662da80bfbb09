/*
 * Works out a listing entry's type name and picture key from the entry's name and the desktop's
 * file type registry, then keeps one picture per key. EntryTypeAndIcon picks the key.
 * EntryIconList::AddEntryIcon is then called with that result and fetches a picture only the first
 * time its key turns up.
 */
#include "window/EntryTypes.h"

#include "platform/FileTypes.h"

namespace zb {

namespace {
// Wraps a kind in "$" and "#", so "TXT" becomes "$TXT#". The fixed kinds and the extension keys
// thus share one key space.
QString Key(const QString &kind)
{
    return QLatin1Char('$') + kind + QLatin1Char('#');
}
}  // namespace

EntryType EntryTypeAndIcon(const FileTypes &types, const QString &entryName)
{
    if (entryName.endsWith(QLatin1Char('/'))) {
        const QString description = types.folderDescription();
        // A trailing "/" marks a directory entry. An empty registry description falls back to the
        // built-in folder name.
        return {description.isEmpty() ? QStringLiteral("ﾌｧｲﾙ ﾌｫﾙﾀﾞ") : description, Key(QStringLiteral("Directory")),
                QStringLiteral("inode/directory")};
    }
    const QString name = entryName.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The uppercased text after the last dot of the final segment: "docs/a.b.txt" gives "TXT",
    // while "docs/readme" and "a." give none.
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toUpper();
    if (extension.isEmpty())
        return {QStringLiteral("ファイル"), Key(QStringLiteral("NoExtension")), {}};
    const QString plain = extension + QStringLiteral(" ファイル");
    const QString fileClass = types.classOfExtension(extension);
    // An extension with no registered class keeps its "TXT ファイル"-style name but uses the
    // no-extension key, so it gets the generic picture.
    if (fileClass.isEmpty())
        return {plain, Key(QStringLiteral("NoExtension")), {}};
    const QString description = types.classDescription(fileClass);
    const QString typeName = description.isEmpty() ? plain : description;
    // Cursor and icon files use the no-extension key even when registered. EXE and COM share the
    // one key that AddEntryIcon fills from the executable picture.
    if (extension == QLatin1String("ICO") || extension == QLatin1String("CUR") || extension == QLatin1String("ANI"))
        return {typeName, Key(QStringLiteral("NoExtension")), fileClass};
    if (extension == QLatin1String("EXE") || extension == QLatin1String("COM"))
        return {typeName, Key(QStringLiteral("EXE")), fileClass};
    return {typeName, Key(extension), fileClass};
}

void EntryIconList::AddEntryIcon(const FileTypes &types, const EntryType &entry)
{
    if (icons_.contains(entry.iconKey))
        return;
    QIcon icon;
    if (entry.iconKey == Key(QStringLiteral("EXE")))
        icon = types.executableIcon();
    else if (entry.iconKey == Key(QStringLiteral("Directory")))
        icon = types.folderIcon();
    else if (entry.iconKey != Key(QStringLiteral("NoExtension")) && !entry.fileClass.isEmpty())
        icon = types.classIcon(entry.fileClass);
    // If even the generic picture is null, nothing is stored, so a later entry with the same key
    // tries again.
    if (icon.isNull())
        icon = types.genericFileIcon();
    if (!icon.isNull())
        icons_.insert(entry.iconKey, icon);
}

}  // namespace zb
