#pragma once
// In-memory and scripted stand-ins for the desktop seams, and TestEnv, which
// bundles them with real temporary files into an Env.

#include "FakePrompts.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "platform/ClassesRoot.h"
#include "platform/Drives.h"
#include "platform/KeyboardState.h"
#include "platform/SettingsBackend.h"
#include "platform/SpecialFolders.h"
#include "platform/qt/QtTempFiles.h"

#include <QList>
#include <QMap>
#include <QTemporaryDir>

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
    mutable int calls = 0;

private:
    struct Scripted {
        QString prefix;
        QList<DriveState> states;
    };
    mutable QList<Scripted> scripted_;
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

class FakeKeyboard : public KeyboardState {
public:
    HeldModifiers heldModifiers() const override { return held; }
    HeldModifiers held;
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
    Env env{prompts, prompts, folders, drives, temp, settings, classes, archivers};
};

}  // namespace zb::test
