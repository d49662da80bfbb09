/*
 * Builds and runs the module command lines for every kind of extraction. A type key is mapped to a
 * module, the module and the ExtractionUse pick a switch string from a fixed table, and
 * BuildExtractionCommand appends an optional YZ1 password, the archive, the destination and, for
 * the list uses, a response file. ExtractArchiveToFolder and ExtractFromWindow run such commands
 * and manage the pending YZ1 password kept in ProgramState around each call. The last two
 * functions keep extractions and copies from replacing a module's file that is in use.
 */
#include "extract/ExtractionCommands.h"

#include "core/ArchiveKinds.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "platform/FileUse.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace zb {

namespace {

using Use = ExtractionUse;

// switches is indexed by the numeric value of ExtractionUse, so the enum's order and the column
// order must stay in step, and a new use needs a column in every row.
struct LibrarySwitches {
    ArchiverPrefix library;
    std::array<const char *, 6> switches;  // in the order of ExtractionUse
};

// One row per module; a module without a row gets empty switches from ExtractionSwitches.
const LibrarySwitches kSwitches[] = {
    {ArchiverPrefix::Unlha,
     {"x -a1 -jf0 -jd0 -jc1 -c1 -jn1 ", "x -a1 -jf0 -jd0 -jc1 -c1 -jyo0 ",
      "x -a1 -jf0 -jd0 -jc1 -c1 -jn1 -n1 ", "x -a1 -jf0 -jd0 -jc1 -p1 -r0 -c1 -jyo0 ",
      "e -a1 -jf0 -jd0 -p1 -r0 -c1 -jyo0 ", "e -a1 -jf0 -jd0 -p1 -r0 -jyo1 -n1 -ga1 "}},
    {ArchiverPrefix::UnZip,
     {"-x -n -a ", "-x -a ", "-x -n -a --i ", "-x -a ", "-x -j -a ", "-x -j -o -a --i "}},
    {ArchiverPrefix::Cab, {"-x -n ", "-x ", "-x -n -i ", "-x ", "-x -j ", "-x -j -o -i "}},
    {ArchiverPrefix::Tar,
     {"-xvaf ", "-xvaf ", "--display-dialog=0 -xvaf ", "--check-all-path=1 -xvaf ",
      "--check-all-path=1 --use-directory=0 -xvaf ",
      "--use-directory=0 --check-all-path=1 --display-dialog=0 -xvaf "}},
    {ArchiverPrefix::Bga, {"x -a -n ", "x -a ", "x -a -n -i ", "x -a ", "x -a -j ", "x -a -j -o -i "}},
    {ArchiverPrefix::Unrar, {"-x -o- ", "-x ", "-x -o- ", "-x -s -r ", "-e -s -r ", "-e -s -r -o "}},
    {ArchiverPrefix::Yz1,
     {"x -x1 -y0 ", "x -x1 -c2 ", "x -x1 -y0 -i2 ", "x -x1 -c2 -z1 ", "x -c2 -x0 -z1 ", "x -c1 -i2 -x0 -z1 "}},
    {ArchiverPrefix::SevenZip, {"x -aos ", "x ", "x -aos -hide ", "x ", "e ", "e -aoa -hide "}},
};

// Only these three uses get the response file; listFile is ignored for Drop, WindowAll and
// Unattended.
bool TakesList(Use use)
{
    return use == Use::WindowSelected || use == Use::CopyFlat || use == Use::ViewEntry;
}

// IsArchiverModuleName lowers the file name before comparing, so these names must stay lower case.
const char *const kModuleNames[] = {
    "unlha32.dll", "unzip32.dll", "cab32.dll", "tar32.dll", "bga32.dll",
    "unrar32.dll", "unrar.dll", "yz1.dll", "7-zip32.dll",
};

}  // namespace

std::optional<ArchiverPrefix> ExtractionLibrary(const QString &typeKey)
{
    // Bga is matched here before the type table is consulted, so it resolves even without a table
    // entry.
    if (typeKey == quick::Bga)
        return ArchiverPrefix::Bga;
    if (const ArchiveTypeInfo *info = ArchiveTypeFor(typeKey))
        return info->library;
    return std::nullopt;
}

QString ExtractionSwitches(ArchiverPrefix library, ExtractionUse use)
{
    for (const LibrarySwitches &row : kSwitches) {
        if (row.library == library)
            return QString::fromLatin1(row.switches[static_cast<size_t>(use)]);
    }
    return {};
}

std::optional<ArchiverCommand> BuildExtractionCommand(const QString &typeKey, ExtractionUse use,
                                                      const QString &archivePath,
                                                      const QString &destination,
                                                      const QString &listFile,
                                                      const QString &yz1Password)
{
    const std::optional<ArchiverPrefix> library = ExtractionLibrary(typeKey);
    if (!library)
        return std::nullopt;
    ArchiverCommand command(*library, ExtractionSwitches(*library, use));
    // The password goes into the switch text, e.g. with password abc the Yz1 Drop switches gain
    // "-pabc ".
    if (*library == ArchiverPrefix::Yz1 && !yz1Password.isEmpty())
        command.addSwitches(QStringLiteral("-p") + yz1Password + QLatin1Char(' '));
    command.addArgument(archivePath);
    // The destination always gets a trailing "/", whatever the caller passed.
    command.addArgument(WithTrailingSlash(destination));
    if (TakesList(use))
        command.addResponseFile(listFile);
    return command;
}

QString ListFileEntry(const QString &entryPath, bool folder, const QString &typeKey)
{
    if (folder) {
        QString path = entryPath;
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        return WithTrailingSlash(path) + QLatin1Char('*');
    }
    // For ZIP file entries each "[" becomes "[[]", e.g. "a[1].txt" becomes "a[[]1].txt"; other
    // keys keep the path unchanged.
    if (typeKey == QLatin1String("ZIP") || typeKey == QLatin1String("ZIP_EXE")) {
        QString escaped = entryPath;
        return escaped.replace(QLatin1Char('['), QStringLiteral("[[]"));
    }
    return entryPath;
}

int32_t ExtractArchiveToFolder(Env &env, const QString &quickKey, const QString &archivePath,
                               const QString &folder, WindowHandle owner)
{
    // Uses the pending password, not the remembered one, and clears it right after building the
    // command so no later extraction reuses it.
    const std::optional<ArchiverCommand> command =
        BuildExtractionCommand(quickKey, Use::Drop, archivePath, folder, {}, env.state.yz1.pending);
    env.state.yz1.pending.clear();
    if (!command)
        return 0;
    return env.archivers.run(*command, owner, {texts::kTitleExtract, archivePath})
        .value_or(kExtractionNotCalled);
}

int32_t ExtractFromWindow(Env &env, WindowHandle mainWindow, const QString &archivePath,
                          const QString &destination, const QString &listText,
                          const QString &typeKey, bool unattended)
{
    QString listFile;
    QString title = texts::kTitleExtract;
    if (!listText.isEmpty()) {
        listFile = WriteResponseFile(env.temp, env.prompts, listText, texts::kTitleExtractSelected);
        if (listFile.isEmpty())
            return 0;
        title = texts::kTitleExtractSelected;
    }
    // A written list selects WindowSelected; otherwise unattended chooses between Unattended and
    // WindowAll.
    const Use use = !listFile.isEmpty() ? Use::WindowSelected : unattended ? Use::Unattended : Use::WindowAll;

    // Unattended runs with no password; a WindowAll run for an inner archive, marked by
    // kViewExecuteArcFile, also runs without one so its module asks; every other case,
    // WindowSelected included, uses the remembered password.
    Yz1Passwords &yz1 = env.state.yz1;
    if (use == Use::Unattended)
        yz1.pending.clear();
    else if (use == Use::WindowAll && yz1.pending == kViewExecuteArcFile)
        yz1.pending.clear();
    else
        yz1.pending = yz1.remembered;

    int32_t result = 0;
    if (const std::optional<ArchiverCommand> command =
            BuildExtractionCommand(typeKey, use, archivePath, destination, listFile, yz1.pending)) {
        // Unattended calls pass no owner window, in line with the no-questions mode.
        const WindowHandle owner = use == Use::Unattended ? nullptr : mainWindow;
        result = env.archivers.run(*command, owner, {title, archivePath}).value_or(kExtractionNotCalled);
    }
    // The pending password and the list file are dropped after the call in every case.
    yz1.pending.clear();
    if (!listFile.isEmpty())
        QFile::remove(listFile);

    // Unattended failures return silently. Otherwise ARCHIVER_ERROR_METHOD gets an LZH- or
    // ZIP-specific text and any other nonzero result, kExtractionNotCalled included, the general
    // one.
    if (result == 0) {
        env.state.LastExtractFolder = WithTrailingSlash(destination);
    } else if (!unattended) {
        QString text = texts::ExtractionFailed();
        if (result == ARCHIVER_ERROR_METHOD && (typeKey == QLatin1String("LZH") || typeKey == QLatin1String("LZH_EXE")))
            text = texts::UnknownMethod();
        else if (result == ARCHIVER_ERROR_METHOD && (typeKey == QLatin1String("ZIP") || typeKey == QLatin1String("ZIP_EXE")))
            text = texts::ExtractionInterrupted();
        ShowInfoMessage(env.prompts, text, title);
    }
    return result;
}

bool IsArchiverModuleName(const QString &fileName)
{
    const QString lower = fileName.toLower();
    for (const char *name : kModuleNames) {
        if (lower == QLatin1String(name))
            return true;
    }
    return false;
}

bool CheckReplaceInUse(Env &env, const QString &folder, const QString &fileName, bool copyWording)
{
    const QString path = JoinPath(folder, fileName);
    // A missing file, or one not in use, may be written; only an existing file in use stops with
    // the sharing message.
    if (!QFileInfo::exists(path) || !env.fileUse.inUse(path))
        return true;
    ShowInfoMessage(env.prompts, texts::ReplaceInUse(fileName, copyWording), texts::kTitleSharingViolation);
    return false;
}

}  // namespace zb
