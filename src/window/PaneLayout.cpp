/*
 * Computes every pane rectangle from the window's size and the wanted splitter positions. The
 * vertical handle x is clamped between a fixed left minimum and a reserve kept for the right
 * panes. The horizontal handle y is clamped between limits measured from the title strip and from
 * the status bar. In the normal state the tree is kept at its minimum height by reporting a taller
 * window height. The drag functions give looser bounds for the live bar, and LayoutPanes applies
 * its own limits once the handle is released.
 */
#include "window/PaneLayout.h"

namespace zb {

namespace {
constexpr double kMinimumSplitX = 1500;
constexpr double kRightPaneReserve = 1600;
constexpr double kSplitYMargin = 850;
}  // namespace

PaneLayout LayoutPanes(const PaneFrame &frame, double x, double y)
{
    PaneLayout out;
    const double w = frame.windowWidth;
    // b is 705 with the toolbar (360 + 345) and 345 without it, and every pane's top edge is
    // measured from it.
    const double b = (frame.toolbarVisible ? kToolbarHeight : 0) + kTitleStripHeight;
    out.titleBottom = b;

    // The right-hand bound wins in a window too narrow for both.
    if (x < kMinimumSplitX)
        x = kMinimumSplitX;
    // For example, with W = 2500, x is first raised to 1500 and then lowered to 900.
    if (x > w - kRightPaneReserve)
        x = w - kRightPaneReserve;

    const double listLeft = x + kSplitterThickness;
    // frameWidth is subtracted because W is the outer width, so the list ends at the client's
    // right edge.
    const double listWidth = w - (listLeft + frame.frameWidth);

    out.splitterTopLimit = b + kSplitYMargin;
    if (y < out.splitterTopLimit)
        y = out.splitterTopLimit;

    double statusHeight = frame.statusBarHeight;
    double treeHeight = 0;
    if (!frame.maximised) {
        statusHeight = kStatusBarHeight;
        // Worked example: with CH = 3000 and the toolbar shown, 3000 − 1050 gives 1950, which is
        // raised to 3000, so the window height becomes 4050 plus frameExtraHeight.
        treeHeight = frame.clientHeight - (b + statusHeight);
        if (treeHeight < kMinimumTreeHeight)
            treeHeight = kMinimumTreeHeight;
        out.windowHeight = b + treeHeight + statusHeight + frame.frameExtraHeight;
    } else {
        // When maximised, the frame's own status bar height is used, the tree is not raised and
        // windowHeight stays empty.
        treeHeight = frame.clientHeight - (b + statusHeight);
    }

    // The client height is the window's before it grows back, as the limit
    // is measured on the window as it stands.
    out.splitterBottomLimit = frame.clientHeight - (statusHeight + kSplitYMargin);
    // This check runs after the top limit, so if the limits cross in a short window the bottom one
    // wins. For example, CH = 2500 with the toolbar gives a bottom limit of 1305 against a top
    // limit of 1555.
    if (y > out.splitterBottomLimit)
        y = out.splitterBottomLimit;

    out.splitX = x;
    out.splitY = y;
    out.tree = QRectF(0, b, x, treeHeight);
    out.driveCombo = QRectF(0, 10, x, 0);  // height is the combo box's own
    out.titleBox = QRectF(listLeft, 10, listWidth, 300);
    out.archiveList = QRectF(listLeft, b, listWidth, y - b);
    out.contentsList = QRectF(listLeft, y + kSplitterThickness, listWidth,
                              b + treeHeight - (y + kSplitterThickness));
    out.handleX = QRectF(x, b, kSplitterThickness, treeHeight);
    out.handleY = QRectF(listLeft, y, listWidth, kSplitterThickness);
    return out;
}

double DragBarX(double wanted, double windowWidth)
{
    // The live bar stays 30 from the left and 200 from the right edge; if W is below 230, the
    // right-hand bound is the one returned.
    if (wanted < 30)
        return 30;
    if (wanted > windowWidth - 200)
        return windowWidth - 200;
    return wanted;
}

double DragBarY(double wanted, double splitterTopLimit, double splitterBottomLimit)
{
    // The bar may go up to 600 above the top limit and down to 780 below the bottom limit.
    if (wanted < splitterTopLimit - 600)
        return splitterTopLimit - 600;
    if (wanted > splitterBottomLimit + 780)
        return splitterBottomLimit + 780;
    return wanted;
}

}  // namespace zb
