/*
 * Checks three Linux platform helpers against a controlled environment: folders derived from the
 * XDG variables, temporary files that follow TMPDIR, and reading the modifier keys held at start.
 * Each test changes environment variables only through EnvGuard, which records every variable's
 * previous state before changing it and puts all of them back in reverse order when it is
 * destroyed, so no test leaks its settings into the next. The objects under test are built after
 * the variables are set, and the temp-file test changes TMPDIR again afterwards to show that
 * createTempFile reads it on each call.
 */
#include "platform/linux/StartKeyboard.h"
#include "platform/qt/QtTempFiles.h"
#include "platform/qt/XdgSpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zb {
namespace {

// Sets environment variables for the lifetime of the guard.
class EnvGuard {
public:
    void set(const char *name, const QByteArray &value)
    {
        // Saving before every change, even a second change to the same name, lets the destructor
        // unwind to the very first value; wasSet tells an empty variable from an absent one, which
        // the value alone cannot.
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qunsetenv(name);
    }
    ~EnvGuard()
    {
        // Reverse order matters when one name was changed twice: its earliest saved state is
        // applied last and so wins.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> saved_;
};

TEST(XdgSpecialFolders, FollowTheXdgVariables)
{
    QTemporaryDir dir;
    EnvGuard env;
    env.set("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    env.set("HOME", QFile::encodeName(dir.path()));
    XdgSpecialFolders folders;
    // With XDG_DATA_HOME at dir/data, both the user module folder and the SendTo folder must lie
    // under it, for example dir/data/applications.
    EXPECT_EQ(folders.userModuleFolder(), dir.filePath(QStringLiteral("data/zelkobar/archivers")));
    EXPECT_EQ(folders.path(SpecialFolder::SendTo), dir.filePath(QStringLiteral("data/applications")));
    EXPECT_EQ(folders.path(SpecialFolder::Home), dir.path());
    // Only loose checks for these two, since the test sets no variable that pins them.
    EXPECT_FALSE(folders.path(SpecialFolder::Desktop).isEmpty());
    EXPECT_TRUE(folders.systemModuleFolder().endsWith(QLatin1String("/zelkobar")));
    // The program folder is where this test program lives.
    EXPECT_TRUE(QFileInfo(folders.programFolder()).isDir());
    // zb_platform_tests is the name this test binary is expected to have.
    EXPECT_TRUE(QFileInfo::exists(folders.programFolder() + QStringLiteral("/zb_platform_tests")));
}

TEST(QtTempFiles, CreatesFreshFilesInTheTemporaryFolder)
{
    QTemporaryDir dir;
    EnvGuard env;
    env.set("TMPDIR", QFile::encodeName(dir.path()));
    QtTempFiles temp;
    EXPECT_EQ(temp.tempFolder(), dir.path());
    const QString a = temp.createTempFile(QStringLiteral(".tmp"));
    const QString b = temp.createTempFile(QStringLiteral(".tmp"));
    // Two calls with the same suffix must give two distinct names, each an empty file that already
    // exists.
    EXPECT_NE(a, b);
    for (const QString &path : {a, b}) {
        EXPECT_TRUE(path.startsWith(dir.path() + QLatin1Char('/')));
        EXPECT_TRUE(path.endsWith(QLatin1String(".tmp")));
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(QFileInfo(path).size(), 0);
    }
    // Set after construction, this TMPDIR still governs the next call: a folder that does not
    // exist yields an empty string, not a path.
    env.set("TMPDIR", "/nonexistent-zelkobar");
    EXPECT_EQ(temp.createTempFile(QStringLiteral(".tmp")), QString());
}

TEST(StartKeyboard, OptionsStandForTheKeys)
{
    EnvGuard env;
    // With DISPLAY unset there is no X server to ask, so the held modifiers come only from the
    // options passed in; here the middle option stands for ctrl.
    env.unset("DISPLAY");
    const StartKeyboard none({}, true);
    EXPECT_FALSE(none.heldModifiers().shift || none.heldModifiers().ctrl || none.heldModifiers().alt);
    const StartKeyboard sfx({false, true, false}, true);
    EXPECT_TRUE(sfx.heldModifiers().ctrl);
    EXPECT_FALSE(sfx.heldModifiers().shift);
    // No display to ask: nothing held.
    const HeldModifiers x = StartKeyboard::QueryX11Modifiers();
    EXPECT_FALSE(x.shift || x.ctrl || x.alt);
    // Pointing at a display that cannot be opened must also give no held keys rather than an
    // error.
    env.set("DISPLAY", ":987");  // no such display: still nothing, and no failure
    const HeldModifiers y = StartKeyboard::QueryX11Modifiers();
    EXPECT_FALSE(y.shift || y.ctrl || y.alt);
}

}  // namespace
}  // namespace zb
