#pragma once
// Deleting from the main window: entries of the open archive, through the
// archive's module and a response file (every entry selected: the archive
// file itself), and the open archive file, moved to the trash.

#include "archiver/ArchiverModule.h"
#include "extract/WindowExtraction.h"
#include "platform/Window.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zb {

struct ArchiverAvailability;
struct Env;

// How the entries of an archive type are deleted.
struct DeleteMode {
    int mode = 0;  // 0 LZH, 1 ZIP by Zip32j, 10 ZIP by 7-zip32, 6 GZA, 7 BZA, 9 7Z
    QString title;
    ArchiverPrefix library = ArchiverPrefix::Unlha;
    QString switches;
};

// The mode of a type key, or the refusal to show under refusalTitle.
struct DeleteChoice {
    std::optional<DeleteMode> mode;
    QString refusal;
    QString refusalTitle;
};
DeleteChoice ChooseDeleteMode(const ArchiverAvailability &has, const QString &typeKey);

// A row of the contents list: its path column, its own name and whether it
// is a folder entry.
struct ListedRow {
    QString path;
    QString name;
    bool folder = false;
};

// The deletion specification of a row: its path inside the archive, and
// for a folder everything below it ("doc/abc/*").
QString DeleteSpecification(const ListedRow &row);

// What the window does for the deletions.
struct EditContext {
    WindowHandle window = nullptr;
    // Raised around module calls and long steps.
    std::function<void(bool busy)> setBusy;
    // Moves a file to the desktop's trash; true when it went.
    std::function<bool(const QString &path)> moveToTrash;
};

enum class DeleteOutcome {
    Nothing,          // refused, cancelled or failed (the user was told)
    ArchiveRemoved,   // the archive file is gone: its row goes
    EntriesDeleted,   // the archive changed: it is listed again
};

// The delete command of the contents list. rowCount: the rows listed;
// selected: the selected rows in list order; listingComplete: the rows are
// every entry of the archive (a stopped listing holds only some of them).
DeleteOutcome DeleteSelectedEntries(Env &env, const EditContext &context, const OpenArchive &archive,
                                    int editLevel, int rowCount, const QList<ListedRow> &selected,
                                    bool listingComplete);

// Runs the module's delete command over the entry list (the response file's
// text) and judges it: the result, and the archive gone or changed. True
// on success; a failure has been reported.
bool DeleteEntries(Env &env, const EditContext &context, const OpenArchive &archive, const QString &entryList,
                   const DeleteMode &mode);

// The archive list's delete command: the open archive file to the trash.
// True when the file is gone.
bool DeleteArchiveFile(Env &env, const EditContext &context, const QString &archivePath);

}  // namespace zb
