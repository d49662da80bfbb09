#pragma once
// The program's own small pictures, drawn in code: the toolbar buttons, the
// folder tree's fallbacks for drives and places, the file lists' fallbacks
// when the icon theme has nothing better, and the window icon. The 16-pixel
// pictures keep to the pixel grid so they stay sharp; pass the screen's
// device pixel ratio to get a pixmap with that many more pixels.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zb {

// Toolbar buttons, in the order they sit on the toolbar.
enum class ToolbarImage {
    Open, New, Sfx, ExtAll, Ext, SelectAll, Invert, Add, Del, Change, Setting, Help,
};
constexpr int kToolbarImageCount = 12;

// A 16x16 toolbar picture on a transparent background. Pure white is never
// used for meaning, so the picture also survives a white colour key.
QPixmap ToolbarPicture(ToolbarImage image, qreal dpr = 1);
const char *ToolbarImageKey(ToolbarImage image);

// Pictures of the folder tree.
enum class TreeImage {
    FdDrive, Removable, HardDisk, NetWorkDrv, CdDrive, Folder, OpenFolder,
    DeskTop, MyNet, NetProvider, NetDomain, NetComputer, MyCom,
};
constexpr int kTreeImageCount = 13;

const char *TreeImageKey(TreeImage image);
// The icon theme name to try before falling back to our own picture.
QString TreeThemeIconName(TreeImage image);
// Our own 16x16 picture, used when the theme has no such icon.
QPixmap TreeFallbackPicture(TreeImage image, qreal dpr = 1);

// 16x16 fallbacks for the file lists.
QPixmap GenericFilePicture(qreal dpr = 1);
QPixmap ExecutablePicture(qreal dpr = 1);
QPixmap ArchiveFilePicture(qreal dpr = 1);

// The window icon, with pixmaps from 16 to 256 pixels.
QIcon ProgramIcon();

}  // namespace zb
