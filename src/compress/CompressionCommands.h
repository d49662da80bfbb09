#pragma once
// Every new archive (and every addition to one) is one call of a module's
// main entry with a command line built here:
//
//   <switches>"<folder/archive>" "<base folder/>" "@<response file>"
//
// The switches come from one small builder per module, each working from a
// plain value of the settings and the choices of this compression, so that
// every table can be checked on its own; RunCompression writes the list of
// entries, reads the settings, asks what must be asked, and makes the call.

#include "archiver/ArchiverCommand.h"
#include "core/ArchiveKinds.h"
#include "platform/Window.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace zb {

struct Env;
class SettingsBackend;

// The settings the command tables read, as they are stored. Levels that go
// into a switch as written ("07" stays "07") are kept as text.
struct CompressionSettings {
    int addNewFile = 0;                  // 1: add only newer files
    int addSysFile = 1;                  // 1: take hidden and system files too
    int lzhLevel = 5;                    // CmpValueLzh
    QString zipLevel = QStringLiteral("6");     // CmpValueZip
    QString cabLevel = QStringLiteral("18");    // CmpValueCab (LZX window)
    int cabType = 0;                     // 0 MSZIP, otherwise LZX
    int multiVolume = 0;                 // 0 1.44 MB, 1 1.2 MB, 2 720 KB, 3 VolumeSize
    QString volumeSize = QStringLiteral("1423");
    QString tarLevel = QStringLiteral("6");     // CmpValueTar
    QString bgaLevel = QStringLiteral("6");     // CmpValueBga
    bool yz1PublicKey = false;           // PubCrypt is not 0
    int solid7z = 0;
    int header7z = 1;                    // 1: compress the headers
    int sevenZipLevel = 5;               // CmpValue7z
};

// The settings as the store holds them now; absent keys give their defaults.
CompressionSettings ReadCompressionSettings(const SettingsBackend &store);

// One compression as the switch builders see it.
struct CompressionChoices {
    CreationFormatIndex format = CreationFormatIndex::Lzh;
    CompressionKind kind = CompressionKind::Normal;
    int subfolders = 0;                  // 1: walk into folders
    int folderCount = 0;                 // folders among the entries
    ExistingArchiveDecision decision = ExistingArchiveDecision::None;
    bool selfExtracting = false;
    bool has7zCSfx = false;              // 7zC.sfx is beside the program
    bool has7zSfx = false;               // 7z.sfx is
    QString yz1Password;                 // for kind Password of YZ1
    CompressionSettings settings;
};

// The switches of each module: a command of that module holding its
// switches alone (each ends with one blank), arguments still to come.
ArchiverCommand LzhCompressionSwitches(const CompressionChoices &choices);
ArchiverCommand ZipCompressionSwitches(const CompressionChoices &choices);            // Zip32j
ArchiverCommand CabCompressionSwitches(const CompressionChoices &choices);
ArchiverCommand TarCompressionSwitches(const CompressionChoices &choices);            // TAR, TGZ, TBZ
ArchiverCommand BgaCompressionSwitches(const CompressionChoices &choices);            // GZA, BZA
ArchiverCommand Yz1CompressionSwitches(const CompressionChoices &choices);
ArchiverCommand SevenZipCompressionSwitches(const CompressionChoices &choices);
ArchiverCommand ZipThroughSevenZipSwitches(const CompressionChoices &choices);

// The switches of the choices' format; none for an index outside 0 to 10.
std::optional<ArchiverCommand> CompressionSwitches(const CompressionChoices &choices);

// The whole command: the switches, the archive, the base folder (with its
// trailing "/") and the response file; none for an index outside 0 to 10.
std::optional<ArchiverCommand> BuildCompressionCommand(const CompressionChoices &choices,
                                                       const QString &archivePath,
                                                       const QString &baseFolder,
                                                       const QString &responseFile);

// Makes destinationFolder/archiveFileName from the entries of entryListText
// (quoted entries, each after CR LF), relative to baseFolder. The module's
// result, 0 when the module could not be called (the caller judges by the
// file on disk), kCompressionNotStarted when no call was made for want of a
// response file or of a known format, kCompressionFailedReported when the
// user has been told why it was not made. A YZ1 password that was asked for
// is left in env.state.yz1.pending for the caller to clear.
int32_t RunCompression(Env &env, const QString &destinationFolder, const QString &archiveFileName,
                       const QString &baseFolder, const QString &entryListText,
                       CreationFormatIndex format, CompressionKind kind, WindowHandle owner,
                       int subfolders, int folderCount, ExistingArchiveDecision decision,
                       const QString &title, bool selfExtracting);

}  // namespace zb
