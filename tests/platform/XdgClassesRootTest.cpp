/*
 * Tests XdgClassesRoot, which keeps registry-style class values in freedesktop files: extension
 * defaults go to mimeapps.list in the config folder, and class keys go to a desktop file in the
 * data folder's applications folder. The fixture gives every test a fresh QTemporaryDir holding
 * both folders, and root() builds instances on it, so several objects can share the same files.
 * read yields an empty array for a missing file and write creates parent folders first, so a test
 * can seed a list before building the object. Cases cover round trips, keeping the rest of an
 * existing list, alias names, installing a MIME package, escaping, refusals and write failures.
 */
#include "platform/qt/XdgClassesRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace zb {
namespace {

class XdgClassesRootTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString configHome() const { return dir.filePath(QStringLiteral("config")); }
    QString dataHome() const { return dir.filePath(QStringLiteral("data")); }
    QString mimeApps() const { return configHome() + QStringLiteral("/mimeapps.list"); }
    XdgClassesRoot root() const { return XdgClassesRoot(configHome(), dataHome()); }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void write(const QString &path, const QByteArray &text)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    QTemporaryDir dir;
};

TEST_F(XdgClassesRootTest, ExtensionDefaultRoundTrip)
{
    XdgClassesRoot classes = root();
    // Nothing is filed yet, so the lookup gives nullopt.
    EXPECT_EQ(classes.value(QStringLiteral(".lzh"), QString()), std::nullopt);

    ASSERT_TRUE(classes.setValue(QStringLiteral(".lzh"), QString(), QStringLiteral("Zelkobar.Archive")));
    EXPECT_EQ(classes.value(QStringLiteral(".lzh"), QString()), QStringLiteral("Zelkobar.Archive"));
    // Extension lookup ignores case: .LZH finds the entry written for .lzh.
    EXPECT_EQ(classes.value(QStringLiteral(".LZH"), QString()), QStringLiteral("Zelkobar.Archive"));
    // A class name is filed as name.desktop under the extension's MIME type, in a Default
    // Applications group created for the new list.
    EXPECT_EQ(read(mimeApps()),
              "[Default Applications]\napplication/x-lzh-compressed=Zelkobar.Archive.desktop;\n");

    // Empty text removes the entry rather than writing an empty one.
    ASSERT_TRUE(classes.setValue(QStringLiteral(".lzh"), QString(), QString()));
    EXPECT_EQ(classes.value(QStringLiteral(".lzh"), QString()), std::nullopt);
    EXPECT_FALSE(read(mimeApps()).contains("application/x-lzh-compressed"));
}

// A desktop session's own list, edited one entry at a time.
TEST_F(XdgClassesRootTest, EditsOneEntryAndKeepsTheRestOfTheList)
{
    // A list shaped like a desktop session's own: comments, blank lines, spaces around '=',
    // several desktop ids, and other groups that must survive unchanged.
    const QByteArray session =
        "# chosen in the file manager\n"
        "[Added Associations]\n"
        "application/zip=org.gnome.FileRoller.desktop;\n"
        "\n"
        "[Default Applications]\n"
        "application/zip = org.gnome.FileRoller.desktop;other.desktop;\n"
        "text/plain=org.gnome.TextEditor.desktop\n"
        "# keep this note\n"
        "\n"
        "[Removed Associations]\n"
        "application/x-lzh-compressed=ark.desktop;\n";
    // Each row expects the written file to equal the session text with before replaced by after.
    struct Edit {
        const char *extension;
        const char *text;
        const char *before;  // text replaced in the list ...
        const char *after;   // ... by this
    };
    // Rows: .zip is rewritten in its own place with spacing normalised; .lzh is appended after the
    // group's last entry, ahead of the trailing comment, leaving the Removed Associations line
    // alone; empty text deletes the .zip line; clearing .cab, which has no entry, leaves the file
    // byte for byte the same.
    const Edit edits[] = {
        {".zip", "Zelkobar.Archive", "application/zip = org.gnome.FileRoller.desktop;other.desktop;\n",
         "application/zip=Zelkobar.Archive.desktop;\n"},
        {".lzh", "Zelkobar.Archive", "text/plain=org.gnome.TextEditor.desktop\n",
         "text/plain=org.gnome.TextEditor.desktop\n"
         "application/x-lzh-compressed=Zelkobar.Archive.desktop;\n"},
        {".zip", "", "application/zip = org.gnome.FileRoller.desktop;other.desktop;\n", ""},
        {".cab", "", "", ""},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.extension + std::string(" = ") + edit.text);
        // Rewritten every pass so each edit starts from the same text.
        write(mimeApps(), session);
        XdgClassesRoot classes = root();
        // The first desktop id in the line is read without its .desktop suffix; the second id is
        // ignored.
        EXPECT_EQ(classes.value(QStringLiteral(".zip"), QString()), QStringLiteral("org.gnome.FileRoller"));
        ASSERT_TRUE(classes.setValue(QString::fromUtf8(edit.extension), QString(),
                                     QString::fromUtf8(edit.text)));
        QByteArray expected = session;
        expected.replace(edit.before, edit.after);
        EXPECT_EQ(read(mimeApps()), expected);
        const QString text = QString::fromUtf8(edit.text);
        EXPECT_EQ(classes.value(QString::fromUtf8(edit.extension), QString()),
                  text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    }
}

TEST_F(XdgClassesRootTest, AddsTheDefaultsGroupWhenTheListHasNone)
{
    // A CRLF list: the new group follows a blank line and keeps the file's CRLF endings.
    write(mimeApps(), "[Added Associations]\r\napplication/x-7z-compressed=ark.desktop;\r\n");
    XdgClassesRoot classes = root();
    ASSERT_TRUE(classes.setValue(QStringLiteral(".7z"), QString(), QStringLiteral("Zelkobar.Archive")));
    EXPECT_EQ(read(mimeApps()),
              "[Added Associations]\r\napplication/x-7z-compressed=ark.desktop;\r\n"
              "\r\n[Default Applications]\r\napplication/x-7z-compressed=Zelkobar.Archive.desktop;\r\n");
}

TEST_F(XdgClassesRootTest, MapsExtensionsToMimeTypes)
{
    // A leading dot is required ("lzh" maps to nothing), case is ignored (.TGZ), and unknown
    // extensions map to an empty string.
    const std::pair<const char *, const char *> cases[] = {
        {".lzh", "application/x-lzh-compressed"},
        {".TGZ", "application/x-compressed-tar"},
        {".bz2", "application/x-bzip2"},  // as file(1) names them: simple readers match names literally
        {".Z", "application/x-compress"},
        {".rar", "application/x-rar"},
        {".yz1", "application/x-yz1"},
        {".txt", "text/plain"},  // known to the MIME database
        {".zbnosuchtype", ""},
        {"lzh", ""},
    };
    for (const auto &[extension, mimeType] : cases)
        EXPECT_EQ(XdgClassesRoot::MimeTypeOfExtension(QString::fromUtf8(extension)),
                  QString::fromUtf8(mimeType)) << extension;

    XdgClassesRoot classes = root();
    // Refused: an extension with no known type, a named value on an extension key, and a class
    // name containing a slash.
    EXPECT_FALSE(classes.setValue(QStringLiteral(".zbnosuchtype"), QString(), QStringLiteral("A")));
    EXPECT_EQ(classes.value(QStringLiteral(".zbnosuchtype"), QString()), std::nullopt);
    EXPECT_FALSE(classes.setValue(QStringLiteral(".lzh"), QStringLiteral("Content Type"), QStringLiteral("A")));
    EXPECT_FALSE(classes.setValue(QStringLiteral(".lzh"), QString(), QStringLiteral("a/b")));
    // None of the refused writes may create the list.
    EXPECT_FALSE(QFile::exists(mimeApps()));
}

// A type's default may be filed under any of its names; it is read from
// whichever is there and written under one name, the others dropped.
TEST_F(XdgClassesRootTest, ATypeFiledUnderAnAliasIsReadAndReplacedAsOneEntry)
{
    // The default filed under the alias application/x-lha is read as the .lzh default.
    write(mimeApps(), "[Default Applications]\napplication/x-lha=other.desktop;\ntext/plain=edit.desktop;\n");
    XdgClassesRoot classes = root();
    EXPECT_EQ(classes.value(QStringLiteral(".lzh"), QString()), QStringLiteral("other"));
    ASSERT_TRUE(classes.setValue(QStringLiteral(".lzh"), QString(), QStringLiteral("Zelkobar.Archive")));
    // The alias line is dropped and the entry is rewritten under the canonical name at the end of
    // the group.
    EXPECT_EQ(read(mimeApps()),
              "[Default Applications]\ntext/plain=edit.desktop;\napplication/x-lzh-compressed=Zelkobar.Archive.desktop;\n");
    write(mimeApps(), "[Default Applications]\napplication/x-lha=other.desktop;\n");
    ASSERT_TRUE(classes.setValue(QStringLiteral(".lzh"), QString(), QString()));
    // Clearing removes the alias entry too, leaving the empty group header.
    EXPECT_EQ(read(mimeApps()), "[Default Applications]\n");
    EXPECT_EQ(classes.value(QStringLiteral(".lzh"), QString()), std::nullopt);
}

// GZA, BZA and YZ1 are unknown to the shared database: naming a default for
// one installs our package in the user's MIME folder and rebuilds it there.
TEST_F(XdgClassesRootTest, ADefaultForATypeTheDatabaseLacksInstallsOurMimePackage)
{
    XdgClassesRoot classes = root();
    ASSERT_TRUE(classes.setValue(QStringLiteral(".zip"), QString(), QStringLiteral("Zelkobar.Archive")));
    // No package is installed while the shared database already knows the type.
    EXPECT_FALSE(QFileInfo::exists(classes.userMimePackagePath()));  // the database knows ZIP
    ASSERT_TRUE(classes.setValue(QStringLiteral(".gza"), QString(), QStringLiteral("Zelkobar.Archive")));
    const QByteArray package = read(classes.userMimePackagePath());
    for (const char *type : {"application/x-gza", "application/x-bza", "application/x-yz1"})
        EXPECT_TRUE(package.contains(type)) << type;
    EXPECT_FALSE(package.contains("application/x-lzh-compressed"));  // the database has LZH
    // update-mime-database has made the user's database from it.
    const QByteArray globs = read(dataHome() + QStringLiteral("/mime/globs2"));
    EXPECT_TRUE(globs.contains("application/x-gza:*.gza")) << globs.constData();
    EXPECT_TRUE(globs.contains("application/x-yz1:*.yz1"));
}

TEST_F(XdgClassesRootTest, ClassValuesRoundTripThroughTheDesktopFile)
{
    // subkey is a backslash-separated key path as in the registry; line is the exact desktop file
    // line expected for it.
    struct Value {
        const char *subkey;
        const char *valueName;
        const char *text;
        const char *line;  // as the desktop file holds it
    };
    // Mapping: a class default becomes Name, DefaultIcon becomes Icon, shell\open\command becomes
    // Exec; other keys become X-Zelkobar-Key- plus the path with slashes, and a value name follows
    // a '-', so EditFlags on the class itself gives "X-Zelkobar-Key--EditFlags". Escaping: leading
    // and trailing spaces become \s, a backslash becomes \\, tab \t, CR \r, LF \n, while inner
    // spaces stay.
    const Value values[] = {
        {"Zelkobar.Archive", "", "Archive File", "Name=Archive File"},
        {"Zelkobar.Archive\\DefaultIcon", "", "/usr/share/zelkobar/archive.png,0",
         "Icon=/usr/share/zelkobar/archive.png,0"},
        {"Zelkobar.Archive\\shell\\open\\command", "", "\"/usr/bin/zelkobar\" \"%1\"",
         "Exec=\"/usr/bin/zelkobar\" \"%1\""},
        {"Zelkobar.Archive\\shell", "", "open", "X-Zelkobar-Key-shell=open"},
        {"Zelkobar.Archive\\shell\\open", "", "Zelkobarで解凍", "X-Zelkobar-Key-shell/open=Zelkobarで解凍"},
        {"Zelkobar.Archive", "EditFlags", "0", "X-Zelkobar-Key--EditFlags=0"},
        {"Zelkobar.Archive\\shell\\open", "Note", "  C:\\dir\\a b\tc\r\n ",
         "X-Zelkobar-Key-shell/open-Note=\\s\\sC:\\\\dir\\\\a b\\tc\\r\\n\\s"},
    };
    XdgClassesRoot classes = root();
    for (const Value &v : values)
        ASSERT_TRUE(classes.setValue(QString::fromUtf8(v.subkey), QString::fromUtf8(v.valueName),
                                     QString::fromUtf8(v.text))) << v.subkey;

    const QString desktopFile = dataHome() + QStringLiteral("/applications/Zelkobar.Archive.desktop");
    EXPECT_EQ(classes.desktopFilePath(QStringLiteral("Zelkobar.Archive")), desktopFile);
    const QString written = QString::fromUtf8(read(desktopFile));
    // Every written desktop file starts with these fixed lines, keeping the entry out of menus.
    EXPECT_TRUE(written.startsWith(
        QStringLiteral("[Desktop Entry]\nType=Application\nNoDisplay=true\nTerminal=false\n")))
        << written.toStdString();
    // A second object built on the same folders must read back every value from the files.
    const XdgClassesRoot reader = root();
    for (const Value &v : values) {
        SCOPED_TRACE(v.line);
        // Each expected line must stand whole on a line of its own.
        EXPECT_TRUE(written.contains(QLatin1Char('\n') + QString::fromUtf8(v.line) + QLatin1Char('\n')));
        EXPECT_EQ(reader.value(QString::fromUtf8(v.subkey), QString::fromUtf8(v.valueName)),
                  QString::fromUtf8(v.text));
    }
    // Key names compare without regard to case; absent keys and classes read as nothing.
    EXPECT_EQ(reader.value(QStringLiteral("Zelkobar.Archive\\Shell\\Open\\Command"), QString()),
              QStringLiteral("\"/usr/bin/zelkobar\" \"%1\""));
    EXPECT_EQ(reader.value(QStringLiteral("Zelkobar.Archive\\shell\\edit"), QString()), std::nullopt);
    EXPECT_EQ(reader.value(QStringLiteral("Zelkobar.Other"), QString()), std::nullopt);

    // A second write replaces the entry in place.
    ASSERT_TRUE(classes.setValue(QStringLiteral("Zelkobar.Archive"), QString(), QStringLiteral("書庫")));
    EXPECT_EQ(reader.value(QStringLiteral("Zelkobar.Archive"), QString()), QStringLiteral("書庫"));
    // Exactly one Name line remains after the rewrite.
    EXPECT_EQ(QString::fromUtf8(read(desktopFile)).count(QStringLiteral("\nName=")), 1);
}

TEST_F(XdgClassesRootTest, RefusesKeysThatAreNotPlainClassNames)
{
    // Refused: an empty key, a slash, "..", ".." inside a class name, an empty path part from a
    // doubled backslash, and a trailing backslash.
    const char *subkeys[] = {"", "a/b", "..", "x..y\\DefaultIcon", "Zelkobar.Archive\\\\shell",
                             "Zelkobar.Archive\\shell\\open\\command\\"};
    XdgClassesRoot classes = root();
    for (const char *subkey : subkeys) {
        SCOPED_TRACE(subkey);
        EXPECT_FALSE(classes.setValue(QString::fromUtf8(subkey), QString(), QStringLiteral("x")));
        EXPECT_EQ(classes.value(QString::fromUtf8(subkey), QString()), std::nullopt);
    }
    // A value name containing '=' is refused too.
    EXPECT_FALSE(classes.setValue(QStringLiteral("Zelkobar.Archive"), QStringLiteral("a=b"), QStringLiteral("x")));
    // No refused write may create the data folder.
    EXPECT_FALSE(QFileInfo::exists(dataHome()));
}

TEST_F(XdgClassesRootTest, FailsWhenTheFoldersCannotBeWritten)
{
    // Two ways to make writing fail: folders without write permission, and plain files standing
    // where the folders should be.
    enum class Block { ReadOnlyFolder, FileInTheWay };
    for (const Block block : {Block::ReadOnlyFolder, Block::FileInTheWay}) {
        SCOPED_TRACE(int(block));
        // Permission bits do not stop a process running as root, so that case cannot fail there
        // and is skipped.
        if (block == Block::ReadOnlyFolder && geteuid() == 0)
            continue;  // permissions do not stop root
        QTemporaryDir homes;
        ASSERT_TRUE(homes.isValid());
        const QString config = homes.filePath(QStringLiteral("config"));
        const QString data = homes.filePath(QStringLiteral("data"));
        if (block == Block::ReadOnlyFolder) {
            ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(data));
            for (const QString &folder : {config, data})
                ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // Files bearing the folder names make creating anything under them fail.
            write(config, "not a folder");
            write(data, "not a folder");
        }
        XdgClassesRoot classes(config, data);
        EXPECT_FALSE(classes.setValue(QStringLiteral(".lzh"), QString(), QStringLiteral("Zelkobar.Archive")));
        EXPECT_FALSE(classes.setValue(QStringLiteral("Zelkobar.Archive"), QString(), QStringLiteral("Archive File")));
        EXPECT_EQ(classes.value(QStringLiteral(".lzh"), QString()), std::nullopt);
        // Write permission is restored so QTemporaryDir can delete the folders.
        for (const QString &folder : {config, data})
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

}  // namespace
}  // namespace zb
