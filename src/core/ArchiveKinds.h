#pragma once
// The shared vocabulary of archive kinds: the roster of archiver modules and
// support files, the availability flags, quick and detailed type keys with
// their display texts, the creation format index, and the extension lists.

#include "archiver/ArchiverModule.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace zb {

// Roster entries in the order they are tested at start-up.
enum class RosterId {
    Unlha32, Unzip32, Cab32, Tar32, Bga32, Unrar32, Unrar, Yz1, SevenZip32,
    Zip32j, Zip32, Sfx32gui, Yzdec, SevenZipCSfx, SevenZipSfx,
};
constexpr int kRosterSize = 15;

// Set once by DetectArchiverLibraries, read-only afterwards.
struct ArchiverAvailability {
    bool HasUnlha32 = false;
    bool HasUnzip32 = false;
    bool HasCab32 = false;
    bool HasTar32 = false;
    bool HasBga32 = false;
    bool HasUnrar32 = false;
    bool HasUnrar = false;
    bool HasYz1 = false;
    bool Has7zip32 = false;
    bool HasZip32j = false;
    bool HasZip32 = false;
    bool HasSfx32gui = false;
    bool HasYzdec = false;
    bool Has7zCSfx = false;
    bool Has7zSfx = false;
    qint16 ExtractLibraryCount = 0;  // how many of the first nine entries were found
    int SevenZipVersion = 0;         // SevenZipGetVersion, read only without 7Z SFX modules

    bool has(RosterId id) const;
    void set(RosterId id, bool present);
};

struct RosterEntry {
    RosterId id;
    const char *fileName;                 // tested exactly as written (case aside)
    bool ArchiverAvailability::*flag;
    bool countsForExtraction;             // adds to ExtractLibraryCount
    std::optional<ArchiverPrefix> prefix; // the module called through this entry
};

const std::array<RosterEntry, kRosterSize> &Roster();
const RosterEntry &RosterEntryFor(RosterId id);
// The roster entry whose module exports a prefix.
RosterId RosterIdForPrefix(ArchiverPrefix prefix);

// Quick type keys, from QuickArchiveType.
namespace quick {
inline const QString Tar = QStringLiteral("TAR");
inline const QString Cab = QStringLiteral("CAB");
inline const QString Bga = QStringLiteral("BGA");
inline const QString Rar = QStringLiteral("RAR");
inline const QString Yz1 = QStringLiteral("YZ1");
inline const QString Zip = QStringLiteral("ZIP");
inline const QString SevenZip = QStringLiteral("7-ZIP");
inline const QString Lzh = QStringLiteral("LZH");
}  // namespace quick

// Detailed archive type keys with the family, the self-extracting form, the
// caption suffix and the module that handles them.
struct ArchiveTypeInfo {
    const char *key;
    const char *family;
    bool selfExtracting;
    const char *displaySuffix;   // begins with a blank
    ArchiverPrefix library;
};
const ArchiveTypeInfo *ArchiveTypeFor(const QString &key);

// Keys for an archive whose module is missing.
struct MissingLibraryInfo {
    const char *key;
    const char *signature;       // what the file's head showed
    const char *displaySuffix;
    const char *noticeLead;
    const char *libraryName;     // in double quotes
};
const MissingLibraryInfo *MissingLibraryFor(const QString &key);

// The caption suffix of any type key; empty for a key in neither table.
QString DisplaySuffix(const QString &typeKey);
// The status-bar notice for a missing-module key; empty for other keys.
QString MissingLibraryNotice(const QString &typeKey);

// Creation format index: 0 LZH ... 9 7Z; 10 ZIP made through 7-zip32 (never
// stored). A stored index outside 0 to 9 keeps its value: the creation step
// refuses it.
enum class CreationFormatIndex : int {
    Lzh = 0, Zip = 1, Cab = 2, Tar = 3, Tgz = 4, Tbz = 5, Gza = 6, Bza = 7, Yz1 = 8, SevenZip = 9,
    ZipThroughSevenZip = 10,
};
// Compression kind: normal, multi-volume, password, store.
enum class CompressionKind : int { Normal = 0, MultiVolume = 1, Password = 2, Store = 3 };
// What to do with an archive of the chosen name that exists already.
enum class ExistingArchiveDecision : int { None = 0, Add = 6, Overwrite = 7 };
// Results of a compression besides the module's own codes.
constexpr int32_t kCompressionNotStarted = 878;
constexpr int32_t kCompressionFailedReported = 87878788;

struct CreationFormat {
    int index;
    const char *name;
    const char *extension;       // with the dot
    ArchiverPrefix library;
    const char *sfxCreationTitle;
};
constexpr int kCreationFormatCount = 11;
const CreationFormat *CreationFormatFor(int index);
QString SfxCreationTitle(int index);

// The families of archives, as the drop extraction reports them.
enum class ArchiveFamily { Lzh, Zip, Cab, Tar, Bga, Rar, Yz1, SevenZip };
struct RequiredLibrary {
    RosterId id = RosterId::Unlha32;
    const char *displayName = nullptr;  // in double quotes, as the messages name it; nullptr: none
};
struct ArchiveFamilyInfo {
    ArchiveFamily family;
    const char *word;            // "LZH", "TAR", "7Z": in the family's messages
    const QString *quickKey;
    std::array<RequiredLibrary, 2> libraries;  // every one needed
};
const ArchiveFamilyInfo &FamilyInfo(ArchiveFamily family);
// The family of an archive extension (upper case, no dot); none for others.
std::optional<ArchiveFamily> FamilyForExtension(const QString &upperExtension);

// How a dropped file counts by its extension (upper case, no dot).
enum class DropExtensionKind { Lzh, OtherArchive, Executable, Plain };
DropExtensionKind DropKindForExtension(const QString &upperExtension);

// The quick key a known extension stands for when detection found nothing;
// empty for other extensions.
QString QuickKeyForExtension(const QString &upperExtension);

// The archive list's name patterns in scan order.
QStringList ArchiveListPatterns(bool lzhOnly);

// The open-archive dialog's filter: labels and patterns alternate, "|" between.
QString OpenArchiveDialogFilter();

// The upper-case extension of a path (text after the last dot of its last
// component), empty when there is none.
QString UpperExtension(const QString &path);

}  // namespace zb
