/*
 * Copies the caller's callback table and wraps it in a per-command Host. The Host adds thinning of
 * progress reports, a cancel flag that sticks, overwrite answers that stick, and fallbacks for
 * when no table or callback exists. A Host points at the table inside HostCallbacks rather than
 * copying it, so that HostCallbacks must outlive it.
 */
#include "common/Host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace zb::arc {
namespace {

// Progress within one entry reaches the host at most every this many bytes.
constexpr uint64_t kProgressStep = 1u << 20;

}  // namespace

void HostCallbacks::set(const ArchiverHostCallbacks *callbacks)
{
    // Cleared first, so fields a shorter caller table lacks stay null and are skipped.
    table = ArchiverHostCallbacks{};
    registered = callbacks != nullptr;
    if (callbacks == nullptr)
        return;
    // A table from an older caller may be shorter than ours: take what it has.
    const size_t size = callbacks->size == 0 ? sizeof table
                                             : std::min<size_t>(callbacks->size, sizeof table);
    std::memcpy(&table, callbacks, size);
    table.size = static_cast<uint32_t>(size);
}

Host::Host(const HostCallbacks &callbacks, void *owner, bool dialogs, OverwritePolicy policy)
    : table_(callbacks.registered ? &callbacks.table : nullptr),
      owner_(owner),
      dialogs_(dialogs),
      policy_(policy)
{
}

bool Host::progress(std::string_view entry, uint64_t done, uint64_t total)
{
    if (cancelled_)
        return false;
    if (table_ == nullptr || table_->progress == nullptr)
        return true;
    // Example: after a report at 0, reports at 0.5 MiB and 0.9 MiB of the same entry are dropped
    // and one at 1 MiB passes. done == total and a new entry always pass, and a done below the
    // last wraps to a large difference and passes.
    const bool newEntry = !anyProgress_ || entry != lastEntry_;
    if (!newEntry && done != total && done - lastDone_ < kProgressStep)
        return true;
    anyProgress_ = true;
    if (newEntry)
        lastEntry_.assign(entry);
    lastDone_ = done;
    lastTotal_ = total;
    // Any nonzero answer cancels. Every later call then returns false without reaching the host.
    if (table_->progress(table_->context, owner_, lastEntry_.c_str(), done, total) != 0)
        cancelled_ = true;
    return !cancelled_;
}

bool Host::keepAlive()
{
    if (cancelled_)
        return false;
    if (table_ == nullptr || table_->progress == nullptr)
        return true;
    anyProgress_ = true;
    // Resends the last entry, done and total unthinned. Before any progress, that is an empty name
    // and zeros.
    if (table_->progress(table_->context, owner_, lastEntry_.c_str(), lastDone_, lastTotal_) != 0)
        cancelled_ = true;
    return !cancelled_;
}

void Host::warning(std::string_view subject, std::string_view message)
{
    // The table's own size says whether the host knows this callback.
    if (table_ == nullptr || table_->size < offsetof(ArchiverHostCallbacks, warning) + sizeof table_->warning
        || table_->warning == nullptr)
        return;
    const std::string s(subject), m(message);
    table_->warning(table_->context, owner_, s.c_str(), m.c_str());
}

std::optional<std::string> Host::password(std::string_view archive, std::string_view entry)
{
    if (table_ == nullptr || table_->password == nullptr || !dialogs_)
        return std::nullopt;
    // A zeroed 1024-byte buffer is offered. The last byte is forced to NUL afterwards, so the
    // result holds at most 1023 characters.
    std::vector<char> buffer(1024, '\0');
    const std::string a(archive), e(entry);
    if (table_->password(table_->context, owner_, a.c_str(), e.c_str(), buffer.data(),
                         static_cast<uint32_t>(buffer.size()))
        != 0)
        return std::nullopt;
    buffer.back() = '\0';
    return std::string(buffer.data());
}

OverwriteDecision Host::overwrite(const std::string &path)
{
    switch (policy_) {
    case OverwritePolicy::Never: return OverwriteDecision::Skip;
    case OverwritePolicy::Always: return OverwriteDecision::Overwrite;
    case OverwritePolicy::Ask: break;
    }
    // Ask falls back to Skip when the host cannot be asked, and a null owner counts as that.
    if (table_ == nullptr || table_->overwrite == nullptr || !dialogs_ || owner_ == nullptr)
        return OverwriteDecision::Skip;
    switch (table_->overwrite(table_->context, owner_, path.c_str())) {
    case ARCHIVER_OVERWRITE_YES: return OverwriteDecision::Overwrite;
    // "All" and "none" rewrite policy_, so later calls return at the first switch without asking.
    // Any unknown answer skips.
    case ARCHIVER_OVERWRITE_ALL:
        policy_ = OverwritePolicy::Always;
        return OverwriteDecision::Overwrite;
    case ARCHIVER_OVERWRITE_NONE:
        policy_ = OverwritePolicy::Never;
        return OverwriteDecision::Skip;
    case ARCHIVER_OVERWRITE_CANCEL:
        cancelled_ = true;
        return OverwriteDecision::Cancel;
    default: return OverwriteDecision::Skip;
    }
}

}  // namespace zb::arc
