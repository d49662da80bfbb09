#pragma once
// Files and folders dropped on the main window's lists: on the archive list
// they make a new archive (self-extracting with Ctrl held), on the contents
// list they are added to the open archive, or make a new archive when none
// is open. The window only hands over the dropped paths, in the order the
// desktop gave them.

#include "compress/WindowCompression.h"

#include <QString>
#include <QStringList>

namespace zb {

struct Env;

// The dropped items as one new archive: the format and the title are
// settled (PrepareCreationFormat). The entries follow the items; a lone
// folder is the base of its own contents, and names the archive.
void NewArchiveFromDrop(Env &env, const WindowCompressionContext &context, const QStringList &paths,
                        CreationFormatIndex format, const QString &title, bool selfExtracting);

void DropOnArchiveList(Env &env, const WindowCompressionContext &context, const QStringList &paths,
                       bool ctrlHeld);

// archive: the open archive; an empty name when none is open.
void DropOnContentsList(Env &env, const WindowCompressionContext &context, const OpenArchive &archive,
                        const QStringList &paths);

// What a drop on the folder tree comes to: the dropped folder shown, the
// dropped file opened as an archive, or nothing (the folder is the one
// shown already, a drive was not ready, nothing was dropped).
struct FolderTreeDrop {
    enum Kind { Nothing, ShowFolder, OpenFile } kind = Nothing;
    QString path;  // a folder ends with "/"
};
// Only the first item counts. selectedFolder: the folder of the tree's
// selected node, ending with "/".
FolderTreeDrop DropOnFolderTree(Env &env, const QStringList &paths, const QString &selectedFolder);

}  // namespace zb
