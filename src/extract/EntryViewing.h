#pragma once
// Looking at one entry of the open archive without extracting the archive:
// the first selected file entry is extracted into the work folder and then
// shown in the text viewer, opened with its program, or its properties
// shown; an entry that is an archive itself is offered for extraction.

#include "extract/WindowExtraction.h"

namespace zb {

class Shell;
struct EntryDetails;

enum class ViewAction { ViewFile, ViewExecuteOpenFile, ViewProperty };

// A row of the contents list as viewing needs it.
struct ViewRow {
    SelectedEntry entry;
    bool selected = false;
    const EntryDetails *details = nullptr;
};

// The work folder "~zbtmp$$" in the temporary folder, ending with "/";
// empty when the temporary folder is unknown.
QString ViewingWorkFolder(const Env &env);

void ViewEntry(Env &env, Shell &shell, const WindowExtractionContext &context, const OpenArchive &archive,
               const QList<ViewRow> &rows, ViewAction action);

// Extracts an archive that is itself an entry into a folder the user chooses.
void ExtractArchiveFileToChosenFolder(Env &env, const WindowExtractionContext &context, const QString &archivePath,
                                      const QString &typeKey, const QString &displayName);

}  // namespace zb
