#pragma once
// Copying the selected entries of the open archive, without their folders,
// into one folder: the desktop, the archive's folder, the fixed extraction
// folder, the documents folder, the module folders, or one the user picks.

#include "extract/WindowExtraction.h"

namespace zb {

enum class CopyTarget { Desktop, ArchiveFolder, OptionFolder, Documents, Windows, System, Chosen };

// The folder of a target, ending with "/"; empty when there is none or the
// user cancelled (told where the target requires it).
QString CopyTargetFolder(Env &env, const WindowExtractionContext &context, CopyTarget target, int selectedCount);

// Copies the entries flat into folder. A module's own file that is in use
// there is left out (the user is told).
void CopyEntriesToFolder(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                         const QList<SelectedEntry> &selected, const QString &folder);

}  // namespace zb
