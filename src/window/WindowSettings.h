#pragma once
// The window's saved state: read when the window loads, written when it
// closes. Positions and sizes in 1/1440 inch.

#include <QString>
#include <array>

namespace zb {

class SettingsBackend;

struct WindowSettings {
    double left = 0, top = 0, width = 8800, height = 5670;
    double splitX = 2300, splitY = 2300;
    bool toolBar = true;      // "ﾂｰﾙ ﾊﾞｰ(&T)"
    bool viewEvery = true;    // "書庫を常に開く(&E)"
    bool viewSelect = true;   // "すべての書庫(&A)"; "LZH書庫(&L)" is its opposite
    bool addList = false;     // "開く書庫のみﾘｽﾄに追加(&L)"
    bool selType = false;     // "書庫形式指定(&F)"
    bool addRecent = true;    // "履歴に追加(&H)"
    std::array<QString, 8> recent;
};

// Reads the saved state; a left or top edge outside (0, screen extent) gives 0.
WindowSettings LoadWindowSettings(const SettingsBackend &store, double screenWidth, double screenHeight);

// Writes the state at close. The position, size and splitters only in the
// normal state (neither minimised nor maximised); the check marks and the
// recent list always, the recent slots up to the first empty one.
void SaveWindowSettings(SettingsBackend &store, const WindowSettings &settings, bool normalState);

}  // namespace zb
