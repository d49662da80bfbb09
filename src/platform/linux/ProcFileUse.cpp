#include "platform/linux/ProcFileUse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace zb {

namespace {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &) const = default;
};

bool IdOf(const QString &path, FileId *id)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

// The file is mapped into this process: "/proc/self/maps" names it.
bool MappedHere(const QString &procRoot, const FileId &id)
{
    QFile maps(procRoot + QStringLiteral("/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // Files under /proc report no size: read to the end, not up to a size.
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        FileId mapped;
        if (IdOf(QFile::decodeName(line.mid(slash).trimmed()), &mapped) && mapped == id)
            return true;
    }
    return false;
}

// Some process holds the file open: one of its descriptors leads to it.
bool OpenSomewhere(const QString &procRoot, const FileId &id)
{
    const QStringList processes = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        const QString fdFolder = procRoot + QLatin1Char('/') + pid + QStringLiteral("/fd");
        const QStringList fds = QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            FileId open;
            if (IdOf(fdFolder + QLatin1Char('/') + fd, &open) && open == id)
                return true;
        }
    }
    return false;
}

}  // namespace

bool ProcFileUse::inUse(const QString &path) const
{
    FileId id;
    if (!IdOf(path, &id))
        return false;
    return MappedHere(procRoot_, id) || OpenSomewhere(procRoot_, id);
}

}  // namespace zb
