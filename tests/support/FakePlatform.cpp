/*
 * Backs the desktop interfaces with in-memory maps and scripted drive answers, and builds TestEnv
 * on a fresh temporary folder. The constructor creates the subfolders and points the fake special
 * folders at them. installModules then fills the program folder and runs library detection over
 * it, so detection sees every file that was just written.
 */
#include "FakePlatform.h"

#include "Recorder.h"
#include "core/LibraryDetection.h"

#include <QDir>
#include <QFile>

namespace zb::test {

// The first scripted entry whose prefix starts the path answers, and entries with no states are
// skipped. With script("/mnt", {A, B}), calls return A, then B, then B again. Paths that match no
// entry get a ready fixed drive "/". calls counts every lookup, matched or not.
DriveState FakeDrives::driveOf(const QString &path) const
{
    ++calls;
    for (Scripted &entry : scripted_) {
        if (!path.startsWith(entry.prefix) || entry.states.isEmpty())
            continue;
        // A state is taken off the list only while more than one remains, so the last state keeps
        // answering.
        return entry.states.size() > 1 ? entry.states.takeFirst() : entry.states.first();
    }
    DriveState state;
    state.drive = QStringLiteral("/");
    state.exists = true;
    state.ready = true;
    state.type = DriveType::Fixed;
    return state;
}

std::optional<QString> MemorySettings::value(const QString &key) const
{
    const auto found = values.constFind(key);
    if (found == values.constEnd())
        return std::nullopt;
    return *found;
}

bool MemorySettings::setValue(const QString &key, const QString &value)
{
    values.insert(key, value);
    return true;
}

bool MemorySettings::remove(const QString &key)
{
    // QMap::remove returns how many entries it removed, so this is true only when the key existed.
    return values.remove(key) > 0;
}

std::optional<QString> MemoryClassesRoot::value(const QString &subkey, const QString &valueName) const
{
    // The key is built exactly as setValue builds it; both sides must stay in step.
    const auto found = values.constFind(subkey + QLatin1Char('|') + valueName);
    if (found == values.constEnd())
        return std::nullopt;
    return *found;
}

bool MemoryClassesRoot::setValue(const QString &subkey, const QString &valueName, const QString &text)
{
    // Simulates a refused registry write: nothing is stored and the caller sees failure.
    if (failWrites)
        return false;
    values.insert(subkey + QLatin1Char('|') + valueName, text);
    return true;
}

TestEnv::TestEnv()
{
    // Folder names here must match those passed to folder() below.
    for (const char *name : {"desktop", "home", "documents", "sendto", "system-modules", "user-modules", "program"})
        QDir(root.path()).mkpath(QString::fromLatin1(name));
    folders.paths[SpecialFolder::Desktop] = folder(QStringLiteral("desktop"));
    folders.paths[SpecialFolder::Home] = folder(QStringLiteral("home"));
    folders.paths[SpecialFolder::Documents] = folder(QStringLiteral("documents"));
    folders.paths[SpecialFolder::SendTo] = folder(QStringLiteral("sendto"));
    folders.systemModules = folder(QStringLiteral("system-modules"));
    folders.userModules = folder(QStringLiteral("user-modules"));
    folders.program = folder(QStringLiteral("program"));
    // This is done in the body because host is declared after archivers in TestEnv.
    archivers.setHost(&host);
}

}  // namespace zb::test

namespace zb::test {

void TestEnv::installModules(const QStringList &fileNames)
{
    for (const QString &name : fileNames) {
        // Any ".dll" name, in any case, gets a copy of the recording module. Other names become
        // small plain files, so detection finds them on disk.
        if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
            Recorder::Install(folders.program, name);
        } else {
            QFile file(folders.program + QLatin1Char('/') + name);
            if (file.open(QIODevice::WriteOnly))
                file.write("support file");
        }
    }
    // Detection runs last, after every file exists.
    DetectArchiverLibraries(archivers, folders);
}

}  // namespace zb::test
