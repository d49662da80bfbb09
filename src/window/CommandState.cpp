/*
 * Keeps which command groups are on, names the menu items, pop-up items and toolbar buttons each
 * group covers, and maps an archive type key to what may be done with it. Every state method
 * switches only the groups it names and leaves the rest as they were, so the resulting state
 * depends on the order in which the window calls them. For example, ApplyArchiveKindState never
 * touches the entry groups that EnableEntryCommands sets. EntriesSelected is changed only by
 * ApplyNoSelectionState, DisableEntryCommands and EnableEntryCommands.
 */
#include "window/CommandState.h"

namespace zb {

namespace {

// The names per group; GroupMembers returns views into these static arrays, so the spans stay
// valid for the whole run.
constexpr const char *kExtractAll[] = {"mnuExtAll", "mnuPopLvArcExtAll", "mnuPopLvArcChangeExtAll", "ExtAllFile"};
constexpr const char *kAdd[] = {"mnuEditAdd", "mnuPopLvArcAdd", "mnuPopEditAdd", "AddFile"};
constexpr const char *kRenameMain[] = {"mnuEditFileRename"};
constexpr const char *kToSfx[] = {"mnuEditSfxChange", "mnuPopLvArcSfxChange", "ChangeSfx"};
constexpr const char *kToPlain[] = {"mnuEditNormalChange", "mnuPopLvArcNormalChange"};
constexpr const char *kPropertyMain[] = {"mnuEditProperty"};
constexpr const char *kArchiveFile[] = {"mnuPopLvArcFileDelete", "mnuPopLvArcFileRename", "mnuPopLvArcProperty"};
constexpr const char *kEntryCommands[] = {"mnuExtSelection", "mnuPopExtSelection", "mnuPopChangeExtSelect",
                                          "mnuEditFileCopy", "mnuPopEditFileCopy", "mnuEditView", "mnuPopEditView",
                                          "mnuPopEditOpenExecute", "mnuPopEditProperty", "ExtSelectFile"};
constexpr const char *kEntryDelete[] = {"mnuEditFileDelete", "mnuPopEditFileDelete", "DelFile"};
constexpr const char *kEntryRenamePopup[] = {"mnuPopEditFileRename"};
constexpr const char *kSelection[] = {"mnuEditSelectAll", "mnuEditInvertSelection", "mnuPopEditSelectAll",
                                      "mnuPopEditInvertSelection", "SelectAllFile", "InvertSelectFile"};

}  // namespace

std::span<const char *const> GroupMembers(CommandGroup group)
{
    switch (group) {
    case CommandGroup::ExtractAll: return kExtractAll;
    case CommandGroup::Add: return kAdd;
    case CommandGroup::RenameMain: return kRenameMain;
    case CommandGroup::ToSfx: return kToSfx;
    case CommandGroup::ToPlain: return kToPlain;
    case CommandGroup::PropertyMain: return kPropertyMain;
    case CommandGroup::ArchiveFile: return kArchiveFile;
    case CommandGroup::EntryCommands: return kEntryCommands;
    case CommandGroup::EntryDelete: return kEntryDelete;
    case CommandGroup::EntryRenamePopup: return kEntryRenamePopup;
    case CommandGroup::Selection: return kSelection;
    }
    // Reached only for a value outside the enumeration; the empty span then switches nothing.
    return {};
}

ArchiveKindState KindStateOf(const QString &typeKey)
{
    const std::optional<ListerSpec> spec = ListerForType(typeKey);
    // A key ListerForType does not know gets ReadOnly, so ApplyArchiveKindState turns Add, ToSfx
    // and ToPlain all off for it.
    return spec ? spec->kind : ArchiveKindState::ReadOnly;
}

void CommandState::ApplyNoArchiveState()
{
    // Only the archive groups go off here; ApplyNoSelectionState clears the entry and selection
    // groups separately.
    for (const CommandGroup g : {CommandGroup::ExtractAll, CommandGroup::Add, CommandGroup::RenameMain,
                                 CommandGroup::ToSfx, CommandGroup::ToPlain, CommandGroup::PropertyMain,
                                 CommandGroup::ArchiveFile})
        set(g, false);
}

void CommandState::ApplyNoSelectionState()
{
    for (const CommandGroup g : {CommandGroup::EntryCommands, CommandGroup::EntryDelete,
                                 CommandGroup::EntryRenamePopup, CommandGroup::Selection})
        set(g, false);
    EntriesSelected = false;
}

void CommandState::DisableEntryCommands()
{
    set(CommandGroup::RenameMain, true);
    set(CommandGroup::EntryCommands, false);
    set(CommandGroup::EntryDelete, false);
    set(CommandGroup::EntryRenamePopup, false);
    EntriesSelected = false;
}

void CommandState::EnableEntryCommands(int editLevel)
{
    set(CommandGroup::RenameMain, editLevel == 2);
    set(CommandGroup::PropertyMain, true);
    set(CommandGroup::EntryCommands, true);
    // Level 0 leaves EntryDelete and EntryRenamePopup as they were, and no level switches
    // EntryDelete off here; DisableEntryCommands or ApplyNoSelectionState does that.
    if (editLevel == 1 || editLevel == 2)
        set(CommandGroup::EntryDelete, true);
    if (editLevel == 2)
        set(CommandGroup::EntryRenamePopup, true);
    else if (editLevel == 1)
        set(CommandGroup::EntryRenamePopup, false);
    EntriesSelected = true;
}

void CommandState::ApplyArchiveKindState(ArchiveKindState kind)
{
    // Per kind: PlainConvertible gives Add and ToSfx, SfxConvertible gives Add and ToPlain,
    // AddableOnly gives Add alone, ReadOnlyConvertible gives ToSfx alone, and ReadOnly gives none
    // of the three.
    const bool add = kind != ArchiveKindState::ReadOnlyConvertible && kind != ArchiveKindState::ReadOnly;
    set(CommandGroup::Add, add);
    set(CommandGroup::RenameMain, true);
    set(CommandGroup::ToSfx, kind == ArchiveKindState::PlainConvertible || kind == ArchiveKindState::ReadOnlyConvertible);
    set(CommandGroup::ToPlain, kind == ArchiveKindState::SfxConvertible);
}

// Conversions go off while the contents list has the focus, and Add follows the edit level, with 1
// or 2 allowing it.
void CommandState::ContentsListFocused(int editLevel)
{
    set(CommandGroup::ToSfx, false);
    set(CommandGroup::ToPlain, false);
    set(CommandGroup::Selection, true);
    set(CommandGroup::Add, editLevel == 1 || editLevel == 2);
}

void CommandState::ArchiveOpened(bool listed)
{
    // ExtractAll is switched on only for a listed archive and never off here; ApplyNoArchiveState
    // turns it off.
    if (listed)
        set(CommandGroup::ExtractAll, true);
    set(CommandGroup::RenameMain, true);
    set(CommandGroup::PropertyMain, true);
    set(CommandGroup::ArchiveFile, true);
}

}  // namespace zb
