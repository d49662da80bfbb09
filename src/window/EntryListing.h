#pragma once
// The entries of an archive as the contents list shows them: which module
// lists a type key and how, the cells of a row, and the totals line. The
// listing itself walks the module's find functions; the window around it
// only decides about progress and stopping.

#include "archiver/ArchiverModule.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zb {

class Archivers;
class FileTypes;
struct ListedEntry;

enum class ListerTotals { Both, OriginalOnly, RowSum };
enum class SummaryForm { Full, OriginalOnly, CountWhenEmpty, SolidWhenUnpacked };
// What may be done with an archive of a kind.
enum class ArchiveKindState { PlainConvertible, SfxConvertible, AddableOnly, ReadOnlyConvertible, ReadOnly };

struct ListerSpec {
    ArchiverPrefix prefix;
    uint32_t openMode;
    ListerTotals totals;
    SummaryForm form;
    int editLevel;          // 2 add/delete/rename, 1 add/delete, 0 neither
    ArchiveKindState kind;
};

// The lister of a type key; nothing for a key no module lists.
std::optional<ListerSpec> ListerForType(const QString &typeKey);

// One row of the contents list. The cells that are numbers are kept as
// numbers and written when shown.
struct EntryRow {
    QString ownName;     // after the last "/"
    QString path;        // up to and including the last "/"
    QString typeName;
    QString iconKey;     // "$TXT#", "$Directory#", ...
    QString attributes;  // as shown, in capitals
    quint64 original = 0;
    quint64 compressed = 0;
    quint16 date = 0;
    quint16 time = 0;
    bool folder = false;
    bool bzip2 = false;  // a bare .bz2: an empty size is unknown
    QString method;
    quint32 crc = 0;
};

// The cells of a row's numbers: size padded to 11, compressed size to 10,
// ratio to 6; empty for a folder row.
QString EntrySizeText(const EntryRow &row);
QString EntryPackedText(const EntryRow &row);
QString EntryRatioText(const EntryRow &row);
// "yyyy/mm/dd hh:nn" from the MS-DOS date and time, the fields as they come.
QString EntryTimeText(quint16 date, quint16 time);
// The attribute text as the contents list shows it for a type key.
QString EntryAttributeText(const QString &attribute, const QString &typeKey);
// The name with its family's separators made "/", split into path and own
// name (a folder loses its trailing and leading "/").
struct SplitName {
    QString path;
    QString ownName;
    bool folder = false;
};
SplitName SplitEntryName(QString name, const QString &typeKey);

// The row of a listed entry.
EntryRow MakeEntryRow(const ListedEntry &entry, const QString &typeKey, const FileTypes &types);

// The totals line.
QString SummaryText(SummaryForm form, qint64 rows, qint64 original, qint64 compressed);

// A listing's outcome.
struct EntryListing {
    std::vector<EntryRow> rows;
    int32_t count = 0;            // the module's entry count
    qint64 rowSum = 0;            // the rows' original sizes
    qint64 archiveOriginal = 0;   // the module's totals
    qint64 archiveCompressed = 0;
    bool passwordMismatch = false;
    QString summary;
};

// Lists an archive through its module. afterRow runs after every row with
// the number of rows so far and returns false to stop. Yz1: the password to
// reuse is handed to the module, the remembered one read back; mismatch
// tells the caller to report a wrong password.
struct Yz1Passwords;
EntryListing ListArchiveEntries(Archivers &archivers, const ListerSpec &spec, const QString &typeKey,
                                const QString &path, void *owner, const FileTypes &types,
                                const std::function<bool(int rows, int count)> &afterRow, QString *reusePassword,
                                QString *rememberedPassword);

}  // namespace zb
