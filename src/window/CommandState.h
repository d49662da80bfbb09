#pragma once
// Which commands of the main window are enabled, by groups that switch
// together: from whether an archive is open, its kind, and whether entries
// are selected. Pure state; the window shows it on its menu items, pop-up
// items and toolbar buttons.

#include "window/EntryListing.h"

#include <QString>
#include <array>
#include <span>

namespace zb {

enum class CommandGroup {
    ExtractAll, Add, RenameMain, ToSfx, ToPlain, PropertyMain, ArchiveFile,
    EntryCommands, EntryDelete, EntryRenamePopup, Selection,
};
inline constexpr int kCommandGroupCount = 11;

// The items and buttons of a group, by name.
std::span<const char *const> GroupMembers(CommandGroup group);

// The kind state of an archive type key ("read-only, not convertible" for
// every key that no other state names).
ArchiveKindState KindStateOf(const QString &typeKey);

struct CommandState {
    std::array<bool, kCommandGroupCount> on{};
    bool EntriesSelected = false;

    bool isOn(CommandGroup g) const { return on[static_cast<size_t>(g)]; }
    void set(CommandGroup g, bool value) { on[static_cast<size_t>(g)] = value; }

    void ApplyNoArchiveState();
    void ApplyNoSelectionState();
    void DisableEntryCommands();
    void EnableEntryCommands(int editLevel);
    void ApplyArchiveKindState(ArchiveKindState kind);
    // The contents list got the focus while it has rows.
    void ContentsListFocused(int editLevel);
    // An archive was opened: listed (its name set) or not.
    void ArchiveOpened(bool listed);
};

}  // namespace zb
