#pragma once
// Folder and path helpers used before any file-system work. Every folder path
// they return ends with "/".

#include "platform/SpecialFolders.h"
#include "platform/Window.h"

#include <QString>
#include <QStringList>
#include <optional>


namespace zb {

class Archivers;
class Drives;
class FolderPicker;
class Prompts;
class TempFiles;
struct Env;

// The folder with one trailing "/" (unchanged when it has one; empty stays empty).
QString WithTrailingSlash(const QString &folder);

// folder + "/" + name, the "/" added only when the folder does not end with one.
QString JoinPath(const QString &folder, const QString &name);

// The manual "Zelkobar.txt": beside the program, or in its data folder once
// installed; empty when it is in neither.
QString ManualPath(const QString &programFolder);

// A folder the user picks, ending with "/"; empty when cancelled.
QString BrowseForFolder(FolderPicker &picker, WindowHandle owner, const QString &prompt);

// A special folder's path ending with "/"; empty when the desktop has none.
QString GetSpecialFolderPath(const SpecialFolders &folders, SpecialFolder folder);

// True when the drive (mount) holding the path exists and is ready; otherwise
// asks the user to retry or cancel, and returns false on cancel.
bool EnsureDriveReady(Drives &drives, Prompts &prompts, const QString &path, const QString &title);

// 0 switches the busy indication of Unlha32 and Unzip32 off, -1 on; only the
// modules that are present are called.
void SetLibraryCursorMode(Archivers &archivers, int flag);

// True when the open archive's drive is ready and its file exists; tells the
// user when the file is gone.
bool ArchiveFileAvailable(Env &env, const QString &path, const QString &title);

// True when the file lacks its owner's write permission: what counts as a
// read-only file (root's right to write it anyway is no reason to change it).
bool IsReadOnlyFile(const QString &path);

// The text of an entry list: each entry in double quotes after CR LF;
// nothing when an entry cannot stand in a list (a quote or a line break).
std::optional<QString> EntryListText(const QStringList &entries);

// Writes the entry list (quoted entries, each after CR LF) and one more CR LF
// as UTF-8 into a new temporary file and returns its path. Empty after a
// failure, which has been reported under the window title.
QString WriteResponseFile(TempFiles &temp, Prompts &prompts, const QString &entryList,
                          const QString &windowTitle);

}  // namespace zb
