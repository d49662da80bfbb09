#pragma once
// Every extraction is one call of a module's main entry with a command line
// built here: the switches of the module and the use, the archive, the
// destination folder and, for the uses that take chosen entries, a list file.

#include "archiver/ArchiverCommand.h"
#include "core/FolderHelpers.h"
#include "platform/Window.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zb {

struct Env;

// The pending password's marker while an archive that is an entry of the
// open one is extracted: it asks for a password of its own.
inline const QString kViewExecuteArcFile = QStringLiteral("ViewExecuteArcFile");

enum class ExtractionUse {
    Drop,            // a dropped archive, all entries, no window
    WindowAll,       // the open archive, all entries
    Unattended,      // an archive dropped on the status bar, all entries, no questions
    WindowSelected,  // the selected entries, from a list file
    CopyFlat,        // the selected entries without their folders
    ViewEntry,       // one entry into the viewing folder, without its folder
};

// The module that extracts archives of a quick or detailed type key; none for
// a key of no known family.
std::optional<ArchiverPrefix> ExtractionLibrary(const QString &typeKey);

// The switches of a module for a use, exactly as the module expects them
// (each ends with one blank).
QString ExtractionSwitches(ArchiverPrefix library, ExtractionUse use);

// The command of one extraction; none for a key of no known family. listFile
// is used by the uses that take chosen entries; a non-empty yz1Password adds
// "-p<password> " to the Yz1 switches.
std::optional<ArchiverCommand> BuildExtractionCommand(const QString &typeKey, ExtractionUse use,
                                                      const QString &archivePath,
                                                      const QString &destination,
                                                      const QString &listFile = {},
                                                      const QString &yz1Password = {});

// One entry of a list file: a folder entry as its path without a leading "/",
// with "/" and "*" after it (everything below it); for ZIP archives every "["
// of a file entry written as "[[]".
QString ListFileEntry(const QString &entryPath, bool folder, const QString &typeKey);

// A result for a module call that could not be made, where the caller counts
// it as a failure.
inline constexpr int32_t kExtractionNotCalled = 0x8023;  // "not supported"

// Extracts a dropped archive with its quick type key into folder. The
// module's result (0 success); 0 without a call for a key of no known family.
int32_t ExtractArchiveToFolder(Env &env, const QString &quickKey, const QString &archivePath,
                               const QString &folder, WindowHandle owner);

// Extracts the open archive (or, with a list text, the listed entries) from
// the main window. Unattended is the status-bar drop: no questions, no
// messages. Reports a failure itself unless unattended; returns the result.
int32_t ExtractFromWindow(Env &env, WindowHandle mainWindow, const QString &archivePath,
                          const QString &destination, const QString &listText,
                          const QString &typeKey, bool unattended);

// True when fileName is one of the archiver modules' own file names.
bool IsArchiverModuleName(const QString &fileName);

// True when folder/fileName may be written: it does not exist, or it is not
// in use. Otherwise tells the user (copy or extract wording) and is false.
bool CheckReplaceInUse(Env &env, const QString &folder, const QString &fileName, bool copyWording);

}  // namespace zb
