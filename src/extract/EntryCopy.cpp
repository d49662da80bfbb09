/*
 * Resolves the folder a copy goes to and copies the chosen entries of the open archive there,
 * flat, with one module call. CopyTargetFolder turns a target into a folder path.
 * CopyEntriesToFolder then checks the archive file and the destination drive, builds the entry
 * list, writes it to a response file, and runs the CopyFlat command from ExtractionCommands with
 * the window marked busy around the call. The response file and the pending YZ1 password are
 * dropped after the call whatever its result, and a successful copy becomes the last extraction
 * folder.
 */
#include "extract/EntryCopy.h"

#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "extract/ExtractionCommands.h"
#include "options/SettingKeys.h"

#include <QFile>
#include <archiver_api.h>

namespace zb {

// selectedCount only shapes the picker's prompt text; the Chosen case is empty when the user
// cancels the picker.
QString CopyTargetFolder(Env &env, const WindowExtractionContext &context, CopyTarget target, int selectedCount)
{
    switch (target) {
    case CopyTarget::Desktop:
        return GetSpecialFolderPath(env.folders, SpecialFolder::Desktop);
    case CopyTarget::ArchiveFolder:
        return WithTrailingSlash(context.treeFolder);
    case CopyTarget::OptionFolder: {
        const QString folder = Read(env.settings, keys::ExtDir);
        if (folder.isEmpty())
            ShowInfoMessage(env.prompts, texts::CopyDestinationMissing(), texts::kTitle);
        return WithTrailingSlash(folder);
    }
    case CopyTarget::Documents:
        return GetSpecialFolderPath(env.folders, SpecialFolder::Documents);
    case CopyTarget::Windows:
        // Where the modules are looked for: the user's module folder.
        return WithTrailingSlash(env.folders.userModuleFolder());
    case CopyTarget::System:
        return WithTrailingSlash(env.folders.systemModuleFolder());
    case CopyTarget::Chosen:
        return BrowseForFolder(env.folderPicker, context.window, texts::ChooseCopyDestination(selectedCount));
    }
    // Reached only for a value outside the enum; CopyEntriesToFolder treats the empty result as no
    // folder and does nothing.
    return {};
}

void CopyEntriesToFolder(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                         const QList<SelectedEntry> &selected, const QString &folder)
{
    // No entries, or no folder (for example a cancelled picker), ends here without a message.
    if (selected.isEmpty() || folder.isEmpty())
        return;
    if (!ArchiveFileAvailable(env, archive.path, texts::kTitle)
        || !EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleCopyDestination))
        return;
    QStringList items;
    bool skipped = false;
    for (const SelectedEntry &entry : selected) {
        const QString name = entry.path.section(QLatin1Char('/'), -1);
        // A file named like one of the archiver modules is checked first. If a file of that name
        // in folder is in use, the entry is left out and marked as skipped, since
        // CheckReplaceInUse has already told the user. Such an entry goes into the list as its raw
        // path, without ListFileEntry's ZIP escaping.
        if (!entry.folder && IsArchiverModuleName(name)) {
            if (!CheckReplaceInUse(env, folder, name, true)) {
                skipped = true;
                continue;
            }
            // prepend builds the list in reverse order of selection: for selected A, B, C the list
            // reads C, B, A.
            items.prepend(entry.path);
            continue;
        }
        items.prepend(ListFileEntry(entry.path, entry.folder, archive.typeKey));
    }
    // An empty list means every entry was skipped or no list text could be made; the general
    // failure message appears only when no in-use message was shown already.
    const QString list = EntryListText(items).value_or(QString());
    if (list.isEmpty()) {
        if (!skipped)
            ShowInfoMessage(env.prompts, texts::CopyFailed(), texts::kTitle);
        return;
    }
    const QString listFile = WriteResponseFile(env.temp, env.prompts, list, texts::kTitle);
    if (listFile.isEmpty())
        return;
    // Stays kExtractionNotCalled when the type key has no module, so that case reaches the failure
    // message below.
    int32_t result = kExtractionNotCalled;
    if (const std::optional<ArchiverCommand> command = BuildExtractionCommand(
            archive.typeKey, ExtractionUse::CopyFlat, archive.path, folder, listFile, env.state.yz1.remembered)) {
        if (context.setBusy)
            context.setBusy(true);
        result = env.archivers.run(*command, context.window, {texts::kTitle, archive.path}).value_or(kExtractionNotCalled);
        if (context.setBusy)
            context.setBusy(false);
    }
    // The list file is removed and the pending password cleared whether or not the module ran.
    QFile::remove(listFile);
    env.state.yz1.pending.clear();
    // Only result 0 counts as success and updates LastExtractFolder.
    if (result == 0) {
        env.state.LastExtractFolder = WithTrailingSlash(folder);
        return;
    }
    // ARCHIVER_ERROR_METHOD gets its own text for LZH and ZIP keys; every other failure, and that
    // code for other types, gets the generic text.
    const bool lzh = archive.typeKey == QLatin1String("LZH") || archive.typeKey == QLatin1String("LZH_EXE");
    const bool zip = archive.typeKey == QLatin1String("ZIP") || archive.typeKey == QLatin1String("ZIP_EXE");
    QString text = texts::CopyNotDone();
    if (lzh && result == ARCHIVER_ERROR_METHOD)
        text = texts::CopyUnknownMethod();
    else if (zip && result == ARCHIVER_ERROR_METHOD)
        text = texts::CopyInterrupted();
    ShowInfoMessage(env.prompts, text, texts::kTitle);
}

}  // namespace zb
