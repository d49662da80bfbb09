// An extension associated as the options dialog does it, seen from the
// desktop's own tools: xdg-mime and gio name the program as the default,
// xdg-open starts it on an archive and it extracts as a drop does; cleared,
// the previous default is back.

#include "core/ArchiveKinds.h"
#include "core/Associations.h"
#include "platform/qt/IniSettingsBackend.h"
#include "platform/qt/XdgClassesRoot.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

namespace {

using zb::test::FilesBelow;
using zb::test::ProgramHome;
using zb::test::ProgramResult;
using zb::test::RunTool;

// Each test gets a fresh ProgramHome. SetUp installs a previous handler as the LZH default so the
// test can check that clearing the association brings it back.
class AssociationRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Only LZH's module is marked present, and requests[0] is the group the test sets or
        // clears.
        available.HasUnlha32 = true;
        // The desktop's previous handler, filed under the type's own name
        // (LZH's ".lzh" type is an alias of it).
        ASSERT_TRUE(home.write(QStringLiteral("data/applications/org.example.Unpacker.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Unpacker\nExec=true %f\n"
                               "MimeType=application/x-lha;\n"));
        // The default is filed for application/x-lha while the test queries
        // application/x-lzh-compressed, so both tools must resolve the alias to report it.
        ASSERT_TRUE(home.write(QStringLiteral("config/mimeapps.list"),
                               "[Default Applications]\napplication/x-lha=org.example.Unpacker.desktop;\n"));
    }

    // Runs a desktop tool in the home's environment and returns its trimmed standard output. A
    // non-zero exit is reported without stopping the test, along with the tool's error text.
    QString query(const QString &tool, const QStringList &arguments)
    {
        const ProgramResult r = home.runCommand(tool, arguments, home.environment());
        EXPECT_EQ(r.exitCode, 0) << tool.toStdString() << ": " << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }

    // The classes root and the settings file both sit inside the home's config and data folders,
    // so the association reaches only the test's own desktop files. Every group but the first is
    // cleared, and the result is whatever ApplyAssociations returns.
    bool apply(zb::AssociationRequest lzh)
    {
        zb::XdgClassesRoot classes(home.path(QStringLiteral("config")), home.path(QStringLiteral("data")));
        zb::IniSettingsBackend settings(home.path(QStringLiteral("config/Orva Software/Zelkobar.ini")));
        std::array<zb::AssociationRequest, zb::kAssociationGroupCount> requests;
        requests.fill(zb::AssociationRequest::Clear);
        requests[0] = lzh;
        return zb::ApplyAssociations(classes, settings, available, requests, QStringLiteral(ZELKOBAR_PROGRAM));
    }

    ProgramHome home;
    zb::ArchiverAvailability available;
};

TEST_F(AssociationRun, TheDesktopOpensAnAssociatedArchiveWithTheProgramAndGetsItsOldDefaultBack)
{
    const QString lzhType = QStringLiteral("application/x-lzh-compressed");
    // gio prints several lines for a type; only the first names the default application, so
    // section(…, 0, 0) keeps just that line.
    EXPECT_EQ(query(QStringLiteral("gio"), {QStringLiteral("mime"), lzhType}).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Default application for “application/x-lzh-compressed”: org.example.Unpacker.desktop"));

    ASSERT_TRUE(apply(zb::AssociationRequest::Set));
    EXPECT_EQ(query(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), lzhType}),
              QStringLiteral("Zelkobar.Archive.desktop"));
    EXPECT_EQ(query(QStringLiteral("gio"), {QStringLiteral("mime"), lzhType}).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Default application for “application/x-lzh-compressed”: Zelkobar.Archive.desktop"));

    // Opened from the desktop: the program extracts it to the desktop.
    ASSERT_TRUE(home.write(QStringLiteral("src/日本語/表.txt"), QByteArray("第一行\n").repeated(500)));
    ASSERT_TRUE(home.write(QStringLiteral("src/readme.txt"), "hello\r\n"));
    // jlha runs from inside src, so the archive stores the relative names readme.txt and the 日本語
    // folder. The 500 repeated lines give the packer something to compress.
    ASSERT_TRUE(RunTool(QStringLiteral("jlha"), {QStringLiteral("a"), home.path(QStringLiteral("書庫.lzh")),
                                                 QStringLiteral("readme.txt"), QStringLiteral("日本語")},
                        home.path(QStringLiteral("src"))));
    QProcessEnvironment environment = home.environment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));  // xdg-open opens only for a display
    // Lets the program start with no real display while xdg-open still sees one.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProgramResult opened =
        home.runCommand(QStringLiteral("xdg-open"), {home.path(QStringLiteral("書庫.lzh"))}, environment);
    EXPECT_EQ(opened.exitCode, 0) << opened.err.constData();
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("ref"))));
    // lhasa's extraction into ref is the reference. Comparing the keys first gives a readable
    // difference in names before the full comparison of contents.
    ASSERT_TRUE(RunTool(QStringLiteral("lhasa"), {QStringLiteral("xq"), home.path(QStringLiteral("書庫.lzh"))},
                        home.path(QStringLiteral("ref"))));
    // The program extracts into a desktop folder named after the archive without its extension.
    const auto extracted = FilesBelow(home.desktop() + QStringLiteral("/書庫"), true);
    EXPECT_EQ(extracted.keys(), FilesBelow(home.path(QStringLiteral("ref")), true).keys());
    EXPECT_TRUE(extracted == FilesBelow(home.path(QStringLiteral("ref")), true));

    // Cleared: the previous default is back, for both tools.
    ASSERT_TRUE(apply(zb::AssociationRequest::Clear));
    // After the clear, gio and xdg-mime must both name the earlier handler again.
    EXPECT_EQ(query(QStringLiteral("gio"), {QStringLiteral("mime"), lzhType}).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Default application for “application/x-lzh-compressed”: org.example.Unpacker.desktop"));
    EXPECT_EQ(query(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), lzhType}),
              QStringLiteral("org.example.Unpacker.desktop"));
}

}  // namespace
