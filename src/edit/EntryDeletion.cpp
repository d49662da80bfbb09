/*
 * Turns the delete command of the contents list into an archiver call. The archive's type key
 * picks a delete mode (module, switches, title), the selected rows become deletion specifications,
 * and the user confirms; the specifications are then written to a response file that the module
 * reads. When every entry of a complete listing is selected, the archive file itself is removed
 * instead. The result of a module call is judged first by its return value and then by whether the
 * archive's modification time changed. The open archive file can also be sent to the trash through
 * the window's callback.
 */
#include "edit/EntryDeletion.h"

#include "archiver/ArchiveListing.h"
#include "archiver/ArchiverCommand.h"
#include "core/ArchiveKinds.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "edit/EditTexts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace zb {

namespace {

// Exact, case-sensitive comparison against each listed key; an empty list gives false.
bool Is(const QString &key, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        if (key == QLatin1String(k))
            return true;
    }
    return false;
}

// The title is the fixed prefix, the format word and the fixed suffix; the switches go to the
// command before the archive path is added.
DeleteMode Mode(int mode, const char *format, ArchiverPrefix library, const char *switches)
{
    return {mode, QStringLiteral("Zelkobar - ") + QString::fromUtf8(format) + QStringLiteral("格納ﾌｧｲﾙ削除"), library,
            QString::fromLatin1(switches)};
}

// Only the OK button counts as consent; Cancel or closing the box gives false.
bool Ask(Env &env, const EditContext &context, const QString &text, const QString &title)
{
    return ShowButtonMessage(env.prompts, text, title, context.window, OkCancel,
                             kStyleIconQuestion | kStyleForeground)
        == IdOk;
}


}  // namespace

// LZH, BGA and 7-ZIP keys map to fixed modes whatever modules are installed; ZIP keys depend on
// which modules are available, and any other key is refused.
DeleteChoice ChooseDeleteMode(const ArchiverAvailability &has, const QString &key)
{
    DeleteChoice choice;
    if (Is(key, {"LZH"}))
        choice.mode = Mode(0, "LZH", ArchiverPrefix::Unlha, "d -n1 -p1 -r0 ");
    else if (Is(key, {"LZH_EXE"}))
        choice.mode = Mode(0, "LZH_SFX", ArchiverPrefix::Unlha, "d -n1 -p1 -r0 ");
    else if (Is(key, {"BGA_GZA"}))
        choice.mode = Mode(6, "GZA", ArchiverPrefix::Bga, "d -i ");
    else if (Is(key, {"BGA_GZA_EXE"}))
        choice.mode = Mode(6, "GZA_SFX", ArchiverPrefix::Bga, "d -i ");
    else if (Is(key, {"BGA_BZA"}))
        choice.mode = Mode(7, "BZA", ArchiverPrefix::Bga, "d -i ");
    else if (Is(key, {"BGA_BZA_EXE"}))
        choice.mode = Mode(7, "BZA_SFX", ArchiverPrefix::Bga, "d -i ");
    else if (Is(key, {"7-ZIP"}))
        choice.mode = Mode(9, "7Z", ArchiverPrefix::SevenZip, "d -hide -ms=off ");
    else if (Is(key, {"7-ZIP_EXE"}))
        choice.mode = Mode(9, "7Z_SFX", ArchiverPrefix::SevenZip, "d -hide -ms=off ");
    // A matched fixed mode returns at once, with the refusal fields left empty.
    if (choice.mode)
        return choice;

    const bool zip = Is(key, {"ZIP", "7ZIPDll_ZIP"});
    const bool zipSfx = Is(key, {"ZIP_EXE", "7ZIPDll_ZIP_EXE"});
    if (!zip && !zipSfx) {
        choice.refusal = texts::CannotDelete();
        choice.refusalTitle = texts::kTitleEntryDelete;
        return choice;
    }
    const char *format = zip ? "ZIP" : "ZIP_SFX";
    // Zip32j is used only when Zip32 is beside it; otherwise 7-zip32 takes over as mode 10, with
    // switches that differ from those of 7Z.
    if (has.HasZip32j && has.HasZip32) {
        choice.mode = Mode(1, format, ArchiverPrefix::Zip, "-d -q ");
    } else if (has.Has7zip32) {
        choice.mode = Mode(10, format, ArchiverPrefix::SevenZip, "d -hide ");
    } else {
        // With neither route, the message names the module still missing (Zip32.dll when Zip32j is
        // present, otherwise Zip32j.dll) under the ZIP mode's title.
        choice.refusal = texts::DeleteModuleMissing(has.HasZip32j ? QStringLiteral("Zip32.dll") : QStringLiteral("Zip32j.dll"));
        choice.refusalTitle = Mode(1, format, ArchiverPrefix::Zip, "").title;
    }
    return choice;
}

QString DeleteSpecification(const ListedRow &row)
{
    QString name = row.name;
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (name.isEmpty())
        return {};
    const QString path = row.path + name;
    return row.folder ? WithTrailingSlash(path) + QLatin1Char('*') : path;
}

DeleteOutcome DeleteSelectedEntries(Env &env, const EditContext &context, const OpenArchive &archive,
                                    int editLevel, int rowCount, const QList<ListedRow> &selected,
                                    bool listingComplete)
{
    // The checks run in this order, so a refusal about the type or a read-only archive is shown
    // even when nothing is selected.
    if (editLevel == 0 || !ArchiveFileAvailable(env, archive.path, texts::kTitle))
        return DeleteOutcome::Nothing;
    const DeleteChoice choice = ChooseDeleteMode(env.archivers.availability, archive.typeKey);
    if (!choice.mode) {
        ShowInfoMessage(env.prompts, choice.refusal, choice.refusalTitle);
        return DeleteOutcome::Nothing;
    }
    const DeleteMode &mode = *choice.mode;
    if (IsReadOnlyFile(archive.path)) {
        ShowInfoMessage(env.prompts, texts::ReadOnlyArchiveNoDelete(archive.name), mode.title);
        return DeleteOutcome::Nothing;
    }
    if (rowCount <= 0 || selected.isEmpty())
        return DeleteOutcome::Nothing;
    const int count = static_cast<int>(selected.size());

    // Every entry chosen: the archive file itself goes, no module involved.
    if (count >= rowCount && listingComplete) {
        // A stopped listing shows only some entries, so only a complete listing lets the whole
        // file go.
        if (!Ask(env, context, texts::DeleteWholeArchive(archive.name), mode.title))
            return DeleteOutcome::Nothing;
        QFile file(archive.path);
        // A failed remove is reported only while the file still exists, so an archive that
        // vanished in the meantime still counts as removed.
        if (file.exists() && !file.remove() && QFileInfo::exists(archive.path)) {
            ShowInfoMessage(env.prompts, texts::DeletionNotDone(), mode.title);
            return DeleteOutcome::Nothing;
        }
        return DeleteOutcome::ArchiveRemoved;
    }

    QString question;
    QStringList specifications;
    if (count == 1) {
        const ListedRow &row = selected.first();
        const QString specification = DeleteSpecification(row);
        // With one row, an empty or unfitting specification is a failure, unlike the several-row
        // case, where empty ones are skipped.
        if (specification.isEmpty() || !FitsInResponseFile(specification)) {
            ShowInfoMessage(env.prompts, texts::EntryDeletionFailed(), mode.title);
            return DeleteOutcome::Nothing;
        }
        // The question names the row without its leading slashes; a folder is also named by its
        // full path with a trailing slash.
        QString name = row.name;
        while (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        question = row.folder ? texts::DeleteOneFolder(name, WithTrailingSlash(row.path + name))
                              : texts::DeleteOneFile(name);
        specifications << specification;
    } else {
        int files = 0;
        int folders = 0;
        QString lastFolder;
        // Every row counts toward files or folders, even one whose specification is empty and so
        // is not deleted.
        for (const ListedRow &row : selected) {
            const QString specification = DeleteSpecification(row);
            if (row.folder) {
                ++folders;
                lastFolder = row.name;
            } else {
                ++files;
            }
            if (specification.isEmpty())
                continue;
            // A name that cannot stand in the list stops the whole deletion:
            // the user is asked about every entry chosen, not about some.
            if (!FitsInResponseFile(specification)) {
                ShowInfoMessage(env.prompts, texts::EntryDeletionFailed(), mode.title);
                return DeleteOutcome::Nothing;
            }
            specifications << specification;
        }
        // Every row gave an empty specification, so there is nothing to pass to the module.
        if (specifications.isEmpty()) {
            ShowInfoMessage(env.prompts, texts::EntryDeletionFailed(), mode.title);
            return DeleteOutcome::Nothing;
        }
        // Example: two files and one folder give the files-and-folder text naming that folder; two
        // folders and one file give the generic text.
        if (folders == 0)
            question = texts::DeleteFiles(count);
        else if (files == 0)
            question = texts::DeleteFolders(count);
        else if (folders == 1)
            question = texts::DeleteFilesAndFolder(lastFolder);
        else
            question = texts::DeleteFilesAndFolders();
    }
    if (!Ask(env, context, question, mode.title))
        return DeleteOutcome::Nothing;
    // One entry is the list's only line; several each follow a line break.
    const QString entryList = specifications.size() == 1
        ? QLatin1Char('"') + specifications.first() + QLatin1Char('"')
        : EntryListText(specifications).value_or(QString());
    return DeleteEntries(env, context, archive, entryList, mode) ? DeleteOutcome::EntriesDeleted
                                                                : DeleteOutcome::Nothing;
}

bool DeleteEntries(Env &env, const EditContext &context, const OpenArchive &archive, const QString &entryList,
                   const DeleteMode &mode)
{
    // An empty path means no response file was written, and the module is not called.
    const QString responseFile = WriteResponseFile(env.temp, env.prompts, entryList, mode.title);
    if (responseFile.isEmpty())
        return false;
    // The modification time before the call is the yardstick for whether the module changed the
    // archive.
    const QFileInfo before(archive.path);
    const QDateTime kept = before.exists() ? before.lastModified() : QDateTime();

    ArchiverCommand command(mode.library, mode.switches);
    command.addArgument(archive.path);
    command.addResponseFile(responseFile);
    std::optional<int32_t> result;
    {
        // The block limits the busy marker to the module call, so it ends before the response file
        // is removed.
        BusyWhile busy(context.setBusy);
        result = env.archivers.run(command, context.window, {mode.title, archive.path});
    }
    // The response file is removed whatever the result, so none is left behind after a failure.
    QFile::remove(responseFile);

    // A module that could not be called is judged by the file alone.
    if (result.value_or(0) != 0) {
        QString text = texts::DeletionNotDone();
        // For 7Z (mode 9), a failure on a solid archive gets its own message naming the archive.
        if (mode.mode == 9 && IsSolidSevenZip(env.archivers.module(ArchiverPrefix::SevenZip), archive.path, context.window))
            text = texts::SolidArchiveNoDelete(archive.name);
        ShowInfoMessage(env.prompts, text, mode.title);
        return false;
    }
    const QFileInfo after(archive.path);
    // Success needs the archive to be gone or its time to have changed; an unknown earlier time
    // with the file still present counts as failure. Example: result 0 with an unchanged time
    // reports that nothing was deleted.
    if (after.exists() && (!kept.isValid() || after.lastModified() == kept)) {
        ShowInfoMessage(env.prompts, texts::DeletionNotDone(), mode.title);
        return false;
    }
    return true;
}

bool DeleteArchiveFile(Env &env, const EditContext &context, const QString &archivePath)
{
    if (!ArchiveFileAvailable(env, archivePath, texts::kTitle))
        return false;
    // An unset callback counts as not moved.
    const bool moved = context.moveToTrash && context.moveToTrash(archivePath);
    if (!moved) {
        // If the file is already gone, the failure is silent and false is returned.
        if (QFileInfo::exists(archivePath))
            ShowInfoMessage(env.prompts, texts::ArchiveDeletionFailed(), texts::kTitleArchiveDelete);
        return false;
    }
    // Even after a reported move, true needs the file to be absent.
    return !QFileInfo::exists(archivePath);
}

}  // namespace zb
