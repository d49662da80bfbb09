/*
 * Builds a throwaway home folder for running the program in isolation, and runs processes against
 * it. The ProgramHome constructor lays out Desktop, a settings folder and a module folder inside a
 * temporary folder, and path, write and setting fill that tree. environment points HOME and the
 * XDG folders into it and strips every display and desktop-session variable, and run starts the
 * program with that environment through runCommand. RunTool runs setup and reference tools, adding
 * a test failure when they fail, and FilesBelow reads a tree into a map so two trees can be
 * compared.
 */
#include "ProgramUnderTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace zb::test {

ProgramHome::ProgramHome()
{
    // These are the folders that environment() points the program at.
    for (const char *folder : {"Desktop", "config/Orva Software", "data/zelkobar/archivers"})
        QDir(root_.path()).mkpath(QString::fromLatin1(folder));
}

QString ProgramHome::path(const QString &relative) const
{
    // An empty relative path gives the root itself; anything else is joined below it.
    return relative.isEmpty() ? root_.path() : root_.filePath(relative);
}

bool ProgramHome::write(const QString &relative, const QByteArray &bytes) const
{
    const QString file = path(relative);
    // The parent folders are made first, so a nested path needs no earlier mkpath.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // A short write counts as a failure, just like a failed open.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

bool ProgramHome::setting(const QString &lines) const
{
    // The whole file is rewritten, so each call discards earlier settings; the group header is put
    // in front of the given lines.
    return write(QStringLiteral("config/Orva Software/Zelkobar.ini"), "[Zelkobar]\n" + lines.toUtf8() + "\n");
}

QProcessEnvironment ProgramHome::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables the program finds no display and no desktop session of the host.
    // With XDG_DESKTOP_DIR removed, its desktop falls back to Desktop under HOME.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZB_RECORDER_LOG", "ZB_RECORDER_SCRIPT",
                             "XDG_DESKTOP_DIR", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path());
    return environment;
}

ProgramResult ProgramHome::run(const QStringList &arguments, const QString &workingFolder) const
{
    return runCommand(QStringLiteral(ZELKOBAR_PROGRAM), arguments, environment(), workingFolder);
}

ProgramResult ProgramHome::runCommand(const QString &program, const QStringList &arguments,
                                      const QProcessEnvironment &environment, const QString &workingFolder) const
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingFolder.isEmpty() ? path() : workingFolder);
    process.start(program, arguments);
    ProgramResult result;
    // The limit is 120 seconds. On timeout the process is killed and the default result comes
    // back: exit code -1, CrashExit, empty output.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.status = process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

bool RunTool(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // Standard output is discarded so a chatty tool cannot fill the pipe; standard error is kept
    // for the failure message.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(120000)) {
        process.kill();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return false;
    }
    // A crash and a nonzero exit code both count as failure.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QMap<QString, QByteArray> FilesBelow(const QString &root, bool withFolders)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to root, so trees at different roots compare equal.
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            if (withFolders)
                files.insert(relative + QLatin1Char('/'), {});
            continue;
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(relative, file.readAll());
    }
    return files;
}

}  // namespace zb::test
