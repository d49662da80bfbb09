/*
 * Finds an archive's type from its path in two ways. QuickArchiveType asks the present modules in
 * a fixed order and returns the first that accepts the file. ClassifyArchive walks the format
 * families from TAR to LZH. In each family it either returns at once when the head signature
 * confirms the format, or stores a tentative key in result that a later family may replace. Head
 * reads the upper-cased first-line head once per call. CursorOff turns a module's busy indication
 * off around the checks that need it and restores it on every exit.
 */
#include "Detection.h"

#include "core/Archivers.h"

#include <QFile>

namespace zb {

namespace {

// Enough bytes for every signature tested, the longest being four bytes.
constexpr int kHeadLength = 15;

// has() is a substring search anywhere in the head, so "PK" at byte 5 matches just as it would at
// byte 0.
class Head {
public:
    explicit Head(const QString &path) : head_(FirstLineHead(path)) {}
    bool has(const char *signature) const { return head_.contains(signature); }
    // The self-extracting key when "MZ" is in the head, else the plain one.
    QString pick(const char *plain, const char *selfExtracting) const
    {
        // For example, a head "MZ\x90..." with plain "CAB" and selfExtracting "CAB_EXE" gives
        // "CAB_EXE".
        return QString::fromLatin1(has("MZ") ? selfExtracting : plain);
    }

private:
    QByteArray head_;
};

// Switches a module's busy indication off for the lifetime of the guard.
class CursorOff {
public:
    // Mode 0 is set before any call the guard brackets, and the destructor sets -1 on every path
    // out of the scope.
    CursorOff(Archivers &archivers, ArchiverPrefix prefix) : module_(archivers.module(prefix))
    {
        module_.setCursorMode(0);
    }
    ~CursorOff() { module_.setCursorMode(-1); }
    // Not copyable, so a single guard restores the mode exactly once.
    CursorOff(const CursorOff &) = delete;
    CursorOff &operator=(const CursorOff &) = delete;

private:
    // A reference into archivers, which must outlive the guard.
    ArchiverModule &module_;
};

}  // namespace

QByteArray FirstLineHead(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray head = file.read(kHeadLength);
    // Only CR cuts the head; a bare LF stays inside it. For example, "ab\r\ncd" becomes "AB".
    const qsizetype cr = head.indexOf('\r');
    if (cr >= 0)
        head.truncate(cr);
    // Upper-casing lets lower-case signatures such as "-lh" match the upper-case ones tested.
    return head.toUpper();
}

QString ZipHeadCheck(const QString &path)
{
    const QByteArray head = FirstLineHead(path);
    // A head with "MZ" also passes, so a self-extracting ZIP counts as one.
    if (head.contains("PK") || head.contains("MZ"))
        return QStringLiteral("ZIP");
    return {};
}

QString QuickArchiveType(Archivers &archivers, const QString &path)
{
    const ArchiverAvailability &has = archivers.availability;
    // The order here decides ties: TAR, CAB, BGA, RAR, YZ1, ZIP, 7Z and finally LZH.
    if (has.HasTar32 && archivers.module(ArchiverPrefix::Tar).checkArchive(path, 0) != 0)
        return quick::Tar;
    if (has.HasCab32 && archivers.module(ArchiverPrefix::Cab).checkArchive(path, 0) != 0)
        return quick::Cab;
    // BGA's check needs a positive result with mode 1; the other checks accept any non-zero
    // result.
    if (has.HasBga32 && archivers.module(ArchiverPrefix::Bga).checkArchive(path, 1) > 0)
        return quick::Bga;
    // RAR needs both of its modules, as its association group does.
    if (has.HasUnrar32 && has.HasUnrar
        && archivers.module(ArchiverPrefix::Unrar).checkArchive(path, 0) != 0)
        return quick::Rar;
    if (has.HasYz1 && archivers.module(ArchiverPrefix::Yz1).checkArchive(path, 0) != 0)
        return quick::Yz1;
    // ZIP also needs its head check, so a module acceptance alone is not enough.
    if (has.HasUnzip32 && archivers.module(ArchiverPrefix::UnZip).checkArchive(path, 0) != 0
        && !ZipHeadCheck(path).isEmpty())
        return quick::Zip;
    if (has.Has7zip32) {
        ArchiverModule &sevenZip = archivers.module(ArchiverPrefix::SevenZip);
        // 7Z needs both the check and a positive archive type.
        if (sevenZip.checkArchive(path, 0) != 0 && sevenZip.getArchiveType(path) > 0)
            return quick::SevenZip;
    }
    if (has.HasUnlha32 && archivers.module(ArchiverPrefix::Unlha).checkArchive(path, 1) != 0)
        return quick::Lzh;
    return {};
}

QString ClassifyArchive(Archivers &archivers, const QString &path)
{
    const ArchiverAvailability &has = archivers.availability;
    const Head head(path);
    // The tentative key; it stays empty until some family accepts the file, and a later family's
    // key replaces an earlier one.
    QString result;

    // TAR family
    if (!has.HasTar32) {
        if (head.has("BZH"))
            return QStringLiteral("TAR_NODLL");
    } else {
        // Type 1 returns at once; types 2 to 7 only set a tentative key, which later families may
        // replace.
        switch (archivers.module(ArchiverPrefix::Tar).getArchiveType(path)) {
        case 1: return head.pick("TAR", "TAR_EXE");
        case 2: result = head.pick("TAR_GZ", "TAR_GZ_EXE"); break;
        case 3: result = head.pick("TAR_Z", "TAR_Z_EXE"); break;
        case 4: result = QStringLiteral("GZ"); break;
        case 5: result = QStringLiteral("Z"); break;
        case 6:
            if (head.has("BZH"))
                return QStringLiteral("TAR_BZ2");
            result = head.pick("TAR_BZ2", "TAR_BZ2_EXE");
            break;
        case 7:
            if (head.has("BZH"))
                return QStringLiteral("BZ2");
            result = QStringLiteral("BZ2");
            break;
        default: break;
        }
    }

    // ZIP
    if (!has.HasUnzip32) {
        if (head.has("PK"))
            result = QStringLiteral("ZIP_NODLL");
    } else {
        // Covers only UnZip's check in this block; the mode is restored before CAB is tried.
        CursorOff cursorOff(archivers, ArchiverPrefix::UnZip);
        if (archivers.module(ArchiverPrefix::UnZip).checkArchive(path, 0) != 0) {
            if (head.has("PK"))
                return QStringLiteral("ZIP");
            result = head.pick("ZIP", "ZIP_EXE");
        }
    }

    // CAB
    if (!has.HasCab32) {
        if (head.has("MSCF"))
            return QStringLiteral("CAB_NODLL");
    } else if (archivers.module(ArchiverPrefix::Cab).checkArchive(path, 0) != 0) {
        if (head.has("MSCF"))
            return QStringLiteral("CAB");
        result = head.pick("CAB", "CAB_EXE");
    }

    // GZA and BZA
    if (!has.HasBga32) {
        if (head.has("GZIP"))
            return QStringLiteral("BGA_GZA_NODLL");
        if (head.has("BZ2"))
            return QStringLiteral("BGA_BZA_NODLL");
    } else {
        // With mode 1, BGA's check returns 1 or 2 to pick the GZA or BZA key; any other value
        // leaves result as it was.
        switch (archivers.module(ArchiverPrefix::Bga).checkArchive(path, 1)) {
        case 1:
            if (head.has("GZIP"))
                return QStringLiteral("BGA_GZA");
            if (head.has("MZ"))
                return QStringLiteral("BGA_GZA_EXE");
            result = QStringLiteral("BGA_GZA");
            break;
        case 2:
            if (head.has("BZ2"))
                return QStringLiteral("BGA_BZA");
            if (head.has("MZ"))
                return QStringLiteral("BGA_BZA_EXE");
            result = QStringLiteral("BGA_BZA");
            break;
        default: break;
        }
    }

    // RAR
    if (!has.HasUnrar32) {
        if (head.has("RAR!"))
            return QStringLiteral("RAR32_NODLL");
    } else if (!has.HasUnrar) {
        if (head.has("RAR!"))
            return QStringLiteral("RAR_NODLL");
    } else if (archivers.module(ArchiverPrefix::Unrar).checkArchive(path, 0) != 0) {
        if (head.has("RAR!"))
            return QStringLiteral("RAR");
        result = head.pick("RAR", "RAR_EXE");
    }

    // YZ1
    if (!has.HasYz1) {
        if (head.has("YZ01"))
            return QStringLiteral("YZ1_NODLL");
    } else if (archivers.module(ArchiverPrefix::Yz1).checkArchive(path, 0) != 0) {
        if (head.has("YZ01"))
            return QStringLiteral("YZ1");
        result = head.pick("YZ1", "YZ1_EXE");
    }

    // 7-Zip
    if (!has.Has7zip32) {
        if (head.has("7Z"))
            return QStringLiteral("7-ZIP_NODLL");
    } else {
        // For type 1, UnZip gets the first say; the inner block ends the guard before the possible
        // return.
        switch (archivers.module(ArchiverPrefix::SevenZip).getArchiveType(path)) {
        case 1: {
            if (has.HasUnzip32) {
                bool accepted = false;
                {
                    CursorOff cursorOff(archivers, ArchiverPrefix::UnZip);
                    accepted = archivers.module(ArchiverPrefix::UnZip).checkArchive(path, 1) != 0;
                }
                if (accepted)
                    return head.pick("ZIP", "ZIP_EXE");
            }
            result = head.pick("7ZIPDll_ZIP", "7ZIPDll_ZIP_EXE");
            break;
        }
        case 2:
            if (head.has("7Z"))
                return QStringLiteral("7-ZIP");
            result = head.pick("7-ZIP", "7-ZIP_EXE");
            break;
        default: break;
        }
    }

    // LZH
    if (!has.HasUnlha32) {
        if (head.has("-LH"))
            return QStringLiteral("LZH_NODLL");
        return result;
    }
    // This guard lives until the final return, so it covers the check below.
    CursorOff cursorOff(archivers, ArchiverPrefix::Unlha);
    if (archivers.module(ArchiverPrefix::Unlha).checkArchive(path, 1) != 0)
        result = (head.has("-LH") || !head.has("MZ")) ? QStringLiteral("LZH") : QStringLiteral("LZH_EXE");
    return result;
}

}  // namespace zb
