#pragma once
// Special folders on an XDG desktop.

#include "platform/SpecialFolders.h"

namespace zb {

class XdgSpecialFolders : public SpecialFolders {
public:
    // The program folder is the folder of the running executable.
    XdgSpecialFolders();
    QString path(SpecialFolder folder) const override;
    QString systemModuleFolder() const override;   // <libdir>/zelkobar
    QString userModuleFolder() const override;     // $XDG_DATA_HOME/zelkobar/archivers
    QString programFolder() const override;

private:
    QString programFolder_;
};

}  // namespace zb
