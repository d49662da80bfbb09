#pragma once
// Making archives from the main window's File menu (from chosen files or a
// chosen folder: ordinary, self-extracting, uncompressed, multi-volume and
// password archives, and individual compression), and adding files or a
// folder's contents to the archive the window has open.

#include "core/ArchiveKinds.h"
#include "extract/WindowExtraction.h"
#include "platform/Window.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zb {

struct Env;

// What the save dialog answered: the chosen path and filter position.
struct SaveArchiveChoice {
    QString path;
    int position = 0;
};

// What these commands need of the window: its dialogs and the ways it shows
// what was made.
struct WindowCompressionContext {
    WindowHandle window = nullptr;
    QString treeFolder;  // the folder selected in the folder tree, ending with "/"
    // The open dialog for files (several may be chosen): title, filter
    // ("label|patterns" pairs) and start folder; the chosen full paths, none
    // when cancelled.
    std::function<QStringList(const QString &title, const QString &filter, const QString &folder)> pickFiles;
    // The save dialog: title, filter, start folder, file name and filter
    // position; nothing when cancelled.
    std::function<std::optional<SaveArchiveChoice>(const QString &title, const QString &filter, const QString &folder,
                                                   const QString &name, int position)>
        saveArchiveAs;
    // Shows a new archive (folder ending with "/", its file name), or the
    // volumes of a multi-volume archive whose first volume that is.
    std::function<void(const QString &folder, const QString &archiveName, bool volumes)> showNewArchive;
    // Shows the archives individual compression made in a folder.
    std::function<void(const QString &folder, const QStringList &created)> showCreatedArchives;
    // The open archive changed: its row and its contents are shown afresh.
    std::function<void()> reopenChangedArchive;
};

// The File menu's creation commands.
enum class NewArchiveCommand {
    ArcFile, ArcFolder, SfxFile, SfxFolder, NoCompFile, NoCompFolder, MultiFile, MultiFolder, PasswordFile,
    PasswordFolder,
};
// chooseInDialog: the "書庫形式指定" item is checked (only the first two
// groups honour it).
void RunNewArchiveCommand(Env &env, const WindowCompressionContext &context, NewArchiveCommand command,
                          bool chooseInDialog);

// A new archive of items chosen already (dropped on the window): their
// entries are made, the destination and the name are settled as for the File
// menu (no save dialog), and what was made is shown.
struct ItemsArchive {
    CreationFormatIndex format = CreationFormatIndex::Lzh;
    QString title;
    bool selfExtracting = false;
    QString base;          // the folder the entries are relative to, ending with "/"
    QStringList entries;   // the entries, folder listings last; none: nothing to compress
    QString suggestion;    // the archive's name; empty: the base folder's
    int subfolders = 0;    // what the module is told of subfolders
    int folderCount = 0;   // folders among the items
    // Asked once the archive's file name (the EXE for a self-extracting
    // one) and its destination are known; false ends without a change.
    std::function<bool(const QString &archiveFile, const QString &destination)> confirm;
};
void MakeArchiveOfItems(Env &env, const WindowCompressionContext &context, const ItemsArchive &archive);

// Individual compression of chosen files, or of a chosen folder's contents.
void RunEachCompressionCommand(Env &env, const WindowCompressionContext &context, bool folder);

// Where the window's file dialogs start: the folder given when it exists,
// else the drive of the folder the window shows, else the program's drive.
QString DialogStartFolder(Env &env, const QString &shownFolder, const QString &folder);

// The files chosen to compress: their folder (ending with "/") and names;
// no names when the user cancelled.
struct PickedFiles {
    QString folder;
    QStringList names;
};
PickedFiles PickFilesToCompress(Env &env, const WindowCompressionContext &context, const QString &title);

// The save dialog's filters and the creation format at a filter position.
QString ArchiveSaveFilter(bool selfExtracting);
int SaveFilterPosition(CreationFormatIndex format, bool selfExtracting);
CreationFormatIndex FormatAtSaveFilterPosition(int position, bool selfExtracting);

// The format an archive of this type key is added to with, and the title;
// nothing after the refusal was shown.
struct AddFormat {
    CreationFormatIndex format;
    QString title;
};
std::optional<AddFormat> PrepareAddFormat(Env &env, const QString &typeKey);

// The checks before anything is added to the open archive: its module, its
// drive, read-only, and an archive that vanished (which may be made anew).
struct AdditionPlan {
    CreationFormatIndex format;
    QString title;
    ExistingArchiveDecision decision;  // Add, or None to make it anew
};
std::optional<AdditionPlan> PrepareAddition(Env &env, const OpenArchive &archive);
// The same with a check of the items to add between the module check and
// the archive's own checks; it gets the title and returns false to end.
std::optional<AdditionPlan> PrepareAddition(Env &env, const OpenArchive &archive,
                                            const std::function<bool(const QString &title)> &itemsCheck);

void AddFilesToOpenArchive(Env &env, const WindowCompressionContext &context, const OpenArchive &archive);
void AddFolderToOpenArchive(Env &env, const WindowCompressionContext &context, const OpenArchive &archive);

// Adds the entries of entryList (relative to baseFolder) to the open archive
// and judges the result; true when the archive changed.
bool AddToOpenArchive(Env &env, const WindowCompressionContext &context, const OpenArchive &archive,
                      const QString &baseFolder, const QString &entryList, const AdditionPlan &plan, int subfolders);

}  // namespace zb
