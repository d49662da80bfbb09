// The compression options dialog over the settings store.

#include "FakePlatform.h"
#include "QtPrinters.h"
#include "WidgetTestApplication.h"
#include "compress/widgets/CompressionOptionsDialog.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

namespace zb::test {
namespace {

// Registering the widget test application as a global environment makes a Qt application object
// exist before any dialog is built. Google Test owns the object, and the pointer is kept only so
// the registration runs during static initialisation.
const auto *const kApplication = ::testing::AddGlobalTestEnvironment(new WidgetTestApplication);

template <class T>
T *Child(QWidget &dialog, const char *name)
{
    // The lookup is by objectName. A missing widget records a non-fatal failure that names it, and
    // the lookup result is then returned unchanged.
    T *child = dialog.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// With nothing stored, the dialog shows its defaults. The LZH level is 5 and the CAB level is 18.
// The CAB slider starts disabled because the first CAB type is selected. The volume-size field
// holds 1423 but is disabled, and the password box is disabled.
TEST(CompressionOptionsDialogTest, AnEmptyStoreShowsTheDefaults)
{
    MemorySettings store;
    frmCompOpt dialog(store, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("圧縮詳細設定"));
    EXPECT_EQ(Child<QSlider>(dialog, "sliLzh")->value(), 5);
    EXPECT_EQ(Child<QSlider>(dialog, "sliCab")->value(), 18);
    EXPECT_FALSE(Child<QSlider>(dialog, "sliCab")->isEnabled());  // MSZIP
    EXPECT_TRUE(Child<QRadioButton>(dialog, "optCabType(0)")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "chkHeader")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "chkAddSysFile")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(dialog, "txtVolumeSize")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtVolumeSize")->text(), QStringLiteral("1423"));
    EXPECT_FALSE(Child<QCheckBox>(dialog, "chkPassWord")->isEnabled());
}

TEST(CompressionOptionsDialogTest, OkStoresWhatWasChosenAndTheNextOpeningShowsIt)
{
    MemorySettings store;
    {
        frmCompOpt dialog(store, nullptr);
        // Choosing the second CAB type is what enables the CAB level slider.
        Child<QRadioButton>(dialog, "optCabType(1)")->click();
        EXPECT_TRUE(Child<QSlider>(dialog, "sliCab")->isEnabled());
        Child<QSlider>(dialog, "sliCab")->setValue(21);
        Child<QRadioButton>(dialog, "optPassWord(1)")->click();
        EXPECT_TRUE(Child<QCheckBox>(dialog, "chkPassWord")->isEnabled());
        // Only this volume option enables the size field, so the ASSERT stops the test before
        // typing into a disabled field.
        Child<QRadioButton>(dialog, "optVolumeSize(3)")->click();
        QLineEdit *size = Child<QLineEdit>(dialog, "txtVolumeSize");
        ASSERT_TRUE(size->isEnabled());
        size->clear();
        // keyClicks goes through the field's input filtering key by key, so "x" and "a" are
        // dropped and the text keeps its leading zero.
        QTest::keyClicks(size, QStringLiteral("07x2a0"));  // letters are refused
        EXPECT_EQ(size->text(), QStringLiteral("0720"));
        dialog.cmdOkCompOpt_Click();
    }
    // Every setting is stored as a decimal string. The size typed as "0720" is saved as "720".
    // AddSysFile was never touched but is still written as "1", so OK saves the untouched defaults
    // too.
    EXPECT_EQ(store.values.value(QStringLiteral("CabType")), QStringLiteral("1"));
    EXPECT_EQ(store.values.value(QStringLiteral("CmpValueCab")), QStringLiteral("21"));
    EXPECT_EQ(store.values.value(QStringLiteral("Crypt")), QStringLiteral("1"));
    EXPECT_EQ(store.values.value(QStringLiteral("MultiVolume")), QStringLiteral("3"));
    EXPECT_EQ(store.values.value(QStringLiteral("VolumeSize")), QStringLiteral("720"));
    EXPECT_EQ(store.values.value(QStringLiteral("AddSysFile")), QStringLiteral("1"));
    // A new dialog over the same store restores the choices and works out again which widgets are
    // enabled.
    frmCompOpt again(store, nullptr);
    EXPECT_TRUE(Child<QRadioButton>(again, "optCabType(1)")->isChecked());
    EXPECT_TRUE(Child<QSlider>(again, "sliCab")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(again, "chkPassWord")->isEnabled());

    // An unusable size keeps the one that was set.
    Child<QLineEdit>(again, "txtVolumeSize")->setText(QStringLiteral("0"));
    again.cmdOkCompOpt_Click();
    EXPECT_EQ(store.values.value(QStringLiteral("VolumeSize")), QStringLiteral("720"));
}

TEST(CompressionOptionsDialogTest, CancelStoresNothing)
{
    MemorySettings store;
    frmCompOpt dialog(store, nullptr);
    Child<QSlider>(dialog, "sliZip")->setValue(9);
    Child<QCheckBox>(dialog, "chkSolid")->setChecked(true);
    dialog.reject();
    // Changes are held only in the widgets until OK, so rejecting leaves the store with no keys at
    // all.
    EXPECT_TRUE(store.values.isEmpty());
}

}  // namespace
}  // namespace zb::test
