#pragma once
// The layout of the main window's panes, in 1/1440 inch: the folder tree on
// the left, the archive list above the contents list on the right, the two
// splitter handles between them. Pure arithmetic; the window applies it.

#include <QRectF>
#include <optional>

namespace zb {

inline constexpr double kToolbarHeight = 360;
inline constexpr double kTitleStripHeight = 345;
inline constexpr double kStatusBarHeight = 345;
inline constexpr double kSplitterThickness = 45;
inline constexpr double kMinimumTreeHeight = 3000;

struct PaneFrame {
    double windowWidth = 0;        // W: the outer width of the window
    double frameWidth = 120;       // outer width minus client width
    double clientHeight = 0;       // CH: below the menu bar
    bool toolbarVisible = true;
    bool maximised = false;
    double frameExtraHeight = 0;   // outer height minus client height
    double statusBarHeight = kStatusBarHeight;
};

struct PaneLayout {
    double splitX = 0;  // the vertical handle's left edge, clamped
    double splitY = 0;  // the horizontal handle's top edge, clamped
    double splitterTopLimit = 0;
    double splitterBottomLimit = 0;
    double titleBottom = 0;  // B: the bottom edge of the title strip
    QRectF tree, driveCombo, titleBox, archiveList, contentsList, handleX, handleY;
    // The window height that keeps the tree at its minimum height, in the
    // normal state; the current height when the tree was not raised.
    std::optional<double> windowHeight;
};

// Lays the panes out with the handles wanted at x and y; both come back
// clamped in the result. A rectangle may come out with a negative size in a
// very small window: such a size is not applied.
PaneLayout LayoutPanes(const PaneFrame &frame, double x, double y);

// Where the grey bar goes while a handle is dragged (looser than the layout's
// own limits, which apply on release).
double DragBarX(double wanted, double windowWidth);
double DragBarY(double wanted, double splitterTopLimit, double splitterBottomLimit);

}  // namespace zb
