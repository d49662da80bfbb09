/*
 * Holds the checks and helpers used around making an archive. They pick the module and window
 * title for a format, choose the destination folder, add the file extension, and ask what to do
 * when a same-named file is in the way. They also set an old archive aside and later put it back
 * or discard it, judge a module's result against the file on disk, and turn folders and file names
 * into entry names. Module presence is read from env.archivers.availability, settings from
 * env.settings, and messages go through env.prompts with texts from CompressionTexts.
 * PrepareCreationFormat may rewrite the format and ConfirmExistingArchive may rewrite the title
 * through their pointers, so later calls see those changes.
 */
#include "compress/CreationChecks.h"

#include "compress/CompressionTexts.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "options/SettingKeys.h"
#include "options/Settings.h"
#include "platform/EventPump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace zb {

namespace {

using F = CreationFormatIndex;

// An index with no format entry gives an empty name instead of failing.
QString FormatName(F format)
{
    const CreationFormat *info = CreationFormatFor(static_cast<int>(format));
    return info != nullptr ? QString::fromLatin1(info->name) : QString();
}

QString CreationTitle(F format, bool selfExtracting, bool each)
{
    const QString name = FormatName(format);
    if (selfExtracting)
        return QStringLiteral("Zelkobar - ") + name + QStringLiteral("_SFX作成");
    // Tar never gets the individual-compression title, even when each is set; it falls through to
    // the plain creation title.
    if (each && format != F::Tar)
        return QStringLiteral("Zelkobar - ") + name + QStringLiteral("個別圧縮");
    return QStringLiteral("Zelkobar - ") + name + QStringLiteral("書庫作成");
}

// The result of the module check: which file to name in the message, and which closing wording
// that message uses.
struct Missing {
    QString file;              // empty: nothing is missing
    bool archiveWording = false;  // the "書庫を作成できません。" line even for individual compression
};

// Reports the first missing file a format needs, or an empty name when nothing is missing. A
// non-self-extracting Zip with either Zip module absent is quietly switched to ZipThroughSevenZip
// through format when the 7z module is present; only then does the caller see a changed format.
// For a self-extracting Zip, archiveWording follows the presence of the 7z module.
Missing MissingModule(const ArchiverAvailability &has, F *format, bool selfExtracting)
{
    switch (*format) {
    case F::Lzh:
        return {has.HasUnlha32 ? QString() : QStringLiteral("Unlha32.dll")};
    case F::Zip:
        if (selfExtracting) {
            if (!has.HasZip32j)
                return {QStringLiteral("Zip32j.dll"), has.Has7zip32};
            if (!has.HasZip32)
                return {QStringLiteral("Zip32.dll"), has.Has7zip32};
            return {has.HasSfx32gui ? QString() : QStringLiteral("Sfx32gui.dat"), true};
        }
        if (has.HasZip32j && has.HasZip32)
            return {};
        if (has.Has7zip32) {
            *format = F::ZipThroughSevenZip;
            return {};
        }
        return {has.HasZip32j ? QStringLiteral("Zip32.dll") : QStringLiteral("Zip32j.dll")};
    case F::Cab:
        return {has.HasCab32 ? QString() : QStringLiteral("Cab32.dll")};
    case F::Tar:
    case F::Tgz:
    case F::Tbz:
        return {has.HasTar32 ? QString() : QStringLiteral("Tar32.dll"), true};
    case F::Gza:
    case F::Bza:
        return {has.HasBga32 ? QString() : QStringLiteral("Bga32.dll")};
    case F::Yz1:
        if (!has.HasYz1)
            return {QStringLiteral("Yz1.dll")};
        return {selfExtracting && !has.HasYzdec ? QStringLiteral("yzdec.exe") : QString(), true};
    case F::SevenZip:
        if (!has.Has7zip32)
            return {QStringLiteral("7-zip32.dll")};
        // A self-extracting 7z archive needs one of the two sfx files only when the module reports
        // version 311 or lower; newer versions pass without them.
        if (selfExtracting && !has.Has7zCSfx && !has.Has7zSfx && has.SevenZipVersion <= 311)
            return {QStringLiteral("7zC.sfx"), true};
        return {};
    default:
        return {};
    }
}

// Module check calls with the busy indication off around them.
int32_t CheckWithCursorOff(ArchiverModule &module, const QString &path, int32_t mode)
{
    // Cursor mode 0 is set before the check and -1 after it, so the module's own busy indication
    // stays off only for this one call.
    module.setCursorMode(0);
    const int32_t accepted = module.checkArchive(path, mode);
    module.setCursorMode(-1);
    return accepted;
}

// Cab, the tar family and Yz1 are never offered addition, so an existing archive of these formats
// can only be overwritten.
bool CanBeAddedTo(F format)
{
    return !(format == F::Cab || IsTarFamily(format) || format == F::Yz1);
}

}  // namespace

// Returns true when creation may go on. Indices outside 0 to 9 pass unchecked and leave the title
// untouched. Otherwise the title is set first, so the refusal message and any later message use
// it.
bool PrepareCreationFormat(Env &env, CreationFormatIndex *format, bool selfExtracting, bool each, QString *title)
{
    const int index = static_cast<int>(*format);
    if (index < 0 || index > 9)
        return true;
    *title = CreationTitle(*format, selfExtracting, each);
    QString text;
    // Self-extracting tar, tgz and tbz archives are refused before any module is looked at.
    if (selfExtracting && IsTarFamily(*format)) {
        text = texts::NoSelfExtractingTar(FormatName(*format));
    } else {
        // The requested format is kept here because MissingModule may rewrite *format, and the
        // message must name what the user asked for.
        const F asked = *format;
        const Missing missing = MissingModule(env.archivers.availability, format, selfExtracting);
        if (missing.file.isEmpty())
            return true;
        text = texts::ModuleMissingForCreation(missing.file, FormatName(asked), each, missing.archiveWording);
    }
    ShowInfoMessage(env.prompts, text, *title);
    return false;
}

ArchiveDestination ChooseArchiveFolder(Env &env, const QString &browsePrompt)
{
    ArchiveDestination destination;
    // ArcSet equal to 1 forces mode 0, browsing, whatever ArcOpt holds.
    destination.mode = Read(env.settings, keys::ArcSet) == 1 ? 0 : Read(env.settings, keys::ArcOpt);
    switch (destination.mode) {
    case 0:
        // An empty folder from the browser counts as cancelled. Modes other than 0, 1 and 3 leave
        // the folder empty and not cancelled, for the caller to resolve.
        destination.folder = BrowseForFolder(env.folderPicker, nullptr, browsePrompt);
        destination.cancelled = destination.folder.isEmpty();
        break;
    case 1:
        destination.folder = GetSpecialFolderPath(env.folders, SpecialFolder::Desktop);
        break;
    case 3:
        destination.folder = WithTrailingSlash(Read(env.settings, keys::ArcDir));
        break;
    default:
        break;
    }
    return destination;
}

QString AddArchiveExtension(const QString &name, CreationFormatIndex format, bool selfExtracting)
{
    const CreationFormat *info = CreationFormatFor(static_cast<int>(format));
    if (info == nullptr)
        return name;
    const QString extension = QString::fromLatin1(info->extension);
    // A self-extracting name always gets the extension, even when it already ends with it.
    if (selfExtracting)
        return name + extension;
    // The ending is compared case-insensitively, and the long tar endings also count for Tgz and
    // Tbz. For example, "data.TAR.GZ" as Tgz stays as it is, while "data" becomes "data" plus the
    // format's extension.
    if (name.endsWith(extension, Qt::CaseInsensitive)
        || (format == F::Tgz && name.endsWith(QStringLiteral(".tar.gz"), Qt::CaseInsensitive))
        || (format == F::Tbz && name.endsWith(QStringLiteral(".tar.bz2"), Qt::CaseInsensitive)))
        return name;
    return name + extension;
}

bool IsArchiveOfFormat(Env &env, const QString &path, CreationFormatIndex format)
{
    const ArchiverAvailability &has = env.archivers.availability;
    Archivers &archivers = env.archivers;
    // Each format asks its own module, and a missing module means the file is not taken as an
    // archive. The Bga check must return a positive value, not just a nonzero one. The 7z route
    // also needs a positive archive type.
    switch (format) {
    case F::Lzh:
        return has.HasUnlha32 && CheckWithCursorOff(archivers.module(ArchiverPrefix::Unlha), path, 0) != 0;
    case F::Zip:
        return has.HasUnzip32 && CheckWithCursorOff(archivers.module(ArchiverPrefix::UnZip), path, 0) != 0;
    case F::Cab:
        return has.HasCab32 && archivers.module(ArchiverPrefix::Cab).checkArchive(path, 0) != 0;
    case F::Tar:
    case F::Tgz:
    case F::Tbz:
        return has.HasTar32 && archivers.module(ArchiverPrefix::Tar).checkArchive(path, 0) != 0;
    case F::Gza:
    case F::Bza:
        return has.HasBga32 && archivers.module(ArchiverPrefix::Bga).checkArchive(path, 0) > 0;
    case F::Yz1:
        return has.HasYz1 && archivers.module(ArchiverPrefix::Yz1).checkArchive(path, 0) != 0;
    case F::SevenZip:
    case F::ZipThroughSevenZip: {
        if (!has.Has7zip32)
            return false;
        ArchiverModule &sevenZip = archivers.module(ArchiverPrefix::SevenZip);
        return sevenZip.checkArchive(path, 0) != 0 && sevenZip.getArchiveType(path) > 0;
    }
    }
    // Reached only for a value outside the named formats.
    return false;
}

ExistingArchive ConfirmExistingArchive(Env &env, const QString &archivePath, CreationFormatIndex format,
                                       QString *title, bool windowForm, WindowHandle owner,
                                       bool selfExtractingTitle, bool multiVolume)
{
    // The old modification time is kept even when nothing is decided, so a later check can tell
    // whether the file changed.
    ExistingArchive existing;
    const QFileInfo info(archivePath);
    existing.modified = info.lastModified();
    const QString name = info.fileName();
    // A read-only file cannot be replaced or added to, so the user is told and the decision stays
    // as constructed, which means stop.
    if (IsReadOnlyFile(archivePath)) {
        ShowInfoMessage(env.prompts, texts::ReadOnlyArchiveInTheWay(name, archivePath, windowForm), *title);
        return existing;
    }
    // The window form attaches the box to the owner window; otherwise the box has no owner and is
    // raised to the foreground.
    const WindowHandle boxOwner = windowForm ? owner : nullptr;
    const int foreground = windowForm ? 0 : kStyleForeground;
    const bool archive = IsArchiveOfFormat(env, archivePath, format);
    // When the file is not an archive of this format, or the format cannot be added to, only
    // overwrite or cancel is offered, with cancel as the default. For multi-volume the line saying
    // addition is impossible is dropped.
    if (!archive || !CanBeAddedTo(format)) {
        const QString text = archive
            ? texts::SameNameArchiveCannotAdd(name, archivePath, windowForm, !multiVolume)
            : texts::SameNameFileExists(name, archivePath, windowForm);
        const int answer = ShowButtonMessage(env.prompts, text, *title, boxOwner, OkCancel,
                                             kStyleIconQuestion | kStyleDefaultSecond | foreground,
                                             QStringLiteral("上書き"), QStringLiteral("作成中止"));
        if (answer == IdOk)
            existing.decision = ExistingArchiveDecision::Overwrite;
        return existing;
    }
    const int answer = ShowButtonMessage(env.prompts, texts::SameNameArchiveAdd(name, archivePath, windowForm), *title,
                                         boxOwner, YesNoCancel, kStyleIconQuestion | kStyleDefaultThird | foreground,
                                         QStringLiteral("追加圧縮"), QStringLiteral("上書き"), QStringLiteral("作成中止"));
    // Yes means add, No means overwrite, and Cancel, the default button, leaves the decision as
    // constructed.
    if (answer == IdNo) {
        existing.decision = ExistingArchiveDecision::Overwrite;
    } else if (answer == IdYes) {
        existing.decision = ExistingArchiveDecision::Add;
        const bool sevenZip = format == F::SevenZip;
        // On addition the title is cut to its leading characters (13 or 17 for 7z, 14 or 18
        // otherwise, the larger pair for a self-extracting title) and the add wording is appended,
        // replacing the creation suffix for every later message.
        const int keep = selfExtractingTitle ? (sevenZip ? 17 : 18) : (sevenZip ? 13 : 14);
        *title = title->left(keep) + QStringLiteral("追加圧縮");
    }
    return existing;
}

QString SetAsideArchive(const QString &archivePath)
{
    // A fresh name beside the archive: a rename within one folder is atomic
    // and needs no room for a copy.
    const QFileInfo info(archivePath);
    // QTemporaryFile creates an empty file with a unique name, so the name is reserved before the
    // rename. Auto-removal is turned off so that file survives close and can be replaced by the
    // rename.
    QTemporaryFile reserve(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        return {};
    const QString aside = reserve.fileName();
    reserve.close();
    // On a failed rename the placeholder is removed and an empty path is returned, meaning nothing
    // was set aside and the archive is still in its place.
    if (::rename(QFile::encodeName(archivePath).constData(), QFile::encodeName(aside).constData()) != 0) {
        QFile::remove(aside);
        return {};
    }
    return aside;
}

void PutBackOrDiscard(const QString &asidePath, const QString &archivePath)
{
    // Does nothing when nothing was set aside or the aside file is already gone.
    if (asidePath.isEmpty() || !QFileInfo::exists(asidePath))
        return;
    // A new archive exists, so the old copy is discarded; the owner's write permission is added
    // first so a read-only copy can still be removed.
    if (QFileInfo::exists(archivePath)) {
        QFile aside(asidePath);
        aside.setPermissions(aside.permissions() | QFileDevice::WriteOwner);
        aside.remove();
        return;
    }
    ::rename(QFile::encodeName(asidePath).constData(), QFile::encodeName(archivePath).constData());
}

bool PlainFailureMessage(const QString &entryList, CreationFormatIndex format)
{
    // True when the entries hold escaped Zip brackets or an entry beginning with a dash. A failure
    // is then reported with only the headline, without the settings explanation.
    return (format == F::Zip && entryList.contains(QLatin1Char('['))) || entryList.contains(QStringLiteral("\"-"));
}

bool VerifyCompression(Env &env, int32_t result, const QString &archivePath, const QDateTime &keptModified,
                       ExistingArchiveDecision decision, const QString &title, bool plain)
{
    // Any nonzero result is a failure. The message is skipped when the user was already told or
    // pressed stop, and is otherwise always the headline alone.
    if (result != 0) {
        // The stop button of the progress window ends the run quietly.
        if (result != kCompressionFailedReported && result != ARCHIVER_ERROR_USER_CANCEL)
            ShowCompressionFailed(env, title, decision, true);
        return false;
    }
    const QFileInfo info(archivePath);
    // A zero result is still checked on disk. The file must exist, and when an earlier
    // modification time was kept, as for addition, it must have changed. An unchanged time means
    // nothing was written.
    if (!info.isFile() || (keptModified.isValid() && info.lastModified() == keptModified)) {
        ShowCompressionFailed(env, title, decision, plain);
        return false;
    }
    return true;
}

void ShowCompressionFailed(Env &env, const QString &title, ExistingArchiveDecision decision, bool plain)
{
    // The explanation is added only when the failure is not plain and a setting differs from its
    // default: AddNewFile not 0, or AddSysFile not 1.
    const bool detailed = !plain && (Read(env.settings, keys::AddNewFile) != 0 || Read(env.settings, keys::AddSysFile) != 1);
    ShowInfoMessage(env.prompts, texts::CompressionFailed(decision == ExistingArchiveDecision::Add, detailed), title);
}

void ShowNothingToCompress(Env &env, ExistingArchiveDecision decision, const QString &title, bool each)
{
    ShowInfoMessage(env.prompts, texts::NothingToCompress(decision == ExistingArchiveDecision::Add, each), title);
}

void FolderEntries(Env &env, const QString &folder, const QString &prefix, CreationFormatIndex format,
                   bool subfolders, QStringList *entries, QStringList *listed)
{
    const FolderContents contents = ContentsOf(folder);
    // With subfolders, one wildcard entry covers the folder when it holds anything at all. Without
    // them, tar formats list each file by name into listed, and other formats get a wildcard only
    // when the folder holds files.
    if (subfolders) {
        if (contents.anything)
            entries->append(prefix + QLatin1Char('*'));
    } else if (IsTarFamily(format)) {
        if (contents.files)
            ListFolderEntries(env, WithTrailingSlash(folder), prefix, listed, false);
    } else if (contents.files) {
        entries->append(prefix + QLatin1Char('*'));
    }
}

QString FileEntryName(const QString &name, CreationFormatIndex format)
{
    QString entry = name;
    // For Zip, each bracket is written as "[[]", so "a[1].txt" becomes "a[[]1].txt". A leading
    // dash gets "./" in front for Zip and the tar family, so "-v.txt" becomes "./-v.txt" and is
    // not taken as a switch.
    if (format == F::Zip)
        entry.replace(QLatin1Char('['), QStringLiteral("[[]"));
    if ((format == F::Zip || IsTarFamily(format)) && entry.startsWith(QLatin1Char('-')))
        entry.prepend(QStringLiteral("./"));
    return entry;
}

bool RefuseDriveRoot(Env &env, const QString &path, const QString &title)
{
    // A path with no parent folder, such as "/" or a bare name, counts as a drive root and is
    // refused with a message.
    if (!ParentFolderOf(path).isEmpty())
        return false;
    ShowInfoMessage(env.prompts, texts::DriveRootRefused(), title);
    return true;
}

void ListFolderEntries(Env &env, const QString &folder, const QString &prefix, QStringList *list, bool withFolders)
{
    // The stop flag is cleared first so an earlier stop does not end this listing. Events are
    // pumped for each name so a stop can arrive mid-listing, and a stop returns with the list only
    // partly filled.
    env.state.StopRequested = false;
    QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (withFolders)
        filters |= QDir::Dirs;
    // Hidden and system files are included, and names come sorted by name.
    const QStringList names = QDir(folder).entryList(filters, QDir::Name);
    for (const QString &name : names) {
        env.events.processEvents();
        if (env.state.StopRequested)
            return;
        // Names ending in a dot are skipped.
        if (name.endsWith(QLatin1Char('.')))
            continue;
        list->append(prefix + name);
    }
}

bool IsTarFamily(CreationFormatIndex format)
{
    return format == F::Tar || format == F::Tgz || format == F::Tbz;
}

FolderContents ContentsOf(const QString &folder)
{
    const QDir dir(folder);
    const QDir::Filters common = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    FolderContents contents;
    contents.files = !dir.entryList(QDir::Files | common).isEmpty();
    // Folders are listed only when no file was found, because any file already makes anything
    // true.
    contents.anything = contents.files || !dir.entryList(QDir::Dirs | common).isEmpty();
    return contents;
}

QString LastPathComponent(const QString &path)
{
    QString trimmed = path;
    // One trailing slash is dropped before the last part is taken, so "/a/b/" gives "b"; the root
    // itself is returned as "/".
    if (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.section(QLatin1Char('/'), -1);
}

QString BaseNameOf(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character ends the base name. So "/a/b.tar.gz" gives "b.tar", and
    // ".profile" stays whole.
    return dot > 0 ? name.left(dot) : name;
}

QString ParentFolderOf(const QString &path)
{
    QString trimmed = path;
    if (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // The result keeps its trailing slash: "/a/b/" gives "/a/" and "/a" gives "/". The root and a
    // name with no slash give an empty string.
    if (slash < 0 || trimmed == QLatin1String("/"))
        return {};
    return trimmed.left(slash + 1);
}

}  // namespace zb
