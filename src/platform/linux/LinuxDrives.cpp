/*
 * Answers the drive questions on Linux by reading the mount table and the file-system table afresh
 * on each call and matching paths to mount points by whole path components. driveOf takes the
 * deepest mounted or listed mount point that holds a path. A deeper fstab entry counts as a drive
 * waiting for its medium, and a path under a desktop media folder that no table knows counts as a
 * removable drive that is not plugged in. KindOf classifies an entry by file-system type, then by
 * device node and the block-device removable flag, then by where it is mounted. drives() filters
 * the mount table down to what a user would browse, and volumeName prefers the share, then the
 * label, then the device name.
 */
#include "LinuxDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStorageInfo>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace zb {

namespace {

// One line of the mount table or of the file-system table.
struct MountEntry {
    // Empty means the field was not an absolute path, and both parsers drop such entries.
    QString mountPoint;  // cleaned absolute path
    QString fsType;      // as written; the file-system table may list several, comma-separated
    QString source;      // the device or remote share
};

// An unreadable file gives an empty array, which parses to no entries rather than failing.
QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The kernel and fstab write blanks, tabs, newlines and backslashes in paths
// as three-digit octal escapes ("\040").
QString DecodeOctalEscapes(const QByteArray &field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    const auto octal = [](char x) { return x >= '0' && x <= '7'; };
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // Only a full three-digit escape is decoded; a backslash too close to the end is copied as
        // it is. Example: "\040" gives (0<<6)|(4<<3)|0 = 32, a blank.
        if (c == '\\' && i + 3 < field.size() && octal(field.at(i + 1))
            && octal(field.at(i + 2)) && octal(field.at(i + 3))) {
            bytes.append(char(((field.at(i + 1) - '0') << 6) | ((field.at(i + 2) - '0') << 3)
                              | (field.at(i + 3) - '0')));
            // Together with the loop's ++i this steps past the backslash and all three digits.
            i += 3;
            continue;
        }
        bytes.append(c);
    }
    // The bytes are decoded as local file-name bytes, the same way Qt decodes paths from the file
    // system.
    return QFile::decodeName(bytes);
}

// A mount point as a clean absolute path ("/" keeps its slash, others lose theirs).
QString CleanMountPoint(const QByteArray &field)
{
    const QString decoded = DecodeOctalEscapes(field);
    // fstab's "none" and "swap" in the mount-point column end up here as empty.
    if (!decoded.startsWith(QLatin1Char('/')))
        return {};
    // cleanPath drops trailing slashes and "." or ".." parts, so Holds and Lists compare one form:
    // "/mnt/usb/" becomes "/mnt/usb".
    return QDir::cleanPath(decoded);
}

// /proc/self/mountinfo: "36 35 98:0 /root /mnt opts [optional...] - fstype source superopts".
QList<MountEntry> ParseMountInfo(const QByteArray &text)
{
    QList<MountEntry> mounts;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields varies, so the "-" separator is searched from index 6, the
        // first field after the six fixed ones.
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (fields.size() < 5 || separator < 0)
            continue;
        MountEntry entry;
        entry.mountPoint = CleanMountPoint(fields.at(4));
        if (entry.mountPoint.isEmpty())
            continue;
        // A line cut short after the separator keeps an empty type or source.
        if (separator + 1 < fields.size())
            entry.fsType = DecodeOctalEscapes(fields.at(separator + 1));
        if (separator + 2 < fields.size())
            entry.source = DecodeOctalEscapes(fields.at(separator + 2));
        mounts.append(entry);
    }
    return mounts;
}

// /etc/fstab: "device mountpoint fstype options dump pass", blanks or tabs between.
QList<MountEntry> ParseFstab(const QByteArray &text)
{
    QList<MountEntry> entries;
    for (const QByteArray &rawLine : text.split('\n')) {
        // simplified() turns tabs and runs of blanks into single blanks, so split(' ') yields one
        // field per column.
        const QByteArray line = rawLine.simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        MountEntry entry;
        entry.source = DecodeOctalEscapes(fields.at(0));
        entry.mountPoint = CleanMountPoint(fields.at(1));  // "swap" and "none" are not paths
        if (fields.size() > 2)
            entry.fsType = DecodeOctalEscapes(fields.at(2));
        if (entry.mountPoint.isEmpty() || entry.fsType == QLatin1String("swap"))
            continue;
        entries.append(entry);
    }
    return entries;
}

// True when the mount point is the path or one of its whole-component parents.
bool Holds(const QString &mountPoint, const QString &path)
{
    if (mountPoint == QLatin1String("/"))
        return true;
    // The "/" check after the prefix keeps "/mnt/usb" from holding "/mnt/usb2". path.at() is only
    // reached when path is longer than the mount point.
    return path == mountPoint
        || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

// The deepest entry that holds the path; of stacked mounts on one point, the last.
const MountEntry *Deepest(const QList<MountEntry> &entries, const QString &path)
{
    const MountEntry *best = nullptr;
    for (const MountEntry &entry : entries) {
        // ">=" lets a later entry of equal length win, so of mounts stacked on one point the last
        // one listed is chosen.
        if (Holds(entry.mountPoint, path)
            && (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    }
    return best;
}

bool Lists(const QList<MountEntry> &entries, const QString &mountPoint)
{
    for (const MountEntry &entry : entries) {
        if (entry.mountPoint == mountPoint)
            return true;
    }
    return false;
}

// Where the desktop mounts a removable medium that holds the path:
// /media/<user>/<label> or /run/media/<user>/<label>, or /media/<label> when
// the system knows that folder as a mount point. Empty for other paths.
QString ExpectedMediaRoot(const QString &path, const QList<MountEntry> &mounts,
                          const QList<MountEntry> &fstab)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() >= 2 && parts.at(0) == QLatin1String("media")) {
        // For "/media/STICK/a.lzh" with "/media/STICK" in a table, that folder is the root.
        // Otherwise, with three parts or more, the second part is taken as the user:
        // "/media/user/STICK/a.lzh" gives "/media/user/STICK". Two unlisted parts give empty.
        const QString labelRoot = QStringLiteral("/media/") + parts.at(1);
        if (Lists(mounts, labelRoot) || Lists(fstab, labelRoot))
            return labelRoot;
        if (parts.size() >= 3)
            return labelRoot + QLatin1Char('/') + parts.at(2);
    } else if (parts.size() >= 4 && parts.at(0) == QLatin1String("run")
               && parts.at(1) == QLatin1String("media")) {
        // The /run/media form needs four parts: run, media, user, label.
        return QStringLiteral("/run/media/") + parts.at(2) + QLatin1Char('/') + parts.at(3);
    }
    return {};
}

bool IsNetworkFsType(const QString &type)
{
    // Matches one whole type; KindOf splits a comma list before calling.
    static constexpr const char *kNetwork[] = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs",
        "davfs", "fuse.davfs2", "afs", "ceph", "glusterfs", "9p",
    };
    for (const char *name : kNetwork) {
        if (type == QLatin1String(name))
            return true;
    }
    return false;
}

bool IsAnyOf(const QStringList &types, std::initializer_list<const char *> names)
{
    for (const QString &type : types) {
        for (const char *name : names) {
            if (type == QLatin1String(name))
                return true;
        }
    }
    return false;
}

// "sr0", "scd1", "cdrom", "dvdrw": names the system gives optical drives.
bool IsOpticalDeviceName(const QString &name)
{
    // A prefix followed by one or more digits and nothing else: "sr0" matches, "sr" and "sr0a" do
    // not.
    const auto numbered = [&name](QLatin1String prefix) {
        if (!name.startsWith(prefix) || name.size() == prefix.size())
            return false;
        for (qsizetype i = prefix.size(); i < name.size(); ++i) {
            if (!name.at(i).isDigit())
                return false;
        }
        return true;
    };
    return numbered(QLatin1String("sr")) || numbered(QLatin1String("scd"))
        || name == QLatin1String("cdrom") || name == QLatin1String("cdrw")
        || name == QLatin1String("dvd") || name == QLatin1String("dvdrw");
}

bool IsFloppyDeviceName(const QString &name)
{
    // "fd" must be followed by at least one digit and only digits: "fd0" matches, "fd" does not.
    if (name.size() < 3 || !name.startsWith(QLatin1String("fd")))
        return false;
    for (qsizetype i = 2; i < name.size(); ++i) {
        if (!name.at(i).isDigit())
            return false;
    }
    return true;
}

// The device node a source names: tags (UUID=...) through /dev/disk, and
// symbolic links (/dev/cdrom, /dev/disk/by-id/...) to their targets.
QString ResolveDevice(const QString &source)
{
    static constexpr std::pair<const char *, const char *> kTags[] = {
        {"UUID=", "/dev/disk/by-uuid/"},
        {"LABEL=", "/dev/disk/by-label/"},
        {"PARTUUID=", "/dev/disk/by-partuuid/"},
        {"PARTLABEL=", "/dev/disk/by-partlabel/"},
    };
    QString device = source;
    // A tag becomes its link folder plus the rest of the source: "UUID=1234" becomes
    // "/dev/disk/by-uuid/1234".
    for (const auto &[tag, folder] : kTags) {
        if (source.startsWith(QLatin1String(tag))) {
            device = QLatin1String(folder) + source.mid(qsizetype(qstrlen(tag)));
            break;
        }
    }
    // Shares and pseudo sources such as "tmpfs" or "host:/export" come back unchanged.
    if (!device.startsWith(QLatin1String("/dev/")))
        return device;
    // canonicalFilePath is empty when the node does not exist, and then the unresolved name is
    // kept.
    const QString target = QFileInfo(device).canonicalFilePath();
    return target.isEmpty() ? device : target;
}

// The whole disk of a block device name: "sdb1" -> "sdb", "mmcblk0p1" ->
// "mmcblk0", "nvme0n1p2" -> "nvme0n1"; a whole disk names itself.
QString DiskOf(const QString &name, const QString &sysBlockPath)
{
    const QDir sysBlock(sysBlockPath);
    // A whole disk has its own folder in the block-device folder.
    if (sysBlock.exists(name))
        return name;
    // Each partition is a folder inside its disk's folder.
    const QStringList disks = sysBlock.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &disk : disks) {
        if (QFileInfo::exists(sysBlock.filePath(disk + QLatin1Char('/') + name)))
            return disk;
    }
    // Name fallback when the folder does not say: strip trailing digits. "sdb1" gives "sdb". In
    // "mmcblk0p1" the stripped part ends in "p" after a digit, so "p" goes too, giving "mmcblk0".
    // A name of all digits or with no digits names itself.
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1).isDigit())
        --end;
    if (end == name.size() || end == 0)
        return name;
    // "<disk ending in a digit>p<number>"
    if (end >= 2 && name.at(end - 1) == QLatin1Char('p') && name.at(end - 2).isDigit())
        return name.left(end - 1);
    return name.left(end);
}

bool DiskIsRemovable(const QString &disk, const QString &sysBlockPath)
{
    const QByteArray flag =
        ReadWholeFile(sysBlockPath + QLatin1Char('/') + disk + QStringLiteral("/removable"));
    // A missing flag file reads as empty, so the disk counts as not removable.
    return flag.trimmed() == "1";
}

bool UnderMediaFolder(const QString &mountPoint)
{
    return mountPoint.startsWith(QLatin1String("/media/"))
        || mountPoint.startsWith(QLatin1String("/run/media/"));
}

struct Kind {
    DriveType type = DriveType::Unknown;
    bool floppy = false;
};

// The type is checked first, so a network or optical file system is classed by its type whatever
// its source is. A comma list counts as network when any one of its parts is.
Kind KindOf(const MountEntry &entry, const QString &sysBlockPath)
{
    const QStringList types = entry.fsType.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &type : types) {
        if (IsNetworkFsType(type))
            return {DriveType::Network, false};
    }
    if (IsAnyOf(types, {"iso9660", "udf"}))
        return {DriveType::CdRom, false};
    if (IsAnyOf(types, {"tmpfs", "ramfs"}))
        return {DriveType::RamDisk, false};

    const QString device = ResolveDevice(entry.source);
    const bool isDevice = device.startsWith(QLatin1String("/dev/"));
    if (isDevice) {
        const QString name = device.section(QLatin1Char('/'), -1);
        // The target's name and the source's own name are both tried, so "/dev/cdrom" counts as
        // optical even when its target's name is not one of the known ones.
        const QString sourceName = entry.source.section(QLatin1Char('/'), -1);
        if (IsFloppyDeviceName(name) || IsFloppyDeviceName(sourceName))
            return {DriveType::Removable, true};
        if (IsOpticalDeviceName(name) || IsOpticalDeviceName(sourceName))
            return {DriveType::CdRom, false};
        if (DiskIsRemovable(DiskOf(name, sysBlockPath), sysBlockPath))
            return {DriveType::Removable, false};
    }
    // Sources that are not device nodes, for example user-space file systems, count as removable
    // when they sit under a media folder.
    if (UnderMediaFolder(entry.mountPoint))
        return {DriveType::Removable, false};
    // The root counts as fixed even when it was added without a source.
    if (isDevice || entry.mountPoint == QLatin1String("/"))
        return {DriveType::Fixed, false};
    return {DriveType::Unknown, false};
}

}  // namespace

LinuxDrives::LinuxDrives()
    : LinuxDrives(QStringLiteral("/proc/self/mountinfo"), QStringLiteral("/etc/fstab"),
                  QStringLiteral("/sys/block"))
{
}

// A null probe is replaced by StorageReady, so m_ready can always be called.
LinuxDrives::LinuxDrives(QString mountInfoPath, QString fstabPath, QString sysBlockPath,
                         ReadyProbe ready)
    : m_mountInfoPath(std::move(mountInfoPath))
    , m_fstabPath(std::move(fstabPath))
    , m_sysBlockPath(std::move(sysBlockPath))
    , m_ready(ready ? std::move(ready) : ReadyProbe(StorageReady))
{
}

bool LinuxDrives::StorageReady(const QString &mountPoint)
{
    const QStorageInfo storage(mountPoint);
    return storage.isValid() && storage.isReady();
}

DriveState LinuxDrives::driveOf(const QString &path) const
{
    // A relative path gets the default state: no drive, not existing, not ready, Unknown.
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QString cleanPath = QDir::cleanPath(path);

    QList<MountEntry> mounts = ParseMountInfo(ReadWholeFile(m_mountInfoPath));
    const QList<MountEntry> fstab = ParseFstab(ReadWholeFile(m_fstabPath));
    // The root file system is always there, even when the table cannot be read.
    if (!Lists(mounts, QStringLiteral("/")))
        mounts.prepend(MountEntry{QStringLiteral("/"), QString(), QString()});

    const MountEntry *mounted = Deepest(mounts, cleanPath);
    const MountEntry *listed = Deepest(fstab, cleanPath);
    // Among the mount points that hold one path, a deeper one is always a longer string, so length
    // serves as depth.
    const qsizetype knownDepth = std::max(mounted->mountPoint.size(),
                                          listed ? listed->mountPoint.size() : 0);

    DriveState state;
    // A medium the desktop would mount at a folder nobody knows: not plugged in.
    const QString mediaRoot = ExpectedMediaRoot(cleanPath, mounts, fstab);
    // Example: "/media/user/STICK/a.lzh" with only "/" known gives knownDepth 1. mediaRoot
    // "/media/user/STICK" is longer, so the result is Removable with exists and ready false.
    if (mediaRoot.size() > knownDepth) {
        state.drive = mediaRoot;
        state.type = DriveType::Removable;
        return state;
    }

    // Listed to be mounted deeper than anything mounted: a drive without its medium.
    const bool waiting = listed && listed->mountPoint.size() > mounted->mountPoint.size();
    const MountEntry &entry = waiting ? *listed : *mounted;
    const Kind kind = KindOf(entry, m_sysBlockPath);
    state.drive = entry.mountPoint;
    state.exists = true;
    // The probe runs only for a mounted entry; a waiting drive is never ready.
    state.ready = !waiting && m_ready(entry.mountPoint);
    state.type = kind.type;
    state.floppy = kind.floppy;
    return state;
}

namespace {

// Mount points under these hold the system's own file systems, never a
// user's files.
bool SystemMountPoint(const QString &mountPoint)
{
    for (const char *prefix : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap", "/var/lib"}) {
        const QString p = QString::fromLatin1(prefix);
        // Desktop media mounted under a system prefix ("/run/media") stay visible.
        if (mountPoint == p || mountPoint.startsWith(p + QLatin1Char('/')))
            return !UnderMediaFolder(mountPoint);
    }
    return false;
}

bool ShownAsDrive(const MountEntry &entry, const QString &sysBlockPath)
{
    if (entry.mountPoint == QLatin1String("/"))
        return true;
    // Mount points that are not folders, such as files mounted over files, are dropped.
    if (SystemMountPoint(entry.mountPoint) || !QFileInfo(entry.mountPoint).isDir())
        return false;
    const Kind kind = KindOf(entry, sysBlockPath);
    if (kind.type == DriveType::Network || kind.type == DriveType::CdRom || kind.type == DriveType::Removable)
        return true;
    // RAM disks are shown only under the media folders or /mnt/, which leaves out tmpfs mounts
    // such as /tmp.
    if (kind.type == DriveType::RamDisk)
        return UnderMediaFolder(entry.mountPoint) || entry.mountPoint.startsWith(QLatin1String("/mnt/"));
    // Fixed entries need a device node. Unknown entries, such as overlay or user-space file
    // systems elsewhere, are never shown.
    return kind.type == DriveType::Fixed && ResolveDevice(entry.source).startsWith(QLatin1String("/dev/"));
}

}  // namespace

QStringList LinuxDrives::drives() const
{
    // The root is shown first even when the table cannot be read. contains() keeps a point with
    // stacked mounts from being listed twice.
    QStringList list{QStringLiteral("/")};
    const QList<MountEntry> mounts = ParseMountInfo(ReadWholeFile(m_mountInfoPath));
    for (const MountEntry &entry : mounts) {
        if (!list.contains(entry.mountPoint) && ShownAsDrive(entry, m_sysBlockPath))
            list.append(entry.mountPoint);
    }
    // Everything after the root is sorted as strings, so "/" stays in front.
    std::sort(list.begin() + 1, list.end());
    return list;
}

QString LinuxDrives::volumeName(const QString &drive) const
{
    const QList<MountEntry> mounts = ParseMountInfo(ReadWholeFile(m_mountInfoPath));
    for (const MountEntry &entry : mounts) {
        // Cleaning lets "/mnt/usb/" match. The first matching line of the table answers, so with
        // stacked mounts the earliest one is used.
        if (entry.mountPoint != QDir::cleanPath(drive))
            continue;
        // Shares are named by their source ("//server/share", "host:/export"). The split catches
        // comma lists of the four listed types, and IsNetworkFsType compares the type string whole
        // against the rest.
        if (IsAnyOf(entry.fsType.split(QLatin1Char(',')), {"cifs", "smb3", "nfs", "nfs4"}) || IsNetworkFsType(entry.fsType))
            return entry.source;
        const QStorageInfo storage(entry.mountPoint);
        if (storage.isValid() && !storage.name().isEmpty())
            return storage.name();
        // Last resort: the resolved device's file name ("sdb1"), which is empty for an empty
        // source.
        return ResolveDevice(entry.source).section(QLatin1Char('/'), -1);
    }
    return {};
}

}  // namespace zb
