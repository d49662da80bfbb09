#pragma once
// The type name and small picture of an entry of an archive. Entries are no
// files on disk: both come from the class the desktop registers for the
// entry's extension, with our own fallbacks, one picture per extension class.

#include <QHash>
#include <QIcon>
#include <QString>

namespace zb {

class FileTypes;

struct EntryType {
    QString typeName;
    QString iconKey;    // "$" + kind + "#": "$Directory#", "$NoExtension#", "$EXE#", "$TXT#"
    QString fileClass;  // the class the type was read from; empty when none
};

EntryType EntryTypeAndIcon(const FileTypes &types, const QString &entryName);

// The pictures of one listing, each stored once under its key.
class EntryIconList {
public:
    bool contains(const QString &key) const { return icons_.contains(key); }
    QIcon icon(const QString &key) const { return icons_.value(key); }
    int size() const { return static_cast<int>(icons_.size()); }
    void clear() { icons_.clear(); }
    // Adds the picture of a key the first time it occurs in a listing.
    void AddEntryIcon(const FileTypes &types, const EntryType &entry);

private:
    QHash<QString, QIcon> icons_;
};

}  // namespace zb
