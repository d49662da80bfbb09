#pragma once
// The recent archives of the File menu: eight slots, the most recent first,
// always an unbroken run from the first; paths compared without regard to
// case.

#include <QString>
#include <array>

namespace zb {

class SettingsBackend;

using RecentSlots = std::array<QString, 8>;

// Puts a path at the top. False when it already was (nothing changed).
bool AddToRecent(RecentSlots &recent, const QString &path);

// Removes slot index (0-based), the later ones moving up; the setting keys
// of recent left empty are deleted.
void RemoveRecent(RecentSlots &recent, int index, SettingsBackend &store);

// Empties every slot and deletes their keys.
void ClearRecent(RecentSlots &recent, SettingsBackend &store);

// The menu text of a path: drive, "...", the last folder and the name when
// that is shorter, every "&" doubled. drive is the mount point (or the
// network share) that holds the path.
QString RecentCaption(const QString &path, const QString &drive);

}  // namespace zb
