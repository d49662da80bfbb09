/*
 * Converts an open archive between its normal and self-extracting forms. ConvertOpenArchive drives
 * the whole command. PrepareConversion maps the quick type key to a creation format and refuses
 * unsupported types or missing support files. The user then confirms deleting the source and
 * overwriting an existing destination, which is set aside meanwhile. ConvertArchive then runs the
 * module, copying a ZIP source that is to be kept, because that module rewrites the source in
 * place. Finally the result is checked on disk.
 */
#include "edit/ArchiveConversion.h"

#include "archiver/ArchiverCommand.h"
#include "compress/CompressionTexts.h"
#include "compress/CreationChecks.h"
#include "compress/SfxFromDrops.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "edit/EditTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace zb {

namespace {

using F = CreationFormatIndex;

// A copy of a file beside it under a hidden name; empty when it could not
// be made.
QString BackUp(const QString &path)
{
    const QFileInfo info(path);
    // QTemporaryFile only reserves a unique hidden name beside the file. It is kept on close, then
    // removed so that QFile::copy, which will not overwrite, can write there.
    QTemporaryFile reserve(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        return {};
    const QString backup = reserve.fileName();
    reserve.close();
    QFile::remove(backup);
    if (!QFile::copy(path, backup)) {
        QFile::remove(backup);
        return {};
    }
    return backup;
}

// The module call that makes a normal archive of a self-extracting one.
int32_t ToNormal(Env &env, WindowHandle window, const QString &source, const QString &folder,
                 const QString &destination, int mode, const QString &title)
{
    std::optional<ArchiverCommand> command;
    // Modes are creation format indexes. Only LZH (0), ZIP (1) and GZA/BZA (6, 7) turn back into
    // normal archives here; any other mode returns kCompressionNotStarted. Only the LZH call is
    // given the destination, the ZIP call gets the source alone, and the BGA call gets the folder.
    switch (mode) {
    case 0:
        command.emplace(ArchiverPrefix::Unlha, QStringLiteral("j "));
        command->addArgument(destination).addArgument(source);
        break;
    case 1:
        command.emplace(ArchiverPrefix::Zip, QStringLiteral("-J "));
        command->addArgument(source);
        break;
    case 6:
    case 7:
        command.emplace(ArchiverPrefix::Bga, QStringLiteral("j "));
        command->addArgument(source).addArgument(folder);
        break;
    default:
        return kCompressionNotStarted;
    }
    // A run that yields no value counts as success (0).
    return env.archivers.run(*command, window, {title, source}).value_or(0);
}

}  // namespace

std::optional<ConversionPlan> PrepareConversion(Env &env, const QString &typeKey, bool toSfx)
{
    struct Row {
        // Each row holds up to two type keys; an unused second slot is null and is skipped by
        // find.
        const char *keys[2];
        int mode;
        const char *title;
    };
    static const Row kToSfx[] = {
        {{"LZH"}, 0, "LZH_SFX変換"},
        {{"ZIP", "7ZIPDll_ZIP"}, 1, "ZIP_SFX変換"},
        {{"CAB"}, 2, "CAB_SFX変換"},
        {{"BGA_GZA"}, 6, "GZA_SFX変換"},
        {{"BGA_BZA"}, 7, "BZA_SFX変換"},
        {{"YZ1"}, 8, "YZ1_SFX変換"},
    };
    static const Row kToNormal[] = {
        {{"LZH_EXE"}, 0, "LZH書庫変換"},
        {{"ZIP_EXE", "7ZIPDll_ZIP_EXE"}, 1, "ZIP書庫変換"},
        {{"BGA_GZA_EXE"}, 6, "GZA書庫変換"},
        {{"BGA_BZA_EXE"}, 7, "BZA書庫変換"},
    };
    const auto find = [&typeKey](const auto &rows) -> const Row * {
        for (const Row &row : rows) {
            for (const char *key : row.keys) {
                if (key != nullptr && typeKey == QLatin1String(key))
                    return &row;
            }
        }
        return nullptr;
    };
    // Type keys are matched exactly. For example, "7ZIPDll_ZIP" toward SFX gives mode 1, the same
    // row as "ZIP".
    const Row *row = toSfx ? find(kToSfx) : find(kToNormal);
    if (row == nullptr) {
        ShowInfoMessage(env.prompts, texts::CannotConvert(toSfx),
                        toSfx ? QStringLiteral("Zelkobar - SFX変換") : QStringLiteral("Zelkobar - 通常書庫変換"));
        return std::nullopt;
    }
    ConversionPlan plan{row->mode, QStringLiteral("Zelkobar - ") + QString::fromUtf8(row->title)};
    const ArchiverAvailability &has = env.archivers.availability;
    QString missing;
    // ZIP needs Zip32j and Zip32 in either direction, and Sfx32gui only for SFX output; the first
    // missing file in that order is named. YZ1 needs yzdec.exe, and other modes are not checked
    // here.
    if (row->mode == 1) {
        missing = !has.HasZip32j ? QStringLiteral("Zip32j.dll")
            : !has.HasZip32      ? QStringLiteral("Zip32.dll")
            : toSfx && !has.HasSfx32gui ? QStringLiteral("Sfx32gui.dat")
                                        : QString();
    } else if (row->mode == 8 && !has.HasYzdec) {
        missing = QStringLiteral("yzdec.exe");
    }
    if (!missing.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::ConvertModuleMissing(missing, toSfx), plan.title);
        return std::nullopt;
    }
    return plan;
}

int32_t ConvertArchive(Env &env, WindowHandle window, const QString &source, const QString &folder,
                       const QString &destination, bool deleteSource, bool toSfx, int mode, const QString &title)
{
    // The ZIP module changes the source itself: a source to be kept is
    // copied first, and put back if the conversion took it.
    const bool guardSource = !deleteSource && mode == 1;
    // When the backup cannot be made, nothing runs. The failure is told here and returned as
    // kCompressionFailedReported, so it is not told twice.
    const QString backup = guardSource ? BackUp(source) : QString();
    if (guardSource && backup.isEmpty()) {
        ShowInfoMessage(env.prompts, texts::ConversionFailed(), title);
        return kCompressionFailedReported;
    }
    const QString destinationName = QFileInfo(destination).fileName();
    int32_t result = 0;
    if (toSfx) {
        result = RunSfxConversion(env, source, folder, window, BaseNameOf(source), destinationName,
                                  static_cast<F>(mode), title, true, false, false);
    } else {
        result = ToNormal(env, window, source, folder, destination, mode, title);
        // The ZIP module strips the program from the source in place.
        if (result == 0 && mode == 1 && !QFileInfo::exists(destination) && QFileInfo::exists(source))
            QFile::rename(source, destination);
    }
    if (guardSource) {
        // The backup is renamed back only when the source is gone. Otherwise the source survived
        // and the copy is deleted.
        const bool restored = !QFileInfo::exists(source) && QFile::rename(backup, source);
        if (!restored)
            QFile::remove(backup);
    }
    // kCompressionFailedReported means the user was already told, so no second message is shown.
    if (result != 0 && result != kCompressionFailedReported)
        ShowInfoMessage(env.prompts, texts::ConversionFailed(), title);
    return result;
}

std::optional<ConversionDone> ConvertOpenArchive(Env &env, WindowHandle window, const OpenArchive &archive,
                                                 const QString &folder, bool toSfx, bool deleteSource)
{
    const std::optional<ConversionPlan> plan = PrepareConversion(env, archive.typeKey, toSfx);
    if (!plan || !ArchiveFileAvailable(env, archive.path, plan->title))
        return std::nullopt;
    if (deleteSource
        && ShowButtonMessage(env.prompts, texts::SourceWillNotBeKept(archive.path), plan->title, nullptr, OkCancel,
                             kStyleIconQuestion | kStyleForeground)
            != IdOk)
        return std::nullopt;

    ConversionDone done;
    done.folder = WithTrailingSlash(folder);
    const QString base = BaseNameOf(archive.name);
    // Toward SFX the base name gets ".exe", for example "data.lzh" becomes "data.exe". Back to
    // normal, the format's archive extension is added instead.
    done.name = toSfx ? base + QStringLiteral(".exe") : AddArchiveExtension(base, static_cast<F>(plan->mode), false);
    const QString destination = done.folder + done.name;

    // A file of that name: asked about, then kept aside until the new one stands.
    QString aside;
    QDateTime kept;
    const QFileInfo there(destination);
    if (there.exists()) {
        if (ShowButtonMessage(env.prompts, texts::ConversionTargetExists(destination, done.name), plan->title, window,
                              OkCancel, kStyleIconQuestion | kStyleDefaultSecond, QStringLiteral("上書き"),
                              QStringLiteral("作成中止"))
            == IdCancel)
            return std::nullopt;
        if (IsReadOnlyFile(destination)) {
            ShowInfoMessage(env.prompts, texts::ReadOnlyExe(done.name), plan->title);
            return std::nullopt;
        }
        // The old file's modification time is kept so that a module which returns 0 but leaves the
        // file untouched can be caught below.
        kept = there.lastModified();
        aside = SetAsideArchive(destination);
        if (aside.isEmpty()) {
            ShowInfoMessage(env.prompts, texts::ConversionFailed(), plan->title);
            return std::nullopt;
        }
    }
    const int32_t result =
        ConvertArchive(env, window, archive.path, done.folder, destination, deleteSource, toSfx, plan->mode, plan->title);
    // This is called on every outcome before the result is checked, so the early return below
    // cannot skip it.
    PutBackOrDiscard(aside, destination);
    if (result != 0)
        return std::nullopt;
    const QFileInfo made(destination);
    // A missing destination, or one with the replaced file's timestamp, counts as a failure
    // despite a 0 result.
    if (!made.exists() || (kept.isValid() && made.lastModified() == kept)) {
        ShowInfoMessage(env.prompts, texts::ConversionFailed(), plan->title);
        return std::nullopt;
    }
    if (deleteSource) {
        QFile file(archive.path);
        if (file.exists()) {
            // Owner write permission is added first so that a read-only source can be removed.
            // sourceDeleted reports whether the file is really gone.
            file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
            file.remove();
        }
        done.sourceDeleted = !file.exists();
    }
    return done;
}

}  // namespace zb
