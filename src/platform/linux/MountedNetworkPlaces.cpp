/*
 * Lists the SMB and NFS shares mounted on this machine as a four-level tree of provider, domain,
 * server and share, and maps a "\\host\share\sub" path back to a folder under that share's mount
 * point. currentMounts() supplies the raw mounts: either the fixed list given to the test
 * constructor, or the system's mounted volumes read afresh on each call. shares() parses each
 * mount's source into provider, host and share name. enumerate() and localFolder() both start from
 * that list, so a share unmounted between two calls is gone from both.
 */
#include "platform/linux/MountedNetworkPlaces.h"

#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>

namespace zb {

namespace {

// Returns the first workgroup value found in smb.conf, upper-cased, so "workgroup = home" gives
// "HOME"; an unreadable file or no such line gives "WORKGROUP".
QString ReadWorkgroup()
{
    QFile conf(QStringLiteral("/etc/samba/smb.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        // The key matches in any case, and the value is the first run of non-blank characters
        // after "=", so nothing after a following blank is captured.
        const QRegularExpression line(QStringLiteral("^\\s*workgroup\\s*=\\s*(\\S+)"),
                                      QRegularExpression::CaseInsensitiveOption);
        while (!conf.atEnd()) {
            const QRegularExpressionMatch m = line.match(QString::fromUtf8(conf.readLine()));
            if (m.hasMatch())
                return m.captured(1).toUpper();
        }
    }
    return QStringLiteral("WORKGROUP");
}

bool IsSmb(const QString &type)
{
    return type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs");
}

bool IsNfs(const QString &type)
{
    return type == QLatin1String("nfs") || type == QLatin1String("nfs4");
}

}  // namespace

MountedNetworkPlaces::MountedNetworkPlaces() = default;

MountedNetworkPlaces::MountedNetworkPlaces(QList<NetworkMount> mounts, QString workgroup)
    : fixed_(true), mounts_(std::move(mounts)), workgroup_(std::move(workgroup))
{
}

// Unless the test constructor fixed the mounts, they are read again on every call, so each
// enumerate() or localFolder() sees the mounts of that moment.
QList<NetworkMount> MountedNetworkPlaces::currentMounts() const
{
    if (fixed_)
        return mounts_;
    QList<NetworkMount> mounts;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString type = QString::fromLatin1(volume.fileSystemType());
        if (IsSmb(type) || IsNfs(type))
            mounts.append({type, QString::fromLocal8Bit(volume.device()), volume.rootPath()});
    }
    return mounts;
}

// Turns each mount into a Share and skips any whose source lacks the expected form. Sub-folder
// parts are joined with "_" so the name is a single component: "//srv/music/rock" gives host "srv"
// and name "music_rock".
QList<MountedNetworkPlaces::Share> MountedNetworkPlaces::shares() const
{
    QList<Share> list;
    for (const NetworkMount &mount : currentMounts()) {
        Share share;
        share.mountPoint = mount.mountPoint;
        if (IsSmb(mount.fsType)) {
            // "//host/share[/sub]"
            const QStringList parts = mount.source.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // A source without a leading "//", or without both a host and a share (such as
            // "//srv"), is skipped.
            if (!mount.source.startsWith(QLatin1String("//")) || parts.size() < 2)
                continue;
            share.provider = kSmbProvider;
            share.host = parts[0];
            share.name = parts.mid(1).join(QLatin1Char('_'));
        } else if (IsNfs(mount.fsType)) {
            // "host:/export/path"
            const qsizetype colon = mount.source.indexOf(QLatin1Char(':'));
            // A colon at position 0 (no host) or no colon at all (-1) makes the source unusable.
            if (colon <= 0)
                continue;
            share.provider = kNfsProvider;
            share.host = mount.source.left(colon);
            QString path = mount.source.mid(colon + 1);
            // Leading slashes are stripped and the rest is flattened with "_": "nas:/export/home"
            // gives "export_home", and "nas:/" gives "root", so the name is never empty.
            while (path.startsWith(QLatin1Char('/')))
                path.remove(0, 1);
            share.name = path.isEmpty() ? QStringLiteral("root") : path.replace(QLatin1Char('/'), QLatin1Char('_'));
        } else {
            continue;
        }
        list.append(share);
    }
    return list;
}

QString MountedNetworkPlaces::domainOf(const QString &provider) const
{
    // The SMB domain is the workgroup, reread from smb.conf on each call unless fixed. Every NFS
    // share falls under the one domain "NFS".
    if (provider == kSmbProvider)
        return fixed_ ? workgroup_ : ReadWorkgroup();
    return QStringLiteral("NFS");
}

// Answers one level of the tree per call, chosen by how much of the container is filled in. No
// provider lists the providers; a provider alone lists its domains; a provider with its domain as
// remote name lists servers as "\\host"; a provider with "\\host" lists that server's shares as
// "\\host\name". Remote names match in any case.
QStringList MountedNetworkPlaces::enumerate(const NetworkContainer &container) const
{
    QStringList names;
    // Keeps each name once, in first-seen order, since several shares on one host would otherwise
    // repeat that host.
    const auto add = [&names](const QString &name) {
        if (!names.contains(name))
            names.append(name);
    };
    for (const Share &share : shares()) {
        if (container.provider.isEmpty()) {
            add(share.provider);
        } else if (container.provider != share.provider) {
            continue;
        } else if (container.remoteName.isEmpty()) {
            add(domainOf(share.provider));
        } else if (container.remoteName.compare(domainOf(share.provider), Qt::CaseInsensitive) == 0) {
            add(QStringLiteral("\\\\") + share.host);
        } else if (container.remoteName.compare(QStringLiteral("\\\\") + share.host, Qt::CaseInsensitive) == 0) {
            add(QStringLiteral("\\\\") + share.host + QLatin1Char('\\') + share.name);
        }
    }
    return names;
}

// Uses the first share whose host and name match the first two components in any case, and appends
// the rest below its mount point: "\\srv\music_rock\a" with mount point "/mnt/m" gives
// "/mnt/m/a/". An empty result means no match or an unusable path.
QString MountedNetworkPlaces::localFolder(const QString &networkPath) const
{
    // "\\host\share\sub\..." -> the share's mount point and "sub/...".
    const QStringList parts = networkPath.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // A path not starting with "\\", or naming fewer than two components (such as "\\srv"), gives
    // nothing.
    if (!networkPath.startsWith(QLatin1String("\\\\")) || parts.size() < 2)
        return {};
    for (const Share &share : shares()) {
        if (share.host.compare(parts[0], Qt::CaseInsensitive) != 0
            || share.name.compare(parts[1], Qt::CaseInsensitive) != 0)
            continue;
        QString folder = share.mountPoint;
        for (const QString &component : parts.mid(2)) {
            // The whole path is refused when any component is "." or "..", or holds "/", which
            // would be read as more than the one folder it names.
            if (component == QLatin1String("..") || component == QLatin1String(".") || component.contains(QLatin1Char('/')))
                return {};
            folder += (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + component;
        }
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
    return {};
}

}  // namespace zb
