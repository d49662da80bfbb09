/*
 * Runs the File menu's creation commands and additions to the archive open in the window.
 * RunNewArchiveCommand turns a command into a request of format, kind and title, checks the
 * modules unless the save dialog will pick the format, and hands it to NewArchiveFromFiles or
 * NewArchiveFromFolder. These, and MakeArchiveOfItems for dropped items, all end in
 * MakeNewArchive, which settles destination, name and an existing file, runs the compression,
 * turns an intermediate archive into an EXE when asked, and checks the result by the target file's
 * date. Additions go through PrepareAddition, a file or folder pick, then AddToOpenArchive. The
 * window is reached only through the context's callbacks.
 */
#include "compress/WindowCompression.h"

#include "compress/CompressionCommands.h"
#include "compress/CompressionTexts.h"
#include "compress/CreationChecks.h"
#include "compress/EachCompression.h"
#include "compress/SfxFromDrops.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "extract/ExtractionFolders.h"
#include "options/SettingKeys.h"
#include "options/Settings.h"
#include "platform/Drives.h"
#include "platform/NameDialog.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace zb {

namespace {

using F = CreationFormatIndex;
using Decision = ExistingArchiveDecision;

const QString kTitleChooseInDialog = QStringLiteral("Zelkobar - 書庫作成先・書庫ﾌｧｲﾙ名・書庫形式の指定");
const QString kTitleNewArchive = QStringLiteral("Zelkobar - 新規書庫作成");
const QString kTitleNewSfx = QStringLiteral("Zelkobar - 新規SFX作成");
const QString kTitleArchiveCreation = QStringLiteral("Zelkobar - 書庫作成");

// The self-extracting filter's positions and the formats they stand for.
constexpr std::array<F, 7> kSfxFilterFormats = {F::Lzh, F::Zip, F::Cab, F::Gza, F::Bza, F::Yz1, F::SevenZip};

// One creation command as the workers see it.
struct NewArchiveRequest {
    F format = F::Lzh;
    CompressionKind kind = CompressionKind::Normal;
    QString title;
    // When set, folder, name and format come from the save dialog, and the module check waits
    // until ChooseInSaveDialog.
    bool chooseInDialog = false;
    bool selfExtracting = false;
};

// The items of a new archive: the base folder, their entries, and the name
// the archive is given by default.
struct NewArchiveItems {
    QString base;           // ending with "/"
    QStringList files;      // file names in base (empty for a folder)
    bool folder = false;    // base itself is the chosen folder
    // Items a drop brought: their entries made already, with what the
    // module is told of subfolders and folders, and the question asked
    // once the archive's name and destination are known.
    const ItemsArchive *dropped = nullptr;
};

// Where a new archive from the window goes; empty when nowhere (told) or
// cancelled. With chooseInDialog it is only the save dialog's start folder.
QString ChooseWindowArchiveFolder(Env &env, const WindowCompressionContext &context, const QString &itemsFolder,
                                  bool chooseInDialog)
{
    int mode = Read(env.settings, keys::ArcOpt);
    // ArcSet 1 forces mode 0, the folder browser, except when the save dialog will ask anyway.
    if (!chooseInDialog && Read(env.settings, keys::ArcSet) == 1)
        mode = 0;
    QString folder;
    switch (mode) {
    case 1:
        folder = GetSpecialFolderPath(env.folders, SpecialFolder::Desktop);
        break;
    case 2:
        folder = WithTrailingSlash(itemsFolder);
        break;
    case 3:
        folder = Read(env.settings, keys::ArcDir);
        break;
    default:
        folder = BrowseForFolder(env.folderPicker, context.window, texts::ArchiveDestinationPrompt());
        if (folder.isEmpty())
            return {};
        break;
    }
    // For the save dialog the folder is only a start point, so it is returned unchecked and may be
    // empty, even after a cancelled browser; MakeNewArchive goes on and DialogStartFolder falls
    // back.
    if (chooseInDialog)
        return folder;
    // Only the desktop lookup or an empty ArcDir setting can leave this empty; a cancelled browser
    // returned already.
    if (folder.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::ArchiveDestinationFailed(), kTitleArchiveCreation);
        return {};
    }
    folder = WithTrailingSlash(folder);
    if (!EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleArchiveDestination))
        return {};
    // Only the fixed folder of mode 3 goes through EnsureDestinationFolder.
    if (mode == 3
        && !EnsureDestinationFolder(env, folder, texts::FixedArchiveFolderDescription(), texts::kTitleFixedArchiveFolder))
        return {};
    return folder;
}

// The name of a new archive from the window; empty when cancelled.
QString WindowArchiveName(Env &env, const WindowCompressionContext &context, const QString &folder,
                          const QString &suggestion, bool chooseInDialog)
{
    QString name = suggestion;
    if (name.isEmpty()) {
        // Without a suggestion the archive is named after the items' folder; a root, whose last
        // component comes back as "/", gets "Root_Drive".
        const QString last = LastPathComponent(folder);
        name = last == QLatin1String("/") ? QStringLiteral("Root_Drive") : last;
    }
    // ArcName 1 and the save dialog both skip the name question; the dialog offers this name as
    // its default.
    if (chooseInDialog || Read(env.settings, keys::ArcName) == 1)
        return name;
    return env.nameDialog.askName(NameDialogMode::ArchiveName, name, context.window, false);
}

// The File menu's save dialog, where folder, name and format are chosen in
// one; false when cancelled or refused (the refusal was shown).
bool ChooseInSaveDialog(Env &env, const WindowCompressionContext &context, QString *destination, QString *name,
                        NewArchiveRequest *request)
{
    request->title = kTitleChooseInDialog;
    // Without a save-dialog callback the command ends as if cancelled.
    if (!context.saveArchiveAs)
        return false;
    // The filter opens on the requested format's position, and the dialog starts at the proposed
    // destination or DialogStartFolder's fallback.
    const std::optional<SaveArchiveChoice> chosen =
        context.saveArchiveAs(request->title, ArchiveSaveFilter(request->selfExtracting),
                              DialogStartFolder(env, context.treeFolder, *destination), *name,
                              SaveFilterPosition(request->format, request->selfExtracting));
    if (!chosen || chosen->path.isEmpty())
        return false;
    *destination = ParentFolderOf(chosen->path);
    *name = QFileInfo(chosen->path).completeBaseName();
    // Only the last suffix goes: "/x/data.tar.gz" gives "data.tar"; the extension is added again
    // through AddArchiveExtension once the format is known.
    if (name->isEmpty())
        return false;
    // The format follows the chosen filter, not the typed extension; the module check skipped in
    // RunNewArchiveCommand runs here and may change format and title.
    request->format = FormatAtSaveFilterPosition(chosen->position, request->selfExtracting);
    return PrepareCreationFormat(env, &request->format, request->selfExtracting, false, &request->title);
}

// The steps a new archive from files and from a folder share, once the
// items are known: destination, name, the file that stands there, the call,
// and showing the result.
void MakeNewArchive(Env &env, const WindowCompressionContext &context, NewArchiveRequest request,
                    const NewArchiveItems &items, const QString &suggestion)
{
    QString destination = ChooseWindowArchiveFolder(env, context, items.base, request.chooseInDialog);
    // In the save-dialog flow an empty folder is let through because the dialog picks the real
    // one; the check after the dialog catches it otherwise.
    if (destination.isEmpty() && !request.chooseInDialog)
        return;
    QString name = WindowArchiveName(env, context, items.base, suggestion, request.chooseInDialog);
    if (name.isEmpty())
        return;
    if (request.chooseInDialog && !ChooseInSaveDialog(env, context, &destination, &name, &request))
        return;
    if (destination.isEmpty())
        return;
    destination = WithTrailingSlash(destination);

    // The entries: the chosen files, or what the folder holds.
    const bool subfolders = Read(env.settings, keys::ArcSubFolder) == 1;
    QStringList entries;
    QStringList listed;
    // Dropped items bring their entries; a folder is listed by FolderEntries, its listed names
    // appended after entries; chosen files become entries in the format's form.
    if (items.dropped != nullptr) {
        entries = items.dropped->entries;
    } else if (items.folder) {
        FolderEntries(env, items.base, QString(), request.format, subfolders, &entries, &listed);
        entries << listed;
    } else {
        for (const QString &file : items.files)
            entries << FileEntryName(file, request.format);
    }

    // The archive's name and a file that stands there already.
    const bool multiVolume = request.kind == CompressionKind::MultiVolume;
    QString archiveName;
    QString target;  // the file the user sees made: the archive, its first volume, or the EXE
    if (request.selfExtracting) {
        // A self-extracting target always ends with ".exe"; its archive name is settled after the
        // existing-file question.
        target = name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".exe");
    } else {
        archiveName = AddArchiveExtension(name, request.format, false);
        target = archiveName;
        // The user sees the first volume: with extension ".cab", "data.cab" becomes "data01.cab".
        if (multiVolume) {
            const QString extension = QString::fromLatin1(CreationFormatFor(static_cast<int>(request.format))->extension);
            target = archiveName.left(archiveName.size() - extension.size()) + QStringLiteral("01") + extension;
        }
    }
    // Dropped items get their own question once target and destination are known; false ends the
    // command quietly.
    if (items.dropped != nullptr && items.dropped->confirm && !items.dropped->confirm(target, destination))
        return;
    ExistingArchive existing;
    existing.decision = Decision::None;
    const QFileInfo there(destination + target);
    // Only a file counts; ConfirmExistingArchive gives no decision when the user cancels.
    if (there.exists() && !there.isDir()) {
        existing = ConfirmExistingArchive(env, there.filePath(), request.format, &request.title, true, context.window,
                                          request.selfExtracting, multiVolume && !items.folder);
        if (!existing.decision)
            return;
    }
    // Dereferencing is sound: decision was set to None above and is only left unset on the cancel
    // that returned.
    const Decision decision = *existing.decision;

    QString intermediate;
    if (request.selfExtracting) {
        // Adding to an existing archive drops the self-extracting conversion; the archive is
        // extended as it is.
        if (decision == Decision::Add)
            request.selfExtracting = false;
        // 7-Zip and additions write straight to the target name; every other self-extracting
        // format first makes an intermediate archive named name.sfx$ plus the format's extension.
        if (request.format == F::SevenZip || decision == Decision::Add) {
            archiveName = target;
        } else {
            archiveName = AddArchiveExtension(name + QStringLiteral(".sfx$"), request.format, true);
            // Either file in the way stops the command: the intermediate is deleted after use, and
            // non-LZH modules first write name.sfx$.exe before RunSfxConversion renames it.
            if (QFileInfo::exists(destination + archiveName)
                || QFileInfo::exists(destination + name + QStringLiteral(".sfx$.exe"))) {
                ShowInfoMessage(env.prompts, texts::IntermediateArchiveExists(), request.title);
                return;
            }
            intermediate = destination + archiveName;
        }
    }

    // Folder and dropped items get the nothing-to-compress message; chosen files get the
    // nothing-picked one.
    if (entries.isEmpty()) {
        if (items.folder || items.dropped != nullptr)
            ShowNothingToCompress(env, decision, request.title, false);
        else
            ShowInfoMessage(env.prompts, texts::NothingPickedToAdd(true), request.title);
        return;
    }
    const std::optional<QString> entryList = EntryListText(entries);
    // A failed entry list is shown as a processing error before anything is written or set aside.
    if (!entryList) {
        ShowInfoMessage(env.prompts, texts::ProcessingError(), request.title);
        return;
    }

    const QString targetPath = destination + target;
    QString aside;
    // Only an overwrite sets the old file aside; it is put back or discarded after the run and any
    // conversion.
    if (decision == Decision::Overwrite)
        aside = SetAsideArchive(targetPath);
    // Dropped items carry their own subfolder and folder counts; otherwise subfolders count only
    // for a folder with ArcSubFolder set, and a folder counts as one.
    const int subfolderValue = items.dropped != nullptr ? items.dropped->subfolders : (subfolders && items.folder ? 1 : 0);
    const int folderCount = items.dropped != nullptr ? items.dropped->folderCount : (items.folder ? 1 : 0);
    const int32_t result = RunCompression(env, destination, archiveName, items.base, *entryList, request.format,
                                          request.kind, context.window, subfolderValue, folderCount, decision,
                                          request.title, request.selfExtracting);
    // pending is cleared after every run so it never carries over to the next command.
    env.state.yz1.pending.clear();
    bool reported = false;
    // A failed compression or missing intermediate is reported here; after a conversion, reported
    // is true for any nonzero result, since RunSfxConversion told the user or its result means the
    // user was told.
    if (!intermediate.isEmpty()) {
        // The archive was made to become the EXE; it goes in any case.
        if (result != 0) {
            VerifyCompression(env, result, intermediate, QDateTime(), decision, request.title, true);
            reported = true;
        } else if (!QFileInfo::exists(intermediate)) {
            ShowCompressionFailed(env, request.title, decision, true);
            reported = true;
        } else {
            reported = RunSfxConversion(env, intermediate, destination, context.window,
                                        BaseNameOf(intermediate), target, request.format,
                                        request.title, true, true)
                != 0;
        }
        QFile file(intermediate);
        // Owner write permission comes first so a read-only flag does not block the removal.
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        file.remove();
    }
    PutBackOrDiscard(aside, targetPath);
    if (reported)
        return;

    // The old date matters only when a file stood there; an unchanged date then counts as failure.
    const QDateTime kept = decision != Decision::None ? existing.modified : QDateTime();
    const bool plain = !intermediate.isEmpty() || PlainFailureMessage(*entryList, request.format);
    // After a conversion the compression result is dealt with already, so 0 is passed and only the
    // target EXE is checked.
    if (!VerifyCompression(env, intermediate.isEmpty() ? result : 0, targetPath, kept, decision, request.title, plain))
        return;
    if (context.showNewArchive)
        context.showNewArchive(destination, target, multiVolume);
}

void NewArchiveFromFiles(Env &env, const WindowCompressionContext &context, const NewArchiveRequest &request)
{
    const PickedFiles picked = PickFilesToCompress(
        env, context,
        request.selfExtracting ? QStringLiteral("Zelkobar - 新規SFX作成［ﾌｧｲﾙの指定］")
                               : QStringLiteral("Zelkobar - 新規書庫作成［ﾌｧｲﾙの指定］"));
    if (picked.names.isEmpty())
        return;
    if (!EnsureDriveReady(env.drives, env.prompts, picked.folder, texts::kTitleFileReadError))
        return;
    NewArchiveItems items;
    items.base = picked.folder;
    items.files = picked.names;
    // One file suggests its own base name; several leave the name to the folder's last component.
    MakeNewArchive(env, context, request, items, picked.names.size() == 1 ? BaseNameOf(picked.names.first()) : QString());
}

void NewArchiveFromFolder(Env &env, const WindowCompressionContext &context, const NewArchiveRequest &request)
{
    const QString prompt = texts::FolderToCompressPrompt(
        texts::NewArchiveFolderLine(request.kind == CompressionKind::Store, request.selfExtracting));
    const QString folder = BrowseForFolder(env.folderPicker, context.window, prompt);
    if (folder.isEmpty())
        return;
    // A drive root is refused before the drive check.
    if (RefuseDriveRoot(env, folder, request.title)
        || !EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleFileReadError))
        return;
    NewArchiveItems items;
    items.base = WithTrailingSlash(folder);
    items.folder = true;
    MakeNewArchive(env, context, request, items, QString());
}

}  // namespace

// --- The File menu -----------------------------------------------------------

QString DialogStartFolder(Env &env, const QString &shownFolder, const QString &folder)
{
    // Choice in order: the given folder if it is a directory, else the root of the shown folder's
    // drive when that drive exists and is ready, else the root of the program's drive.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return WithTrailingSlash(folder);
    const DriveState shown = env.drives.driveOf(shownFolder);
    if (!shownFolder.isEmpty() && shown.exists && shown.ready)
        return WithTrailingSlash(shown.drive);
    return WithTrailingSlash(env.drives.driveOf(ProgramDriveRoot(env.folders)).drive);
}

QString ArchiveSaveFilter(bool selfExtracting)
{
    // Entries are label|pattern pairs whose order is what SaveFilterPosition and
    // FormatAtSaveFilterPosition count by.
    if (selfExtracting)
        return QStringLiteral("LZH SFX形式 (*.exe)|*.exe|ZIP SFX形式 (*.exe)|*.exe|CAB SFX形式 (*.exe)|*.exe|"
                              "GZA SFX形式 (*.exe)|*.exe|BZA SFX形式 (*.exe)|*.exe|YZ1 SFX形式 (*.exe)|*.exe|"
                              "7-ZIP SFX形式 (*.exe)|*.exe");
    return QStringLiteral("LZH形式 (*.lzh)|*.lzh|ZIP形式 (*.zip)|*.zip|CAB形式 (*.cab)|*.cab|TAR形式 (*.tar)|*.tar|"
                          "TGZ形式 (*.tgz)|*.tgz|TBZ形式 (*.tbz)|*.tbz|GZA形式 (*.gza)|*.gza|BZA形式 (*.bza)|*.bza|"
                          "YZ1形式 (*.yz1)|*.yz1|7-ZIP形式 (*.7z)|*.7z");
}

int SaveFilterPosition(CreationFormatIndex format, bool selfExtracting)
{
    if (!selfExtracting) {
        const int index = static_cast<int>(format);
        // Without self-extraction the format index is the filter position, valid for the ten
        // entries 0 to 9; anything else opens on the first entry.
        return index >= 0 && index <= 9 ? index : 0;
    }
    // With self-extraction the position is the format's place in kSfxFilterFormats, Yz1 giving 5;
    // a format absent from it opens on 0.
    for (size_t i = 0; i < kSfxFilterFormats.size(); ++i) {
        if (kSfxFilterFormats[i] == format)
            return static_cast<int>(i);
    }
    return 0;
}

CreationFormatIndex FormatAtSaveFilterPosition(int position, bool selfExtracting)
{
    // Inverse of SaveFilterPosition; an out-of-range position falls back to LZH.
    if (selfExtracting)
        return position >= 0 && position < static_cast<int>(kSfxFilterFormats.size()) ? kSfxFilterFormats[position]
                                                                                       : F::Lzh;
    return position >= 0 && position <= 9 ? static_cast<F>(position) : F::Lzh;
}

void RunNewArchiveCommand(Env &env, const WindowCompressionContext &context, NewArchiveCommand command,
                          bool chooseInDialog)
{
    using C = NewArchiveCommand;
    NewArchiveRequest request;
    request.format = static_cast<F>(Read(env.settings, keys::ArcType));
    bool fromFolder = false;
    bool checkModules = true;
    // Each folder command sets fromFolder and falls through to its file twin, so both share the
    // rest.
    switch (command) {
    case C::ArcFolder:
        fromFolder = true;
        [[fallthrough]];
    case C::ArcFile:
        request.chooseInDialog = chooseInDialog;
        // Only plain and self-extracting creation can use the save dialog, and then the module
        // check waits for the chosen format.
        checkModules = !chooseInDialog;
        request.title = kTitleNewArchive;
        break;
    case C::SfxFolder:
        fromFolder = true;
        [[fallthrough]];
    case C::SfxFile:
        request.chooseInDialog = chooseInDialog;
        request.selfExtracting = true;
        checkModules = !chooseInDialog;
        request.title = kTitleNewSfx;
        break;
    case C::NoCompFolder:
        fromFolder = true;
        [[fallthrough]];
    case C::NoCompFile:
        request.kind = CompressionKind::Store;
        // Store creation replaces formats: TGZ and TBZ become TAR; GZA, BZA and YZ1 become LZH.
        if (request.format == F::Tgz || request.format == F::Tbz)
            request.format = F::Tar;
        else if (request.format == F::Gza || request.format == F::Bza || request.format == F::Yz1)
            request.format = F::Lzh;
        break;
    case C::MultiFolder:
        fromFolder = true;
        [[fallthrough]];
    case C::MultiFile:
        request.kind = CompressionKind::MultiVolume;
        // Multi-volume creation uses CAB whatever the setting.
        request.format = F::Cab;
        break;
    case C::PasswordFolder:
        fromFolder = true;
        [[fallthrough]];
    case C::PasswordFile:
        request.kind = CompressionKind::Password;
        // Crypt 0 picks ZIP, any other value YZ1; SfxCrypt decides whether the result is
        // self-extracting.
        request.format = Read(env.settings, keys::Crypt) == 0 ? F::Zip : F::Yz1;
        request.selfExtracting = Read(env.settings, keys::SfxCrypt) != 0;
        break;
    }
    // PrepareCreationFormat may change format and title; false ends the command.
    if (checkModules && !PrepareCreationFormat(env, &request.format, request.selfExtracting, false, &request.title))
        return;
    if (fromFolder)
        NewArchiveFromFolder(env, context, request);
    else
        NewArchiveFromFiles(env, context, request);
}

void RunEachCompressionCommand(Env &env, const WindowCompressionContext &context, bool folder)
{
    QStringList items;
    int itemCount = 0;
    int folderCount = 0;
    // A chosen folder is one item counted as a folder; picked files become full paths counted as
    // items only.
    if (folder) {
        const QString chosen = BrowseForFolder(env.folderPicker, context.window,
                                               texts::FolderToCompressPrompt(texts::EachFolderLine()));
        if (chosen.isEmpty() || !EnsureDriveReady(env.drives, env.prompts, chosen, texts::kTitleFileReadError))
            return;
        items << chosen;
        itemCount = 1;
        folderCount = 1;
    } else {
        const PickedFiles picked = PickFilesToCompress(env, context, QStringLiteral("Zelkobar - 個別圧縮［ﾌｧｲﾙの指定］"));
        if (picked.names.isEmpty() || !EnsureDriveReady(env.drives, env.prompts, picked.folder, texts::kTitleFileReadError))
            return;
        for (const QString &name : picked.names)
            items << picked.folder + name;
        itemCount = static_cast<int>(items.size());
    }
    QStringList created;
    const QString destination = CompressEachItem(env, items, itemCount, folderCount, &created, context.window);
    // Created archives are shown only when a destination came back and something was made.
    if (!destination.isEmpty() && !created.isEmpty() && context.showCreatedArchives)
        context.showCreatedArchives(destination, created);
}

PickedFiles PickFilesToCompress(Env &env, const WindowCompressionContext &context, const QString &title)
{
    // The dialog starts from the last remembered file folder, or DialogStartFolder's fallback when
    // that is not a folder.
    const QString folder = DialogStartFolder(env, context.treeFolder, Read(env.settings, keys::OpenDlgFileDir));
    PickedFiles picked;
    // Without a pickFiles callback the result is empty, which callers treat as cancel.
    if (!context.pickFiles)
        return picked;
    const QStringList paths =
        context.pickFiles(title, QStringLiteral("すべてのﾌｧｲﾙ (*.*)|*"), folder);
    if (paths.isEmpty())
        return picked;
    picked.folder = ParentFolderOf(paths.first());
    // Paths outside the first path's folder are dropped; names are kept relative to that folder.
    for (const QString &path : paths) {
        // Every file of one answer comes from one folder.
        if (ParentFolderOf(path) == picked.folder)
            picked.names << path.mid(picked.folder.size());
    }
    // A folder on a network share is not remembered.
    if (env.drives.driveOf(picked.folder).type != DriveType::Network)
        Write(env.settings, keys::OpenDlgFileDir, picked.folder);
    return picked;
}

void MakeArchiveOfItems(Env &env, const WindowCompressionContext &context, const ItemsArchive &archive)
{
    NewArchiveRequest request;
    request.format = archive.format;
    request.title = archive.title;
    request.selfExtracting = archive.selfExtracting;
    NewArchiveItems items;
    items.base = WithTrailingSlash(archive.base);
    // Pointing dropped at the archive makes MakeNewArchive take its entries, counts and question
    // instead of listing anything.
    items.dropped = &archive;
    MakeNewArchive(env, context, request, items, archive.suggestion);
}

// --- Adding to the open archive ------------------------------------------------

std::optional<AddFormat> PrepareAddFormat(Env &env, const QString &typeKey)
{
    // Each row holds up to 11 type keys, unused slots null and skipped; a format of -1 refuses the
    // addition and refusedKind names it in the message.
    struct Row {
        const char *keys[11];
        int format;  // -1: refused
        const char *title;
        const char *refusedKind;
    };
    static const Row kRows[] = {
        {{"LZH"}, 0, "LZH追加圧縮", nullptr},
        {{"LZH_EXE"}, 0, "LZH_SFX追加圧縮", nullptr},
        {{"ZIP", "7ZIPDll_ZIP"}, 1, "ZIP追加圧縮", nullptr},
        {{"ZIP_EXE", "7ZIPDll_ZIP_EXE"}, 1, "ZIP_SFX追加圧縮", nullptr},
        {{"CAB", "CAB_EXE"}, -1, "CAB追加圧縮", "CAB"},
        {{"TAR", "TAR_GZ", "TAR_BZ2", "TAR_Z", "GZ", "BZ2", "Z", "TAR_EXE", "TAR_GZ_EXE", "TAR_BZ2_EXE", "TAR_Z_EXE"},
         -1, "TAR追加圧縮", "TAR"},
        {{"BGA_GZA"}, 6, "GZA追加圧縮", nullptr},
        {{"BGA_GZA_EXE"}, 6, "GZA_SFX追加圧縮", nullptr},
        {{"BGA_BZA"}, 7, "BZA追加圧縮", nullptr},
        {{"BGA_BZA_EXE"}, 7, "BZA_SFX追加圧縮", nullptr},
        {{"RAR", "RAR_EXE"}, -1, "RAR追加圧縮", "RAR"},
        {{"YZ1", "YZ1_EXE"}, -1, "YZ1追加圧縮", "YZ1"},
        {{"7-ZIP"}, 9, "7Z追加圧縮", nullptr},
        {{"7-ZIP_EXE"}, 9, "7Z_SFX追加圧縮", nullptr},
    };
    const Row *found = nullptr;
    // Every row is searched without stopping; with distinct keys at most one row matches.
    for (const Row &row : kRows) {
        for (const char *key : row.keys) {
            if (key != nullptr && typeKey == QLatin1String(key))
                found = &row;
        }
    }
    const QString title = QStringLiteral("Zelkobar - ") + QString::fromUtf8(found ? found->title : "追加圧縮");
    // An unknown key gets the generic title and a message with an empty kind.
    if (found == nullptr || found->format < 0) {
        ShowInfoMessage(env.prompts, texts::CannotAddTo(found ? QString::fromLatin1(found->refusedKind) : QString()), title);
        return std::nullopt;
    }
    AddFormat add{static_cast<F>(found->format), title};
    // A ZIP addition needs both Zip32j.dll and Zip32.dll; when one is missing and 7-zip32 is
    // present it runs through 7-Zip, else the first missing module is named.
    if (add.format == F::Zip) {
        const ArchiverAvailability &has = env.archivers.availability;
        QString missing;
        if (!has.HasZip32j)
            missing = QStringLiteral("Zip32j.dll");
        else if (!has.HasZip32)
            missing = QStringLiteral("Zip32.dll");
        if (!missing.isEmpty()) {
            if (!has.Has7zip32) {
                ShowInfoMessage(env.prompts, texts::ModuleMissingForAdd(missing), title);
                return std::nullopt;
            }
            add.format = F::ZipThroughSevenZip;
        }
    }
    return add;
}

std::optional<AdditionPlan> PrepareAddition(Env &env, const OpenArchive &archive)
{
    return PrepareAddition(env, archive, {});
}

std::optional<AdditionPlan> PrepareAddition(Env &env, const OpenArchive &archive,
                                            const std::function<bool(const QString &title)> &itemsCheck)
{
    const std::optional<AddFormat> add = PrepareAddFormat(env, archive.typeKey);
    if (!add)
        return std::nullopt;
    AdditionPlan plan{add->format, add->title, Decision::Add};
    // The caller's check runs before the drive and file checks, with the title already settled.
    if (itemsCheck && !itemsCheck(plan.title))
        return std::nullopt;
    if (!EnsureDriveReady(env.drives, env.prompts, archive.path, texts::kTitleDriveState))
        return std::nullopt;
    const QFileInfo info(archive.path);
    if (info.exists()) {
        // A read-only archive is refused.
        if (IsReadOnlyFile(archive.path)) {
            ShowInfoMessage(env.prompts, texts::ReadOnlyArchiveCannotAdd(archive.name), plan.title);
            return std::nullopt;
        }
        return plan;
    }
    // A vanished archive is offered to be made anew, except an .exe, which is only reported
    // missing.
    if (info.suffix().compare(QStringLiteral("exe"), Qt::CaseInsensitive) == 0) {
        ShowInfoMessage(env.prompts, texts::FileMissing(archive.path), plan.title);
        return std::nullopt;
    }
    if (ShowButtonMessage(env.prompts, texts::MakeVanishedArchiveAnew(archive.path, archive.name), plan.title, nullptr,
                          OkCancel, kStyleIconQuestion | kStyleForeground)
        != IdOk)
        return std::nullopt;
    // Making anew: no addition decision, and the title keeps its format part with the adding word
    // replaced; "Zelkobar - ZIP_SFX追加圧縮" cut to 14 characters leaves "Zelkobar - ZIP", and 7-Zip's
    // shorter "7Z" needs 13.
    plan.decision = Decision::None;
    plan.title = plan.title.left(plan.format == F::SevenZip ? 13 : 14) + QStringLiteral("書庫作成");
    return plan;
}

void AddFilesToOpenArchive(Env &env, const WindowCompressionContext &context, const OpenArchive &archive)
{
    if (archive.name.isEmpty())
        return;
    const std::optional<AdditionPlan> plan = PrepareAddition(env, archive);
    if (!plan)
        return;
    const bool anew = plan->decision == Decision::None;
    const PickedFiles picked =
        PickFilesToCompress(env, context,
                            anew ? QStringLiteral("Zelkobar - 新規書庫作成［ﾌｧｲﾙの指定］")
                                 : QStringLiteral("Zelkobar - 追加圧縮［ﾌｧｲﾙの指定］"));
    if (picked.names.isEmpty())
        return;
    if (!EnsureDriveReady(env.drives, env.prompts, picked.folder, texts::kTitleFileReadError))
        return;
    QStringList entries;
    for (const QString &name : picked.names)
        entries << FileEntryName(name, plan->format);
    const std::optional<QString> entryList = EntryListText(entries);
    // An empty pick and a failed entry list give the same message.
    if (!entryList || entries.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::NothingPickedToAdd(anew), plan->title);
        return;
    }
    // Picked files go in without subfolders.
    AddToOpenArchive(env, context, archive, picked.folder, *entryList, *plan, 0);
}

void AddFolderToOpenArchive(Env &env, const WindowCompressionContext &context, const OpenArchive &archive)
{
    if (archive.name.isEmpty())
        return;
    const std::optional<AdditionPlan> plan = PrepareAddition(env, archive);
    if (!plan)
        return;
    const QString folder = BrowseForFolder(
        env.folderPicker, context.window,
        texts::FolderToCompressPrompt(texts::AddFolderLine(archive.name, plan->decision == Decision::None)));
    if (folder.isEmpty())
        return;
    if (RefuseDriveRoot(env, folder, plan->title)
        || !EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleFileReadError))
        return;
    const int subfolders = Read(env.settings, keys::ArcSubFolder);
    const FolderContents contents = ContentsOf(folder);
    // With ArcSubFolder 1 any content will do; otherwise the folder must hold files directly.
    if (!(subfolders == 1 ? contents.anything : contents.files)) {
        ShowNothingToCompress(env, plan->decision, plan->title, false);
        return;
    }
    // The folder goes in as one wildcard entry, with the subfolder setting passed on.
    AddToOpenArchive(env, context, archive, WithTrailingSlash(folder), *EntryListText({QStringLiteral("*")}), *plan,
                     subfolders);
}

bool AddToOpenArchive(Env &env, const WindowCompressionContext &context, const OpenArchive &archive,
                      const QString &baseFolder, const QString &entryList, const AdditionPlan &plan, int subfolders)
{
    const QFileInfo before(archive.path);
    // Success is judged by the date as well as the result: a file still carrying its old date
    // counts as failure.
    const QDateTime kept = before.exists() ? before.lastModified() : QDateTime();
    const int32_t result = RunCompression(env, ParentFolderOf(archive.path), archive.name, WithTrailingSlash(baseFolder),
                                          entryList, plan.format, CompressionKind::Normal, context.window, subfolders,
                                          0, plan.decision, plan.title, false);
    env.state.yz1.pending.clear();
    // kCompressionFailedReported means the user was told already; any other nonzero result gets
    // the general failure message.
    if (result == kCompressionFailedReported)
        return false;
    if (result != 0) {
        ShowCompressionFailed(env, plan.title, plan.decision, true);
        return false;
    }
    const QFileInfo after(archive.path);
    if (!after.isFile() || (kept.isValid() && after.lastModified() == kept)) {
        ShowCompressionFailed(env, plan.title, plan.decision, PlainFailureMessage(entryList, plan.format));
        return false;
    }
    // The window reopens the archive only after a verified change.
    if (context.reopenChangedArchive)
        context.reopenChangedArchive();
    return true;
}

}  // namespace zb
