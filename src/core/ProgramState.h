#pragma once
// The program's shared state between operations, in plain structs owned by
// main() (or a test) and reached through the Env. Each is resettable by
// assigning a fresh value.

#include <QString>

namespace zb {

// The passwords of YZ1 archives: the one remembered when the open archive was
// listed, and the one set just before an extraction (cleared after it).
struct Yz1Passwords {
    QString remembered;
    QString pending;
};

// A password the user gave for an encrypted archive, offered to the modules
// for the rest of the batch; forgotten when it turned out wrong.
struct BatchPassword {
    QString text;
    bool given = false;
};

struct ProgramState {
    // Set by the drop drivers, cleared by the main window: prompts come to the
    // foreground and archive names are read as listed in their folder.
    bool DropMode = false;
    // Set by the stop button; long loops poll it between items.
    bool StopRequested = false;
    Yz1Passwords yz1;
    BatchPassword batchPassword;
    // The folder of the last successful extraction from the window.
    QString LastExtractFolder;
};

}  // namespace zb
