#pragma once
// Where the entries of an archive land: the folder made for each archive
// inside the destination (or none when all entries already lie under one top
// folder), the configured destination created on request, and the clean-up
// of a folder that a failed extraction left empty.

#include "platform/Window.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zb {

struct Env;
class SettingsBackend;

// Where a batch of archives is extracted: asked for, the desktop, each
// archive's own folder, or the fixed folder ("ExtSet", "ExtOpt").
enum class DestinationMode { Ask = 0, Desktop = 1, ArchiveFolder = 2, FixedFolder = 3 };
DestinationMode ReadDestinationMode(const SettingsBackend &settings);

// The destination for the first archive of a batch, ending with "/", its
// drive ready; nothing when the user cancelled or it failed (the user was
// told). For the fixed folder *fixedFolderPending is set: it is made (after
// asking) before the first archive is extracted.
std::optional<QString> BatchDestination(Env &env, DestinationMode mode, const QString &firstArchive,
                                        WindowHandle owner, bool *fixedFolderPending);

// The folder to extract into, ending with "/", or the empty string when the
// user stopped. *created is set when the folder was made here (only such a
// folder is ever removed again). owner: the main window, or none in drops.
QString MakeArchiveFolder(Env &env, const QString &destination, const QString &archivePath,
                          const QString &typeKey, bool applyContentsCheck, bool *created,
                          WindowHandle owner);

// The folder name an archive gives: its file name without the last extension,
// and without one more when a "." still follows the first character
// (data.tar.gz gives data).
QString ArchiveFolderName(const QString &archiveFileName);

enum class TopFolderCheck { MakeFolder = 0, NoFolderNeeded = 1, Stop = 2 };

// Looks into the archive: NoFolderNeeded when every entry lies under one top
// folder; Stop when a file is in that folder's way (the user was told) or the
// YZ1 password was wrong.
TopFolderCheck CheckSingleTopFolder(Env &env, const QString &archivePath, const QString &typeKey,
                                    const QString &destination);

// The same rule for chosen entries (each "path column + name", "/" in front
// for a folder entry): true when a folder must be made; *blocked when no
// folder is needed but a file named like the entries' top folder is in the
// way (the user was told).
bool SelectionNeedsFolder(Env &env, const QStringList &entryPaths, const QString &destination,
                          bool *blocked);

// Asks for the name of the folder to extract into; empty when cancelled.
QString AskFolderName(Env &env, const QString &proposedName, WindowHandle mainWindow);

// True when the folder exists, or the user agreed and it was created.
bool EnsureDestinationFolder(Env &env, const QString &folder, const QString &description,
                             const QString &title);

// Removes a folder made for a failed extraction when no file came into it:
// the folders a failed extraction made inside it go with it.
void RemoveEmptyArchiveFolder(const QString &folder);

}  // namespace zb
