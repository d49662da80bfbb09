#pragma once
// The program's own options, read before anything else.

#include "core/Startup.h"
#include "platform/KeyboardState.h"

#include <QString>
#include <QStringList>

namespace zb {

struct ProgramOptions {
    HeldModifiers keys;       // --browse (Shift), --sfx (Ctrl), --each (Alt)
    CommandLine commandLine;  // the paths, or one whole line (--command-line)
    bool help = false;
    QString error;            // a usage error to print; empty when the options are fine
};

// Reads the arguments after the program name. Options come first; "--" ends
// them, and anything not starting with "--" is the first path.
ProgramOptions ParseProgramOptions(const QStringList &arguments);

// The text that --help prints.
QString ProgramUsage();

}  // namespace zb
