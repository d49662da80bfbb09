/*
 * Lets the user look at one entry of the open archive. The first selected file entry is extracted
 * into a work folder under the temporary folder, made private to the user, and then, by
 * ViewAction, shown as text, opened through its association, shown with its properties, or sent
 * down the open path. The open path refuses EXE files, offers an entry that a module recognises as
 * an archive to ExtractArchiveFileToChosenFolder, and otherwise opens the file by association or
 * lets the user choose a program. The pending YZ1 password is cleared after each extraction so it
 * is not carried into the next call.
 */
#include "extract/EntryViewing.h"

#include "core/Archivers.h"
#include "core/Detection.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "extract/ExtractionCommands.h"
#include "extract/ExtractionFolders.h"
#include "options/SettingKeys.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zb {

namespace {

const QString kWorkFolderName = QStringLiteral("~zbtmp$$");

// Extracts the first selected file entry into folder; its file name, or
// empty when there is none or its list could not be written.
QString ExtractEntryForViewing(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                               const QList<ViewRow> &rows, const QString &folder, const ViewRow **viewed)
{
    // Only the first selected row that is not a folder is used; further selections are ignored,
    // and a selection of folders only yields an empty name.
    const ViewRow *row = nullptr;
    for (const ViewRow &r : rows) {
        if (r.selected && !r.entry.folder) {
            row = &r;
            break;
        }
    }
    if (row == nullptr)
        return {};
    *viewed = row;
    const QString name = row->entry.path.section(QLatin1Char('/'), -1);
    const QString copy = folder + name;
    // An earlier copy of the same name is made writable and removed first, so that a leftover,
    // even a read-only one, is not taken for the new extraction by the existence check in
    // ViewEntry.
    if (QFileInfo::exists(copy)) {
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(copy);
    }
    const QString list =
        EntryListText({ListFileEntry(row->entry.path, false, archive.typeKey)}).value_or(QString());
    // An empty list text skips writing the response file; either failure ends with an empty name.
    const QString listFile = list.isEmpty() ? QString() : WriteResponseFile(env.temp, env.prompts, list, texts::kTitleView);
    if (listFile.isEmpty())
        return {};
    if (const std::optional<ArchiverCommand> command = BuildExtractionCommand(
            archive.typeKey, ExtractionUse::ViewEntry, archive.path, folder, listFile, env.state.yz1.remembered)) {
        if (context.setBusy)
            context.setBusy(true);
        // The module's result is not looked at; ViewEntry decides by whether the file now exists.
        env.archivers.run(*command, context.window, {texts::kTitleView, archive.path});
    }
    QFile::remove(listFile);
    env.state.yz1.pending.clear();
    if (context.setBusy)
        context.setBusy(false);
    // The name is returned even when no command could be built; ViewEntry then finds no file and
    // stops.
    return name;
}

}  // namespace

QString ViewingWorkFolder(const Env &env)
{
    const QString temp = env.temp.tempFolder();
    return temp.isEmpty() ? QString() : WithTrailingSlash(JoinPath(temp, kWorkFolderName));
}

void ViewEntry(Env &env, Shell &shell, const WindowExtractionContext &context, const OpenArchive &archive,
               const QList<ViewRow> &rows, ViewAction action)
{
    if (rows.isEmpty() || !ArchiveFileAvailable(env, archive.path, texts::kTitle))
        return;
    // An unknown temporary folder, or a work folder that cannot be made, ends the view without a
    // message.
    const QString folder = ViewingWorkFolder(env);
    if (folder.isEmpty())
        return;
    // Private to the user: other users of the machine see nothing of it.
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ViewRow *viewed = nullptr;
    const QString name = ExtractEntryForViewing(env, context, archive, rows, folder, &viewed);
    env.state.yz1.pending.clear();
    const QString file = folder + name;
    // Checks the extracted file itself, so a failed or cancelled extraction ends here without a
    // message.
    if (name.isEmpty() || !QFileInfo(file).isFile())
        return;
    const QString extension = UpperExtension(name);

    switch (action) {
    case ViewAction::ViewFile:
        // HLP and CHM open with their association; TXT, INI and LOG, or any file when there is no
        // generic viewer, go to the text viewer; other files ask, where Yes opens by association,
        // No shows text and Cancel does nothing.
        if (extension == QLatin1String("HLP") || extension == QLatin1String("CHM")) {
            shell.openWithAssociation(file, context.window);
        } else if (extension == QLatin1String("TXT") || extension == QLatin1String("INI")
                   || extension == QLatin1String("LOG") || !shell.hasGenericViewer()) {
            shell.viewText(file, context.window);
        } else {
            const qint16 answer = ShowButtonMessage(env.prompts, texts::OpenQuickViewer(), texts::kTitleViewEntry,
                                                    context.window, YesNoCancel, kStyleIconQuestion | kStyleForeground);
            if (answer == IdYes)
                shell.openWithAssociation(file, context.window);
            else if (answer == IdNo)
                shell.viewText(file, context.window);
        }
        return;
    case ViewAction::ViewProperty:
        // viewed is never null here: a non-empty name was needed to get past the file check, and a
        // name comes only with a found row.
        shell.showProperties(file, viewed != nullptr ? viewed->details : nullptr, context.window);
        return;
    case ViewAction::ViewExecuteOpenFile:
        break;
    }

    // Only the open path reaches this point; ViewFile and ViewProperty have returned above.
    if (extension == QLatin1String("EXE")) {
        // A Windows program is not run here.
        ShowInfoMessage(env.prompts, texts::WindowsProgramNotRun(name), texts::kTitle);
        return;
    }
    SetLibraryCursorMode(env.archivers, 0);
    const QString key = QuickArchiveType(env.archivers, file);
    SetLibraryCursorMode(env.archivers, -1);
    // A non-empty quick key means a module recognises the entry as an archive; only OK extracts
    // it, and either answer ends here without opening the file.
    if (!key.isEmpty()) {
        if (ShowButtonMessage(env.prompts, texts::InnerArchiveQuestion(name), texts::kTitleInnerArchive, context.window,
                              OkCancel, kStyleIconQuestion | kStyleForeground) == IdOk)
            ExtractArchiveFileToChosenFolder(env, context, file, key, name);
        return;
    }
    // The program chooser is offered only when the shell reports that no association exists.
    if (shell.openWithAssociation(file, context.window) == kShellNoAssociation)
        shell.chooseProgram(file, context.window);
}

// The picked folder must be on a ready drive. With MkFolder set to 1 a folder per archive is made,
// with the contents check; DropMode is cleared first so the folder-name dialog is owned by the
// window and messages lose the drop-mode foreground style.
void ExtractArchiveFileToChosenFolder(Env &env, const WindowExtractionContext &context, const QString &archivePath,
                                      const QString &typeKey, const QString &displayName)
{
    QString folder = BrowseForFolder(env.folderPicker, context.window, texts::ChooseDestinationForInnerArchive(displayName));
    if (folder.isEmpty() || !EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleExtractDestination))
        return;
    bool created = false;
    if (Read(env.settings, keys::MkFolder) == 1) {
        env.state.DropMode = false;
        folder = MakeArchiveFolder(env, folder, archivePath, typeKey, true, &created, context.window);
        if (folder.isEmpty())
            return;
    }
    // The inner archive asks for its own password, if any.
    env.state.yz1.pending = kViewExecuteArcFile;
    if (context.setBusy)
        context.setBusy(true);
    // With an empty list and not unattended this is a WindowAll run; ExtractFromWindow sees the
    // marker and clears it, so the module is given no remembered password and asks for one itself.
    const int32_t result = ExtractFromWindow(env, context.window, archivePath, folder, {}, typeKey, false);
    if (context.setBusy)
        context.setBusy(false);
    env.state.yz1.pending.clear();
    // A folder made here is removed again after a failure, but only while it holds nothing except
    // empty folders.
    if (result != 0 && created)
        RemoveEmptyArchiveFolder(folder);
}

}  // namespace zb
