#pragma once
// Renaming from the main window: an entry of an LZH or GZA/BZA archive
// through its module, and the open archive file in its folder. The lists'
// label edits end here; what follows an edit (a message, a new edit, a
// refresh) is a deferred action of the window, named by its code.

#include "edit/EntryDeletion.h"

#include <QString>
#include <QStringList>

namespace zb {

struct Env;

// What the deferred actions read: the name and path an edit asked for.
struct RenameState {
    QString RenameNewName;    // the edited name, trimmed and, where needed, corrected
    QString RenameNewPath;    // entry: path column + name; archive: its folder + name
    int RenameEntryIndex = -1;  // the row of the entry being renamed
    bool RenameRowStale = false;  // the archive's row is to be rebuilt
};

// The deferred actions of a rename.
namespace rename_action {
constexpr int ArchiveEmptyName = 1;
constexpr int ArchiveForbidden = 2;
constexpr int ArchiveExists = 3;
constexpr int ArchiveReadOnly = 4;   // also the mark of a corrected name
constexpr int ArchiveRebuildRow = 5;
constexpr int EntryEmptyName = 11;
constexpr int EntryForbidden = 12;
constexpr int EntryExists = 13;
constexpr int EntryReadOnly = 14;
constexpr int EntryFolder = 15;
constexpr int EntryFitColumns = 16;
constexpr int EntryRelist = 17;
}  // namespace rename_action

// The characters a new name cannot hold: \ / : , ; * ? " < > |
bool HasForbiddenNameCharacter(const QString &name);

// How a label edit ends: whether the edited text stays in the row, and the
// deferred action (0: none) with whether the timer is armed for it.
struct LabelEditEnd {
    bool stands = false;
    int action = 0;
    bool arm = false;
    bool renameNow = false;  // archive list: rename the file at once
};

// The end of a label edit in the contents list. row: the first selected
// row (its index in rowIndex); otherRows: the path column and text of every
// other row.
LabelEditEnd AfterEntryLabelEdit(Env &env, const EditContext &context, const OpenArchive &archive,
                                 RenameState &rename, const QString &edited, int rowIndex, const ListedRow &row,
                                 const QStringList &otherRows);

// The end of a label edit in the archive list, for the open archive.
LabelEditEnd AfterArchiveLabelEdit(const OpenArchive &archive, RenameState &rename, const QString &edited);

// The extension appended to an archive's new name that has none of the
// archive extensions: that of its type key (".lzh", ".tgz", ".exe", ...);
// empty for a key without one.
QString ArchiveTypeExtension(const QString &typeKey);

// Renames the archive file at path to newName in its folder (a change of
// letter case only passes through a temporary name). Never replaces a file.
// True when a file stands under the new name afterwards.
bool RenameArchiveOnDisk(const QString &path, const QString &newName);

}  // namespace zb
