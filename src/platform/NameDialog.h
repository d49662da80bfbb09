#pragma once
// The seam for the name dialog: asks for the name of an archive to create or
// of a folder to extract into.

#include "platform/Window.h"

#include <QString>

namespace zb {

enum class NameDialogMode { ArchiveName, FolderName };

class NameDialog {
public:
    virtual ~NameDialog() = default;
    // Shows the dialog modally over owner (none: no owner), pre-filled with
    // initialName; topMost keeps it above every other window (drop mode).
    // Returns the cleaned name, or the empty string when the user cancelled.
    virtual QString askName(NameDialogMode mode, const QString &initialName, WindowHandle owner,
                            bool topMost) = 0;
};

}  // namespace zb
