#pragma once
// The network neighbourhood as this machine reaches it: the network shares
// mounted here (SMB and NFS), grouped by provider, workgroup and server.
// A share that is not mounted cannot be read, so it is not offered.

#include "platform/NetworkPlaces.h"

#include <QList>
#include <QString>

namespace zb {

struct NetworkMount {
    QString fsType;      // "cifs", "smb3", "nfs", "nfs4"
    QString source;      // "//host/share" or "host:/export"
    QString mountPoint;  // where it is read
};

class MountedNetworkPlaces : public NetworkPlaces {
public:
    // The mounts of the running system.
    MountedNetworkPlaces();
    // Given mounts and workgroup (tests).
    MountedNetworkPlaces(QList<NetworkMount> mounts, QString workgroup);

    QStringList enumerate(const NetworkContainer &container) const override;
    QString localFolder(const QString &networkPath) const override;

    static inline const QString kSmbProvider = QStringLiteral("Microsoft Windows Network");
    static inline const QString kNfsProvider = QStringLiteral("NFS Network");

private:
    struct Share {
        QString provider;
        QString host;
        QString name;
        QString mountPoint;
    };
    QList<NetworkMount> currentMounts() const;
    QList<Share> shares() const;
    QString domainOf(const QString &provider) const;

    bool fixed_ = false;
    QList<NetworkMount> mounts_;
    QString workgroup_;
};

}  // namespace zb
