/*
 * Compresses each item into an archive of its own in one destination folder. After the format
 * check and the destination choice, a lone dropped folder is replaced by its direct entries, so
 * each of them gets an archive; several items are taken as they stand, relative to the first one's
 * parent. The loop builds each item's entry list, asks about a file already at its archive path,
 * runs the module with an overwritten archive set aside, and counts an archive as made only when
 * the module returned 0 and the file is new or changed. The destination folder is returned when at
 * least one archive was made or the user stopped.
 */
#include "compress/EachCompression.h"

#include "compress/CompressionCommands.h"
#include "compress/CompressionTexts.h"
#include "compress/CreationChecks.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "options/SettingKeys.h"
#include "platform/EventPump.h"

#include <QDir>
#include <QFileInfo>

namespace zb {

namespace {

using F = CreationFormatIndex;

}  // namespace

QString CompressEachItem(Env &env, const QStringList &items, int itemCount, int folderCount, QStringList *created,
                         WindowHandle mainWindow)
{
    // The format comes from the ArcType setting; PrepareCreationFormat may still switch it.
    F format = static_cast<F>(Read(env.settings, keys::ArcType));
    QString title;
    if (!PrepareCreationFormat(env, &format, false, true, &title))
        return {};
    const ArchiveDestination chosen = ChooseArchiveFolder(env, texts::EachDestinationPrompt());
    if (chosen.cancelled || items.isEmpty())
        return {};
    // Cleared first so that a stop left from an earlier operation does not end this one.
    env.state.StopRequested = false;
    QString destination = chosen.folder;
    QString base;
    QStringList work = items;
    const bool subfolders = Read(env.settings, keys::ArcSubFolder) == 1;

    if (itemCount == 1 && folderCount == 1) {
        const QString folder = items.first();
        if (RefuseDriveRoot(env, folder, title))
            return {};
        if (!ContentsOf(folder).anything) {
            ShowNothingToCompress(env, ExistingArchiveDecision::Overwrite, title, true);
            return {};
        }
        if (chosen.mode == 2)
            destination = WithTrailingSlash(folder);
        work.clear();
        // The prefix is the folder's full path, so work holds full paths of its files and
        // subfolders, each compressed separately with the folder as base.
        ListFolderEntries(env, WithTrailingSlash(folder), WithTrailingSlash(folder), &work, true);
        // A stop during the listing ends the operation without a message.
        if (env.state.StopRequested)
            return {};
        base = WithTrailingSlash(folder);
    } else {
        base = ParentFolderOf(items.first());
        if (base.isEmpty()) {
            ShowInfoMessage(env.prompts, texts::DriveRootRefused(), title);
            return {};
        }
        if (chosen.mode == 2)
            destination = base;
    }
    if (destination.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::EachDestinationFailed(), title);
        return {};
    }
    destination = WithTrailingSlash(destination);
    if (!EnsureDriveReady(env.drives, env.prompts, destination, texts::kTitleEachDestination))
        return {};

    // made counts verified archives; emptyFolders counts folder items with nothing to take;
    // silentReadOnly, once set, skips later read-only archives without asking.
    int made = 0;
    int emptyFolders = 0;
    bool silentReadOnly = false;
    bool stopped = false;
    const qsizetype count = work.size();
    for (qsizetype i = 0; i < count && !stopped; ++i) {
        const QString &path = work[i];
        const bool last = i == count - 1;
        // Handling input before each item lets the stop button end the loop between archives.
        env.events.processEvents();
        if (env.state.StopRequested) {
            stopped = true;
            break;
        }
        const QString name = LastPathComponent(path);
        QStringList entries;
        bool listed = false;  // the files of a TAR-family folder, one by one
        QString archiveBase;
        if (QFileInfo(path).isDir()) {
            const QString prefix = name + QLatin1Char('/');
            archiveBase = name;
            if (subfolders) {
                if (ContentsOf(path).anything)
                    entries << prefix + QLatin1Char('*');
            } else if (IsTarFamily(format)) {
                if (ContentsOf(path).files) {
                    listed = true;
                    ListFolderEntries(env, WithTrailingSlash(path), prefix, &entries, false);
                    if (env.state.StopRequested) {
                        stopped = true;
                        break;
                    }
                }
            } else if (ContentsOf(path).files) {
                entries << prefix + QLatin1Char('*');
            }
            if (entries.isEmpty()) {
                ++emptyFolders;
                // The message comes only when every item, the last included, was an empty folder:
                // three empty folders reach emptyFolders 3 at i 2. Otherwise empty folders are
                // skipped silently.
                if (emptyFolders == i + 1 && last) {
                    ShowNothingToCompress(env, ExistingArchiveDecision::None, title, true);
                    return {};
                }
                continue;
            }
        } else {
            entries << name;
            // "Memo.txt" gives "Memo" plus the extension, so files differing only in extension
            // meet the existing-file question for the same archive.
            archiveBase = BaseNameOf(name);
        }
        const QString archiveName = AddArchiveExtension(archiveBase, format, false);
        const QString archivePath = destination + archiveName;

        QDateTime kept;
        bool overwrite = false;
        const QFileInfo there(archivePath);
        if (there.exists() && !there.isDir()) {
            // The old time tells afterwards whether the module wrote a new file.
            kept = there.lastModified();
            // On the last item only a notice is shown and the loop stops; before it, Yes skips
            // this item, No skips it and every later read-only one, anything else stops.
            if (IsReadOnlyFile(there.filePath())) {
                if (silentReadOnly)
                    continue;
                if (last) {
                    ShowInfoMessage(env.prompts, texts::EachReadOnlyInTheWay(archiveName), title);
                    stopped = true;
                    break;
                }
                const int answer = ShowButtonMessage(env.prompts, texts::EachReadOnlyInTheWay(archiveName), title,
                                                     mainWindow, YesNoCancel, kStyleInfoForeground,
                                                     QStringLiteral("次を圧縮"), QStringLiteral("以降確認しない"),
                                                     QStringLiteral("圧縮中止"));
                if (answer == IdNo)
                    silentReadOnly = true;
                if (answer == IdYes || answer == IdNo)
                    continue;
                stopped = true;
                break;
            }
            // The last item offers only overwrite or stop; earlier ones also offer skip (IdNo).
            // Any other answer than Yes or Ok stops.
            const int style = kStyleIconQuestion | kStyleDefaultSecond | kStyleForeground;
            const int answer = last
                ? ShowButtonMessage(env.prompts, texts::EachArchiveExists(archiveName), title, mainWindow, OkCancel,
                                    style, QStringLiteral("上書き"), QStringLiteral("圧縮中止"))
                : ShowButtonMessage(env.prompts, texts::EachArchiveExists(archiveName), title, mainWindow,
                                    YesNoCancel, style, QStringLiteral("上書き"), QStringLiteral("ｽｷｯﾌﾟ"),
                                    QStringLiteral("圧縮中止"));
            if (answer == IdNo && !last)
                continue;
            if (answer != IdYes && answer != IdOk) {
                stopped = true;
                break;
            }
            overwrite = true;
        }

        // One entry stands alone; listed files each follow a line break.
        std::optional<QString> entryList = EntryListText(entries);
        if (entryList && !listed)
            entryList = entryList->mid(texts::kCrLf.size());
        if (!entryList)
            continue;  // a name that cannot stand in a list: this item fails
        // Only an archive being overwritten is set aside.
        const QString aside = overwrite ? SetAsideArchive(archivePath) : QString();
        const int32_t result = RunCompression(env, destination, archiveName, base, *entryList, format,
                                              CompressionKind::Normal, nullptr, subfolders ? 1 : 0, folderCount,
                                              ExistingArchiveDecision::Overwrite, title, false);
        env.state.yz1.pending.clear();
        PutBackOrDiscard(aside, archivePath);
        const QFileInfo after(archivePath);
        // A failed item gets no message of its own: a nonzero result, no file, or an unchanged
        // time of the old file just leaves it uncounted.
        if (result != 0 || !after.isFile() || (kept.isValid() && after.lastModified() == kept))
            continue;
        ++made;
        // Names are recorded without the folder; created may be null.
        if (created != nullptr)
            created->append(archiveName);
    }
    // Reached when no item gave an archive and the user did not stop, including when every item
    // was skipped.
    if (made == 0 && !stopped) {
        ShowInfoMessage(env.prompts, texts::EachNothingMade(), title);
        return {};
    }
    return destination;
}

}  // namespace zb
