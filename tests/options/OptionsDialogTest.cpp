// The options dialog over the settings store, the version list and the
// shortcuts it makes.

#include "FakePlatform.h"
#include "QtPrinters.h"
#include "WidgetTestApplication.h"
#include "core/VersionList.h"
#include "options/Shortcuts.h"
#include "options/widgets/OptionsDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace zb::test {
namespace {

const auto *const kApplication = ::testing::AddGlobalTestEnvironment(new WidgetTestApplication);

// Returns the named descendant of the dialog, or nullptr. A missing name is reported as a
// non-fatal failure that carries the name, because callers use the result directly on the next
// expression.
template <class T>
T *Child(QWidget &dialog, const QString &name)
{
    T *child = dialog.findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}

// Each test gets a fresh TestEnv whose fake stores start empty. `shown` collects every path the
// dialog hands to its viewer callback, so a test can check what would have been opened.
class OptionsDialogTest : public ::testing::Test {
protected:
    // Builds the dialog over the fixture's environment with a program path inside the fake program
    // folder. The lambda receives each path the dialog asks to show and appends it to `shown`.
    std::unique_ptr<frmAbout> open()
    {
        return std::make_unique<frmAbout>(t.env, t.folders.program + QStringLiteral("/zelkobar"),
                                          [this](const QString &path) { shown << path; }, nullptr);
    }
    // Radio buttons and check boxes are both QAbstractButton, so one lookup serves both. Group
    // members are found by object names that carry their index in parentheses, such as
    // "Option1(0)".
    bool checked(frmAbout &d, const char *name) { return Child<QAbstractButton>(d, QString::fromLatin1(name))->isChecked(); }

    TestEnv t;
    QStringList shown;
};

// With nothing stored, every value comes from the defaults: the first option of each radio group
// is on, three boxes start off, and the folder button is enabled.
TEST_F(OptionsDialogTest, AnEmptyStoreOpensOnTheFirstTabWithTheDefaults)
{
    auto d = open();
    const QString home = t.folder(QStringLiteral("home")) + QLatin1Char('/');
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Zelkobar - ｵﾌﾟｼｮﾝ設定"));
    EXPECT_EQ(Child<QTabWidget>(*d, QStringLiteral("SSTab1"))->currentIndex(), 0);
    for (const char *on : {"Option1(0)", "Option2(0)", "Option3(0)", "optArcType(0)", "optDropAction(0)", "ChkMkFolder",
                           "ChkArcNameFolder", "Check2", "Check3", "Check4", "Check5", "Check6", "Check7", "Check8"})
        EXPECT_TRUE(checked(*d, on)) << on;
    for (const char *off : {"ChkExtSet", "ChkArcSet", "ChkMkFolderCheck"})
        EXPECT_FALSE(checked(*d, off)) << off;
    // Each folder field shows the home folder with a trailing '/' and stays disabled while its
    // group's first option is on. The next test shows that Option1(2) enables Text1.
    for (const char *field : {"Text1", "Text2", "Text3"}) {
        QLineEdit *text = Child<QLineEdit>(*d, QString::fromLatin1(field));
        EXPECT_EQ(text->text(), home) << field;
        EXPECT_FALSE(text->isEnabled()) << field;
    }
    EXPECT_TRUE(Child<QPushButton>(*d, QStringLiteral("CmdShortcut"))->isEnabled());
}

TEST_F(OptionsDialogTest, OkStoresTheFieldsAndGroups)
{
    auto d = open();
    // Picking the third option of the first group is stored as ExtOpt "3", one more than the
    // button index, and it enables Text1.
    Child<QRadioButton>(*d, QStringLiteral("Option1(2)"))->click();
    QLineEdit *text1 = Child<QLineEdit>(*d, QStringLiteral("Text1"));
    EXPECT_TRUE(text1->isEnabled());
    text1->setText(QStringLiteral("  "));  // an empty field stores the drive root
    // These two groups store the button index as is: optArcType(9) gives "9" and optDropAction(2)
    // gives "2", unlike Option1, whose index is shifted by one.
    Child<QRadioButton>(*d, QStringLiteral("optArcType(9)"))->click();
    Child<QRadioButton>(*d, QStringLiteral("optDropAction(2)"))->click();
    // Clearing the folder box greys its two boxes but keeps their values.
    Child<QCheckBox>(*d, QStringLiteral("ChkMkFolder"))->click();
    EXPECT_FALSE(Child<QCheckBox>(*d, QStringLiteral("ChkArcNameFolder"))->isEnabled());
    EXPECT_TRUE(checked(*d, "ChkArcNameFolder"));
    // cmdOk_Click is called directly and writes into t.settings before returning, so the values
    // can be checked on the next line.
    d->cmdOk_Click();
    const auto value = [this](const char *key) { return t.settings.values.value(QString::fromLatin1(key)); };
    EXPECT_EQ(value("ExtOpt"), QStringLiteral("3"));
    // The two blanks typed into Text1 come back as the home folder plus '/', the same value
    // ProgramDriveRoot gives.
    EXPECT_EQ(value("ExtDir"), t.folder(QStringLiteral("home")) + QLatin1Char('/'));
    EXPECT_EQ(value("ArcType"), QStringLiteral("9"));
    EXPECT_EQ(value("DropAct"), QStringLiteral("2"));
    // MkFolder is "0" from the cleared box, yet MkFolderName is still "1": a greyed box keeps its
    // check and saves it.
    EXPECT_EQ(value("MkFolder"), QStringLiteral("0"));
    EXPECT_EQ(value("MkFolderName"), QStringLiteral("1"));
    // Keys the test never touched are written too, with the values their controls showed on
    // opening.
    EXPECT_EQ(value("OpenDirOpt"), QStringLiteral("0"));
    EXPECT_EQ(value("TabSet"), QStringLiteral("0"));
}

// ArcType 12 lies outside the ten buttons 0 to 9, so no button shows as checked. OK then writes
// the stored "12" back instead of replacing it with an index.
TEST_F(OptionsDialogTest, AnUnknownFormatShowsNoneAndIsKept)
{
    t.settings.values[QStringLiteral("ArcType")] = QStringLiteral("12");
    auto d = open();
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(checked(*d, QStringLiteral("optArcType(%1)").arg(i).toLatin1().constData()));
    d->cmdOk_Click();
    EXPECT_EQ(t.settings.values.value(QStringLiteral("ArcType")), QStringLiteral("12"));
}

// The first cancel against an empty store still writes ExtDir and ArcDir. Once they exist, a later
// cancel leaves the whole map equal to its earlier copy, even after a radio button was clicked.
TEST_F(OptionsDialogTest, OnlyTheFirstCancelStoresTheDestinations)
{
    auto first = open();
    first->cmdCancel_Click();
    EXPECT_EQ(t.settings.values.value(QStringLiteral("ExtDir")), t.folder(QStringLiteral("home")) + QLatin1Char('/'));
    EXPECT_EQ(t.settings.values.value(QStringLiteral("ArcDir")), t.folder(QStringLiteral("home")) + QLatin1Char('/'));
    const auto before = t.settings.values;
    auto later = open();
    Child<QRadioButton>(*later, QStringLiteral("optArcType(3)"))->click();
    later->cmdCancel_Click();
    EXPECT_EQ(t.settings.values, before);
}

TEST_F(OptionsDialogTest, TheVersionTabHidesOkAndCancel)
{
    auto d = open();
    // isVisible is false for every child of a window that was never shown, so the dialog must be
    // shown before visibility can tell anything.
    d->show();
    Child<QTabWidget>(*d, QStringLiteral("SSTab1"))->setCurrentIndex(3);
    EXPECT_FALSE(Child<QPushButton>(*d, QStringLiteral("cmdOk"))->isVisible());
    EXPECT_FALSE(Child<QPushButton>(*d, QStringLiteral("cmdCancel"))->isVisible());
    Child<QTabWidget>(*d, QStringLiteral("SSTab1"))->setCurrentIndex(1);
    EXPECT_TRUE(Child<QPushButton>(*d, QStringLiteral("cmdOk"))->isVisible());
    // The manual: shown in the viewer when it is there, told when it is not.
    Child<QPushButton>(*d, QStringLiteral("Image1"))->click();
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("\"Zelkobar.txt\" が見あたりません。"));
    // The QFile temporary creates an empty file and closes it at the end of the statement; after
    // that, the same click hands the file's full path to the viewer instead of prompting.
    QFile(t.folders.program + QStringLiteral("/Zelkobar.txt")).open(QIODevice::WriteOnly);
    Child<QPushButton>(*d, QStringLiteral("Image1"))->click();
    EXPECT_EQ(shown, QStringList{t.folders.program + QStringLiteral("/Zelkobar.txt")});
}

// The classes store keys join the extension and the value name with '|'; an empty value name is
// the default value. Only the LZH and ZIP buttons end up enabled under these availability flags.
TEST_F(OptionsDialogTest, AssociationButtonsShowTheDatabaseAndOkWritesThem)
{
    t.archivers.availability.HasUnlha32 = true;
    t.archivers.availability.HasUnzip32 = true;
    t.archivers.availability.HasUnrar32 = true;  // without Unrar.dll
    t.classes.values[QStringLiteral(".zip|")] = QStringLiteral("Zelkobar.Archive");
    t.classes.values[QStringLiteral(".lzh|")] = QStringLiteral("org.example.Unpacker");
    auto d = open();
    const char *boxes[] = {"ChkLzh", "ChkZip", "ChkCab", "ChkTar", "ChkBga", "ChkRar", "ChkYz1", "Chk7Z"};
    for (const char *box : boxes) {
        QPushButton *button = Child<QPushButton>(*d, QString::fromLatin1(box));
        EXPECT_TRUE(button->isCheckable()) << box;
        EXPECT_TRUE(button->font().bold()) << box;
        // Only ZIP starts pressed, because only its class is the program's own; the LZH class
        // names another program.
        EXPECT_EQ(button->isChecked(), QLatin1String(box) == QLatin1String("ChkZip")) << box;
        EXPECT_EQ(button->isEnabled(), QLatin1String(box) == QLatin1String("ChkLzh") || QLatin1String(box) == QLatin1String("ChkZip"))
            << box;
    }
    EXPECT_EQ(Child<QPushButton>(*d, QStringLiteral("ChkTar"))->toolTip(),
              QStringLiteral("TAR,TGZ,TBZ,TAZ,GZ,BZ2,Z形式を「Zelkobar」に関連付ける"));
    // Each click toggles its button: LZH turns on and ZIP turns off.
    Child<QPushButton>(*d, QStringLiteral("ChkLzh"))->click();
    Child<QPushButton>(*d, QStringLiteral("ChkZip"))->click();
    d->cmdOk_Click();
    // After OK, .lzh points to the program's class and .zip's default is cleared. The replaced LZH
    // class is kept in settings under OldLzhValue, and the open command is the program path
    // followed by " %f".
    EXPECT_EQ(t.classes.values.value(QStringLiteral(".lzh|")), QStringLiteral("Zelkobar.Archive"));
    EXPECT_EQ(t.classes.values.value(QStringLiteral(".zip|")), QString());
    EXPECT_EQ(t.settings.values.value(QStringLiteral("OldLzhValue")), QStringLiteral("org.example.Unpacker"));
    EXPECT_EQ(t.classes.values.value(QStringLiteral("Zelkobar.Archive\\shell\\open\\command|")),
              t.folders.program + QStringLiteral("/zelkobar %f"));
    EXPECT_EQ(t.settings.values.value(QStringLiteral("ExtOpt")), QStringLiteral("1"));
}

// With failWrites set, the class write behind the pressed LZH button fails. The error prompt's
// text, title and icon are checked, and neither ArcType nor TabSet reaches the settings store.
TEST_F(OptionsDialogTest, AFileClassThatCannotBeWrittenStopsTheSave)
{
    t.archivers.availability.HasUnlha32 = true;
    t.classes.failWrites = true;
    auto d = open();
    Child<QPushButton>(*d, QStringLiteral("ChkLzh"))->click();
    Child<QRadioButton>(*d, QStringLiteral("optArcType(3)"))->click();
    d->cmdOk_Click();
    ASSERT_FALSE(t.prompts.shown.isEmpty());
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("設定の保存中にエラーが発生しました。"));
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar - 設定エラー"));
    EXPECT_EQ(t.prompts.shown.last().icon, MessageIcon::Error);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(t.settings.values.contains(QStringLiteral("ArcType")));
    EXPECT_FALSE(t.settings.values.contains(QStringLiteral("TabSet")));
}

TEST(VersionListTest, EveryLineAndItsAbsence)
{
    TestEnv t;
    const QStringList none = LibraryVersionLines(t.archivers);
    ASSERT_EQ(none.size(), 14);
    for (const QString &line : none)
        EXPECT_TRUE(line.endsWith(QStringLiteral("CANNOT FIND"))) << line.toStdString();
    EXPECT_EQ(none[0], QStringLiteral("LZH: UNLHA32.DLL ...CANNOT FIND"));
    EXPECT_EQ(none[13], QStringLiteral("7Z : 7ZC.SFX .......CANNOT FIND"));
    t.archivers.availability.Has7zSfx = true;
    t.archivers.availability.HasZip32 = true;
    const QStringList some = LibraryVersionLines(t.archivers);
    EXPECT_EQ(some[13], QStringLiteral("7Z : 7Z.SFX ........INSTALLED"));
    EXPECT_EQ(some[3], QStringLiteral("ZIP: ZIP32.DLL .....INSTALLED"));
}

// answerResult(1) makes the fake prompt's next answer 1. With the first flag false and the second
// true, one confirmation is shown and only the SendTo entry is written.
TEST(ShortcutsTest, SendToAloneWritesOnlyItsEntry)
{
    TestEnv t;
    t.prompts.answerResult(1);
    CreateShortcuts(t.env, false, true, QStringLiteral("/opt/Zel $x/zelkobar"));
    EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("SendTo にｼｮｰﾄｶｯﾄを作成します。\r\nよろしいですか？"));
    EXPECT_EQ(t.prompts.shown.last().title, QStringLiteral("Zelkobar - ｼｮｰﾄｶｯﾄ作成"));
    EXPECT_FALSE(QFile::exists(t.folder(QStringLiteral("desktop/Zelkobar.desktop"))));
    QFile entry(t.folder(QStringLiteral("sendto/Zelkobar 圧縮・解凍.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // Quoted for the Exec line ("\$"), then the backslash escaped for the file ("\\$").
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/Zel \\\\$x/zelkobar\" %F\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Name=Zelkobar 圧縮・解凍\n")));
    // The entry file must carry the owner's execute bit.
    EXPECT_TRUE(entry.permissions() & QFile::ExeOwner);
    // Cancelled: nothing more.
    t.prompts.answerResult(2);
    // Answered with 2, the call with the first flag set writes no desktop entry.
    CreateShortcuts(t.env, true, false, QStringLiteral("/opt/zelkobar"));
    EXPECT_FALSE(QFile::exists(t.folder(QStringLiteral("desktop/Zelkobar.desktop"))));
}

}  // namespace
}  // namespace zb::test
