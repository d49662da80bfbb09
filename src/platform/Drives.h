#pragma once
// The seam for "drives": on our platform, the mount points that hold paths.

#include <QString>
#include <QStringList>

namespace zb {

// Numbered as the drive-type table of the folder helpers expects.
enum class DriveType { Unknown = 0, Removable = 1, Fixed = 2, Network = 3, CdRom = 4, RamDisk = 5 };

struct DriveState {
    QString drive;           // the mount point (or where it would be mounted)
    bool exists = false;     // the mount point is known: mounted, or listed to be mounted
    bool ready = false;      // mounted and answering
    DriveType type = DriveType::Unknown;
    bool floppy = false;     // a removable drive that is a floppy disk drive
};

class Drives {
public:
    virtual ~Drives() = default;
    // The drive that holds (or would hold) an absolute path.
    virtual DriveState driveOf(const QString &path) const = 0;
    // The drives to show in the folder tree, in order: the root file system,
    // then the mount points of disks, media and network shares.
    virtual QStringList drives() const = 0;
    // The volume label of a drive, or what names it best (the device, the
    // share); empty when there is nothing.
    virtual QString volumeName(const QString &drive) const = 0;
};

}  // namespace zb
