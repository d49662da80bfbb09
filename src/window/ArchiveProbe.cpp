/*
 * Decides whether the file at path is an archive by asking each available archiver module in turn
 * and stopping at the first one that accepts it. Unlha is asked first, and in an LZH-only view it
 * is the only one asked. ProbeCursorGuard brackets a run of such probes: on construction it sets
 * the cursor mode of the Unlha and UnZip modules to 0, and on destruction it sets the same modules
 * to -1.
 */
#include "window/ArchiveProbe.h"

#include "core/Archivers.h"

namespace zb {

bool ExecutableIsArchive(Archivers &archivers, const QString &path, bool lzhOnlyView)
{
    const ArchiverAvailability &has = archivers.availability;
    if (has.HasUnlha32 && archivers.module(ArchiverPrefix::Unlha).checkArchive(path, 1) != 0)
        return true;
    if (lzhOnlyView)
        return false;
    if (has.HasUnzip32 && archivers.module(ArchiverPrefix::UnZip).checkArchive(path, 0) != 0)
        return true;
    if (has.HasCab32 && archivers.module(ArchiverPrefix::Cab).checkArchive(path, 0) != 0)
        return true;
    if (has.HasTar32 && archivers.module(ArchiverPrefix::Tar).checkArchive(path, 0) != 0)
        return true;
    // Unlike the other modules, Bga counts only a result of 1 or more, so a negative result means
    // no.
    if (has.HasBga32 && archivers.module(ArchiverPrefix::Bga).checkArchive(path, 1) >= 1)
        return true;
    if (has.HasYz1 && archivers.module(ArchiverPrefix::Yz1).checkArchive(path, 0) != 0)
        return true;
    // Unrar is asked only when both of its availability flags are set.
    if (has.HasUnrar32 && has.HasUnrar && archivers.module(ArchiverPrefix::Unrar).checkArchive(path, 0) != 0)
        return true;
    if (has.Has7zip32) {
        ArchiverModule &sevenZip = archivers.module(ArchiverPrefix::SevenZip);
        // For 7-zip, the check must succeed and the module must also report an archive type of at
        // least 1.
        if (sevenZip.checkArchive(path, 0) != 0 && sevenZip.getArchiveType(path) >= 1)
            return true;
    }
    return false;
}

ProbeCursorGuard::ProbeCursorGuard(Archivers &archivers, bool lzhOnlyView) : archivers_(archivers)
{
    // The flags are stored so the destructor resets only the modules that were set here, without
    // reading availability again.
    unlha_ = archivers.availability.HasUnlha32;
    unzip_ = archivers.availability.HasUnzip32 && !lzhOnlyView;
    if (unlha_)
        archivers.module(ArchiverPrefix::Unlha).setCursorMode(0);
    if (unzip_)
        archivers.module(ArchiverPrefix::UnZip).setCursorMode(0);
}

ProbeCursorGuard::~ProbeCursorGuard()
{
    if (unlha_)
        archivers_.module(ArchiverPrefix::Unlha).setCursorMode(-1);
    if (unzip_)
        archivers_.module(ArchiverPrefix::UnZip).setCursorMode(-1);
}

}  // namespace zb
