#pragma once
// The seam for temporary files.

#include <QString>

namespace zb {

class TempFiles {
public:
    virtual ~TempFiles() = default;
    // The system's temporary folder, without a trailing "/".
    virtual QString tempFolder() const = 0;
    // Creates a new empty file with a random name and the given extension
    // (".tmp") in the temporary folder and returns its path; empty on failure.
    // The caller owns the file and deletes it.
    virtual QString createTempFile(const QString &extension) = 0;
};

}  // namespace zb
