/*
 * Holds the constant tables of archive kinds and answers lookups on them, mostly by linear search.
 * The roster is indexed directly by RosterId, so its rows must stay in enum order. The other
 * tables are searched by key, family or extension; a miss gives nullptr, nullopt or an empty
 * string, except in FamilyInfo and RosterIdForPrefix, which treat a miss as unreachable. One
 * extension table feeds family lookup, drop classification, quick keys and two pattern builders:
 * the list patterns follow scan rank, and the dialog filter follows table order.
 */
#include "ArchiveKinds.h"

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <algorithm>
#include <vector>

namespace zb {

namespace {

using P = ArchiverPrefix;
using A = ArchiverAvailability;

// Row i must describe RosterId i, because RosterEntryFor indexes by the enum value without
// checking the id field. The fourth field is true for exactly the first nine rows; a null prefix
// marks a file that no module call goes through.
const std::array<RosterEntry, kRosterSize> kRoster{{
    {RosterId::Unlha32, "unlha32.dll", &A::HasUnlha32, true, P::Unlha},
    {RosterId::Unzip32, "unzip32.dll", &A::HasUnzip32, true, P::UnZip},
    {RosterId::Cab32, "cab32.dll", &A::HasCab32, true, P::Cab},
    {RosterId::Tar32, "tar32.dll", &A::HasTar32, true, P::Tar},
    {RosterId::Bga32, "bga32.dll", &A::HasBga32, true, P::Bga},
    {RosterId::Unrar32, "unrar32.dll", &A::HasUnrar32, true, P::Unrar},
    {RosterId::Unrar, "unrar.dll", &A::HasUnrar, true, std::nullopt},
    {RosterId::Yz1, "Yz1.dll", &A::HasYz1, true, P::Yz1},
    {RosterId::SevenZip32, "7-zip32.dll", &A::Has7zip32, true, P::SevenZip},
    {RosterId::Zip32j, "Zip32j.dll", &A::HasZip32j, false, P::Zip},
    {RosterId::Zip32, "Zip32.dll", &A::HasZip32, false, std::nullopt},
    {RosterId::Sfx32gui, "Sfx32gui.dat", &A::HasSfx32gui, false, std::nullopt},
    {RosterId::Yzdec, "yzdec.exe", &A::HasYzdec, false, std::nullopt},
    {RosterId::SevenZipCSfx, "7zC.sfx", &A::Has7zCSfx, false, std::nullopt},
    {RosterId::SevenZipSfx, "7z.sfx", &A::Has7zSfx, false, std::nullopt},
}};

// Looked up by the first field. ZIP and its SFX form appear twice each, handled by UnZip or by
// SevenZip, with distinct keys but the same suffix.
const ArchiveTypeInfo kArchiveTypes[] = {
    {"LZH", "LZH", false, " [LZH]", P::Unlha},
    {"LZH_EXE", "LZH", true, " [LZH_SFX]", P::Unlha},
    {"ZIP", "ZIP", false, " [ZIP]", P::UnZip},
    {"ZIP_EXE", "ZIP", true, " [ZIP_SFX]", P::UnZip},
    {"7ZIPDll_ZIP", "ZIP", false, " [ZIP]", P::SevenZip},
    {"7ZIPDll_ZIP_EXE", "ZIP", true, " [ZIP_SFX]", P::SevenZip},
    {"CAB", "CAB", false, " [CAB]", P::Cab},
    {"CAB_EXE", "CAB", true, " [CAB_SFX]", P::Cab},
    {"TAR", "TAR", false, " [TAR]", P::Tar},
    {"TAR_EXE", "TAR", true, " [TAR_SFX]", P::Tar},
    {"TAR_GZ", "TAR.GZ", false, " [TAR.GZ(TGZ)]", P::Tar},
    {"TAR_GZ_EXE", "TAR.GZ", true, " [TGZ_SFX]", P::Tar},
    {"TAR_BZ2", "TAR.BZ2", false, " [TAR.BZ2(TBZ)]", P::Tar},
    {"TAR_BZ2_EXE", "TAR.BZ2", true, " [TBZ_SFX]", P::Tar},
    {"TAR_Z", "TAR.Z", false, " [TAR.Z(TAZ)]", P::Tar},
    {"TAR_Z_EXE", "TAR.Z", true, " [TAZ_SFX]", P::Tar},
    {"GZ", "gzip", false, " [GZIP(GZ)]", P::Tar},
    {"BZ2", "bzip2", false, " [BZIP2(BZ2)]", P::Tar},
    {"Z", "compress", false, " [COMPRESS(Z)]", P::Tar},
    {"BGA_GZA", "GZA", false, " [BGA(GZA)]", P::Bga},
    {"BGA_GZA_EXE", "GZA", true, " [GZA_SFX]", P::Bga},
    {"BGA_BZA", "BZA", false, " [BGA(BZA)]", P::Bga},
    {"BGA_BZA_EXE", "BZA", true, " [BZA_SFX]", P::Bga},
    {"RAR", "RAR", false, " [RAR]", P::Unrar},
    {"RAR_EXE", "RAR", true, " [RAR_SFX]", P::Unrar},
    {"YZ1", "YZ1", false, " [DeepFreezer(YZ1)]", P::Yz1},
    {"YZ1_EXE", "YZ1", true, " [YZ1_SFX]", P::Yz1},
    {"7-ZIP", "7Z", false, " [7-ZIP(7Z)]", P::SevenZip},
    {"7-ZIP_EXE", "7Z", true, " [7Z_SFX]", P::SevenZip},
};

// The two RAR keys share their signature and suffix and differ only in the library named in the
// notice.
const MissingLibraryInfo kMissingLibraries[] = {
    {"LZH_NODLL", "-LH", " [LHA(LZH)]", "LZH書庫の操作に必要な ", "\"Unlha32.dll\""},
    {"ZIP_NODLL", "PK", " [ZIP]", "ZIP書庫の操作に必要な ", "\"Unzip32.dll\""},
    {"CAB_NODLL", "MSCF", " [CAB]", "CAB書庫の操作に必要な ", "\"Cab32.dll\""},
    {"TAR_NODLL", "BZH", " [BZIP2]", "書庫操作に必要な ", "\"Tar32.dll\""},
    {"BGA_GZA_NODLL", "GZIP", " [BGA(GZA)]", "GZA書庫の操作に必要な ", "\"Bga32.dll\""},
    {"BGA_BZA_NODLL", "BZ2", " [BGA(BZA)]", "BZA書庫の操作に必要な ", "\"Bga32.dll\""},
    {"YZ1_NODLL", "YZ01", " [YZ1]", "YZ1書庫の操作に必要な ", "\"Yz1.dll\""},
    {"RAR32_NODLL", "RAR!", " [RAR]", "RAR書庫の操作に必要な ", "\"Unrar32.dll\""},
    {"RAR_NODLL", "RAR!", " [RAR]", "RAR書庫の操作に必要な ", "\"Unrar.dll\""},
    {"7-ZIP_NODLL", "7Z", " [7-ZIP(7Z)]", "7Z書庫の操作に必要な ", "\"7-zip32.dll\""},
};

// Each row's index equals its position, and CreationFormatFor relies on that when it returns
// kCreationFormats[index]. Rows 1 and 10 both make .zip, one through Zip and one through SevenZip.
const CreationFormat kCreationFormats[kCreationFormatCount] = {
    {0, "LZH", ".lzh", P::Unlha, "Zelkobar - LZH_SFX作成"},
    {1, "ZIP", ".zip", P::Zip, "Zelkobar - ZIP_SFX作成"},
    {2, "CAB", ".cab", P::Cab, "Zelkobar - CAB_SFX作成"},
    {3, "TAR", ".tar", P::Tar, "Zelkobar - SFX作成"},
    {4, "TGZ", ".tgz", P::Tar, "Zelkobar - SFX作成"},
    {5, "TBZ", ".tbz", P::Tar, "Zelkobar - SFX作成"},
    {6, "GZA", ".gza", P::Bga, "Zelkobar - GZA_SFX作成"},
    {7, "BZA", ".bza", P::Bga, "Zelkobar - BZA_SFX作成"},
    {8, "YZ1", ".yz1", P::Yz1, "Zelkobar - YZ1_SFX作成"},
    {9, "7Z", ".7z", P::SevenZip, "Zelkobar - 7Z_SFX作成"},
    {10, "ZIP", ".zip", P::SevenZip, "Zelkobar - SFX作成"},
};

// The families of archives, in the order of the open dialog's filter.
const ArchiveFamilyInfo kFamilies[] = {
    {ArchiveFamily::Lzh, "LZH", &quick::Lzh, {{{RosterId::Unlha32, "\"Unlha32.dll\""}}}},
    {ArchiveFamily::Zip, "ZIP", &quick::Zip, {{{RosterId::Unzip32, "\"Unzip32.dll\""}}}},
    {ArchiveFamily::Cab, "CAB", &quick::Cab, {{{RosterId::Cab32, "\"Cab32.dll\""}}}},
    {ArchiveFamily::Tar, "TAR", &quick::Tar, {{{RosterId::Tar32, "\"Tar32.dll\""}}}},
    {ArchiveFamily::Bga, "BGA", &quick::Bga, {{{RosterId::Bga32, "\"Bga32.dll\""}}}},
    {ArchiveFamily::Rar, "RAR", &quick::Rar,
     {{{RosterId::Unrar32, "\"Unrar32.dll\""}, {RosterId::Unrar, "\"Unrar.dll\""}}}},
    {ArchiveFamily::Yz1, "YZ1", &quick::Yz1, {{{RosterId::Yz1, "\"Yz1.dll\""}}}},
    {ArchiveFamily::SevenZip, "7Z", &quick::SevenZip, {{{RosterId::SevenZip32, "\"7-zip32.dll\""}}}},
};

// Every archive extension once: its family, the group of the open dialog's
// filter that shows it, and its place in the archive list's scan.
struct ArchiveExtension {
    const char *extension;
    ArchiveFamily family;
    const char *filterGroup;
    // Sort key for ArchiveListPatterns; the ranks are unique but not in table order (YZ1 is 12,
    // RAR is 13).
    int scanRank;
};
// Table order sets the dialog filter's group order. Consecutive rows with the same filter group
// form one group, so the rows of a group must stay adjacent. GZA and BZA share the Bga family but
// form separate groups.
const ArchiveExtension kArchiveExtensions[] = {
    {"LZH", ArchiveFamily::Lzh, "LZH", 0},
    {"ZIP", ArchiveFamily::Zip, "ZIP", 1},
    {"CAB", ArchiveFamily::Cab, "CAB", 2},
    {"TAR", ArchiveFamily::Tar, "TAR", 3},
    {"TGZ", ArchiveFamily::Tar, "TAR", 4},
    {"TBZ", ArchiveFamily::Tar, "TAR", 5},
    {"TAZ", ArchiveFamily::Tar, "TAR", 6},
    {"GZ", ArchiveFamily::Tar, "TAR", 7},
    {"BZ2", ArchiveFamily::Tar, "TAR", 8},
    {"Z", ArchiveFamily::Tar, "TAR", 9},
    {"GZA", ArchiveFamily::Bga, "GZA", 10},
    {"BZA", ArchiveFamily::Bga, "BZA", 11},
    {"RAR", ArchiveFamily::Rar, "RAR", 13},
    {"YZ1", ArchiveFamily::Yz1, "YZ1", 12},
    {"7Z", ArchiveFamily::SevenZip, "7-ZIP", 14},
};
// Kept out of the table: it maps to no family, and every pattern list adds it last.
constexpr const char *kExecutableExtension = "EXE";

const ArchiveExtension *ExtensionInfo(const QString &upperExtension)
{
    // Exact, case-sensitive match: callers must pass upper case, so "lzh" finds nothing.
    for (const ArchiveExtension &entry : kArchiveExtensions) {
        if (upperExtension == QLatin1String(entry.extension))
            return &entry;
    }
    return nullptr;
}

}  // namespace

bool ArchiverAvailability::has(RosterId id) const
{
    // flag is a pointer to member, so the roster row decides which bool of this object is read or
    // written.
    return this->*(RosterEntryFor(id).flag);
}

void ArchiverAvailability::set(RosterId id, bool present)
{
    this->*(RosterEntryFor(id).flag) = present;
}

const std::array<RosterEntry, kRosterSize> &Roster()
{
    return kRoster;
}

const RosterEntry &RosterEntryFor(RosterId id)
{
    // No bounds check: id must be a valid RosterId.
    return kRoster[static_cast<size_t>(id)];
}

RosterId RosterIdForPrefix(ArchiverPrefix prefix)
{
    // Returns the first row carrying the prefix. A prefix found on no row is treated as
    // unreachable, so every prefix passed in must appear in the roster.
    for (const RosterEntry &entry : kRoster) {
        if (entry.prefix == prefix)
            return entry.id;
    }
    Q_UNREACHABLE();
}

const ArchiveTypeInfo *ArchiveTypeFor(const QString &key)
{
    for (const ArchiveTypeInfo &info : kArchiveTypes) {
        if (key == QLatin1String(info.key))
            return &info;
    }
    return nullptr;
}

const MissingLibraryInfo *MissingLibraryFor(const QString &key)
{
    for (const MissingLibraryInfo &info : kMissingLibraries) {
        if (key == QLatin1String(info.key))
            return &info;
    }
    return nullptr;
}

QString DisplaySuffix(const QString &typeKey)
{
    // e.g. "TAR_GZ" gives " [TAR.GZ(TGZ)]" from the type table, "RAR_NODLL" gives " [RAR]" from
    // the missing-library table, and an unknown key gives an empty string.
    if (const ArchiveTypeInfo *info = ArchiveTypeFor(typeKey))
        return QString::fromUtf8(info->displaySuffix);
    if (const MissingLibraryInfo *info = MissingLibraryFor(typeKey))
        return QString::fromUtf8(info->displaySuffix);
    return {};
}

QString MissingLibraryNotice(const QString &typeKey)
{
    const MissingLibraryInfo *info = MissingLibraryFor(typeKey);
    if (info == nullptr)
        return {};
    // Lead, quoted library name and fixed ending are joined with no separator; the lead already
    // ends with a blank.
    return QString::fromUtf8(info->noticeLead) + QString::fromUtf8(info->libraryName)
        + QStringLiteral(" が導入されていません。");
}

const CreationFormat *CreationFormatFor(int index)
{
    // Valid indexes are 0 to 10, so 10 (ZIP through 7-zip32) is accepted here; -1 or 11 give
    // nullptr.
    if (index < 0 || index >= kCreationFormatCount)
        return nullptr;
    return &kCreationFormats[index];
}

QString SfxCreationTitle(int index)
{
    const CreationFormat *format = CreationFormatFor(index);
    // An index outside the table gives an empty title.
    return format != nullptr ? QString::fromUtf8(format->sfxCreationTitle) : QString();
}

const ArchiveFamilyInfo &FamilyInfo(ArchiveFamily family)
{
    for (const ArchiveFamilyInfo &info : kFamilies) {
        if (info.family == family)
            return info;
    }
    Q_UNREACHABLE();
}

std::optional<ArchiveFamily> FamilyForExtension(const QString &upperExtension)
{
    if (const ArchiveExtension *entry = ExtensionInfo(upperExtension))
        return entry->family;
    return std::nullopt;
}

DropExtensionKind DropKindForExtension(const QString &upperExtension)
{
    // e.g. "LZH" gives Lzh, "TGZ" gives OtherArchive, "EXE" gives Executable, and "TXT" or "" give
    // Plain.
    if (const ArchiveExtension *entry = ExtensionInfo(upperExtension))
        return entry->family == ArchiveFamily::Lzh ? DropExtensionKind::Lzh : DropExtensionKind::OtherArchive;
    if (upperExtension == QLatin1String(kExecutableExtension))
        return DropExtensionKind::Executable;
    return DropExtensionKind::Plain;
}

QString QuickKeyForExtension(const QString &upperExtension)
{
    // The extension maps through its family: "TBZ" gives Tar and then "TAR", "GZA" gives Bga and
    // then "BGA", and "EXE" gives an empty string.
    if (const ArchiveExtension *entry = ExtensionInfo(upperExtension))
        return *FamilyInfo(entry->family).quickKey;
    return {};
}

QStringList ArchiveListPatterns(bool lzhOnly)
{
    std::vector<const ArchiveExtension *> scan;
    for (const ArchiveExtension &entry : kArchiveExtensions) {
        // With lzhOnly, only the LZH row survives, so the result is *.LZH then *.EXE.
        if (!lzhOnly || entry.family == ArchiveFamily::Lzh)
            scan.push_back(&entry);
    }
    // Sorted by rank rather than table order, so *.YZ1 (12) comes before *.RAR (13).
    std::sort(scan.begin(), scan.end(),
              [](const ArchiveExtension *a, const ArchiveExtension *b) { return a->scanRank < b->scanRank; });
    QStringList patterns;
    for (const ArchiveExtension *entry : scan)
        patterns << QStringLiteral("*.") + QLatin1String(entry->extension);
    patterns << QStringLiteral("*.") + QLatin1String(kExecutableExtension);
    return patterns;
}

QString OpenArchiveDialogFilter()
{
    // "label|patterns" pairs: every archive first, then one pair per group.
    QStringList all;
    QList<QPair<QString, QStringList>> groups;
    for (const ArchiveExtension &entry : kArchiveExtensions) {
        // The dialog filter uses lower-case patterns, while the list patterns keep upper case.
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(entry.extension).toLower();
        all << pattern;
        const QString group = QString::fromLatin1(entry.filterGroup);
        // A new group starts whenever the group name differs from the previous row's, so the seven
        // TAR-family rows make one group.
        if (groups.isEmpty() || groups.last().first != group)
            groups.append({group, {}});
        groups.last().second << pattern;
    }
    const QString exe = QStringLiteral("*.") + QString::fromLatin1(kExecutableExtension).toLower();
    all << exe;
    QStringList parts{QStringLiteral("すべての書庫"), all.join(QLatin1Char(';'))};
    for (const auto &[group, patterns] : groups) {
        parts << group + QStringLiteral("書庫 (") + patterns.join(QLatin1Char('/')) + QLatin1Char(')')
              << patterns.join(QLatin1Char(';'));
    }
    parts << QStringLiteral("自己解凍書庫 (") + exe + QLatin1Char(')') << exe;
    // Label and pattern list alternate throughout: all archives, each group in table order, then
    // self-extracting.
    return parts.join(QLatin1Char('|'));
}

QString UpperExtension(const QString &path)
{
    // Only '/' splits components: "/x/a.tar.gz" gives "GZ", "a.d/file" gives "", and "file." gives
    // "".
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return name.mid(dot + 1).toUpper();
}

}  // namespace zb
