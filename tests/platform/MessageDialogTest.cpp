// The message box, its placement rule, the Qt prompts and the GUI host, run on
// the offscreen platform.

#include "WidgetTestApplication.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "platform/qt/WindowHandles.h"
#include "platform/qt/GuiHost.h"
#include "platform/qt/MessageDialog.h"
#include "platform/qt/QtPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace zb {
namespace {

// Registers one widget application for the whole test binary; the pointer is never read, hence
// [[maybe_unused]].
[[maybe_unused]] const ::testing::Environment *const kApplication =
    ::testing::AddGlobalTestEnvironment(new test::WidgetTestApplication);

// The CR LF pair in the text shows as one line break in the label, as TextBreaksAtCrLfCrAndLf
// checks.
const QString kText = QStringLiteral("ﾌｧｲﾙ \"a.lzh\" を解凍できませんでした。\r\n次の書庫を解凍しますか？");
// Custom captions for the first, second and third button, in that order.
const QString kNext = QStringLiteral("次を解凍");
const QString kNoMoreAsking = QStringLiteral("以降確認しない");
const QString kStop = QStringLiteral("解凍中止");

// Builds a prompt with the extraction title and the three custom captions; the owner widget is
// passed on as a window handle.
MessagePrompt ExtractPrompt(int buttonSet, int style, QWidget *owner = nullptr)
{
    return BuildMessagePrompt(kText, texts::kTitleExtract, HandleOf(owner), buttonSet, style, kNext,
                              kNoMoreAsking, kStop);
}

// Shows the box as a user sees it: visible, active, the default button focused.
void ShowActive(MessageDialog &dialog)
{
    dialog.show();
    dialog.activateWindow();
    // A fatal ASSERT here only leaves this helper; the calling test goes on with its next step.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// A key typed by the user goes to the focused widget first.
void Type(MessageDialog &dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    // Falls back to the dialog itself when no widget has focus.
    QTest::keyClick(target ? target : &dialog, key, modifiers);
}

// Runs the action on the modal window once its event loop runs. A box the
// action leaves up is closed with -1, so that a failing test ends.
void WhenModal(std::function<void(QWidget *modal)> action)
{
    // A zero-delay single shot runs once events are processed again, which is inside the modal
    // dialog's own loop after it has started.
    QTimer::singleShot(0, [action = std::move(action)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            ADD_FAILURE() << "no modal window";
            return;
        }
        action(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && dialog->isVisible()) {
            ADD_FAILURE() << "the modal window is still up";
            dialog->done(-1);
        }
    });
}

TEST(MessageDialogTest, ButtonsKeysAndCloseBoxAnswer)
{
    using Action = std::function<void(MessageDialog &)>;
    // Each factory returns an action bound to its arguments, so the case table below can hold
    // clicks by index and key presses side by side.
    const auto click = [](int index) -> Action {
        return [index](MessageDialog &dialog) { dialog.buttons().at(index)->click(); };
    };
    const auto type = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) -> Action {
        return [key, modifiers](MessageDialog &dialog) { Type(dialog, key, modifiers); };
    };
    const Action close = [](MessageDialog &dialog) { dialog.close(); };
    const Action mouse = [](MessageDialog &dialog) {
        QTest::mouseClick(dialog.buttons().at(2), Qt::LeftButton);
    };
    // Qt presses a button for its Alt access key with a short animation.
    const Action altY = [](MessageDialog &dialog) {
        Type(dialog, Qt::Key_Y, Qt::AltModifier);
        // The dialog closes only after the press animation ends, so the test waits until it is
        // hidden.
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isHidden(); }));
    };
    const Action tabEnter = [](MessageDialog &dialog) {
        Type(dialog, Qt::Key_Tab);
        Type(dialog, Qt::Key_Return);
    };

    struct Case {
        const char *name;
        int buttonSet;
        int style;
        Action action;
        bool closes;
        int result;
    };
    // The default button is (style & 0xF00) >> 8: for 65824 that is 1, so Enter answers No. On
    // Yes/No, Esc and the close box leave the box up with result 0. On OK they answer IdOk, and on
    // Retry/Cancel they answer IdCancel.
    const Case cases[] = {
        {"first button", YesNoCancel, 65600, click(0), true, IdYes},
        {"second button", YesNoCancel, 65600, click(1), true, IdNo},
        {"third button", YesNoCancel, 65600, click(2), true, IdCancel},
        {"mouse on the third button", YesNoCancel, 65600, mouse, true, IdCancel},
        {"Esc with Cancel", YesNoCancel, 65600, type(Qt::Key_Escape), true, IdCancel},
        {"close box with Cancel", YesNoCancel, 65600, close, true, IdCancel},
        {"Enter, second default", YesNoCancel, 65824, type(Qt::Key_Return), true, IdNo},
        {"keypad Enter, first default", YesNoCancel, 65600, type(Qt::Key_Enter, Qt::KeypadModifier), true, IdYes},
        {"Tab then Enter", YesNoCancel, 65600, tabEnter, true, IdNo},
        {"Esc on Yes/No", YesNo, 0x20, type(Qt::Key_Escape), false, 0},
        {"close box on Yes/No", YesNo, 0x20, close, false, 0},
        {"access key without Alt", YesNo, 0x20, type(Qt::Key_N), true, IdNo},
        {"access key with Alt", YesNo, 0x20, altY, true, IdYes},
        {"Esc on OK", OkOnly, 0x40, type(Qt::Key_Escape), true, IdOk},
        {"close box on OK", OkOnly, 0x40, close, true, IdOk},
        {"Esc on Retry/Cancel", RetryCancel, 0x30, type(Qt::Key_Escape), true, IdCancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the YesNoCancel cases use the custom captions; the other sets take their standard
        // captions.
        const MessagePrompt prompt = c.buttonSet == YesNoCancel
                                         ? ExtractPrompt(c.buttonSet, c.style)
                                         : BuildMessagePrompt(kText, texts::kTitle, nullptr, c.buttonSet, c.style);
        MessageDialog dialog(prompt);
        ShowActive(dialog);
        c.action(dialog);
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        // A result of 0 means no answer has been given yet.
        EXPECT_EQ(dialog.result(), c.result);
    }
}

TEST(MessageDialogTest, ButtonsStandLeftToRightAtTheRight)
{
    struct Case {
        MessagePrompt prompt;
        QStringList captions;
    };
    const Case cases[] = {
        {ExtractPrompt(YesNoCancel, 65600), {kNext, kNoMoreAsking, kStop}},
        {BuildMessagePrompt(kText, texts::kTitle, nullptr, AbortRetryIgnore, 0x10),
         {"中止(&A)", "再試行(&R)", "無視(&I)"}},
        {BuildMessagePrompt(kText, texts::kTitle, nullptr, OkOnly, 0x40), {"OK"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.captions.join(u' ').toStdString());
        MessageDialog dialog(c.prompt);
        dialog.show();
        QList<QPushButton *> shown = dialog.findChildren<QPushButton *>();
        // Buttons are sorted by their x position, so the captions read in left-to-right order.
        std::sort(shown.begin(), shown.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        QStringList captions;
        for (QPushButton *button : shown)
            captions.append(button->text());
        EXPECT_EQ(captions, c.captions);
        // The row ends at the right margin.
        const int rightGap = dialog.width() - shown.back()->geometry().right() - 1;
        EXPECT_LE(rightGap, dialog.layout()->contentsMargins().right() + 1);
    }
}

TEST(MessageDialogTest, DefaultButtonHasFocus)
{
    for (const int style : {65600, 65824, 66080}) {
        SCOPED_TRACE(style);
        MessageDialog dialog(ExtractPrompt(YesNoCancel, style));
        ShowActive(dialog);
        // Same rule as in the first test: 65600, 65824 and 66080 give the indexes 0, 1 and 2.
        const int index = (style & 0xF00) >> 8;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dialog.buttons().at(i)->isDefault(), i == index) << i;
        EXPECT_EQ(QApplication::focusWidget(), dialog.buttons().at(index));
    }
}

TEST(MessageDialogTest, WindowHasTitleNoHelpButtonAndFixedSize)
{
    MessageDialog dialog(ExtractPrompt(YesNoCancel, 65600));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), texts::kTitleExtract);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    // A fixed size shows as equal minimum and maximum sizes.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.size(), dialog.minimumSize());
}

TEST(MessageDialogTest, TextBreaksAtCrLfCrAndLf)
{
    struct Case {
        QString text;
        QString shown;
    };
    // CR, LF and CR LF each become one '\n', so "\r\n\r\n" gives two breaks with an empty line
    // between.
    const Case cases[] = {
        {kText, "ﾌｧｲﾙ \"a.lzh\" を解凍できませんでした。\n次の書庫を解凍しますか？"},
        {"一\r二", "一\n二"},
        {"一\n二", "一\n二"},
        {"一\r\n\r\n三", "一\n\n三"},
        {"一行", "一行"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        MessageDialog dialog(BuildMessagePrompt(c.text, texts::kTitle, nullptr, OkOnly, 0x40));
        QLabel *label = dialog.textLabel();
        EXPECT_EQ(label->text(), c.shown);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        const auto lines = c.shown.count(u'\n') + 1;
        // The label must be at least as tall as its line count times the font height; kText gives
        // 2 lines.
        EXPECT_GE(label->sizeHint().height(), lines * label->fontMetrics().height());
    }
}

TEST(MessageDialogTest, LongLinesWrapWithinTheWidth)
{
    const QFont font = QApplication::font();
    const int maxWidth = 300;
    // Three kinds of long line: CJK text without spaces, a path with no break points, and words
    // split by spaces.
    const QString cases[] = {
        QString(120, QChar(u'解')),
        "/home/user/" + QString(200, u'a') + "/b.lzh",
        QString("word ").repeated(80),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.left(20).toStdString());
        const QString wrapped = WrapMessageText(text, font, maxWidth);
        const QStringList lines = wrapped.split(u'\n');
        EXPECT_GT(lines.size(), 1);
        for (const QString &line : lines)
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), maxWidth) << line.toStdString();
        // Removing the breaks and spaces must give back the text without spaces, so wrapping only
        // adds breaks and may drop spaces at them.
        EXPECT_EQ(QString(wrapped).remove(u'\n').remove(u' '), QString(text).remove(u' '));
    }

    // Four times the first case is 480 characters, yet the box must stay within the screen's
    // available width.
    MessageDialog dialog(BuildMessagePrompt(cases[0].repeated(4), texts::kTitle, nullptr, OkOnly, 0x40));
    dialog.show();
    EXPECT_LE(dialog.width(), dialog.screen()->availableGeometry().width());
}

TEST(MessageDialogTest, IconFollowsTheStyle)
{
    struct Case {
        int style;
        QStyle::StandardPixmap pixmap;  // unused without an icon
        bool hasIcon;
    };
    const Case cases[] = {
        {0x10, QStyle::SP_MessageBoxCritical, true},
        {0x20, QStyle::SP_MessageBoxQuestion, true},
        {0x30, QStyle::SP_MessageBoxWarning, true},
        {0x40, QStyle::SP_MessageBoxInformation, true},
        {0x00, QStyle::SP_MessageBoxInformation, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        MessageDialog dialog(BuildMessagePrompt(kText, texts::kTitle, nullptr, OkOnly, c.style));
        // Style 0 makes no icon label at all, neither through the accessor nor as a child named
        // messageIcon.
        EXPECT_EQ(dialog.iconLabel() != nullptr, c.hasIcon);
        EXPECT_EQ(dialog.findChild<QLabel *>("messageIcon") != nullptr, c.hasIcon);
        if (!c.hasIcon)
            continue;
        const QPixmap shown = dialog.iconLabel()->pixmap();
        ASSERT_FALSE(shown.isNull());
        // The expected icon is rendered at the shown pixmap's size and device pixel ratio, so the
        // images can be compared pixel for pixel.
        const QPixmap expected =
            dialog.style()->standardIcon(c.pixmap, nullptr, &dialog).pixmap(shown.size(), shown.devicePixelRatio());
        EXPECT_EQ(shown.toImage(), expected.toImage());
    }
}

TEST(MessageDialogTest, CenterOverOwnerKeepsTheBoxInTheWorkArea)
{
    struct Case {
        const char *name;
        QRect owner;
        QSize box;
        QRect workArea;
        QPoint expected;
    };
    const QRect screen(0, 0, 1024, 768);
    const QRect offset(100, 50, 800, 600);  // right limit 900, bottom limit 650
    // Worked: centred is 100 + (600 - 200) / 2 = 300 and 100 + (400 - 100) / 2 = 250. The rounding
    // case gives 300 + (-99 / 2) = 251 and 300 + (-49 / 2) = 276. In the last case, x = -88 is
    // clamped to 0 and then to 1024 - 1200 = -176, so the right limit wins; y is clamped to 768 -
    // 900 and then to 0, so the top wins.
    const Case cases[] = {
        {"centred", {100, 100, 600, 400}, {200, 100}, screen, {300, 250}},
        {"halves round toward zero", {300, 300, 101, 51}, {200, 100}, screen, {251, 276}},
        {"clamped left", {-500, 100, 400, 300}, {200, 100}, screen, {0, 200}},
        {"clamped right", {900, 100, 400, 300}, {200, 100}, screen, {824, 200}},
        {"clamped bottom", {100, 600, 400, 300}, {200, 100}, screen, {200, 668}},
        {"clamped top", {100, -400, 400, 300}, {200, 100}, screen, {200, 0}},
        {"offset area, left", {0, 100, 100, 100}, {200, 100}, offset, {100, 100}},
        {"offset area, right", {850, 100, 200, 100}, {200, 100}, offset, {700, 100}},
        {"offset area, bottom", {100, 550, 200, 200}, {200, 100}, offset, {100, 550}},
        {"offset area, top", {100, 0, 200, 50}, {200, 100}, offset, {100, 50}},
        {"wider and taller than the area", {0, 0, 1024, 768}, {1200, 900}, screen, {-176, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CenterOverOwner(c.owner, c.box, c.workArea), c.expected);
    }
}

TEST(MessageDialogTest, BoxCentresOverItsOwnerUnlessMinimized)
{
    QWidget owner;
    owner.setGeometry(20, 30, 300, 200);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    MessageDialog dialog(ExtractPrompt(YesNoCancel, 65600, &owner));
    dialog.show();
    const QRect workArea = owner.screen()->availableGeometry();
    // The expected place is computed from the owner's frame and the dialog's frame size, matching
    // what the dialog did when shown.
    const QPoint overOwner = CenterOverOwner(owner.frameGeometry(), dialog.frameGeometry().size(), workArea);
    EXPECT_EQ(dialog.frameGeometry().topLeft(), overOwner);
    dialog.hide();

    // Once the owner is minimized, the box is not centred over it, but it must still lie inside
    // the work area.
    owner.showMinimized();
    MessageDialog unowned(ExtractPrompt(YesNoCancel, 65600, &owner));
    unowned.show();
    EXPECT_NE(unowned.frameGeometry().topLeft(),
              CenterOverOwner(owner.frameGeometry(), unowned.frameGeometry().size(), workArea));
    EXPECT_TRUE(workArea.contains(unowned.frameGeometry()));
}

TEST(QtPromptsTest, AskReturnsThePressedButton)
{
    int argc = 0;
    GuiHost host(argc, nullptr);  // the test's application is used, never made
    QtPrompts prompts(host);
    const int results[] = {IdYes, IdNo, IdCancel};
    for (const int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        // Each pass clicks button 0, 1 or 2 on the box that ask opens, and ask must return the
        // matching Id value.
        WhenModal([index](QWidget *modal) {
            auto *box = dynamic_cast<MessageDialog *>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), texts::kTitleExtract);
            box->buttons().at(index)->click();
        });
        EXPECT_EQ(prompts.ask(ExtractPrompt(YesNoCancel, 65600)), results[index]);
    }
}

TEST(QtPromptsTest, OnlyOneBoxWithOwnCaptionsAtATimeWhilePlainBoxesShow)
{
    int argc = 0;
    GuiHost host(argc, nullptr);
    QtPrompts prompts(host);
    WhenModal([&prompts](QWidget *modal) {
        // A second box with the program's captions is answered as Esc, unseen.
        EXPECT_EQ(prompts.ask(ExtractPrompt(YesNoCancel, 65600)), IdCancel);
        // On a Yes/No set, Esc gives no answer, so this unseen box returns 0, just as Esc does on
        // a shown Yes/No box.
        EXPECT_EQ(prompts.ask(BuildMessagePrompt(kText, texts::kTitle, nullptr, YesNo, 0x20,
                                                 QStringLiteral("上書き"), QStringLiteral("作成中止"))),
                  0);
        // The unseen boxes must not have replaced the outer box as the active modal window.
        EXPECT_EQ(QApplication::activeModalWidget(), modal);
        // A plain box is shown on top of it, and answered.
        bool plainShown = false;
        // This nested single shot runs inside the plain box's own loop, so it finds that box on
        // top of the outer one.
        QTimer::singleShot(0, [modal, &plainShown] {
            QWidget *top = QApplication::activeModalWidget();
            plainShown = top != nullptr && top != modal;
            if (auto *box = dynamic_cast<MessageDialog *>(top); box && top != modal)
                box->buttons().at(0)->click();
        });
        EXPECT_EQ(prompts.ask(BuildMessagePrompt(kText, texts::kTitle, nullptr, YesNo, 0x20)), IdYes);
        EXPECT_TRUE(plainShown);
        // Answering the outer box with its first button makes the ask below return IdYes.
        dynamic_cast<MessageDialog &>(*modal).buttons().at(0)->click();
    });
    EXPECT_EQ(prompts.ask(ExtractPrompt(YesNoCancel, 65600)), IdYes);
}

TEST(QtPromptsTest, PickFolderReturnsTheChosenFolderOrEmpty)
{
    int argc = 0;
    GuiHost host(argc, nullptr);
    QtPrompts prompts(host);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QWidget owner;
    owner.show();

    struct Case {
        bool accept;
        QString expected;
    };
    // Accepting returns the folder the picker was set to, and rejecting returns an empty string.
    // Comparing cleaned paths allows for differences such as a trailing '/'.
    for (const Case &c : {Case{true, QDir(folder.path()).absolutePath()}, Case{false, QString()}}) {
        SCOPED_TRACE(c.accept);
        WhenModal([&](QWidget *modal) {
            auto *picker = qobject_cast<QFileDialog *>(modal);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("解凍先を選んでください"));
            EXPECT_EQ(picker->parentWidget(), &owner);
            picker->setDirectory(folder.path());
            QDialog *dialog = picker;  // accept() is public as a QDialog's
            c.accept ? dialog->accept() : dialog->reject();
        });
        const QString chosen = prompts.pickFolder(HandleOf(&owner), QStringLiteral("解凍先を選んでください"));
        EXPECT_EQ(QDir::cleanPath(chosen), QDir::cleanPath(c.expected));
        EXPECT_EQ(chosen.isEmpty(), !c.accept);
    }
}

TEST(GuiHostTest, UsesTheRunningApplicationNamedWithAJapaneseFont)
{
    int argc = 0;
    GuiHost host(argc, nullptr);
    // The host reports no application of its own until ensureApplication is called, and then it
    // returns the running qApp on each call.
    EXPECT_FALSE(host.hasApplication());
    EXPECT_EQ(host.ensureApplication(), qApp);
    EXPECT_EQ(host.ensureApplication(), qApp);
    EXPECT_TRUE(host.hasApplication());
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Zelkobar"));
    // The font is checked only where that family is installed on the test machine.
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP"))) {
        EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("Noto Sans CJK JP"));
    }
}

TEST(GuiHostTest, JapaneseFamilyGoesInFront)
{
    struct Case {
        QStringList current;
        QStringList installed;
        QStringList expected;
    };
    // The first Japanese family is preferred over the second when both are installed, and the
    // second is used when it is the only one. A family already in the list moves to the front
    // rather than appearing twice. A Chinese-only family leaves the list unchanged.
    const Case cases[] = {
        {{"DejaVu Sans"}, {"DejaVu Sans", "Noto Sans CJK JP"}, {"Noto Sans CJK JP", "DejaVu Sans"}},
        {{"DejaVu Sans"}, {"IPAGothic", "Noto Sans CJK JP"}, {"Noto Sans CJK JP", "DejaVu Sans"}},
        {{"DejaVu Sans"}, {"IPAGothic"}, {"IPAGothic", "DejaVu Sans"}},
        {{"Sans", "Noto Sans CJK JP"}, {"Noto Sans CJK JP"}, {"Noto Sans CJK JP", "Sans"}},
        {{"DejaVu Sans"}, {"DejaVu Sans", "Noto Sans CJK SC"}, {"DejaVu Sans"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.installed.join(u',').toStdString());
        EXPECT_EQ(FamiliesPreferringJapanese(c.current, c.installed), c.expected);
    }
}

}  // namespace
}  // namespace zb
