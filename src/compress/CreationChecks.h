#pragma once
// The rules every way of making an archive shares: whether the modules for
// the wanted format are there (and the title the operation's messages
// carry), where the archive goes, its extension, what happens to a file of
// the same name, how a file being overwritten is kept until the new one
// exists, and how the outcome is judged.

#include "core/ArchiveKinds.h"
#include "platform/Window.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace zb {

struct Env;

// Chooses the title of the operation ("Zelkobar - LZH書庫作成", "…個別圧縮",
// "…_SFX作成") and checks the modules of the format. True when ready; false
// after the refusal was shown. ZIP becomes ZIP through 7-zip32 when Zip32j
// cannot make it and 7-zip32 can.
bool PrepareCreationFormat(Env &env, CreationFormatIndex *format, bool selfExtracting, bool each,
                           QString *title);

// Where new archives go: 0 ask, 1 desktop, 2 beside the items (the caller's
// to resolve), 3 the ArcDir folder (checked later); other values: nowhere.
struct ArchiveDestination {
    int mode = 0;
    QString folder;          // ending with "/"; empty for mode 2 and for nowhere
    bool cancelled = false;  // the folder picker was cancelled
};
ArchiveDestination ChooseArchiveFolder(Env &env, const QString &browsePrompt);

// The archive file name for a name and format: the format's extension
// appended unless the name already ends in it (a self-extracting
// intermediate always gets it).
QString AddArchiveExtension(const QString &name, CreationFormatIndex format, bool selfExtracting);

// True when the format's module takes the file for an archive of its own.
bool IsArchiveOfFormat(Env &env, const QString &path, CreationFormatIndex format);

// What the user decided about a file that stands at the archive's path.
struct ExistingArchive {
    std::optional<ExistingArchiveDecision> decision;  // nothing: the operation ends
    QDateTime modified;                               // of the file as it stood
};
// The read-only refusal, or the question: overwrite, add (for formats that
// can be added to) or stop. Adding changes *title to "…追加圧縮". windowForm:
// owned by the main window (owner), not brought to the front. multiVolume:
// the question about a first volume leaves out that volumes cannot be added to.
ExistingArchive ConfirmExistingArchive(Env &env, const QString &archivePath, CreationFormatIndex format,
                                       QString *title, bool windowForm, WindowHandle owner,
                                       bool selfExtractingTitle, bool multiVolume = false);

// Moves an archive that is to be overwritten out of the way, beside itself
// under a hidden name; the path it went to, empty when it could not move.
QString SetAsideArchive(const QString &archivePath);
// After the module call: the set-aside file goes when a new archive stands at
// archivePath, otherwise it is put back under its name.
void PutBackOrDiscard(const QString &asidePath, const QString &archivePath);

// Judges a compression: the module's result, the archive's existence and
// whether it changed (keptModified: the time of the file that stood there;
// invalid for a new archive). Reports a failure itself, but for a call the
// user stopped.
bool VerifyCompression(Env &env, int32_t result, const QString &archivePath, const QDateTime &keptModified,
                       ExistingArchiveDecision decision, const QString &title, bool plain);
// True when failures of this entry list get the short message: "[" in a
// ZIP list, or an entry that begins with "-".
bool PlainFailureMessage(const QString &entryList, CreationFormatIndex format);

void ShowCompressionFailed(Env &env, const QString &title, ExistingArchiveDecision decision, bool plain);
void ShowNothingToCompress(Env &env, ExistingArchiveDecision decision, const QString &title, bool each);
// True (after telling the user) when the path is the root of the file system.
bool RefuseDriveRoot(Env &env, const QString &path, const QString &title);

// Appends prefix + name of the folder's entries (hidden ones too; folders
// only when withFolders) to *list, letting the window handle its input
// between entries; stops when the stop button was pressed.
void ListFolderEntries(Env &env, const QString &folder, const QString &prefix, QStringList *list,
                       bool withFolders);

// The entries for a folder being compressed (prefix "" for the folder being
// the base, "name/" for a folder inside it): "*" for all it holds with
// subfolders, or for its files without; TAR, TGZ and TBZ without subfolders
// take the files one by one, into *listed.
void FolderEntries(Env &env, const QString &folder, const QString &prefix, CreationFormatIndex format,
                   bool subfolders, QStringList *entries, QStringList *listed);
// The entry of one file: taken literally by the module of the format ("["
// is not a wildcard for ZIP, and a leading "-" is not a switch).
QString FileEntryName(const QString &name, CreationFormatIndex format);

// TAR, TGZ and TBZ: formats that take a folder's files one by one when
// subfolders are left out.
bool IsTarFamily(CreationFormatIndex format);

// What a folder holds directly (hidden entries included).
struct FolderContents {
    bool anything = false;  // files or folders
    bool files = false;
};
FolderContents ContentsOf(const QString &folder);

// "/a/b/" gives "b"; "/" gives "/".
QString LastPathComponent(const QString &path);
// "/a/b" and "/a/b/" give "/a/"; "/" gives "".
QString ParentFolderOf(const QString &path);
// A file's name without its last extension: "/a/Memo.txt" and "Memo.txt"
// give "Memo", "a.tar.gz" gives "a.tar", ".profile" stays as it is.
QString BaseNameOf(const QString &path);

}  // namespace zb
