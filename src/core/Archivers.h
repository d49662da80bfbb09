#pragma once
// The archiver modules of this run: which roster files were found, where, and
// the modules bound to them. Filled once by DetectArchiverLibraries.

#include "core/ArchiveKinds.h"

#include <QString>
#include <array>
#include <memory>

namespace zb {

class Archivers {
public:
    ArchiverAvailability availability;

    // Where a roster file was found; empty when it was not.
    QString location(RosterId id) const { return locations_[static_cast<size_t>(id)]; }
    void setLocation(RosterId id, const QString &path);

    // The module that exports a prefix. Always usable: a module whose file was
    // not found or cannot be loaded answers every call as one that cannot be
    // made (see ArchiverModule). Callers test the availability flag first.
    ArchiverModule &module(ArchiverPrefix prefix);

    // The host callbacks handed to every module, now and when it is loaded.
    void setHostCallbacks(const ArchiverHostCallbacks *callbacks);

private:
    std::array<QString, kRosterSize> locations_;
    std::array<std::unique_ptr<ArchiverModule>, 9> modules_;
    const ArchiverHostCallbacks *callbacks_ = nullptr;
};

}  // namespace zb
