/*
 * Rebuilds an archive whose members lie one after another, copying kept byte ranges from the old
 * file and calling format writers for replaced and added members. MemberEditor records per-member
 * decisions (left out, or replaced by a Writer) together with appended writers, and write()
 * replays them in file order into an ArchiveRewrite, committing only when nothing threw Stopped.
 * DeleteMembers, DeleteCommand and RenameMember build an editor for one command. PlanAdditions
 * matches source items to old members by key and yields the Additions that add(plan, write) turns
 * into writers.
 */
#include "common/MemberEditor.h"

#include "common/ArchiveLock.h"
#include "common/AtomicFile.h"
#include "common/Names.h"
#include "common/Paths.h"

#include <archiver_api.h>

#include <unordered_map>

namespace zb::arc {

void StopWith(const ArchiveRewrite &rewrite)
{
    // A rewrite that reports no failure of its own, as when a format's encoder failed, still stops
    // with ARCHIVER_ERROR_CANNOT_WRITE.
    throw Stopped{rewrite.failure() != ARCHIVER_OK ? rewrite.failure() : ARCHIVER_ERROR_CANNOT_WRITE};
}

MemberEditor::MemberEditor(const EditedArchive *old) : old_(old)
{
    // With no old archive both vectors stay empty, so leaveOut and replace accept no index; an
    // index must be below the old member count.
    const size_t count = old != nullptr ? old->members.size() : 0;
    replaced_.resize(count);
    leftOut_.resize(count);
}

void MemberEditor::leaveOut(size_t member)
{
    leftOut_[member] = true;
}

void MemberEditor::replace(size_t member, Writer writer)
{
    replaced_[member] = std::move(writer);
}

void MemberEditor::add(Writer writer)
{
    added_.push_back(std::move(writer));
}

void MemberEditor::add(const Additions &plan, const std::function<void(size_t item)> &write)
{
    for (size_t i = 0; i < plan.replacing.size(); ++i)
        if (plan.replacing[i] != Additions::kNone)
            replace(i, [write, item = plan.replacing[i]](ArchiveRewrite &) { write(item); });
    for (const size_t item : plan.appending)
        add([write, item](ArchiveRewrite &) { write(item); });
}

int32_t MemberEditor::write(ArchiveRewrite &rewrite, const Writer &end) const
{
    // Empty or reversed ranges are skipped without calling the rewrite, for example a start of 0
    // or a tail equal to size.
    const auto copy = [&](uint64_t from, uint64_t to) {
        if (from < to && !rewrite.copy(old_->fd, from, to))
            StopWith(rewrite);
    };
    try {
        if (old_ != nullptr) {
            copy(0, old_->start);
            for (size_t i = 0; i < old_->members.size(); ++i) {
                // A replacement wins over a leave-out mark for the same member.
                if (replaced_[i])
                    replaced_[i](rewrite);
                else if (!leftOut_[i])
                    copy(old_->members[i].begin, old_->members[i].end);
            }
        }
        for (const Writer &writer : added_)
            writer(rewrite);
        if (end)
            end(rewrite);
        if (old_ != nullptr)
            copy(old_->tail, old_->size);
    } catch (const Stopped &s) {
        // The rewrite is never committed on a stop; the result the writer threw is returned as is.
        return s.result;
    }
    return rewrite.commit();
}

int32_t DeleteMembers(const std::string &path, const EditedArchive &old, const NameFilter &filter,
                      const MemberEditor::Writer &end)
{
    MemberEditor editor(&old);
    size_t gone = 0;
    for (size_t i = 0; i < old.members.size(); ++i) {
        if (filter.matches(old.members[i].name)) {
            editor.leaveOut(i);
            ++gone;
        }
    }
    // Nothing matched, so nothing is written and the archive stays untouched.
    if (gone == 0)
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    // Removing every member deletes the archive file rather than writing one with no members.
    if (gone == old.members.size())
        return RemoveArchive(path);  // nothing left to hold
    ArchiveRewrite rewrite(path);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    return editor.write(rewrite, end);
}

int32_t DeleteCommand(const CommandLine &line, const PatternOptions &options, const ReadEdited &read,
                      const MemberEditor::Writer &end)
{
    ArchivePaths paths;
    if (const int32_t r = ReadArchivePaths(line, 1, &paths, {.folder = false}); r != ARCHIVER_OK)
        return r;
    if (paths.names.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    // The lock is taken before the archive is read, so the read and the rewrite both happen under
    // it.
    ArchiveLock lock(paths.archive);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    const EditedArchive *old = nullptr;
    if (const int32_t r = read(paths.archive, &old); r != ARCHIVER_OK)
        return r;
    const NameFilter filter(SlashEntries(std::move(paths.names)), options);
    return DeleteMembers(paths.archive, *old, filter, end);
}

int32_t RenameMember(const std::string &path, const EditedArchive &old, const std::string &oldKey,
                     const std::string &newKey, const std::function<MemberEditor::Writer(size_t member)> &renamed,
                     const MemberEditor::Writer &end)
{
    std::vector<KeyedMember> keys;
    keys.reserve(old.members.size());
    // Keys are pushed in member order, so the index PlaceRename returns is also an index into
    // old.members.
    for (const EditedMember &m : old.members)
        keys.push_back({m.key, m.folder});
    size_t index = 0;
    if (const int32_t r = PlaceRename(keys, oldKey, newKey, &index); r != ARCHIVER_OK)
        return r;
    MemberEditor::Writer writer = renamed(index);
    // This is checked before the rewrite is opened, so a name the format cannot hold leaves the
    // archive untouched.
    if (!writer)
        return ARCHIVER_ERROR_NOT_SUPPORT;
    MemberEditor editor(&old);
    editor.replace(index, std::move(writer));
    ArchiveRewrite rewrite(path);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    return editor.write(rewrite, end);
}

bool AddsToArchive(const std::string &path, struct stat *st)
{
    // A missing path, a non-regular file or an empty file all answer false; *st is filled only
    // when stat succeeds.
    return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode) && st->st_size > 0;
}

Additions PlanAdditions(const EditedArchive *old, const SourceItems &items,
                        const std::function<bool(const SourceItem &, size_t member)> &replaces)
{
    Additions plan;
    std::unordered_map<std::string, size_t> byKey;
    if (old != nullptr) {
        plan.replacing.assign(old->members.size(), Additions::kNone);
        byKey.reserve(old->members.size());
        for (size_t i = 0; i < old->members.size(); ++i)
            byKey.emplace(old->members[i].key, i);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const SourceItem &item = items[i];
        // With no old archive byKey is empty, every item is appended and replacing stays empty, so
        // old is only dereferenced after a match.
        const auto found = byKey.find(item.name);
        if (found != byKey.end()) {
            if (item.folder && old->members[found->second].folder)
                continue;  // the folder is there already
            // An item the callback turns down is neither replacing nor appended, and it adds
            // nothing to total.
            if (!replaces(item, found->second))
                continue;
            plan.replacing[found->second] = i;
        } else {
            plan.appending.push_back(i);
        }
        // Only files count toward total, as their sizes from stat; folders have no bytes to write.
        if (!item.folder)
            plan.total += static_cast<uint64_t>(item.st.st_size);
    }
    return plan;
}

}  // namespace zb::arc
