#pragma once
// Drives on Linux: the mount point that holds a path. The mount table, the
// static file-system table and the block-device folder are read afresh on
// every question, because media come and go while the program runs.

#include "platform/Drives.h"

#include <functional>
#include <QString>

namespace zb {

class LinuxDrives : public Drives {
public:
    // Answers whether a mounted file system responds; given its mount point.
    using ReadyProbe = std::function<bool(const QString &mountPoint)>;

    // The running system: /proc/self/mountinfo, /etc/fstab and /sys/block.
    LinuxDrives();
    // Other tables (tests write their own); the probe defaults to StorageReady.
    LinuxDrives(QString mountInfoPath, QString fstabPath, QString sysBlockPath,
                ReadyProbe ready = StorageReady);

    DriveState driveOf(const QString &path) const override;
    QStringList drives() const override;
    QString volumeName(const QString &drive) const override;

    // True when QStorageInfo finds a valid, ready file system at the mount point.
    static bool StorageReady(const QString &mountPoint);

private:
    QString m_mountInfoPath;
    QString m_fstabPath;
    QString m_sysBlockPath;
    ReadyProbe m_ready;
};

}  // namespace zb
