/*
 * Moves the window's state between the settings store and a WindowSettings value, one key at a
 * time through Read and Write with the keys of SettingKeys. Loading checks the window edges
 * against the screen extents it is given and cuts the recent run at its first gap. Saving chooses
 * what to write from the window's state.
 */
#include "window/WindowSettings.h"

#include "options/SettingKeys.h"

namespace zb {

WindowSettings LoadWindowSettings(const SettingsBackend &store, double screenWidth, double screenHeight)
{
    WindowSettings s;
    const double left = Read(store, keys::MainLeft);
    const double top = Read(store, keys::MainTop);
    // An edge not strictly inside (0, extent) becomes 0, so a saved negative or off-screen value
    // places the window at the screen's edge.
    s.left = (left > 0 && left < screenWidth) ? left : 0;
    s.top = (top > 0 && top < screenHeight) ? top : 0;
    s.width = Read(store, keys::MainWidth);
    s.height = Read(store, keys::MainHeight);
    // Reading stops at the first empty path, so the list stays an unbroken run even if later keys
    // still hold paths.
    for (size_t i = 0; i < s.recent.size(); ++i) {
        const QString path = Read(store, keys::RCFile[i]);
        if (path.isEmpty())
            break;
        s.recent[i] = path;
    }
    s.addList = Read(store, keys::mnuAddList);
    s.selType = Read(store, keys::mnuSelType);
    s.addRecent = Read(store, keys::AddRCFile);
    s.splitX = Read(store, keys::SplitX);
    s.splitY = Read(store, keys::SplitY);
    s.toolBar = Read(store, keys::ToolBar);
    s.viewEvery = Read(store, keys::ViewEvery);
    s.viewSelect = Read(store, keys::ViewSelect);
    return s;
}

void SaveWindowSettings(SettingsBackend &store, const WindowSettings &s, bool normalState)
{
    // Each write stands on its own: one that fails does not stop the rest.
    if (normalState) {
        // When the state is not normal, these keys are not written and keep their earlier stored
        // values.
        Write(store, keys::MainLeft, s.left);
        Write(store, keys::MainTop, s.top);
        Write(store, keys::MainWidth, s.width);
        Write(store, keys::MainHeight, s.height);
        Write(store, keys::SplitX, s.splitX);
        Write(store, keys::SplitY, s.splitY);
    }
    Write(store, keys::ToolBar, s.toolBar);
    Write(store, keys::ViewEvery, s.viewEvery);
    Write(store, keys::ViewSelect, s.viewSelect);
    // Slots after the first empty one are not written; their keys are deleted by RemoveRecent and
    // ClearRecent.
    for (size_t i = 0; i < s.recent.size() && !s.recent[i].isEmpty(); ++i)
        Write(store, keys::RCFile[i], s.recent[i]);
    Write(store, keys::mnuAddList, s.addList);
    Write(store, keys::mnuSelType, s.selType);
    Write(store, keys::AddRCFile, s.addRecent);
}

}  // namespace zb
