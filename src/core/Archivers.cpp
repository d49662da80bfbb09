/*
 * Keeps one lazily created module per prefix, bound to the location of its roster file, and frames
 * each run() with the host's begin and end calls.
 */
#include "Archivers.h"

#include "core/ModuleHost.h"

namespace zb {

void Archivers::setLocation(RosterId id, const QString &path)
{
    locations_[static_cast<size_t>(id)] = path;
    // A module bound before the location was known is bound afresh.
    const std::optional<ArchiverPrefix> prefix = RosterEntryFor(id).prefix;
    // Roster entries without a prefix, such as the SFX support files, only record their path.
    if (prefix)
        modules_[static_cast<size_t>(*prefix)].reset();
}

ArchiverModule &Archivers::module(ArchiverPrefix prefix)
{
    std::unique_ptr<ArchiverModule> &slot = modules_[static_cast<size_t>(prefix)];
    // Created on first use with the location known at that moment, possibly empty, and with the
    // callbacks in effect then.
    if (!slot) {
        slot = std::make_unique<ArchiverModule>(prefix, location(RosterIdForPrefix(prefix)));
        slot->setHostCallbacks(callbacks_);
    }
    return *slot;
}

void Archivers::setHostCallbacks(const ArchiverHostCallbacks *callbacks)
{
    callbacks_ = callbacks;
    // Modules already created get the new callbacks; modules created later get them in module().
    for (auto &slot : modules_) {
        if (slot)
            slot->setHostCallbacks(callbacks_);
    }
}

void Archivers::setHost(ModuleHost *host)
{
    host_ = host;
    // A nullptr host also clears the callbacks.
    setHostCallbacks(host != nullptr ? host->callbacks() : nullptr);
}

std::optional<int32_t> Archivers::run(const ArchiverCommand &command, WindowHandle owner,
                                      const CallContext &context)
{
    const std::optional<QString> line = command.render();
    // Rejected before any module is bound or the host is told.
    if (!line)
        return ARCHIVER_ERROR_COMMAND;
    ArchiverModule &target = module(command.library());
    // A module that cannot run gets no host framing either.
    if (!target.canRun())
        return std::nullopt;
    if (host_ != nullptr)
        host_->beginCall(context.title, context.archivePath, owner);
    // When a host is set, beginCall and endCall always bracket the call, and endCall receives the
    // module's result.
    const std::optional<int32_t> result = target.run(owner, *line);
    if (host_ != nullptr)
        host_->endCall(result);
    return result;
}

}  // namespace zb
