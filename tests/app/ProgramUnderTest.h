#pragma once
// The program run as a user runs it: a process with a home folder of its own
// (settings, module folder, desktop) and no display; and the reference tools
// that check what it made.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zb::test {

struct ProgramResult {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out, err;
};

// A temporary home: $HOME itself, with config/, data/ and Desktop/.
class ProgramHome {
public:
    ProgramHome();
    bool isValid() const { return root_.isValid(); }
    QString path(const QString &relative = {}) const;
    QString desktop() const { return path(QStringLiteral("Desktop")); }
    // Creates the file (and its folders).
    bool write(const QString &relative, const QByteArray &bytes) const;
    // Replaces the settings store with these lines of the [Zelkobar] group.
    bool setting(const QString &lines) const;
    // The program's environment: this home's folders, no display, no desktop session.
    QProcessEnvironment environment() const;
    // Runs the program with the arguments, from workingFolder (the home when empty).
    ProgramResult run(const QStringList &arguments, const QString &workingFolder = {}) const;
    // Runs another program (a desktop tool) in the given environment.
    ProgramResult runCommand(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment, const QString &workingFolder = {}) const;

private:
    QTemporaryDir root_;
};

// Runs a tool; true when it exits with 0 (a failure is added to the test).
bool RunTool(const QString &program, const QStringList &arguments, const QString &workingFolder = {});

// Every file below root by its relative path, with its bytes; folders too
// (as "path/" without bytes) when asked.
QMap<QString, QByteArray> FilesBelow(const QString &root, bool withFolders = false);

}  // namespace zb::test
