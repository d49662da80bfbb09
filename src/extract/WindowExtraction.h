#pragma once
// Extraction from the main window: the open archive, whole or its selected
// entries, to the set destination or a chosen folder; and the archives
// dropped on the window's status bar.

#include "platform/Window.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace zb {

struct Env;

// The archive the window has open.
struct OpenArchive {
    QString path;
    QString typeKey;
    QString name;
};

// A selected entry: its path inside the archive (path column and name),
// and whether it is a folder entry.
struct SelectedEntry {
    QString path;
    bool folder = false;
};

// What the extraction needs of the window: its handle, the folder of the
// selected tree node (for the "archive's folder" destination), and the
// busy flag raised around the module calls.
struct WindowExtractionContext {
    WindowHandle window = nullptr;
    QString treeFolder;
    std::function<void(bool busy)> setBusy;
};

// The window's busy flag raised for the length of a module call.
class BusyWhile {
public:
    explicit BusyWhile(const std::function<void(bool busy)> &setBusy) : setBusy_(setBusy)
    {
        if (setBusy_)
            setBusy_(true);
    }
    ~BusyWhile()
    {
        if (setBusy_)
            setBusy_(false);
    }
    BusyWhile(const BusyWhile &) = delete;
    BusyWhile &operator=(const BusyWhile &) = delete;

private:
    const std::function<void(bool busy)> &setBusy_;
};

// The destination for the open archive by "ExtOpt", with the archive's own
// folder made in it when mkFolder is 1. Empty when there is none (the user
// was told) or the user stopped. *created: the folder was made here.
QString WindowDestination(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                          int mkFolder, bool contentsCheck, bool *created);

void ExtractAllToSetDestination(Env &env, const WindowExtractionContext &context, const OpenArchive &archive);
void ExtractSelectedToSetDestination(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                                     const QList<SelectedEntry> &selected);
void ExtractAllToChosenFolder(Env &env, const WindowExtractionContext &context, const OpenArchive &archive);
void ExtractSelectedToChosenFolder(Env &env, const WindowExtractionContext &context, const OpenArchive &archive,
                                   const QList<SelectedEntry> &selected);

// What the status-bar drop shows while it works.
struct StatusBarDropView {
    std::function<void(const QString &text)> setStatus;  // status panel 1
    std::function<QString()> status;
    std::function<void(bool shown)> showStop;           // the stop button over panel 2
};

// Extracts the archives among the dropped paths (with Ctrl, also those in
// every folder below a dropped folder) and reports how it went.
void ExtractDroppedOnStatusBar(Env &env, const WindowExtractionContext &context, const StatusBarDropView &view,
                               const QStringList &paths, bool ctrlHeld);

}  // namespace zb
