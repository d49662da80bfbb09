#pragma once
// Whether a file is in use, from /proc: open in a process whose descriptors
// this user may read, or mapped into this process (a loaded module).

#include "platform/FileUse.h"

namespace zb {

class ProcFileUse : public FileUse {
public:
    // procRoot: "/proc", or a tree laid out like it in tests.
    explicit ProcFileUse(QString procRoot = QStringLiteral("/proc")) : procRoot_(std::move(procRoot)) {}
    bool inUse(const QString &path) const override;

private:
    QString procRoot_;
};

}  // namespace zb
