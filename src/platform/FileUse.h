#pragma once
// The seam that tells whether a file is in use: open in some process, or
// loaded into this one, so that replacing it now would fail or harm.

#include <QString>

namespace zb {

class FileUse {
public:
    virtual ~FileUse() = default;
    virtual bool inUse(const QString &path) const = 0;
};

}  // namespace zb
