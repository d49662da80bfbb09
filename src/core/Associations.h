#pragma once
// The archive extensions opened by the program: eight groups, one check box
// each in the options dialog. An associated extension names the program's
// file class "Zelkobar.Archive", whose open command starts the program with
// the file's path as its only argument (a drop). The class an extension named
// before is remembered in the settings store and put back when the box is
// cleared.

#include <QString>
#include <QStringList>

#include <array>
#include <span>

namespace zb {

class ClassesRoot;
class SettingsBackend;
struct ArchiverAvailability;
struct TextKey;

inline constexpr char kArchiveClass[] = "Zelkobar.Archive";

struct AssociationGroup {
    const char *box;                         // the check box's name
    std::span<const char *const> extensions; // in the order handled
    std::span<const TextKey> previousKeys;   // one per extension
    bool (*available)(const ArchiverAvailability &);
};
inline constexpr int kAssociationGroupCount = 8;
const std::array<AssociationGroup, kAssociationGroupCount> &AssociationGroups();

struct AssociationBox {
    bool checked = false;
    bool enabled = false;
};

// The file class's open command for the program at programPath.
QString ProgramCommand(const QString &programPath);

// The boxes as the dialog shows them at load, in group order.
std::array<AssociationBox, kAssociationGroupCount> ReadAssociationBoxes(const ClassesRoot &classes,
                                                                        const ArchiverAvailability &available);

// What a box asks for at OK; Unchanged for a box in neither state.
enum class AssociationRequest { Clear, Set, Unchanged };

// Associates and clears the groups whose modules are present; writes the file
// class when an extension was newly associated or the program has moved.
// False only when a write of the file class failed.
bool ApplyAssociations(ClassesRoot &classes, SettingsBackend &settings, const ArchiverAvailability &available,
                       const std::array<AssociationRequest, kAssociationGroupCount> &requests,
                       const QString &programPath);

}  // namespace zb
