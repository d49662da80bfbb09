/*
 * Checks how LinuxDrives maps a path to its drive and that drive's state. Its inputs are a
 * kernel-style mount table, a file-system table and a block-device folder with removable flags,
 * all written into a temporary folder, plus a probe that tells whether a mount point answers. The
 * drive is the deepest mount point that is a prefix of the path on whole names. Entries listed
 * only in the file-system table exist but are not ready, and unknown folders under the media
 * folders become removable drives that are not plugged in. The last test reads the real system
 * tables instead.
 */
#include "platform/linux/LinuxDrives.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace zb {
namespace {

// A mount table, a file-system table and a block-device folder, as the
// kernel and the system write them.
constexpr char kMountInfo[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "23 22 0:5 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "30 22 8:17 / /media/u/USB rw,nosuid,nodev shared:300 - vfat /dev/sdb1 rw,uid=1000\n"
    "31 22 8:18 / /media/u/My\\040Disk rw,nosuid shared:301 - exfat /dev/sdb2 rw\n"
    "29 22 8:5 / /mnt/nfs rw - ext4 /dev/sda5 rw\n"  // covered by the share below
    "32 22 0:50 / /mnt/nfs rw,relatime shared:302 - nfs4 server:/export rw,vers=4.2\n"
    "33 22 0:51 / /mnt/share rw,relatime shared:303 - cifs //server/share rw\n"
    "34 22 0:52 / /tmp/ram rw,nosuid shared:304 - tmpfs tmpfs rw,size=1024k\n"
    "35 22 2:0 / /mnt/floppy rw shared:305 - vfat /dev/fd0 rw\n"
    "36 22 8:33 / /mnt/stick rw - ext4 /dev/sdc1 rw\n"
    "37 22 179:1 / /mnt/card rw - ext4 /dev/mmcblk0p1 rw\n"
    "38 22 259:2 / /mnt/enclosure rw - ext4 /dev/nvme0n1p2 rw\n"
    "39 22 259:3 / /data rw - xfs /dev/nvme1n1p1 rw\n"
    "40 22 11:0 / /mnt/disc rw - iso9660 /dev/sr1 ro\n";

// Comments, blank lines, swap entries and a "none" mount point sit among the real entries, which
// the parsing must skip. One line uses tabs and an octal-escaped space, which must decode to
// "/mnt/old disk".
constexpr char kFstab[] =
    "# /etc/fstab: static file system information.\n"
    "\n"
    "UUID=0a1b2c3d /               ext4    errors=remount-ro 0       1\n"
    "UUID=0f0e0d0c none            swap    sw              0       0\n"
    "/swapfile     swap            swap    defaults        0       0\n"
    "/dev/sr0      /media/cdrom0   udf,iso9660 user,noauto 0       0\n"
    "server:/backup /mnt/backup    nfs     noauto          0       0\n"
    "\t/dev/sdz1\t/mnt/old\\040disk\text4\tnoauto\t0\t0\n"
    "/dev/sr1      /mnt/disc       auto    user,noauto     0       0\n";

// The expected drive string, whether it exists and is ready, its type, and whether it is a floppy.
struct Case {
    const char *path;
    const char *drive;
    bool exists;
    bool ready;
    DriveType type;
    bool floppy;
};

class LinuxDrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ASSERT stops the setup, and with it the test, when the temporary folder cannot be
        // used.
        ASSERT_TRUE(dir.isValid());
        write(QStringLiteral("mountinfo"), kMountInfo);
        write(QStringLiteral("fstab"), kFstab);
        // sdc1 and mmcblk0p1 are found by name; nvme0n1p2 inside its disk's folder.
        write(QStringLiteral("block/sda/removable"), "0\n");
        write(QStringLiteral("block/sdb/removable"), "1\n");
        write(QStringLiteral("block/sdc/removable"), "1\n");
        write(QStringLiteral("block/mmcblk0/removable"), "1\n");
        write(QStringLiteral("block/nvme0n1/removable"), "1\n");
        write(QStringLiteral("block/nvme0n1/nvme0n1p2/partition"), "2\n");
        write(QStringLiteral("block/nvme1n1/removable"), "0\n");
        write(QStringLiteral("block/sr1/removable"), "1\n");
    }

    // Creates the parent folders first. `mode` is added to WriteOnly, so a test can pass Append to
    // extend the mount table later.
    void write(const QString &name, const QByteArray &text, QIODevice::OpenMode mode = {})
    {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
        ASSERT_EQ(file.write(text), text.size());
    }

    LinuxDrives drives() const
    {
        // Every fake mount answers except the share whose server is away.
        return LinuxDrives(dir.filePath(QStringLiteral("mountinfo")),
                           dir.filePath(QStringLiteral("fstab")),
                           dir.filePath(QStringLiteral("block")),
                           [](const QString &mountPoint) { return mountPoint != "/mnt/share"; });
    }

    QTemporaryDir dir;
};

void Expect(const DriveState &state, const Case &c)
{
    // Tags each failure with the path of the case being checked.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(state.drive, QString::fromUtf8(c.drive));
    EXPECT_EQ(state.exists, c.exists);
    EXPECT_EQ(state.ready, c.ready);
    EXPECT_EQ(state.type, c.type);
    EXPECT_EQ(state.floppy, c.floppy);
}

TEST_F(LinuxDrivesTest, FindsTheDriveOfEachPath)
{
    using enum DriveType;
    // Worked cases: "/home/u/../../media/u/USB/a.lzh" is cleaned first and lands on the USB mount.
    // "/media/u" lies above that mount and falls to "/". "/mnt/share" is mounted, but the probe
    // fails, so it is not ready. The mount on /dev/fd0 is the only floppy. A relative or empty
    // path gives an empty drive.
    const Case cases[] = {
        {"/home/u/a.lzh", "/", true, true, Fixed, false},
        {"/", "/", true, true, Fixed, false},
        {"/home/u/../../media/u/USB/a.lzh", "/media/u/USB", true, true, Removable, false},
        {"/media/u/USB", "/media/u/USB", true, true, Removable, false},
        {"/media/u/USB/dir/a.lzh", "/media/u/USB", true, true, Removable, false},
        // Not under /media/u/USB: a stick of its own, not plugged in.
        {"/media/u/USB2/a.lzh", "/media/u/USB2", false, false, Removable, false},
        {"/media/u/STICK/dir/a.lzh", "/media/u/STICK", false, false, Removable, false},
        {"/run/media/u/CARD/a.lzh", "/run/media/u/CARD", false, false, Removable, false},
        {"/media/u", "/", true, true, Fixed, false},
        {"/media/u/My Disk/a b.lzh", "/media/u/My Disk", true, true, Removable, false},
        // Listed but not mounted: a drive without its medium.
        {"/media/cdrom0/setup/a.lzh", "/media/cdrom0", true, false, CdRom, false},
        {"/mnt/backup/a.lzh", "/mnt/backup", true, false, Network, false},
        {"/mnt/old disk/a.lzh", "/mnt/old disk", true, false, Fixed, false},
        // Listed and mounted: the mount table speaks.
        {"/mnt/disc/a.lzh", "/mnt/disc", true, true, CdRom, false},
        {"/mnt/nfs/a.lzh", "/mnt/nfs", true, true, Network, false},
        {"/mnt/nfsdata/a.lzh", "/", true, true, Fixed, false},
        {"/mnt/share/a.lzh", "/mnt/share", true, false, Network, false},
        {"/tmp/ram/a.lzh", "/tmp/ram", true, true, RamDisk, false},
        {"/mnt/floppy/a.lzh", "/mnt/floppy", true, true, Removable, true},
        {"/mnt/stick/a.lzh", "/mnt/stick", true, true, Removable, false},
        {"/mnt/card/a.lzh", "/mnt/card", true, true, Removable, false},
        {"/mnt/enclosure/a.lzh", "/mnt/enclosure", true, true, Removable, false},
        {"/data//a.lzh", "/data", true, true, Fixed, false},
        {"/proc/1/status", "/proc", true, true, Unknown, false},
        {"a.lzh", "", false, false, Unknown, false},
        {"", "", false, false, Unknown, false},
    };
    // One object serves every case, so lookups do not change its state.
    const LinuxDrives linuxDrives = drives();
    for (const Case &c : cases)
        Expect(linuxDrives.driveOf(QString::fromUtf8(c.path)), c);
}

TEST_F(LinuxDrivesTest, SeesMediaPluggedInAfterStart)
{
    const LinuxDrives linuxDrives = drives();
    const QString path = QStringLiteral("/media/u/STICK/a.lzh");
    Expect(linuxDrives.driveOf(path),
           {"/media/u/STICK/a.lzh", "/media/u/STICK", false, false, DriveType::Removable, false});
    // driveOf reads the mount table again on each call: a line appended after the object was built
    // makes the same stick exist and be ready.
    write(QStringLiteral("mountinfo"),
          "41 22 8:49 / /media/u/STICK rw - vfat /dev/sdd1 rw\n", QIODevice::Append);
    Expect(linuxDrives.driveOf(path),
           {"/media/u/STICK/a.lzh", "/media/u/STICK", true, true, DriveType::Removable, false});
}

TEST(LinuxDrivesSystemTest, RootAndTempFolderAreReady)
{
    // Built without paths, the object reads the running system's tables.
    const LinuxDrives drives;
    for (const QString &path : {QStringLiteral("/"), QDir::tempPath()}) {
        SCOPED_TRACE(path.toStdString());
        const DriveState state = drives.driveOf(path);
        EXPECT_TRUE(state.exists);
        EXPECT_TRUE(state.ready);
        EXPECT_TRUE(state.drive.startsWith(QLatin1Char('/')));
        // The drive must be the path itself, the root, or a prefix that ends where a '/' follows
        // in the path.
        EXPECT_TRUE(path == state.drive || state.drive == "/"
                    || path.startsWith(state.drive + QLatin1Char('/')));
    }
    EXPECT_EQ(drives.driveOf(QStringLiteral("/")).drive, QStringLiteral("/"));
}

}  // namespace
}  // namespace zb
