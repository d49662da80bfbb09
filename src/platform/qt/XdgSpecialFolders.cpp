/*
 * Maps the program's special folders onto Qt's per-user standard locations, and adds a module
 * folder fixed when building and the folder of the running executable. Only the program folder is
 * worked out once, in the constructor, from the /proc/self/exe link with links resolved, so it
 * names the real executable's folder even when the program is started through a link. Every other
 * path is looked up again on each call.
 */
#include "XdgSpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef ZELKOBAR_SYSTEM_MODULE_DIR
// Used only when the build does not define the folder itself.
#define ZELKOBAR_SYSTEM_MODULE_DIR "/usr/local/lib/zelkobar"
#endif

namespace zb {

XdgSpecialFolders::XdgSpecialFolders()
{
    // Known without an application object, so a drop needs none.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    programFolder_ = QFileInfo(self.canonicalFilePath()).absolutePath();
}

QString XdgSpecialFolders::path(SpecialFolder folder) const
{
    switch (folder) {
    case SpecialFolder::Desktop:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case SpecialFolder::Documents:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case SpecialFolder::SendTo:
        return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    case SpecialFolder::Home:
        return QDir::homePath();
    }
    // Reached only for a value outside the four cases above, and gives an empty path.
    return {};
}

QString XdgSpecialFolders::systemModuleFolder() const
{
    return QStringLiteral(ZELKOBAR_SYSTEM_MODULE_DIR);
}

QString XdgSpecialFolders::userModuleFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/zelkobar/archivers");
}

QString XdgSpecialFolders::programFolder() const
{
    return programFolder_;
}

}  // namespace zb
