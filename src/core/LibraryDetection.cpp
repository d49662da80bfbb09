#include "LibraryDetection.h"

#include "core/Archivers.h"
#include "core/FolderHelpers.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>

namespace zb {

namespace {

// The file's path in one folder, or empty. A file spelled differently in case
// counts too, as the roster names are tested without regard to case.
QString FindInFolder(const QString &folder, const QString &fileName)
{
    if (folder.isEmpty())
        return {};
    const QString exact = JoinPath(folder, fileName);
    const QFileInfo exactInfo(exact);
    if (exactInfo.isFile())
        return exact;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
            return JoinPath(folder, name);
    }
    return {};
}

}  // namespace

QString ArchiverFileLocation(const QString &fileName, const QString &userFolder,
                             const QString &systemFolder, const QString &programFolder)
{
    // The system folder first, then the user's, then the program's own.
    for (const QString &folder : {systemFolder, userFolder, programFolder}) {
        const QString path = FindInFolder(folder, fileName);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool ArchiverFilePresent(const QString &fileName, const QString &userFolder,
                         const QString &systemFolder, const QString &programFolder)
{
    return !ArchiverFileLocation(fileName, userFolder, systemFolder, programFolder).isEmpty();
}

qint16 DetectArchiverLibraries(Archivers &archivers, const SpecialFolders &folders)
{
    const QString userFolder = WithTrailingSlash(folders.userModuleFolder());
    const QString systemFolder = WithTrailingSlash(folders.systemModuleFolder());
    const QString programFolder = WithTrailingSlash(folders.programFolder());

    ArchiverAvailability &flags = archivers.availability;
    flags = ArchiverAvailability{};
    auto test = [&](const RosterEntry &entry) {
        const QString path = ArchiverFileLocation(QString::fromUtf8(entry.fileName), userFolder,
                                                  systemFolder, programFolder);
        archivers.setLocation(entry.id, path);
        flags.set(entry.id, !path.isEmpty());
        if (!path.isEmpty() && entry.countsForExtraction)
            ++flags.ExtractLibraryCount;
        return !path.isEmpty();
    };

    for (const RosterEntry &entry : Roster()) {
        if (entry.id == RosterId::SevenZipCSfx)
            break;
        test(entry);
    }
    // The 7Z self-extractor modules: the first found wins; with neither, the
    // version of 7-zip32 decides whether it can write them itself.
    if (!test(RosterEntryFor(RosterId::SevenZipCSfx))) {
        if (!test(RosterEntryFor(RosterId::SevenZipSfx)) && flags.Has7zip32)
            flags.SevenZipVersion = archivers.module(ArchiverPrefix::SevenZip).getVersion();
    }
    return flags.ExtractLibraryCount;
}

}  // namespace zb
