/*
 * Turns an archive's listing into contents-list rows and a totals line. For each type key,
 * ListerForType picks the module, its open mode, which totals to take, the totals form, an edit
 * level and a kind. ListArchiveEntries then opens a listing through that module, walks its find
 * results, builds each row with MakeEntryRow, and finally asks the module for archive totals that
 * SummaryText writes out. Rows keep sizes and dates as numbers, and the Entry*Text functions
 * format them when a cell is shown; type keys are compared exactly, case included.
 */
#include "window/EntryListing.h"

#include "archiver/ArchiveListing.h"
#include "core/Archivers.h"
#include "window/EntryTypes.h"

#include <QLocale>
#include <archiver_api.h>

namespace zb {

namespace {

// The find result that ListArchiveEntries treats as a wrong Yz1 password.
constexpr int32_t kWrongPassword = 32778;

// An exact, case-sensitive match of key against any of keys.
bool OneOf(const QString &key, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        if (key == QLatin1String(k))
            return true;
    }
    return false;
}

// Thousands separators go on the magnitude, then the sign: 1234567 gets a comma at 4 (1234,567),
// then one at 1 (1,234,567), and the loop ends.
QString Grouped(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString Pad(const QString &text, int width)
{
    return text.rightJustified(width, QLatin1Char(' '));
}

}  // namespace

std::optional<ListerSpec> ListerForType(const QString &key)
{
    using K = ArchiveKindState;
    // The first match wins; editLevel is 2 for LZH and BGA, 1 for ZIP and the 7-Zip keys, and 0
    // for the rest, and the Tar lister sums its own rows because no module totals are asked for.
    if (key == QLatin1String("LZH"))
        return ListerSpec{ArchiverPrefix::Unlha, 0, ListerTotals::Both, SummaryForm::Full, 2, K::PlainConvertible};
    if (key == QLatin1String("LZH_EXE"))
        return ListerSpec{ArchiverPrefix::Unlha, 0, ListerTotals::Both, SummaryForm::Full, 2, K::SfxConvertible};
    if (key == QLatin1String("ZIP"))
        return ListerSpec{ArchiverPrefix::UnZip, 0, ListerTotals::Both, SummaryForm::Full, 1, K::PlainConvertible};
    if (key == QLatin1String("ZIP_EXE"))
        return ListerSpec{ArchiverPrefix::UnZip, 0, ListerTotals::Both, SummaryForm::Full, 1, K::SfxConvertible};
    if (key == QLatin1String("CAB"))
        return ListerSpec{ArchiverPrefix::Cab, 0, ListerTotals::OriginalOnly, SummaryForm::OriginalOnly, 0, K::ReadOnlyConvertible};
    if (key == QLatin1String("CAB_EXE"))
        return ListerSpec{ArchiverPrefix::Cab, 0, ListerTotals::OriginalOnly, SummaryForm::OriginalOnly, 0, K::ReadOnly};
    if (OneOf(key, {"TAR", "TAR_GZ", "TAR_BZ2", "TAR_Z", "GZ", "BZ2", "Z", "TAR_EXE", "TAR_GZ_EXE", "TAR_BZ2_EXE", "TAR_Z_EXE"}))
        return ListerSpec{ArchiverPrefix::Tar, 0, ListerTotals::RowSum, SummaryForm::CountWhenEmpty, 0, K::ReadOnly};
    if (OneOf(key, {"BGA_GZA", "BGA_BZA"}))
        return ListerSpec{ArchiverPrefix::Bga, 0, ListerTotals::Both, SummaryForm::Full, 2, K::PlainConvertible};
    if (OneOf(key, {"BGA_GZA_EXE", "BGA_BZA_EXE"}))
        return ListerSpec{ArchiverPrefix::Bga, 0, ListerTotals::Both, SummaryForm::Full, 2, K::SfxConvertible};
    if (OneOf(key, {"RAR", "RAR_EXE"}))
        return ListerSpec{ArchiverPrefix::Unrar, 0, ListerTotals::Both, SummaryForm::Full, 0, K::ReadOnly};
    if (key == QLatin1String("YZ1"))
        return ListerSpec{ArchiverPrefix::Yz1, 4194304, ListerTotals::OriginalOnly, SummaryForm::OriginalOnly, 0, K::ReadOnlyConvertible};
    if (key == QLatin1String("YZ1_EXE"))
        return ListerSpec{ArchiverPrefix::Yz1, 4194304, ListerTotals::OriginalOnly, SummaryForm::OriginalOnly, 0, K::ReadOnly};
    if (OneOf(key, {"7-ZIP", "7-ZIP_EXE"}))
        return ListerSpec{ArchiverPrefix::SevenZip, 0, ListerTotals::Both, SummaryForm::SolidWhenUnpacked, 1, K::AddableOnly};
    if (key == QLatin1String("7ZIPDll_ZIP"))
        return ListerSpec{ArchiverPrefix::SevenZip, 0, ListerTotals::Both, SummaryForm::SolidWhenUnpacked, 1, K::PlainConvertible};
    if (key == QLatin1String("7ZIPDll_ZIP_EXE"))
        return ListerSpec{ArchiverPrefix::SevenZip, 0, ListerTotals::Both, SummaryForm::SolidWhenUnpacked, 1, K::SfxConvertible};
    return std::nullopt;
}

QString EntrySizeText(const EntryRow &row)
{
    if (row.folder)
        return {};
    // An empty bare .bz2 shows "?" since its size is not known; any other zero shows as 0.
    if (row.original == 0 && row.bzip2)
        return Pad(QStringLiteral("?"), 11);
    return Pad(Grouped(static_cast<qint64>(row.original)), 11);
}

QString EntryPackedText(const EntryRow &row)
{
    if (row.folder)
        return {};
    const quint64 s = row.original;
    const quint64 z = row.compressed;
    if (s == 0)
        return Pad(row.bzip2 ? QStringLiteral("?") : QStringLiteral("0"), 10);
    if (z < 1)
        return Pad(QStringLiteral("?"), 10);
    // The compressed size is capped at the original, so an entry never shows more than its size; a
    // zero compressed size for a non-empty entry shows "?".
    return Pad(Grouped(static_cast<qint64>(z > s ? s : z)), 10);
}

QString EntryRatioText(const EntryRow &row)
{
    if (row.folder)
        return {};
    const quint64 s = row.original;
    const quint64 z = row.compressed;
    if (s == 0)
        return Pad(row.bzip2 ? QStringLiteral("?") : QStringLiteral("0"), 6);
    if (z < 1)
        return Pad(QStringLiteral("?"), 6);
    if (z >= s)
        return Pad(QStringLiteral("0.00"), 6);
    // The ratio is the share saved: original 1000 and compressed 250 give 75.00, padded to "
    // 75.00"; a compressed size at or above the original gives 0.00.
    const double saved = static_cast<double>(s - z) / static_cast<double>(s) * 100.0;
    return Pad(QString::number(saved, 'f', 2), 6);
}

QString EntryTimeText(quint16 d, quint16 t)
{
    // The year is bits 9 to 15 counted from 1980, the month bits 5 to 8 and the day bits 0 to 4;
    // the hour is bits 11 to 15 and the minute bits 5 to 10, and bits 0 to 4 of the time are not
    // shown.
    const int year = ((d / 512) & 127) + 1980;
    const int month = (d / 32) & 15;
    const int day = d & 31;
    const int hour = (t / 2048) & 31;
    const int minute = (t / 32) & 63;
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'));
}

QString EntryAttributeText(const QString &attribute, const QString &key)
{
    QString a = attribute;
    // For CAB the fourth character moves to the front (abcd becomes dabc), and ZIP keys keep only
    // the first four characters; then a dash in the fourth place shows as W, and the whole text is
    // upper-cased.
    if (OneOf(key, {"CAB", "CAB_EXE"}) && a.size() >= 4)
        a = a.mid(3, 1) + a.left(3) + a.mid(4);
    else if (OneOf(key, {"ZIP", "ZIP_EXE", "7ZIPDll_ZIP", "7ZIPDll_ZIP_EXE"}))
        a = a.left(4);
    if (a.size() >= 4 && a[3] == QLatin1Char('-'))
        a[3] = QLatin1Char('W');
    return a.toUpper();
}

SplitName SplitEntryName(QString name, const QString &key)
{
    // Backslashes become "/" for these keys, and each "//" is cut to "/" for the Tar lister's
    // keys, so the split below sees "/" as the separator.
    if (OneOf(key, {"CAB", "CAB_EXE", "BGA_GZA", "BGA_BZA", "BGA_GZA_EXE", "BGA_BZA_EXE", "RAR", "RAR_EXE", "YZ1",
                    "YZ1_EXE", "7-ZIP", "7-ZIP_EXE", "7ZIPDll_ZIP", "7ZIPDll_ZIP_EXE"}))
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    else if (ListerForType(key) && ListerForType(key)->prefix == ArchiverPrefix::Tar)
        name.replace(QLatin1String("//"), QLatin1String("/"));
    SplitName split;
    // Only a folder loses its leading "/": "/dir/sub/" becomes dir/sub, which gives the path
    // "dir/" and the own name "sub".
    if (name.endsWith(QLatin1Char('/'))) {
        split.folder = true;
        name.chop(1);
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
    }
    // A name without "/" leaves the path empty and is its own name in full; "a/b.txt" gives "a/"
    // and "b.txt".
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    split.path = slash < 0 ? QString() : name.left(slash + 1);
    split.ownName = name.mid(slash + 1);
    return split;
}

EntryRow MakeEntryRow(const ListedEntry &entry, const QString &key, const FileTypes &types)
{
    EntryRow row;
    const SplitName split = SplitEntryName(entry.name, key);
    row.ownName = split.ownName;
    row.path = split.path;
    // RAR marks folders in the attribute, not in the name, so it is checked separately.
    const bool rarFolder = OneOf(key, {"RAR", "RAR_EXE"}) && entry.attribute.startsWith(QLatin1Char('D'), Qt::CaseInsensitive);
    // A folder entry (a trailing "/", or a RAR entry marked "D") has the type of folders.
    const EntryType type = EntryTypeAndIcon(types, split.folder || rarFolder ? QStringLiteral("/") : entry.name);
    row.typeName = type.typeName;
    row.iconKey = type.iconKey;
    // folder follows the icon found, so it is true only when FileTypes gives the folder icon.
    row.folder = row.iconKey == QLatin1String("$Directory#");
    row.original = entry.originalSize;
    row.compressed = entry.compressedSize;
    row.date = entry.date;
    row.time = entry.time;
    row.bzip2 = key == QLatin1String("BZ2");
    row.attributes = EntryAttributeText(entry.attribute, key);
    row.method = entry.method;
    row.crc = entry.crc;
    return row;
}

// Example with Full: 3 rows, original 2000 and compressed 500 give "Total 3 Object,  Compressed
// 500Bytes／Original 2,000Bytes (Ratio 25.0%)".
QString SummaryText(SummaryForm form, qint64 rows, qint64 original, qint64 compressed)
{
    const QString count = QStringLiteral("Total ") + Grouped(rows) + QStringLiteral(" Object");
    const QString originalOnly = count + QStringLiteral(",  Original ") + Grouped(original) + QStringLiteral("Bytes");
    switch (form) {
    case SummaryForm::OriginalOnly:
        return originalOnly;
    case SummaryForm::CountWhenEmpty:
        return original < 1 ? count : originalOnly;
    case SummaryForm::SolidWhenUnpacked:
        // With no compressed total, SolidWhenUnpacked shows the original only plus a marker;
        // otherwise it falls through to the full line.
        if (compressed < 1)
            return originalOnly + QStringLiteral(" [ｿﾘｯﾄﾞ書庫]");
        break;
    case SummaryForm::Full:
        break;
    }
    // Unlike the row cells, this ratio is compressed over original with one decimal, 100 when
    // nothing was saved, and 0.0 if either total is zero.
    QString ratio;
    if (original == 0 || compressed == 0)
        ratio = QStringLiteral("0.0");
    else if (compressed < original)
        ratio = QString::number(static_cast<double>(compressed) / static_cast<double>(original) * 100.0, 'f', 1);
    else
        ratio = QStringLiteral("100");
    return count + QStringLiteral(",  Compressed ") + Grouped(compressed) + QStringLiteral("Bytes／Original ")
        + Grouped(original) + QStringLiteral("Bytes (Ratio ") + ratio + QStringLiteral("%)");
}

EntryListing ListArchiveEntries(Archivers &archivers, const ListerSpec &spec, const QString &key, const QString &path,
                                void *owner, const FileTypes &types,
                                const std::function<bool(int rows, int count)> &afterRow, QString *reusePassword,
                                QString *rememberedPassword)
{
    EntryListing out;
    ArchiverModule &module = archivers.module(spec.prefix);
    // The entry count is read before the listing opens and only sizes the reserve and the progress
    // callback.
    out.count = module.getFileCount(path);
    auto listing = std::make_unique<ArchiveListing>(module, path, owner, spec.openMode);
    const bool yz1 = spec.prefix == ArchiverPrefix::Yz1;
    // A password is handed over only for Yz1 and only when a non-empty one is given; it goes in
    // before the first find.
    const bool reuse = yz1 && reusePassword != nullptr && !reusePassword->isEmpty();
    if (reuse && listing->isOpen())
        module.setDefaultPassword(listing->handle(), *reusePassword);
    int32_t r = listing->first(QStringLiteral("*"));
    if (yz1) {
        // readBack stores the module's current default password as the remembered one, or clears
        // it when the module reports failure.
        const auto readBack = [&] {
            if (rememberedPassword == nullptr)
                return;
            QString password;
            if (module.getDefaultPassword(listing->handle(), &password) != 0)
                rememberedPassword->clear();
            else
                *rememberedPassword = password;
        };
        // If the reused password is wrong, the archive is opened again, this time without it, and
        // tried once more; only a success then reads the password back.
        if (r == kWrongPassword && reuse) {
            listing = std::make_unique<ArchiveListing>(module, path, owner, spec.openMode);
            r = listing->first(QStringLiteral("*"));
            if (r != kWrongPassword)
                readBack();
        } else if (r != kWrongPassword) {
            if (reuse && rememberedPassword != nullptr)
                *rememberedPassword = *reusePassword;
            else
                readBack();
        }
        // If the password is still wrong after either path, no rows are read and the remembered
        // password is cleared.
        if (r == kWrongPassword) {
            out.passwordMismatch = true;
            if (rememberedPassword != nullptr)
                rememberedPassword->clear();
        }
    }
    if (!out.passwordMismatch) {
        out.rows.reserve(out.count > 0 ? static_cast<size_t>(out.count) : 0);
        for (; r == ARCHIVER_FIND_DELIVERED; r = listing->next()) {
            const ListedEntry &entry = listing->entry();
            // Entries without a name are skipped and are neither counted nor summed.
            if (entry.name.isEmpty())
                continue;
            out.rows.push_back(MakeEntryRow(entry, key, types));
            out.rowSum += static_cast<qint64>(entry.originalSize);
            // The callback gets the rows so far and the module's count; false ends the walk early,
            // keeping the rows already read and the totals below.
            if (afterRow && !afterRow(static_cast<int>(out.rows.size()), out.count))
                break;
        }
    }
    // The reuse password is cleared whatever the outcome, so it is offered to one listing only.
    if (reusePassword != nullptr)
        reusePassword->clear();
    if (listing->isOpen()) {
        int64_t size = 0;
        // Module totals are asked only from an open listing, with the Ex call first and the plain
        // call as the fallback when it fails; RowSum skips both totals, and OriginalOnly leaves
        // compressed at 0.
        if (spec.totals != ListerTotals::RowSum) {
            out.archiveOriginal = module.getArcOriginalSizeEx(listing->handle(), &size)
                ? size : static_cast<qint64>(module.getArcOriginalSize(listing->handle()));
        }
        if (spec.totals == ListerTotals::Both) {
            out.archiveCompressed = module.getArcCompressedSizeEx(listing->handle(), &size)
                ? size : static_cast<qint64>(module.getArcCompressedSize(listing->handle()));
        }
    }
    // The Tar lister's original is the sum of its listed rows, so a stopped listing shows a
    // partial total.
    const qint64 original = spec.totals == ListerTotals::RowSum ? out.rowSum : out.archiveOriginal;
    out.summary = SummaryText(spec.form, static_cast<qint64>(out.rows.size()), original, out.archiveCompressed);
    return out;
}

}  // namespace zb
