#pragma once
// The seam for the desktop's well-known folders.

#include <QString>

namespace zb {

enum class SpecialFolder {
    Desktop,       // the user's desktop folder
    Documents,     // the user's documents folder
    SendTo,        // where "send to" entries live: the user's applications folder
    Home,          // the user's home folder
};

class SpecialFolders {
public:
    virtual ~SpecialFolders() = default;
    // The folder's path without a trailing "/"; empty when the desktop has none.
    virtual QString path(SpecialFolder folder) const = 0;
    // The three folders searched for archiver modules, in the order of the
    // roster test: the system module folder, the user module folder, and the
    // folder that holds the program.
    virtual QString systemModuleFolder() const = 0;
    virtual QString userModuleFolder() const = 0;
    virtual QString programFolder() const = 0;
};

}  // namespace zb
