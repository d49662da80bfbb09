/*
 * Extracts a batch of dropped files one after another. The first item settles the destination,
 * which stays fixed unless each archive extracts beside itself. Each item's type key comes from
 * the caller or from a quick check: recognised archives are extracted, optionally into a folder of
 * their own, and unrecognised ones lead to a report and a question about going on. Failures are
 * counted throughout and turned into one closing summary. The modules' busy cursor stays off for
 * the whole batch, and a guard restores it on every return.
 */
#include "extract/DropExtraction.h"

#include "core/Archivers.h"

#include <archiver_api.h>
#include "core/Detection.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "extract/ExtractionCommands.h"
#include "extract/ExtractionFolders.h"
#include "options/SettingKeys.h"
#include "platform/Prompts.h"

#include <QFileInfo>
#include <map>

namespace zb {

namespace {

// Keeps the trailing slash, so an appended file name forms a path; a path without a slash gives an
// empty string.
QString FolderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The name of a dropped file as it is listed in its folder.
QString ListedName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// A leading blank, the family's word and the tail text.
QString FamilyLine(ArchiveFamily family, const char *tail)
{
    return QStringLiteral(" ") + QString::fromLatin1(FamilyInfo(family).word) + QString::fromUtf8(tail);
}

// Switches the modules' busy indication off for the batch and on again at
// every way out.
class CursorOffForBatch {
public:
    // Sets mode 0 on construction and -1 on destruction, so returns from inside the loop restore
    // it too.
    explicit CursorOffForBatch(Archivers &archivers) : archivers_(archivers) { SetLibraryCursorMode(archivers_, 0); }
    ~CursorOffForBatch() { SetLibraryCursorMode(archivers_, -1); }
    CursorOffForBatch(const CursorOffForBatch &) = delete;
    CursorOffForBatch &operator=(const CursorOffForBatch &) = delete;

private:
    Archivers &archivers_;
};

}  // namespace

BatchAnswer AskContinueAfterFailure(Env &env, const QString &message, int index, int lastIndex)
{
    // At the last item there is nothing left to ask about, so the message is only shown, and the
    // answer is GoOn.
    if (index >= lastIndex) {
        ShowInfoMessage(env.prompts, message, texts::kTitleExtract);
        return BatchAnswer::GoOn;
    }
    switch (ShowButtonMessage(env.prompts, message, texts::kTitleExtract, nullptr, YesNoCancel,
                              kStyleInfoForeground, QStringLiteral("次を解凍"),
                              QStringLiteral("以降確認しない"), QStringLiteral("解凍中止"))) {
    // Yes goes on, No goes on without asking again, and Cancel or closing the box stops the batch.
    case IdYes: return BatchAnswer::GoOn;
    case IdNo: return BatchAnswer::GoOnSilently;
    default: return BatchAnswer::Stop;
    }
}

bool ReportUndetectedArchive(Env &env, ArchiveFamily family, const QString &fileName, int index,
                             int lastIndex, BatchAnswer *answer)
{
    const ArchiveFamilyInfo &info = FamilyInfo(family);
    const ArchiverAvailability &has = env.archivers.availability;
    // The first missing library that has a display name is reported instead of the damage message,
    // and false tells the caller not to report this family again.
    for (const RequiredLibrary &library : info.libraries) {
        if (library.displayName != nullptr && !has.has(library.id)) {
            ShowInfoMessage(env.prompts,
                            texts::LibraryNotInstalled(QString::fromUtf8(library.displayName),
                                                       FamilyLine(family, "書庫を解凍できません。")),
                            texts::kTitleExtract);
            *answer = BatchAnswer::GoOn;
            return false;
        }
    }
    *answer = AskContinueAfterFailure(
        env, texts::DamagedOrNotArchive(fileName, FamilyLine(family, "書庫ではありません。")), index, lastIndex);
    return true;
}

QString ExtractionSummaryText(int total, int failures, BatchAnswer answer, DropAction mode)
{
    // Example: total 4 with 1 failure gives the summary for 3 of 4; total 1 with 1 failure after a
    // question gives nothing, since that item had its own message.
    if (failures == 0)
        return {};
    const int ok = total - failures;
    if (ok > 0)
        return texts::ExtractionSummary(ok, total, failures, mode == DropAction::ExtractOnly);
    // With no successes, several failures or no question asked show a failed text, or a cancelled
    // one after a stop.
    if (failures > 1 || answer == BatchAnswer::Unasked)
        return answer == BatchAnswer::Stop ? texts::ExtractionCancelled() : texts::ExtractionFailed();
    return {};  // the one item was reported already
}

void ExtractDroppedArchives(Env &env, const QStringList &paths, const QStringList &typeKeys,
                            DropAction mode)
{
    env.state.DropMode = true;
    const DestinationMode destinationMode = ReadDestinationMode(env.settings);
    const bool folderPerArchive = Read(env.settings, keys::MkFolder) == 1;
    const int total = static_cast<int>(paths.size());
    const int lastIndex = total - 1;

    CursorOffForBatch cursorOff(env.archivers);
    QString destination;
    bool fixedFolderPending = false;
    int failures = 0;
    BatchAnswer answer = BatchAnswer::Unasked;
    std::map<ArchiveFamily, bool> reportFamily;

    int index = 0;
    for (; index < total; ++index) {
        const QString &path = paths[index];
        // Only the first item asks for a destination, and a refusal there ends the drop with no
        // summary.
        if (index == 0) {
            const std::optional<QString> first =
                BatchDestination(env, destinationMode, path, nullptr, &fixedFolderPending);
            if (!first)
                return;
            destination = *first;
        } else if (destinationMode == DestinationMode::ArchiveFolder) {
            // In ArchiveFolder mode, each later archive extracts beside itself.
            destination = FolderOf(path);
        }

        const QString key = mode == DropAction::ExtractOnly ? typeKeys.value(index)
                                                            : QuickArchiveType(env.archivers, path);
        if (!key.isEmpty()) {
            // A fixed destination folder is made only when the first recognised archive needs it;
            // failing to make it ends the drop with no summary.
            if (fixedFolderPending) {
                if (!EnsureDestinationFolder(env, destination, texts::FixedDestinationDescription(),
                                             texts::kTitleFixedDestination))
                    return;
                fixedFolderPending = false;
            }
            QString target = destination;
            bool created = false;
            if (folderPerArchive) {
                target = MakeArchiveFolder(env, destination, path, key, true, &created, nullptr);
                // A folder that could not be made stops the whole batch, and the untried items
                // count as failures through the tally after the loop.
                if (target.isEmpty()) {
                    answer = BatchAnswer::Stop;
                    ++failures;
                    break;
                }
            }
            // A TAR archive goes by the name under which its folder lists it.
            const QString archive = key == quick::Tar ? FolderOf(path) + ListedName(path) : path;
            const int32_t result = ExtractArchiveToFolder(env, key, archive, target, nullptr);
            // Any non-zero result counts as a failure, but only the user-cancel code stops the
            // batch.
            if (result != 0) {
                ++failures;
                // A folder made for this archive is removed if it is still empty after the
                // failure.
                if (created)
                    RemoveEmptyArchiveFolder(target);
            }
            // The stop button of the progress window stops the whole drop.
            if (result == ARCHIVER_ERROR_USER_CANCEL) {
                answer = BatchAnswer::Stop;
                break;
            }
            continue;
        }

        // Once the user chose not to be asked again, unrecognised items only count as failures.
        if (answer != BatchAnswer::GoOnSilently) {
            const QString name = ListedName(path);
            // When the count is 9, the generic message is asked about for every unrecognised item;
            // otherwise only files whose extension names a family are reported.
            if (env.archivers.availability.ExtractLibraryCount == 9) {
                answer = AskContinueAfterFailure(
                    env, texts::DamagedOrNotArchive(name, QStringLiteral(" 書庫ﾌｧｲﾙではありません。")), index,
                    lastIndex);
            } else if (const std::optional<ArchiveFamily> family = FamilyForExtension(UpperExtension(name))) {
                // Each family is reported until ReportUndetectedArchive returns false for a
                // missing library; after that, its files are skipped silently.
                auto [slot, fresh] = reportFamily.try_emplace(*family, true);
                if (slot->second)
                    slot->second = ReportUndetectedArchive(env, *family, name, index, lastIndex, &answer);
            }
            if (answer == BatchAnswer::Stop) {
                ++failures;
                break;
            }
        }
        // An unrecognised item that did not stop the batch counts as one failure.
        ++failures;
    }

    // The summary: after a stop, the items after the current one count as failed.
    if (answer == BatchAnswer::Stop && index < total)
        failures += total - index - 1;
    // Example of the tally above: a stop at index 1 of 5 adds the 3 untried items before the
    // summary is built.
    const QString summary = ExtractionSummaryText(total, failures, answer, mode);
    if (!summary.isEmpty())
        ShowInfoMessage(env.prompts, summary, texts::kTitleExtractStatus);
}

}  // namespace zb
