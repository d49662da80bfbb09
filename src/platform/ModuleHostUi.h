#pragma once
// The seam for what the archiver modules ask of the user while a call runs:
// the progress window and the password of an encrypted archive.

#include "platform/Window.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace zb {

struct ProgressReport {
    QString title;     // the operation's title, "Zelkobar - 書庫解凍"
    QString archive;   // the archive's file name
    QString entry;     // the entry being worked on
    quint64 done = 0;  // bytes of the whole call
    quint64 total = 0; // 0: unknown
};

class ModuleHostUi {
public:
    virtual ~ModuleHostUi() = default;
    // Shows or updates the progress window and handles waiting input; false
    // once the user pressed its stop button. Without a window system it
    // shows nothing and returns true.
    virtual bool showProgress(WindowHandle owner, const ProgressReport &report) = 0;
    // Closes the progress window when it is up.
    virtual void hideProgress() = 0;
    // Asks for the password of an encrypted archive or entry with the given
    // title and text; nothing when the user declined (or no window system
    // can be reached).
    virtual std::optional<QString> askPassword(WindowHandle owner, const QString &title,
                                               const QString &text) = 0;
};

}  // namespace zb
