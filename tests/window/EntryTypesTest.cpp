// Type names and pictures of archive entries, from a table of classes and
// from the desktop's own MIME database.

#include "QtPrinters.h"
#include "platform/FileTypes.h"
#include "platform/qt/MimeFileTypes.h"
#include "window/EntryTypes.h"
#include "platform/qt/QtShell.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QMap>
#include <QPixmap>

namespace zb::test {
namespace {

// Builds a 16 by 16 icon filled with one colour, so a test can tell which picture an entry got by
// reading a single pixel of it.
QIcon Solid(Qt::GlobalColor colour)
{
    QPixmap p(16, 16);
    p.fill(colour);
    return QIcon(p);
}

// Classes from a table; every icon asked for is counted.
class TableFileTypes : public FileTypes {
public:
    QString fileTypeName(const QString &) const override { return {}; }
    QIcon fileIcon(const QString &) const override { return {}; }
    // Extensions are upper-cased before the lookup, so "setup.exe" and "blob.dat" reach the EXE
    // and DAT keys of the table.
    QString classOfExtension(const QString &e) const override { return classes.value(e.toUpper()); }
    QString classDescription(const QString &c) const override { return descriptions.value(c); }
    // Counts every class icon request; the counter is mutable because the override is const.
    QIcon classIcon(const QString &c) const override
    {
        ++iconLookups;
        return classIcons.value(c);
    }
    // Left empty, yet the "docs/" case expects "ﾌｧｲﾙ ﾌｫﾙﾀﾞ", so an empty description here must
    // give way to a built-in folder name.
    QString folderDescription() const override { return folder; }
    QIcon folderIcon() const override { return Solid(Qt::yellow); }
    QIcon genericFileIcon() const override { return Solid(Qt::gray); }
    QIcon executableIcon() const override { return Solid(Qt::blue); }

    // ICO maps to a class that has a description but no icon, and DAT to a class that has neither.
    QMap<QString, QString> classes{{"TXT", "text/plain"}, {"EXE", "application/x-ms-dos-executable"},
                                   {"ICO", "image/vnd.microsoft.icon"}, {"DAT", "application/x-data"}};
    QMap<QString, QString> descriptions{{"text/plain", "プレーンテキスト文書"},
                                        {"application/x-ms-dos-executable", "DOS/Windows 実行ファイル"},
                                        {"image/vnd.microsoft.icon", "Windows アイコン"}};
    // Only text/plain has a picture of its own; every other class falls back to the gray, blue or
    // yellow icons.
    QMap<QString, QIcon> classIcons{{"text/plain", Solid(Qt::green)}};
    QString folder;
    mutable int iconLookups = 0;
};

// ".ico" keeps its class description but takes the "$NoExtension#" key, unlike ".exe" and ".TXT".
// An unknown extension such as "zzq" gives "ZZQ ファイル", and a trailing dot counts as no extension.
TEST(EntryTypesTest, EachRowOfTheTypeRules)
{
    const TableFileTypes types;
    const struct {
        const char *name, *typeName, *key;
    } cases[] = {
        {"docs/", "ﾌｧｲﾙ ﾌｫﾙﾀﾞ", "$Directory#"},
        {"README", "ファイル", "$NoExtension#"},
        {"odd.", "ファイル", "$NoExtension#"},
        {"notes.zzq", "ZZQ ファイル", "$NoExtension#"},
        {"app.ico", "Windows アイコン", "$NoExtension#"},
        {"setup.exe", "DOS/Windows 実行ファイル", "$EXE#"},
        {"dir/read.me.TXT", "プレーンテキスト文書", "$TXT#"},
        {"blob.dat", "DAT ファイル", "$DAT#"},  // a class without a description
    };
    for (const auto &c : cases) {
        const EntryType t = EntryTypeAndIcon(types, QString::fromUtf8(c.name));
        EXPECT_EQ(t.typeName, QString::fromUtf8(c.typeName)) << c.name;
        EXPECT_EQ(t.iconKey, QString::fromUtf8(c.key)) << c.name;
    }
}

TEST(EntryTypesTest, OnePicturePerClassWithOurFallbacks)
{
    const TableFileTypes types;
    EntryIconList icons;
    // Two hundred entries of one class leave one picture in the list, and the table is asked for
    // it once, so the list caches by class.
    for (int i = 0; i < 200; ++i)
        icons.AddEntryIcon(types, EntryTypeAndIcon(types, QStringLiteral("f%1.txt").arg(i)));
    EXPECT_EQ(icons.size(), 1);
    EXPECT_EQ(types.iconLookups, 1);
    // Adds the entry's picture, then reads the centre pixel (8, 8) of it to find out which solid
    // colour was chosen.
    const auto colour = [&](const char *name) {
        const EntryType t = EntryTypeAndIcon(types, QString::fromUtf8(name));
        icons.AddEntryIcon(types, t);
        return icons.icon(t.iconKey).pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(colour("a.txt"), QColor(Qt::green));
    EXPECT_EQ(colour("README"), QColor(Qt::gray));
    EXPECT_EQ(colour("setup.exe"), QColor(Qt::blue));
    EXPECT_EQ(colour("docs/"), QColor(Qt::yellow));
    EXPECT_EQ(colour("blob.dat"), QColor(Qt::gray));  // a class without its own icon
}

// Depends on the MIME database and icon theme of the machine it runs on; the default locale is
// switched to Japanese first, so the descriptions come back in Japanese.
TEST(EntryTypesTest, TheDesktopsMimeDatabaseGivesJapaneseNamesAndIcons)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    MimeFileTypes::ChooseIconTheme();
    const MimeFileTypes types;
    const EntryType text = EntryTypeAndIcon(types, QStringLiteral("memo.txt"));
    EXPECT_FALSE(text.fileClass.isEmpty());
    EXPECT_NE(text.typeName, QStringLiteral("TXT ファイル"));
    // A Japanese description, where the database has one.
    const bool japanese = std::any_of(text.typeName.begin(), text.typeName.end(),
                                      [](QChar c) { return c.unicode() >= 0x3040; });
    // 0x3040 is where the Hiragana block begins, so any kana or kanji in the name passes the
    // check.
    EXPECT_TRUE(japanese) << text.typeName.toStdString();
    // An extension the database does not know becomes its upper-cased form followed by " ファイル",
    // even for a path that does not exist.
    EXPECT_EQ(EntryTypeAndIcon(types, QStringLiteral("x.zzqq")).typeName, QStringLiteral("ZZQQ ファイル"));
    EXPECT_EQ(types.fileTypeName(QStringLiteral("/no/such/a.zzqq")), QStringLiteral("ZZQQ ファイル"));
    EntryIconList icons;
    for (const char *name : {"memo.txt", "x.zzqq", "a.exe", "sub/", "photo.png"}) {
        const EntryType t = EntryTypeAndIcon(types, QString::fromUtf8(name));
        icons.AddEntryIcon(types, t);
        EXPECT_FALSE(icons.icon(t.iconKey).isNull()) << name;
    }
    EXPECT_FALSE(types.fileIcon(QStringLiteral("/x/a.lzh")).isNull());
    // Restores the locale that was the default before, so later tests in this process are not run
    // in Japanese.
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace zb::test

namespace zb::test {
namespace {

// The file name has a space, quotes and "$(x)", and it must arrive as one untouched argument. Per
// the desktop entry field codes, %U, %f and %F become the file, %i, %c and %k are dropped, %%
// becomes one %, and a quoted program path stays whole.
TEST(ProgramChooserTest, ExecLinesTakeTheFileAsOneArgument)
{
    const QString file = QStringLiteral("/tmp/a b/\"odd\" $(x).txt");
    const struct {
        const char *exec;
        QStringList arguments;
    } cases[] = {
        {"gedit %U", {QStringLiteral("gedit"), file}},
        {"\"/opt/My App/run\" --new %f", {QStringLiteral("/opt/My App/run"), QStringLiteral("--new"), file}},
        {"viewer %i %c %k", {QStringLiteral("viewer"), file}},
        {"echo 100%% %F", {QStringLiteral("echo"), QStringLiteral("100%"), file}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExecArguments(QString::fromUtf8(c.exec), file), c.arguments) << c.exec;
}

}  // namespace
}  // namespace zb::test
