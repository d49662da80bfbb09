/*
 * Checks the settings layer in two parts: the text readers, writers and converters over an INI
 * file backend, and the typed key table built on them. Each backend is made on a file in a fresh
 * temporary folder. Values are written through the free functions, then read back by the same
 * object or by a second one on the same path, to see what reached the file. A default applies only
 * when a key is absent, not when it is stored empty or as text that is no number.
 */
#include "options/Settings.h"
#include "options/SettingKeys.h"

#include "FakePlatform.h"
#include "platform/qt/IniSettingsBackend.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace zb {
namespace {

TEST(Settings, ReadersGetTheirDefaultOnlyWhenTheKeyIsAbsent)
{
    QTemporaryDir dir;
    IniSettingsBackend store(dir.filePath(QStringLiteral("Zelkobar.ini")));
    EXPECT_EQ(ReadSetting(store, QStringLiteral("ExtOpt"), QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_TRUE(WriteSetting(store, QStringLiteral("ExtDir"), QString()));
    // ExtDir was written as an empty string, so the read returns empty and the passed default is
    // not used.
    EXPECT_EQ(ReadSetting(store, QStringLiteral("ExtDir"), QStringLiteral("/home/u/")), QString());
    // The number and bool readers fall back to their passed defaults for absent keys.
    EXPECT_EQ(ReadSettingNumber(store, QStringLiteral("CmpValueCab"), 18), 18);
    EXPECT_TRUE(ReadSettingBool(store, QStringLiteral("ToolBar"), true));
    EXPECT_FALSE(ReadSettingBool(store, QStringLiteral("mnuAddList"), false));
}

TEST(Settings, RoundTripsThroughTheIniFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zelkobar.ini"));
    // Each value needs care in an INI file: non-ASCII text with spaces, commas, semicolons and
    // '=', backslashes, or double quotes. Each must come back unchanged from a second object.
    const std::pair<const char *, const char *> values[] = {
        {"ArcDir", "/home/u/書庫 置き場/"},
        {"RCFile1", "/tmp/a, b; c=d.lzh"},
        {"ViewSelect", "False"},
        {"MainWidth", "8800.5"},
        {"OpenDir1", "\\\\MYCOM"},
        {"Quote", "say \"hi\""},
    };
    {
        // The inner scope ends the writing object before `reread` opens the same path.
        IniSettingsBackend store(path);
        for (const auto &[key, value] : values)
            EXPECT_TRUE(WriteSetting(store, QString::fromUtf8(key), QString::fromUtf8(value)));
    }
    IniSettingsBackend reread(path);
    for (const auto &[key, value] : values)
        EXPECT_EQ(ReadSetting(reread, QString::fromUtf8(key), QStringLiteral("default")), QString::fromUtf8(value)) << key;
    EXPECT_FALSE(ReadSettingBool(reread, QStringLiteral("ViewSelect"), true));
    // SettingToDouble keeps the fraction: the stored 8800.5 reads back as 8800.5.
    EXPECT_DOUBLE_EQ(SettingToDouble(ReadSetting(reread, QStringLiteral("MainWidth"), {})), 8800.5);

    // Every key lives in the [Zelkobar] group.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // All keys are written under one group named at the top of the file.
    EXPECT_TRUE(text.startsWith("[Zelkobar]")) << text.constData();
    EXPECT_TRUE(text.contains("ViewSelect=False"));
}

TEST(Settings, RemoveSetting)
{
    QTemporaryDir dir;
    IniSettingsBackend store(dir.filePath(QStringLiteral("Zelkobar.ini")));
    WriteSetting(store, QStringLiteral("RCFile3"), QStringLiteral("/a.lzh"));
    EXPECT_TRUE(RemoveSetting(store, QStringLiteral("RCFile3")));
    EXPECT_EQ(ReadSetting(store, QStringLiteral("RCFile3"), QStringLiteral("gone")), QStringLiteral("gone"));
    EXPECT_FALSE(RemoveSetting(store, QStringLiteral("RCFile3")));  // absent: an error the callers ignore
}

// The reader sees a value that a second object wrote to the same file, without being reopened, so
// reads go to the file's current contents.
TEST(Settings, AnotherWriterIsSeenAtTheNextRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zelkobar.ini"));
    IniSettingsBackend reader(path);
    EXPECT_EQ(ReadSetting(reader, QStringLiteral("ExtOpt"), QStringLiteral("1")), QStringLiteral("1"));
    IniSettingsBackend writer(path);
    WriteSetting(writer, QStringLiteral("ExtOpt"), QStringLiteral("3"));
    EXPECT_EQ(ReadSetting(reader, QStringLiteral("ExtOpt"), QStringLiteral("1")), QStringLiteral("3"));
}

// Without a path, the backend builds its file name from XDG_CONFIG_HOME, a vendor folder and the
// ini name. The variable points at the temporary folder during the test and is restored
// afterwards, or unset if it was unset.
TEST(Settings, DefaultFileIsTheUsersOrvaSoftwareIni)
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    {
        IniSettingsBackend store;
        EXPECT_EQ(store.fileName(), dir.path() + QStringLiteral("/Orva Software/Zelkobar.ini"));
        EXPECT_TRUE(WriteSetting(store, QStringLiteral("DropAct"), QStringLiteral("2")));
    }
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Orva Software/Zelkobar.ini")));
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(Settings, AStoreThatCannotBeWrittenSaysSo)
{
    // No folder can be created under /proc, so WriteSetting returns false.
    IniSettingsBackend store(QStringLiteral("/proc/zelkobar-settings/Zelkobar.ini"));
    EXPECT_FALSE(WriteSetting(store, QStringLiteral("ExtOpt"), QStringLiteral("2")));
}

TEST(Settings, Conversions)
{
    // Worked cases: " 3 " trims to 3. "True" and "true" give the number 0 but the flag true. "1.6"
    // gives 2 and "2.5" gives 2, so halves go to the even number. "99999999999" is beyond int and
    // gives 0 while its flag is true. Empty text and "abc" give 0 and false.
    const std::tuple<const char *, int, bool> cases[] = {
        {"0", 0, false}, {"1", 1, true}, {"18", 18, true}, {" 3 ", 3, true}, {"-1", -1, true},
        {"True", 0, true}, {"true", 0, true}, {"False", 0, false}, {"", 0, false}, {"abc", 0, false},
        {"1.6", 2, true}, {"2.5", 2, true}, {"99999999999", 0, true},
    };
    for (const auto &[text, number, flag] : cases) {
        EXPECT_EQ(SettingToNumber(QString::fromUtf8(text)), number) << text;
        EXPECT_EQ(SettingToBool(QString::fromUtf8(text)), flag) << text;
    }
    EXPECT_EQ(BoolSettingText(true), QStringLiteral("True"));
    EXPECT_EQ(BoolSettingText(false), QStringLiteral("False"));
}

TEST(Settings, ProgramDriveRootIsTheHomeFolder)
{
    test::FakeSpecialFolders folders;
    folders.paths[SpecialFolder::Home] = QStringLiteral("/home/ユーザー");
    // The home folder gets exactly one '/' appended.
    EXPECT_EQ(ProgramDriveRoot(folders), QStringLiteral("/home/ユーザー/"));
}

}  // namespace
}  // namespace zb

namespace zb {
namespace {

TEST(SettingKeys, TheTableHoldsEveryKeyOnceWithItsDefault)
{
    QSet<QString> names;
    // Each name is checked before it is inserted, so any name listed twice is reported; 75
    // distinct names must result.
    for (const SettingRow &row : SettingTable()) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(row.name))) << row.name;
        names.insert(QString::fromLatin1(row.name));
    }
    EXPECT_EQ(names.size(), 75);
    // Defaults are kept as text: numbers, "True" or "False", and empty strings for file and
    // old-value keys.
    const std::pair<const char *, const char *> defaults[] = {
        {"ExtOpt", "1"}, {"MkFolderChk", "0"}, {"CmpValueCab", "18"}, {"VolumeSize", "1423"},
        {"ToolBar", "True"}, {"mnuAddList", "False"}, {"MainWidth", "8800"}, {"RCFile8", ""}, {"Old7zValue", ""},
    };
    for (const auto &[name, text] : defaults) {
        const auto row = std::find_if(SettingTable().begin(), SettingTable().end(),
                                      [&](const SettingRow &r) { return QLatin1String(r.name) == QLatin1String(name); });
        ASSERT_NE(row, SettingTable().end()) << name;
        EXPECT_EQ(row->defaultText, QString::fromLatin1(text)) << name;
    }
}

TEST(SettingKeys, TypedReadersAndWriters)
{
    test::MemorySettings store;
    test::FakeSpecialFolders folders;
    folders.paths[SpecialFolder::Home] = QStringLiteral("/home/u");
    // Typed reads on an empty store convert the table default to the key's type: ExtOpt gives 1,
    // ViewSelect true, SplitX 2300.0 and ExtDir an empty string.
    EXPECT_EQ(Read(store, keys::ExtOpt), 1);
    EXPECT_TRUE(Read(store, keys::ViewSelect));
    EXPECT_EQ(Read(store, keys::SplitX), 2300.0);
    EXPECT_EQ(Read(store, keys::ExtDir), QString());
    // ReadFolder on OpenDir2, with nothing stored, gives the home folder plus '/'.
    EXPECT_EQ(ReadFolder(store, folders, keys::OpenDir2), QStringLiteral("/home/u/"));

    EXPECT_TRUE(Write(store, keys::ExtOpt, 3));
    EXPECT_TRUE(Write(store, keys::ViewSelect, false));
    EXPECT_TRUE(Write(store, keys::MainLeft, 1234.5));
    // keys::RCFile is indexed from 0 while the stored names count from 1, so index 7 writes
    // RCFile8.
    EXPECT_TRUE(Write(store, keys::RCFile[7], QStringLiteral("/a/b.lzh")));
    EXPECT_EQ(store.values.value(QStringLiteral("ExtOpt")), QStringLiteral("3"));
    // Bools are stored as "True" or "False" text, and doubles keep their fraction.
    EXPECT_EQ(store.values.value(QStringLiteral("ViewSelect")), QStringLiteral("False"));
    EXPECT_EQ(store.values.value(QStringLiteral("MainLeft")), QStringLiteral("1234.5"));
    EXPECT_EQ(store.values.value(QStringLiteral("RCFile8")), QStringLiteral("/a/b.lzh"));
    EXPECT_EQ(Read(store, keys::MainLeft), 1234.5);
    // Text that is no number reads as 0, not as the default.
    store.values[QStringLiteral("MkFolder")] = QStringLiteral("yes");
    EXPECT_EQ(Read(store, keys::MkFolder), 0);
}

}  // namespace
}  // namespace zb
