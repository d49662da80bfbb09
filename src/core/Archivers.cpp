#include "Archivers.h"

namespace zb {

void Archivers::setLocation(RosterId id, const QString &path)
{
    locations_[static_cast<size_t>(id)] = path;
    // A module bound before the location was known is bound afresh.
    const std::optional<ArchiverPrefix> prefix = RosterEntryFor(id).prefix;
    if (prefix)
        modules_[static_cast<size_t>(*prefix)].reset();
}

ArchiverModule &Archivers::module(ArchiverPrefix prefix)
{
    std::unique_ptr<ArchiverModule> &slot = modules_[static_cast<size_t>(prefix)];
    if (!slot) {
        slot = std::make_unique<ArchiverModule>(prefix, location(RosterIdForPrefix(prefix)));
        slot->setHostCallbacks(callbacks_);
    }
    return *slot;
}

void Archivers::setHostCallbacks(const ArchiverHostCallbacks *callbacks)
{
    callbacks_ = callbacks;
    for (auto &slot : modules_) {
        if (slot)
            slot->setHostCallbacks(callbacks_);
    }
}

}  // namespace zb
