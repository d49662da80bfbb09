/*
 * Builds the version list of the archiver roster. Each entry becomes one fixed-width line from the
 * availability flags, with the version read from the module where the entry is a module. A single
 * line for the 7z self-extractor support follows at the end. Absent entries read CANNOT FIND and
 * present support files read INSTALLED.
 */
#include "core/VersionList.h"

#include "core/Archivers.h"

#include <optional>

namespace zb {

namespace {

const QString kCannotFind = QStringLiteral("CANNOT FIND");
const QString kInstalled = QStringLiteral("INSTALLED");

// "Version 2.67 " from a module's version entry; nothing when the call fails.
std::optional<QString> VersionText(Archivers &archivers, ArchiverPrefix prefix)
{
    ArchiverModule &module = archivers.module(prefix);
    if (!module.canRun())
        return std::nullopt;
    const uint16_t version = module.getVersion();
    // The module reports its version times 100. For example, 267 becomes "Version 2.67 " with
    // exactly two decimals.
    return QStringLiteral("Version ") + QString::number(version / 100.0, 'f', 2) + QLatin1Char(' ');
}

}  // namespace

QStringList LibraryVersionLines(Archivers &archivers)
{
    const ArchiverAvailability &has = archivers.availability;
    struct Line {
        const char *lead;  // padded with dots to one width
        bool present;
        // Entries without a module prefix are support files, and only their presence is shown.
        std::optional<ArchiverPrefix> versionOf;  // a module; none: a support file
    };
    const Line lines[] = {
        {"LZH: UNLHA32.DLL ...", has.HasUnlha32, ArchiverPrefix::Unlha},
        {"ZIP: UNZIP32.DLL ...", has.HasUnzip32, ArchiverPrefix::UnZip},
        {"ZIP: ZIP32J.DLL ....", has.HasZip32j, ArchiverPrefix::Zip},
        {"ZIP: ZIP32.DLL .....", has.HasZip32, std::nullopt},
        {"ZIP: SFX32GUI.DAT ..", has.HasSfx32gui, std::nullopt},
        {"CAB: CAB32.DLL .....", has.HasCab32, ArchiverPrefix::Cab},
        {"TAR: TAR32.DLL .....", has.HasTar32, ArchiverPrefix::Tar},
        {"BGA: BGA32.DLL .....", has.HasBga32, ArchiverPrefix::Bga},
        {"RAR: UNRAR32.DLL ...", has.HasUnrar32, ArchiverPrefix::Unrar},
        {"RAR: UNRAR.DLL .....", has.HasUnrar, std::nullopt},
        {"YZ1: YZ1.DLL .......", has.HasYz1, ArchiverPrefix::Yz1},
        {"YZ1: YZDEC.EXE .....", has.HasYzdec, std::nullopt},
        {"7Z : 7-ZIP32.DLL ...", has.Has7zip32, ArchiverPrefix::SevenZip},
    };
    QStringList out;
    for (const Line &line : lines) {
        const QString lead = QString::fromLatin1(line.lead);
        if (!line.present) {
            out << lead + kCannotFind;
        } else if (!line.versionOf) {
            out << lead + kInstalled;
        } else if (const std::optional<QString> version = VersionText(archivers, *line.versionOf)) {
            out << lead + *version;
        }
    }
    // Only one self-extractor line is written. 7ZC.SFX is preferred over 7Z.SFX, and when neither
    // is present the missing file is reported under the 7ZC.SFX name.
    if (has.Has7zCSfx)
        out << QStringLiteral("7Z : 7ZC.SFX .......") + kInstalled;
    else if (has.Has7zSfx)
        out << QStringLiteral("7Z : 7Z.SFX ........") + kInstalled;
    else
        out << QStringLiteral("7Z : 7ZC.SFX .......") + kCannotFind;
    return out;
}

}  // namespace zb
