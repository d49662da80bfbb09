/*
 * Compresses a set of dropped paths into one archive. The format and its modules are checked
 * first, then the destination is chosen and the entry list is built relative to a base folder.
 * Next the archive name is asked for or taken from DefaultArchiveName, and a file already at the
 * target is confirmed. Only then is the module run, with an overwritten archive set aside around
 * the call and the outcome judged by VerifyCompression; for self-extracting output other than 7Z
 * the caller gets back the intermediate archive to convert.
 */
#include "compress/DropCompression.h"

#include "compress/CompressionCommands.h"
#include "compress/CompressionTexts.h"
#include "compress/CreationChecks.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "extract/ExtractionFolders.h"
#include "options/SettingKeys.h"
#include "platform/Drives.h"
#include "platform/NameDialog.h"

#include <QDir>
#include <QFileInfo>

namespace zb {

namespace {

using F = CreationFormatIndex;

}  // namespace

// Only the first path is looked at. Example: "/data/a.txt" and "/data/b.txt" give "data", or
// "data_Drive" when "/data/" is the root of a mount.
QString DefaultArchiveName(const Drives &drives, const QStringList &paths, int itemCount, bool singleFolder)
{
    const QString first = paths.value(0);
    if (singleFolder)
        return LastPathComponent(first);
    if (itemCount == 1)
        return BaseNameOf(LastPathComponent(first));
    const QString parent = ParentFolderOf(first);
    const DriveState drive = drives.driveOf(parent);
    // ParentFolderOf always ends in "/", so the drive path is compared with a trailing slash
    // added; only an exact match counts as a mount root.
    if (drive.exists && WithTrailingSlash(drive.drive) == parent) {
        const QString mount = LastPathComponent(parent);
        return (mount == QLatin1String("/") ? QStringLiteral("Root") : mount) + QStringLiteral("_Drive");
    }
    return LastPathComponent(parent);
}

QString CompressDroppedItems(Env &env, const QStringList &paths, int itemCount, int folderCount,
                             bool *selfExtracting, CreationFormatIndex *format)
{
    // DropMode is set before any check, so it stays set even when the call ends early.
    env.state.DropMode = true;
    if (paths.isEmpty())
        return {};
    QString title;
    if (!PrepareCreationFormat(env, format, *selfExtracting, false, &title))
        return {};
    const ArchiveDestination chosen = ChooseArchiveFolder(env, texts::ArchiveDestinationPrompt());
    if (chosen.cancelled)
        return {};
    QString destination = chosen.folder;
    const bool subfolders = Read(env.settings, keys::ArcSubFolder) == 1;
    // A lone dropped folder becomes the base itself, so its contents are stored without the
    // folder's own name in front.
    const bool singleFolder = itemCount == 1 && folderCount == 1;

    QString base;
    QStringList entries;
    QStringList listed;
    if (singleFolder) {
        const QString folder = paths.first();
        if (RefuseDriveRoot(env, folder, title))
            return {};
        // Mode 2 is resolved here: a lone folder gets its archive inside itself, several items get
        // theirs in their parent folder.
        if (chosen.mode == 2)
            destination = WithTrailingSlash(folder);
        base = WithTrailingSlash(folder);
        FolderEntries(env, folder, QString(), *format, subfolders, &entries, &listed);
        // The empty-folder message is only given when a destination is known; otherwise the
        // destination failure below is reported instead.
        if (!destination.isEmpty() && entries.isEmpty() && listed.isEmpty()) {
            ShowNothingToCompress(env, ExistingArchiveDecision::Overwrite, title, false);
            return {};
        }
    } else {
        base = ParentFolderOf(paths.first());
        // ParentFolderOf gives "" only for "/", so a drop that includes the root itself is
        // refused.
        if (base.isEmpty()) {
            ShowInfoMessage(env.prompts, texts::DriveRootRefused(), title);
            return {};
        }
        if (chosen.mode == 2)
            destination = base;
        for (const QString &path : paths) {
            const QString name = LastPathComponent(path);
            if (QFileInfo(path).isDir())
                FolderEntries(env, path, name + QLatin1Char('/'), *format, subfolders, &entries, &listed);
            else
                entries.append(FileEntryName(name, *format));
        }
    }
    if (destination.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::ArchiveDestinationFailed(), title);
        return {};
    }

    // The archive's name, and a file that stands there already.
    QString name = DefaultArchiveName(env.drives, paths, itemCount, singleFolder);
    // Unless the ArcName setting is 1, the user edits the proposed name; an empty answer ends the
    // operation.
    if (Read(env.settings, keys::ArcName) != 1) {
        name = env.nameDialog.askName(NameDialogMode::ArchiveName, name, nullptr, true);
        if (name.isEmpty())
            return {};
    }
    destination = WithTrailingSlash(destination);
    if (!EnsureDriveReady(env.drives, env.prompts, destination, texts::kTitleArchiveDestination))
        return {};

    QString archiveName;
    QString intermediate;
    ExistingArchive existing;
    // None stands for "nothing was there", so the dereference of decision further down always has
    // a value when no file is in the way.
    existing.decision = ExistingArchiveDecision::None;
    // True when nothing or only a folder stands at the name; otherwise the user's answer decides,
    // and ConfirmExistingArchive may change title to the adding title.
    const auto confirm = [&](const QString &fileName, bool sfxTitle) {
        const QFileInfo there(destination + fileName);
        if (!there.exists() || there.isDir())
            return true;
        existing = ConfirmExistingArchive(env, there.filePath(), *format, &title, false, nullptr, sfxTitle);
        return existing.decision.has_value();
    };
    if (!*selfExtracting) {
        archiveName = AddArchiveExtension(name, *format, false);
        if (!confirm(archiveName, false))
            return {};
    } else {
        // The existing-file question is asked for the final .exe: "Data" gives "Data.exe", while
        // "Data.EXE" stays as it is.
        const QString target = name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? name
                                                                                            : name + QStringLiteral(".exe");
        if (!confirm(target, true))
            return {};
        // Adding to an existing self-extracting archive becomes a plain add to that .exe, so no
        // intermediate is returned.
        if (existing.decision == ExistingArchiveDecision::Add)
            *selfExtracting = false;
        if (*format == F::SevenZip || existing.decision == ExistingArchiveDecision::Add) {
            archiveName = target;
        } else {
            // Other formats first make "name.sfx$" with the format's extension; if it, or
            // "name.sfx$.exe", already exists, the operation is refused without touching either.
            archiveName = AddArchiveExtension(name + QStringLiteral(".sfx$"), *format, true);
            if (QFileInfo::exists(destination + archiveName)
                || QFileInfo::exists(destination + name + QStringLiteral(".sfx$.exe"))) {
                ShowInfoMessage(env.prompts, texts::IntermediateArchiveExists(), title);
                return {};
            }
            intermediate = destination + archiveName;
        }
    }
    const ExistingArchiveDecision decision = *existing.decision;

    // The ArcDir folder of mode 3 is only checked now, after the name and existing-file questions.
    if (chosen.mode == 3
        && !EnsureDestinationFolder(env, destination, texts::FixedArchiveFolderDescription(),
                                    texts::kTitleFixedArchiveFolder))
        return {};
    // The files listed one by one for TAR-family folders follow all other entries; empty strings
    // are dropped.
    for (const QString &entry : listed) {
        if (!entry.isEmpty())
            entries.append(entry);
    }
    if (entries.isEmpty()) {
        ShowNothingToCompress(env, decision, title, false);
        return {};
    }
    // EntryListText gives nothing when an entry cannot stand in a list.
    const std::optional<QString> entryList = EntryListText(entries);
    if (!entryList) {
        ShowInfoMessage(env.prompts, texts::ProcessingError(), title);
        return {};
    }

    const QString archivePath = destination + archiveName;
    QString aside;
    // Only the file the module itself writes is set aside: a plain archive, or a 7Z made
    // self-extracting directly; an intermediate is always new.
    if (decision == ExistingArchiveDecision::Overwrite && (!*selfExtracting || *format == F::SevenZip))
        aside = SetAsideArchive(archivePath);
    const int32_t result = RunCompression(env, destination, archiveName, base, *entryList, *format,
                                          CompressionKind::Normal, nullptr, subfolders ? 1 : 0, folderCount,
                                          decision, title, *selfExtracting);
    env.state.yz1.pending.clear();
    PutBackOrDiscard(aside, archivePath);
    // The time of the file that stood at the path written now; an
    // intermediate archive is always new.
    const bool existed = decision != ExistingArchiveDecision::None && intermediate.isEmpty();
    // An invalid time makes VerifyCompression judge only the module result and the archive's
    // existence.
    const QDateTime kept = existed ? existing.modified : QDateTime();
    if (!VerifyCompression(env, result, archivePath, kept, decision, title, PlainFailureMessage(*entryList, *format)))
        return {};
    // Empty for a plain archive, a direct 7Z self-extractor, or an addition.
    return intermediate;
}

}  // namespace zb
