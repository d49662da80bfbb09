/*
 * Turns paths dropped on the main window into archive work. A drop on the archive list reads the
 * stored format and prepares it, checks the first item's drive, then builds the entries and passes
 * an ItemsArchive to MakeArchiveOfItems. A drop on the contents list with an archive open runs
 * PrepareAddition with a drive check, may ask for confirmation, builds the entries and calls
 * AddToOpenArchive. MakeDroppedEntries builds the entries for both paths. A drop on the folder
 * tree looks only at the first path and returns what the window should do.
 */
#include "compress/WindowDrops.h"

#include "compress/CompressionCommands.h"
#include "compress/CompressionTexts.h"
#include "compress/CreationChecks.h"
#include "compress/DropCompression.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "options/SettingKeys.h"

#include <QFileInfo>

namespace zb {

namespace {

using F = CreationFormatIndex;

// The entries of dropped items and the folder they are relative to: a lone
// folder is the base of what it holds; otherwise the items are taken to lie
// in the first one's folder, files by their names and folders by their
// names followed by their contents. False when an item has no path, which
// ends the drop.
struct DroppedEntries {
    QString base;          // ending with "/"
    QStringList entries;   // folder listings last
    int folderCount = 0;
};
bool MakeDroppedEntries(Env &env, const QStringList &paths, F format, bool subfolders, DroppedEntries *out)
{
    if (paths.isEmpty())
        return false;
    // One empty path ends the whole drop before anything is listed, so out is left untouched.
    for (const QString &path : paths) {
        if (path.isEmpty())
            return false;
    }
    QStringList listed;
    // Dropping only "C:/a/b" gives base "C:/a/b/" and entries with no prefix. Dropping "C:/a/b"
    // together with "C:/a/c.txt" takes the first item's folder as base and lists b's contents
    // under "b/".
    const bool singleFolder = paths.size() == 1 && QFileInfo(paths.first()).isDir();
    if (singleFolder) {
        out->base = WithTrailingSlash(paths.first());
        out->folderCount = 1;
        FolderEntries(env, out->base, QString(), format, subfolders, &out->entries, &listed);
    } else {
        out->base = ParentFolderOf(paths.first());
        for (const QString &path : paths) {
            const QString name = LastPathComponent(path);
            if (QFileInfo(path).isDir()) {
                ++out->folderCount;
                FolderEntries(env, path, name + QLatin1Char('/'), format, subfolders, &out->entries, &listed);
            } else {
                out->entries << FileEntryName(name, format);
            }
        }
    }
    // Folder listings are gathered separately and appended after every file name, so they come
    // last as ItemsArchive expects.
    out->entries << listed;
    return true;
}

// A new archive from a drop on either list, once the format is chosen.
void NewArchiveFromListDrop(Env &env, const WindowCompressionContext &context, const QStringList &paths,
                            bool selfExtracting)
{
    if (paths.isEmpty())
        return;
    // The stored setting is cast straight to the format. PrepareCreationFormat may replace it and
    // fills in the title; false ends the drop.
    F format = static_cast<F>(Read(env.settings, keys::ArcType));
    QString title;
    if (!PrepareCreationFormat(env, &format, selfExtracting, false, &title))
        return;
    const QString first = paths.first();
    // Only the first path's drive is checked, and a drive root is refused before that check.
    if (RefuseDriveRoot(env, first, title) || !EnsureDriveReady(env.drives, env.prompts, first, texts::kTitleFileReadError))
        return;
    NewArchiveFromDrop(env, context, paths, format, title, selfExtracting);
}

}  // namespace

void NewArchiveFromDrop(Env &env, const WindowCompressionContext &context, const QStringList &paths,
                        CreationFormatIndex format, const QString &title, bool selfExtracting)
{
    // Only the setting value 1 turns subfolders on.
    const bool subfolders = Read(env.settings, keys::ArcSubFolder) == 1;
    DroppedEntries dropped;
    if (!MakeDroppedEntries(env, paths, format, subfolders, &dropped))
        return;
    ItemsArchive archive;
    archive.format = format;
    archive.title = title;
    archive.selfExtracting = selfExtracting;
    archive.base = dropped.base;
    archive.entries = dropped.entries;
    archive.subfolders = subfolders ? 1 : 0;
    archive.folderCount = dropped.folderCount;
    // A lone file names the archive; a lone folder and several items leave
    // it to their folder.
    if (paths.size() == 1 && dropped.folderCount == 0)
        archive.suggestion = DefaultArchiveName(env.drives, paths, 1, false);
    // The lambda captures env by reference and is called inside MakeArchiveOfItems. It asks only
    // when the dialog setting for this kind is 1, and then goes on only on OK.
    archive.confirm = [&env, selfExtracting, title](const QString &archiveFile, const QString &destination) {
        if (Read(env.settings, selfExtracting ? keys::SfxDlg : keys::ArcDlg) != 1)
            return true;
        return ShowButtonMessage(env.prompts, texts::ConfirmDroppedNewArchive(archiveFile, destination, selfExtracting),
                                 title, nullptr, OkCancel, kStyleIconQuestion | kStyleForeground)
            == IdOk;
    };
    MakeArchiveOfItems(env, context, archive);
}

void DropOnArchiveList(Env &env, const WindowCompressionContext &context, const QStringList &paths, bool ctrlHeld)
{
    // Ctrl held makes the new archive self-extracting.
    NewArchiveFromListDrop(env, context, paths, ctrlHeld);
}

void DropOnContentsList(Env &env, const WindowCompressionContext &context, const OpenArchive &archive,
                        const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (archive.name.isEmpty()) {
        // Nothing open: a new archive as on the archive list, never self-extracting.
        NewArchiveFromListDrop(env, context, paths, false);
        return;
    }
    // The raw setting is passed on to AddToOpenArchive, while entry building only tests it against
    // 1.
    const int subfolders = Read(env.settings, keys::ArcSubFolder);
    const QString first = paths.first();
    // The items check runs after the module check and before the archive's own checks. It refuses
    // a drive root or an unready drive for the first item.
    const std::optional<AdditionPlan> plan = PrepareAddition(env, archive, [&](const QString &title) {
        return !RefuseDriveRoot(env, first, title)
            && EnsureDriveReady(env.drives, env.prompts, first, texts::kTitleFileReadError);
    });
    if (!plan)
        return;
    // Confirmation is asked only when adding to an existing archive, not when it is made anew, and
    // only when AddDlg is 1.
    if (plan->decision == ExistingArchiveDecision::Add && Read(env.settings, keys::AddDlg) == 1
        && ShowButtonMessage(env.prompts, texts::ConfirmDroppedAddition(archive.name), plan->title, nullptr, OkCancel,
                             kStyleIconQuestion | kStyleForeground)
            != IdOk)
        return;
    DroppedEntries dropped;
    if (!MakeDroppedEntries(env, paths, plan->format, subfolders == 1, &dropped))
        return;
    // For example, a lone empty folder yields no entries, so a message is shown instead of calling
    // the module.
    if (dropped.entries.isEmpty()) {
        ShowNothingToCompress(env, plan->decision, plan->title, false);
        return;
    }
    const std::optional<QString> entryList = EntryListText(dropped.entries);
    if (!entryList) {
        ShowInfoMessage(env.prompts, texts::ProcessingError(), plan->title);
        return;
    }
    AddToOpenArchive(env, context, archive, dropped.base, *entryList, *plan, subfolders);
}

FolderTreeDrop DropOnFolderTree(Env &env, const QStringList &paths, const QString &selectedFolder)
{
    // value(0) is empty for an empty list, so an empty drop gives Nothing.
    const QString first = paths.value(0);
    if (first.isEmpty())
        return {};
    if (QFileInfo(first).isDir()) {
        const QString folder = WithTrailingSlash(first);
        if (!EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleFileReadError))
            return {};
        // Both sides carry a trailing slash and are compared case-insensitively, so dropping the
        // folder already selected does nothing.
        if (!selectedFolder.isEmpty() && folder.compare(WithTrailingSlash(selectedFolder), Qt::CaseInsensitive) == 0)
            return {};
        return {FolderTreeDrop::ShowFolder, folder};
    }
    // The file's folder is kept with its slash: "C:/x/a.lzh" gives "C:/x/".
    const QString folder = first.left(first.lastIndexOf(QLatin1Char('/')) + 1);
    if (!EnsureDriveReady(env.drives, env.prompts, folder, texts::kTitleFileReadError))
        return {};
    return {FolderTreeDrop::OpenFile, first};
}

}  // namespace zb
