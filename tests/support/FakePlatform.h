#pragma once
// In-memory and scripted stand-ins for the desktop seams, and TestEnv, which
// bundles them with real temporary files into an Env.

#include "FakePrompts.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/ModuleHost.h"
#include "core/ProgramState.h"
#include "platform/EventPump.h"
#include "platform/FileUse.h"
#include "platform/ModuleHostUi.h"
#include "platform/NameDialog.h"
#include "platform/ClassesRoot.h"
#include "platform/Drives.h"
#include "platform/KeyboardState.h"
#include "platform/SettingsBackend.h"
#include "platform/SpecialFolders.h"
#include "platform/qt/QtTempFiles.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <functional>

namespace zb::test {

class FakeSpecialFolders : public SpecialFolders {
public:
    QString path(SpecialFolder folder) const override { return paths.value(folder); }
    QString systemModuleFolder() const override { return systemModules; }
    QString userModuleFolder() const override { return userModules; }
    QString programFolder() const override { return program; }

    QMap<SpecialFolder, QString> paths;
    QString systemModules, userModules, program;
};

// Every path is on a ready fixed drive unless a path prefix is scripted; a
// scripted prefix can answer a sequence of states (one per call, the last
// one repeating).
class FakeDrives : public Drives {
public:
    DriveState driveOf(const QString &path) const override;
    void script(const QString &prefix, QList<DriveState> states) { scripted_.append({prefix, states}); }
    QStringList drives() const override { return driveList; }
    QString volumeName(const QString &drive) const override { return volumeNames.value(drive); }
    mutable int calls = 0;
    QStringList driveList{QStringLiteral("/")};
    QMap<QString, QString> volumeNames;

private:
    struct Scripted {
        QString prefix;
        QList<DriveState> states;
    };
    mutable QList<Scripted> scripted_;
};

class FakeKeyboard : public KeyboardState {
public:
    HeldModifiers heldModifiers() const override { return held; }
    HeldModifiers held;
};

class MemorySettings : public SettingsBackend {
public:
    std::optional<QString> value(const QString &key) const override;
    bool setValue(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    QMap<QString, QString> values;
};

class MemoryClassesRoot : public ClassesRoot {
public:
    std::optional<QString> value(const QString &subkey, const QString &valueName) const override;
    bool setValue(const QString &subkey, const QString &valueName, const QString &text) override;
    QMap<QString, QString> values;  // "subkey|valueName" -> text
    bool failWrites = false;
};


// Runs what the test hooks in at every pump; timers run when the test says.
class FakeEventPump : public EventPump {
public:
    void processEvents() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }
    void singleShot(int ms, std::function<void()> action) override { timers.append({ms, std::move(action)}); }
    int pumps = 0;
    std::function<void()> onPump;
    QList<QPair<int, std::function<void()>>> timers;
};

// A clock that moves only when told, or by step at every reading.
class FakeClock : public Clock {
public:
    qint64 milliseconds() const override
    {
        const qint64 now = now_;
        now_ += step;
        return now;
    }
    void advance(qint64 ms) { now_ += ms; }
    qint64 step = 0;

private:
    mutable qint64 now_ = 1000;
};

// Name dialog answers from a script; every showing is noted.
class FakeNameDialog : public NameDialog {
public:
    struct Shown {
        NameDialogMode mode;
        QString initialName;
        WindowHandle owner;
        bool topMost;
    };
    QString askName(NameDialogMode mode, const QString &initialName, WindowHandle owner, bool topMost) override
    {
        shown.append({mode, initialName, owner, topMost});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QStringList answers;
    QList<Shown> shown;
};

class FakeFileUse : public FileUse {
public:
    bool inUse(const QString &path) const override { return busy.contains(path); }
    QSet<QString> busy;
};

// The progress window and password dialog: reports are kept, the stop
// button is pressed at the report the test names, passwords are scripted.
class FakeHostUi : public ModuleHostUi {
public:
    bool showProgress(WindowHandle, const ProgressReport &report) override
    {
        reports.append(report);
        return stopAtReport < 0 || reports.size() < stopAtReport;
    }
    void hideProgress() override { ++hidden; }
    std::optional<QString> askPassword(WindowHandle, const QString &title, const QString &text) override
    {
        passwordRequests.append(title + QLatin1Char('|') + text);
        if (onPassword)
            onPassword();
        if (passwords.isEmpty())
            return std::nullopt;
        return passwords.takeFirst();
    }
    QList<ProgressReport> reports;
    int stopAtReport = -1;  // 1-based; -1: never
    int hidden = 0;
    QStringList passwords;
    QStringList passwordRequests;
    std::function<void()> onPassword;  // runs while the dialog is "up"
};

// An Env over the fakes, with a fresh temporary folder whose "desktop",
// "home" and three module folders exist.
struct TestEnv {
    TestEnv();
    QString folder(const QString &name) const { return root.path() + QLatin1Char('/') + name; }
    // Copies the recording module into the program folder under each roster
    // name (support files become plain files) and detects the roster.
    void installModules(const QStringList &fileNames);

    QTemporaryDir root;
    FakePrompts prompts;
    FakeSpecialFolders folders;
    FakeDrives drives;
    QtTempFiles temp;
    MemorySettings settings;
    MemoryClassesRoot classes;
    Archivers archivers;
    FakeKeyboard keyboard;
    FakeEventPump events;
    FakeClock clock;
    FakeNameDialog nameDialog;
    FakeFileUse fileUse;
    ProgramState state;
    FakeHostUi hostUi;
    ModuleHost host{hostUi, prompts, clock, state};
    Env env{prompts, prompts, folders, drives, temp, settings, classes, archivers,
            keyboard, events, clock, nameDialog, fileUse, state};
};

}  // namespace zb::test
