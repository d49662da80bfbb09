#pragma once
// Whether an executable found in a folder is a self-extracting archive that
// one of the modules recognises, for the archive list.

#include <QString>

namespace zb {

class Archivers;

// Each available module is asked in turn, the first that recognises the file
// admits it. In the LZH-only view only an LZH self-extractor is admitted.
bool ExecutableIsArchive(Archivers &archivers, const QString &path, bool lzhOnlyView);

// Switches the modules' busy cursors off for a run of probes and back on
// after it: Unlha32's always, Unzip32's in the all-archives view.
class ProbeCursorGuard {
public:
    ProbeCursorGuard(Archivers &archivers, bool lzhOnlyView);
    ~ProbeCursorGuard();
    ProbeCursorGuard(const ProbeCursorGuard &) = delete;
    ProbeCursorGuard &operator=(const ProbeCursorGuard &) = delete;

private:
    Archivers &archivers_;
    bool unlha_ = false;
    bool unzip_ = false;
};

}  // namespace zb
