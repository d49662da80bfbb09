/*
 * Turns archives into self-extracting EXE files through the archiver modules.
 * MakeSfxFromDroppedArchives picks one destination from the settings, then calls ConvertToSfx for
 * each dropped path and stops the batch when it returns false. MakeSfxFromDroppedItems first has
 * CompressDroppedItems make an intermediate archive, converts it the same way and deletes it.
 * ConvertToSfx settles the EXE name, the question about an EXE already there and the format check;
 * RunSfxConversion then builds and runs the module command and moves a non-LZH module's EXE to the
 * wanted name. Success is judged by the EXE's existence and date, not by the module's result.
 */
#include "compress/SfxFromDrops.h"

#include "compress/CompressionTexts.h"
#include "compress/CreationChecks.h"
#include "compress/DropCompression.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "extract/ExtractionFolders.h"
#include "options/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zb {

namespace {

using F = CreationFormatIndex;

// Ends the base name of an intermediate archive; ConvertToSfx cuts it off to find the EXE's name,
// so "report.sfx$" gives "report.exe".
const QString kIntermediateMark = QStringLiteral(".sfx$");

// Appends ".exe" unless the name already ends with it in any case: "Tool.EXE" stays, "data"
// becomes "data.exe".
QString WithExe(const QString &name)
{
    return name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".exe");
}

}  // namespace

int32_t RunSfxConversion(Env &env, const QString &archivePath, const QString &destination, WindowHandle owner,
                         const QString &baseName, const QString &exeName, CreationFormatIndex format,
                         const QString &title, bool showSettings, bool intermediate, bool reportFailure)
{
    std::optional<ArchiverCommand> command;
    switch (format) {
    case F::Lzh:
        command.emplace(ArchiverPrefix::Unlha,
                        showSettings ? QStringLiteral("s -x1 -a1 -jsz1 -gw3 ") : QStringLiteral("s -x1 -a1 -jsz1 -gw4 "));
        command->addArgument(archivePath).addArgument(destination);
        // Only an intermediate LZH conversion names the EXE itself through -gr; the other modules
        // name it after the archive and are renamed below.
        if (intermediate)
            command->addSwitchArgument(QStringLiteral("-gr") + exeName);
        break;
    case F::Zip:
        command.emplace(ArchiverPrefix::Zip, QStringLiteral("--sfx "));
        command->addArgument(archivePath);
        break;
    case F::Cab:
        command.emplace(ArchiverPrefix::Cab, QStringLiteral("-f "));
        command->addArgument(archivePath).addArgument(destination);
        break;
    case F::Gza:
    case F::Bza:
        command.emplace(ArchiverPrefix::Bga, QStringLiteral("s "));
        command->addArgument(archivePath).addArgument(destination);
        break;
    case F::Yz1:
        command.emplace(ArchiverPrefix::Yz1, QStringLiteral("s "));
        command->addArgument(archivePath).addArgument(destination);
        break;
    default:
        return kCompressionNotStarted;
    }
    // A module that cannot be called makes nothing: the caller judges by the EXE.
    int32_t result = env.archivers.run(*command, owner, {title, archivePath}).value_or(0);
    // These results become kCompressionFailedReported, so the message below is skipped for them
    // and callers count them as already told.
    if ((format == F::Cab && result == -1) || ((format == F::Gza || format == F::Bza) && result == ARCHIVER_ERROR_USER_CANCEL))
        result = kCompressionFailedReported;
    // A successful YZ1 run copies the remembered value to pending; the window's compressions clear
    // pending after each run.
    if (format == F::Yz1 && result == 0 && !env.state.yz1.remembered.isEmpty())
        env.state.yz1.pending = env.state.yz1.remembered;
    if (format != F::Lzh) {
        // The module names the EXE after the archive.
        const QString made = JoinPath(destination, baseName + QStringLiteral(".exe"));
        const QString wanted = JoinPath(destination, exeName);
        // Renames only when the names differ, the module's file exists and nothing stands under
        // the wanted name: base "data.sfx$" with exeName "data.exe" moves data.sfx$.exe to
        // data.exe.
        if (made != wanted && QFileInfo::exists(made) && !QFileInfo::exists(wanted))
            QFile::rename(made, wanted);
    }
    if (reportFailure && result != 0 && result != kCompressionFailedReported)
        ShowInfoMessage(env.prompts, texts::SfxConversionFailed(), title);
    return result;
}

bool ConvertToSfx(Env &env, const QString &archivePath, bool showSettings, bool intermediate, WindowHandle owner,
                  const SfxDestination &destination, CreationFormatIndex format, int archiveCount, int remaining)
{
    const QString baseName = BaseNameOf(archivePath);
    // For an intermediate base name ending with the mark, the mark is cut and ".exe" added once;
    // any other base name just gains ".exe", so "backup" becomes "backup.exe".
    const QString exeName = intermediate && baseName.endsWith(kIntermediateMark)
        ? WithExe(baseName.chopped(kIntermediateMark.size()))
        : baseName + QStringLiteral(".exe");
    const QString title = SfxCreationTitle(static_cast<int>(format));

    // Only a batch of several dropped archives asks before each settings dialog, naming the EXE;
    // cancelling stops the batch.
    if (showSettings && !intermediate && archiveCount > 1) {
        const int answer = env.prompts.ask(BuildMessagePrompt(texts::SfxSettingsFor(exeName), title, nullptr, OkCancel,
                                                              kStyleInfoForeground));
        if (answer != IdOk)
            return false;
    }
    if (destination.folder.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::ArchiveDestinationFailed(), title);
        return false;
    }
    const QString folder = WithTrailingSlash(destination.folder);
    if (!EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleArchiveDestination))
        return false;

    const QString exePath = folder + exeName;
    ExistingArchiveDecision decision = ExistingArchiveDecision::None;
    QDateTime kept;
    const QFileInfo there(exePath);
    if (there.exists() && !there.isDir()) {
        if (!intermediate) {
            // The last archive gets two buttons, where anything but OK stops; earlier ones get
            // three, where No skips this one and goes on and anything but Yes stops. With 3
            // archives remaining runs 3, 2, 1, so only the third gets two buttons.
            const bool last = remaining < 2;
            const int style = kStyleIconQuestion | kStyleDefaultSecond | kStyleForeground;
            const QString text = texts::SameNameFileExists(exeName, exePath, false);
            const int answer = last
                ? ShowButtonMessage(env.prompts, text, title, nullptr, OkCancel, style, QStringLiteral("上書き"),
                                    QStringLiteral("ｽｷｯﾌﾟ"))
                : ShowButtonMessage(env.prompts, text, title, nullptr, YesNoCancel, style, QStringLiteral("上書き"),
                                    QStringLiteral("ｽｷｯﾌﾟ"), QStringLiteral("作成中止"));
            if (last && answer != IdOk)
                return false;
            if (!last && answer == IdNo)
                return true;
            if (!last && answer != IdYes)
                return false;
            // A read-only EXE is not overwritten: the user is told and the batch moves on.
            if (IsReadOnlyFile(there.filePath())) {
                ShowInfoMessage(env.prompts, texts::ReadOnlyExe(exeName), title);
                return true;
            }
        }
        // An intermediate conversion replaces an EXE of that name without asking; kept records its
        // date so an unchanged date below shows nothing new was written.
        decision = ExistingArchiveDecision::Overwrite;
        kept = there.lastModified();
    }
    // An archive of another format is reported and skipped; true keeps the batch going.
    if (!IsArchiveOfFormat(env, archivePath, format)) {
        if (intermediate)
            ShowCompressionFailed(env, title, decision, true);
        else
            ShowInfoMessage(env.prompts, texts::NotAnLzhForSfx(QFileInfo(archivePath).fileName()), title);
        return true;
    }
    if (destination.mode == 3
        && !EnsureDestinationFolder(env, folder, texts::FixedArchiveFolderDescription(), texts::kTitleFixedArchiveFolder))
        return false;

    // The old EXE is moved aside before the module writes, and PutBackOrDiscard deals with it
    // before the new file is looked at.
    const QString aside = decision == ExistingArchiveDecision::Overwrite ? SetAsideArchive(exePath) : QString();
    RunSfxConversion(env, archivePath, folder, owner, baseName, exeName, format, title, showSettings, intermediate);
    PutBackOrDiscard(aside, exePath);
    const QFileInfo after(exePath);
    // No file, or one still carrying the old date, means no EXE was made; true is still returned
    // so later archives are tried.
    if (!after.isFile() || (kept.isValid() && after.lastModified() == kept)) {
        if (intermediate)
            ShowCompressionFailed(env, title, decision, true);
        else
            ShowInfoMessage(env.prompts, texts::ExeNotMade(exeName), title);
    }
    return true;
}

void MakeSfxFromDroppedArchives(Env &env, const QStringList &paths, int lzhCount)
{
    env.state.DropMode = true;
    const QString title = SfxCreationTitle(static_cast<int>(F::Lzh));
    if (!env.archivers.availability.HasUnlha32) {
        ShowInfoMessage(env.prompts, texts::NoUnlhaForSfx(), title);
        return;
    }
    bool showSettings = true;
    // Several archives let the user skip every settings dialog at once; a single archive always
    // shows it.
    if (lzhCount > 1) {
        const int answer = env.prompts.ask(BuildMessagePrompt(texts::SkipSfxSettings(lzhCount), title, nullptr, YesNo,
                                                              kStyleIconQuestion | kStyleForeground));
        showSettings = answer != IdYes;
    }
    SfxDestination destination;
    // ArcSet 1 forces mode 0, the folder browser; mode 2 uses the folder of the first dropped path
    // for the whole batch.
    destination.mode = Read(env.settings, keys::ArcSet) == 1 ? 0 : Read(env.settings, keys::ArcOpt);
    switch (destination.mode) {
    case 1: destination.folder = GetSpecialFolderPath(env.folders, SpecialFolder::Desktop); break;
    case 2: destination.folder = WithTrailingSlash(ParentFolderOf(paths.value(0))); break;
    case 3: destination.folder = WithTrailingSlash(Read(env.settings, keys::ArcDir)); break;
    default:
        destination.folder = BrowseForFolder(env.folderPicker, nullptr, texts::SfxDestinationPrompt());
        if (destination.folder.isEmpty())
            return;
        break;
    }
    int remaining = lzhCount;
    // Every path goes to ConvertToSfx, which skips those that are not LZH archives; remaining
    // counts down for each.
    for (const QString &path : paths) {
        if (!ConvertToSfx(env, path, showSettings, false, nullptr, destination, F::Lzh, lzhCount, remaining))
            return;
        --remaining;
    }
}

void MakeSfxFromDroppedItems(Env &env, const QStringList &paths, int folderCount, int itemCount)
{
    F format = static_cast<F>(Read(env.settings, keys::ArcType));
    bool selfExtracting = true;
    // CompressDroppedItems may change format and selfExtracting through the pointers; an empty
    // path means there is nothing to convert.
    const QString intermediate = CompressDroppedItems(env, paths, itemCount, folderCount, &selfExtracting, &format);
    if (intermediate.isEmpty())
        return;
    SfxDestination destination;
    destination.mode = 2;
    // The EXE goes next to the intermediate archive; mode 2 keeps ConvertToSfx from the
    // fixed-folder check.
    destination.folder = WithTrailingSlash(QFileInfo(intermediate).absolutePath());
    // As an intermediate conversion with counts of 1 it asks neither the settings question nor the
    // existing-EXE question.
    ConvertToSfx(env, intermediate, true, true, nullptr, destination, format, 1, 1);
    // The intermediate archive is deleted whatever the conversion did; owner write permission is
    // added first so a read-only flag does not block the removal.
    QFile file(intermediate);
    if (file.exists()) {
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        file.remove();
    }
}

}  // namespace zb
