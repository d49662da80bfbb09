#pragma once

#include "platform/TempFiles.h"

namespace zb {

// Temporary files in the system's temporary folder ($TMPDIR or /tmp).
class QtTempFiles : public TempFiles {
public:
    QString tempFolder() const override;
    QString createTempFile(const QString &extension) override;
};

}  // namespace zb
