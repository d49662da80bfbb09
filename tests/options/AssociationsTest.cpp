// The eight association groups over the desktop's file-type database in a
// temporary XDG tree and the real settings file.

#include "core/ArchiveKinds.h"
#include "core/Associations.h"
#include "options/SettingKeys.h"
#include "platform/qt/IniSettingsBackend.h"
#include "platform/qt/XdgClassesRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zb {
namespace {

using Request = AssociationRequest;
// Indexes of association groups into the request and box arrays. Group 7 is also used below, as
// the group holding .7z.
constexpr int kLzh = 0, kTar = 3, kBga = 4, kRar = 5;

// Every module flag is true, so each group starts enabled unless a test clears one flag.
ArchiverAvailability AllModules()
{
    ArchiverAvailability a;
    a.HasUnlha32 = a.HasUnzip32 = a.HasCab32 = a.HasTar32 = a.HasBga32 = true;
    a.HasUnrar32 = a.HasUnrar = a.HasYz1 = a.Has7zip32 = true;
    return a;
}

// Each test gets its own temporary directory. classes() builds a new XdgClassesRoot over its
// config and data folders on every call, so each read sees what earlier roots wrote there.
class AssociationsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString &relative) const { return dir.filePath(relative); }
    XdgClassesRoot classes() const { return XdgClassesRoot(path(QStringLiteral("config")), path(QStringLiteral("data"))); }
    // An extension with no default reads as "(none)", which keeps it apart from any class name.
    QString defaultOf(const char *extension) const
    {
        return classes().value(QString::fromLatin1(extension), QString()).value_or(QStringLiteral("(none)"));
    }
    void setDefault(const char *extension, const char *className)
    {
        XdgClassesRoot root = classes();
        ASSERT_TRUE(root.setValue(QString::fromLatin1(extension), QString(), QString::fromLatin1(className)));
    }
    QString command() const
    {
        // The class's open command, read through a backslash-separated key path under the class.
        return classes().value(QStringLiteral("Zelkobar.Archive\\shell\\open\\command"), QString()).value_or(QString());
    }
    // Applies the requests with the fixture's settings and availability. The default program path
    // has no blanks in it.
    bool apply(std::array<Request, kAssociationGroupCount> requests, const QString &program = QStringLiteral("/opt/zelkobar/zelkobar"))
    {
        XdgClassesRoot root = classes();
        return ApplyAssociations(root, settings, available, requests, program);
    }
    static std::array<Request, kAssociationGroupCount> all(Request request)
    {
        std::array<Request, kAssociationGroupCount> requests;
        requests.fill(request);
        return requests;
    }
    // Only the one group gets request; every other group gets others, which is Clear unless given.
    static std::array<Request, kAssociationGroupCount> only(int group, Request request, Request others = Request::Clear)
    {
        auto requests = all(others);
        requests[group] = request;
        return requests;
    }

    QTemporaryDir dir;
    // The settings file lives under the temporary config folder, so remembered classes never leak
    // between tests.
    IniSettingsBackend settings{dir.filePath(QStringLiteral("config/Orva Software/Zelkobar.ini"))};
    ArchiverAvailability available = AllModules();
};

TEST_F(AssociationsTest, APreviousClassIsRememberedAndWrittenBackOnClear)
{
    // An existing default that Set must remember and Clear must bring back.
    setDefault(".lzh", "org.example.Unpacker");
    ASSERT_TRUE(apply(only(kLzh, Request::Set)));
    EXPECT_EQ(defaultOf(".lzh"), QStringLiteral("Zelkobar.Archive"));
    // OldValue[0] is where the .lzh extension's previous class is kept.
    EXPECT_EQ(Read(settings, keys::OldValue[0]), QStringLiteral("org.example.Unpacker"));
    // The file class opens a file by starting the program with its path.
    EXPECT_EQ(command(), QStringLiteral("/opt/zelkobar/zelkobar %f"));
    EXPECT_EQ(classes().value(QStringLiteral("Zelkobar.Archive"), QString()), QStringLiteral("Archive File"));
    EXPECT_EQ(classes().value(QStringLiteral("Zelkobar.Archive\\shell\\open"), QString()), QStringLiteral("Zelkobarで解凍"));

    // An extension that had no default: nothing is remembered for it, and an
    // earlier remembered value survives.
    Write(settings, keys::OldValue[14], QStringLiteral("earlier.7z.handler"));
    // Unchanged for the other groups leaves .lzh associated while only .7z is set.
    ASSERT_TRUE(apply(only(7, Request::Set, Request::Unchanged)));
    EXPECT_EQ(defaultOf(".7z"), QStringLiteral("Zelkobar.Archive"));
    EXPECT_EQ(Read(settings, keys::OldValue[14]), QStringLiteral("earlier.7z.handler"));

    // Clearing every group writes back each remembered class, including the one stored before any
    // Set.
    ASSERT_TRUE(apply(all(Request::Clear)));
    EXPECT_EQ(defaultOf(".lzh"), QStringLiteral("org.example.Unpacker"));
    EXPECT_EQ(defaultOf(".7z"), QStringLiteral("earlier.7z.handler"));
    // Clearing never removes the class.
    EXPECT_EQ(command(), QStringLiteral("/opt/zelkobar/zelkobar %f"));
}

TEST_F(AssociationsTest, ClearingAnExtensionThatHadNoPreviousClassLeavesItWithoutADefault)
{
    ASSERT_TRUE(apply(only(kLzh, Request::Set)));
    // With nothing remembered for .lzh, Clear removes the default instead of writing one.
    ASSERT_TRUE(apply(only(kLzh, Request::Clear)));
    EXPECT_EQ(defaultOf(".lzh"), QStringLiteral("(none)"));
    // Another handler's default is not ours to clear.
    setDefault(".zip", "org.example.Zipper");
    ASSERT_TRUE(apply(all(Request::Clear)));
    EXPECT_EQ(defaultOf(".zip"), QStringLiteral("org.example.Zipper"));
}

TEST_F(AssociationsTest, AGroupWithoutItsModulesIsDisabledAndLeftUntouched)
{
    // Each case removes one module through a member pointer and lists the group's extensions,
    // which already have another handler.
    struct Case {
        const char *name;
        int group;
        bool ArchiverAvailability::*missing;
        std::vector<const char *> extensions;
    };
    const Case cases[] = {
        {"Tar32 absent", kTar, &ArchiverAvailability::HasTar32, {".tar", ".tgz", ".tbz", ".taz", ".gz", ".bz2", ".z"}},
        {"Unrar.dll absent", kRar, &ArchiverAvailability::HasUnrar, {".rar"}},
        {"Unrar32.dll absent", kRar, &ArchiverAvailability::HasUnrar32, {".rar"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset first, so a flag cleared by an earlier case does not carry over.
        available = AllModules();
        available.*c.missing = false;
        for (const char *extension : c.extensions)
            setDefault(extension, "org.example.Other");
        // The group is disabled only because of the missing module: the same classes with all
        // modules enabled show it enabled.
        EXPECT_FALSE(ReadAssociationBoxes(classes(), available)[c.group].enabled);
        EXPECT_TRUE(ReadAssociationBoxes(classes(), AllModules())[c.group].enabled);
        // Setting a disabled group still reports success but changes none of its extensions.
        ASSERT_TRUE(apply(only(c.group, Request::Set)));
        for (const char *extension : c.extensions)
            EXPECT_EQ(defaultOf(extension), QStringLiteral("org.example.Other")) << extension;
        // Set by hand: the box shows it, and clearing it does not touch it either.
        setDefault(c.extensions.front(), "Zelkobar.Archive");
        // The box reflects the first extension even while its group is disabled.
        EXPECT_TRUE(ReadAssociationBoxes(classes(), available)[c.group].checked);
        ASSERT_TRUE(apply(all(Request::Clear)));
        EXPECT_EQ(defaultOf(c.extensions.front()), QStringLiteral("Zelkobar.Archive"));
    }
}

TEST_F(AssociationsTest, BoxesShowTheFirstExtensionOfAGroupAndBothOfBga)
{
    setDefault(".tar", "Zelkobar.Archive");  // the rest of the TAR family is not looked at
    setDefault(".gza", "Zelkobar.Archive");
    auto boxes = ReadAssociationBoxes(classes(), available);
    EXPECT_TRUE(boxes[kTar].checked);
    // BGA counts as checked only when both .gza and .bza point at the class; .gza alone is not
    // enough.
    EXPECT_FALSE(boxes[kBga].checked);
    EXPECT_FALSE(boxes[kLzh].checked);
    setDefault(".bza", "Zelkobar.Archive");
    EXPECT_TRUE(ReadAssociationBoxes(classes(), available)[kBga].checked);
    // Setting the TAR box associates the whole family.
    ASSERT_TRUE(apply(only(kTar, Request::Set, Request::Unchanged)));
    for (const char *extension : {".tar", ".tgz", ".tbz", ".taz", ".gz", ".bz2", ".z"})
        EXPECT_EQ(defaultOf(extension), QStringLiteral("Zelkobar.Archive")) << extension;
}

TEST_F(AssociationsTest, TheClassIsRewrittenOnlyWhenSomethingIsNewOrTheProgramHasMoved)
{
    ASSERT_TRUE(apply(only(kLzh, Request::Set)));
    XdgClassesRoot root = classes();
    // A hand edit to the class's own value acts as a marker: any rewrite of the class would put
    // "Archive File" back.
    ASSERT_TRUE(root.setValue(QStringLiteral("Zelkobar.Archive"), QString(), QStringLiteral("edited by hand")));
    // Unchanged boxes, same program: the class is not written again.
    ASSERT_TRUE(apply(only(kLzh, Request::Set)));
    EXPECT_EQ(classes().value(QStringLiteral("Zelkobar.Archive"), QString()), QStringLiteral("edited by hand"));
    // Moved (to a folder with a blank in its name): the class gets the new command.
    ASSERT_TRUE(apply(only(kLzh, Request::Set), QStringLiteral("/home/u/my apps/zelkobar")));
    // A program path with a blank is quoted in the command; the earlier path without one was not.
    EXPECT_EQ(command(), QStringLiteral("\"/home/u/my apps/zelkobar\" %f"));
    EXPECT_EQ(classes().value(QStringLiteral("Zelkobar.Archive"), QString()), QStringLiteral("Archive File"));
}

TEST_F(AssociationsTest, AClassThatCannotBeWrittenIsAFailure)
{
    // config exists, but data is created as a plain file, so nothing can be written beneath it and
    // writing the class must fail.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("config"))));
    QFile blocker(path(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(apply(only(kLzh, Request::Set)));
    // Nothing newly associated: nothing to write, so no failure.
    EXPECT_TRUE(apply(all(Request::Clear)));
}

}  // namespace
}  // namespace zb
