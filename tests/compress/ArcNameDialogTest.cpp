// The name dialog: the clean-up of the typed name, the refused characters and
// the dialog itself on the offscreen platform, with scripted message boxes.

#include "WidgetTestApplication.h"
#include "compress/ArchiveName.h"
#include "compress/widgets/ArcNameDialog.h"
#include "core/Messages.h"
#include "platform/qt/GuiHost.h"
#include "platform/qt/WindowHandles.h"

#include "FakePrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

namespace zb {
namespace {

using test::FakePrompts;

// The returned pointer is kept only so that the registration runs during static initialisation;
// googletest owns and deletes the environment.
[[maybe_unused]] const ::testing::Environment *const kApplication =
    ::testing::AddGlobalTestEnvironment(new test::WidgetTestApplication);

constexpr NameDialogMode kArchive = NameDialogMode::ArchiveName;
constexpr NameDialogMode kFolder = NameDialogMode::FolderName;

// The refusal, caption and complaint texts are compared with ==, so every character, including the
// half-width katakana of the folder texts, must match exactly.
const QString kArchiveRefusal = QStringLiteral("書庫名に \\ / : , ; * ? \" < > | の文字は使用できません。");
const QString kFolderRefusal = QStringLiteral("ﾌｫﾙﾀﾞ名に \\ / : , ; * ? \" < > | の文字は使用できません。");
const QString kUnusable = QStringLiteral("指定した名前は、使用できません。");
const QString kArchiveNotGiven = QStringLiteral("書庫名が指定されていません。");
const QString kFolderNotGiven = QStringLiteral("ﾌｫﾙﾀﾞ名が指定されていません。");
const QString kArchiveCaption = QStringLiteral("Zelkobar - 書庫名指定");
const QString kFolderCaption = QStringLiteral("Zelkobar - ﾌｫﾙﾀﾞ名指定");

// ---------------------------------------------------------------------------
// The typed name

TEST(ArchiveNameTest, CleansTheNameOrComplains)
{
    // name is the cleaned result and complaint the message expected for it; exactly one of the two
    // is empty.
    struct Case {
        const char *text;
        NameDialogMode mode;
        const char *name;       // "" when refused
        QString complaint;      // empty when taken
    };
    // Worked through, " .hidden. " loses its outer spaces, then one leading dot, then its trailing
    // dot, giving "hidden"; "..x" still starts with a dot after the first one goes, so it is
    // refused as unusable rather than not given.
    const Case cases[] = {
        {"  report  ", kArchive, "report", {}},
        {".profile", kArchive, "profile", {}},
        {"..x", kArchive, "", kUnusable},
        {"data...", kArchive, "data", {}},
        {"...", kArchive, "", kUnusable},
        {"", kArchive, "", kArchiveNotGiven},
        {"", kFolder, "", kFolderNotGiven},
        {"     ", kArchive, "", kArchiveNotGiven},
        {"     ", kFolder, "", kFolderNotGiven},
        {".", kArchive, "", kUnusable},
        {" . ", kFolder, "", kUnusable},
        {"..", kFolder, "", kUnusable},
        // One leading dot goes, and the blanks after it.
        {". x", kArchive, "x", {}},
        {" .hidden. ", kArchive, "hidden", {}},
        // A second dot after the blanks counts as a second leading dot.
        {". .x", kArchive, "", kUnusable},
        {".  ..x", kFolder, "", kUnusable},
        // Trailing dots go one at a time, each with the blanks before it.
        {"x . . .", kArchive, "x", {}},
        {"archive. ", kArchive, "archive", {}},
        {".a.", kArchive, "a", {}},
        {". . ", kArchive, "", kUnusable},
        // Dots inside the name stay.
        {"a.b", kArchive, "a.b", {}},
        {"名前.lzh", kFolder, "名前.lzh", {}},
        {"a . b", kArchive, "a . b", {}},
        {"x.", kFolder, "x", {}},
        // Only spaces are blanks.
        {"\treport\t", kArchive, "\treport\t", {}},
        {"　名前　", kArchive, "　名前　", {}},
        {"\t", kArchive, "\t", {}},
        // The refused characters are no business of OK.
        {"a:b", kArchive, "a:b", {}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        const EnteredName entered = CleanEnteredName(text, c.mode);
        EXPECT_EQ(entered.name, QString::fromUtf8(c.name));
        EXPECT_EQ(entered.complaint, c.complaint);
        // The cleaning gives either a name or a complaint, never both and never neither.
        EXPECT_EQ(entered.name.isEmpty(), !entered.complaint.isEmpty());
    }
}

TEST(ArchiveNameTest, RefusesExactlyTheElevenCharacters)
{
    const QList<int> refused = {34, 42, 44, 47, 58, 59, 60, 62, 63, 92, 124};
    // Every code point below 0x3000 is checked, so no other character there, control characters
    // included, may be refused.
    for (int code = 0; code < 0x3000; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(IsRefusedNameCharacter(QChar(code)), refused.contains(code));
    }
    // Their full-width forms are allowed.
    for (const QChar c : QStringLiteral("＼／：，；＊？＂＜＞｜¥￥"))
        EXPECT_FALSE(IsRefusedNameCharacter(c)) << int(c.unicode());
}

TEST(ArchiveNameTest, Texts)
{
    EXPECT_EQ(texts::RefusedNameCharacters(kArchive), kArchiveRefusal);
    EXPECT_EQ(texts::RefusedNameCharacters(kFolder), kFolderRefusal);
    EXPECT_EQ(texts::NameRefusalTitle(kArchive), QStringLiteral("Zelkobar - 書庫名"));
    EXPECT_EQ(texts::NameRefusalTitle(kFolder), QStringLiteral("Zelkobar - ﾌｫﾙﾀﾞ名"));
    EXPECT_EQ(texts::NameDialogTitle(kArchive), kArchiveCaption);
    EXPECT_EQ(texts::NameDialogTitle(kFolder), kFolderCaption);
    EXPECT_EQ(texts::NameDialogLabel(kArchive), QStringLiteral("作成する書庫の名前を指定して下さい。"));
    EXPECT_EQ(texts::NameDialogLabel(kFolder), QStringLiteral("作成するﾌｫﾙﾀﾞの名前を指定して下さい。"));
    EXPECT_EQ(texts::NameNotGiven(kArchive), kArchiveNotGiven);
    EXPECT_EQ(texts::NameNotGiven(kFolder), kFolderNotGiven);
    EXPECT_EQ(texts::NameUnusable(), kUnusable);
}

// ---------------------------------------------------------------------------
// The dialog

void ShowActive(QDialog &dialog)
{
    dialog.show();
    dialog.activateWindow();
    // An ASSERT in this void helper returns only from the helper, so a caller keeps running if the
    // window never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Every complaint box must be an Information box brought to the foreground with exactly the given
// button captions.
void ExpectBox(const MessagePrompt &box, const QString &title, const QString &text,
               const QStringList &captions)
{
    EXPECT_EQ(box.title, title);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, MessageIcon::Information);
    EXPECT_EQ(FakePrompts::Captions(box), captions);
    EXPECT_TRUE(box.foreground);
}

// Runs the action on the name dialog once its event loop runs. A dialog the
// action leaves up is closed, so that a failing test ends.
void WhenModal(std::function<void(frmArcName &dialog)> action)
{
    // ask() blocks in the dialog's own event loop, so a zero-delay timer is what runs the action
    // while the modal dialog is up.
    QTimer::singleShot(0, [action = std::move(action)] {
        auto *dialog = dynamic_cast<frmArcName *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no name dialog";
            return;
        }
        if (!QTest::qWaitForWindowActive(dialog))
            ADD_FAILURE() << "the name dialog is not active";
        action(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the name dialog is still up";
            // done(-1) ends the modal loop, so ask() returns and the test goes on instead of
            // hanging.
            dialog->done(-1);
        }
    });
}

class NameDialogTest : public ::testing::Test {
protected:
    // A QtNameDialog is built per call from the shared prompts and host; a null owner gives a
    // dialog without an owner window.
    QString ask(NameDialogMode mode, const QString &initialName, QWidget *owner = nullptr,
                bool topMost = false)
    {
        QtNameDialog names(prompts_, host_);
        return names.askName(mode, initialName, HandleOf(owner), topMost);
    }

    FakePrompts prompts_;

private:
    // argc_, name_ and argv_ are declared before host_ and so are initialised before it; host_
    // must stay last.
    int argc_ = 1;
    // 17 characters plus the terminating NUL fill the 18 bytes.
    char name_[18] = "zb_compress_tests";
    // argv keeps the conventional null pointer after the last argument.
    char *argv_[2] = {name_, nullptr};
    GuiHost host_{argc_, argv_};
};

TEST_F(NameDialogTest, CaptionsLabelsAndControls)
{
    for (const NameDialogMode mode : {kArchive, kFolder}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Built directly rather than through ask(), so the dialog is inspected without a modal
        // loop.
        frmArcName dialog(prompts_, mode, QStringLiteral("backup"), false);
        EXPECT_EQ(dialog.windowTitle(), mode == kArchive ? kArchiveCaption : kFolderCaption);

        auto *text1 = dialog.findChild<QLineEdit *>(QStringLiteral("Text1"));
        auto *label1 = dialog.findChild<QLabel *>(QStringLiteral("Label1"));
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("cmdOkName"));
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cmdCancelName"));
        ASSERT_TRUE(text1 && label1 && ok && cancel);
        // The accessors must return the very children found by object name.
        EXPECT_EQ(text1, dialog.text1());
        EXPECT_EQ(label1, dialog.label1());
        EXPECT_EQ(ok, dialog.okButton());
        EXPECT_EQ(cancel, dialog.cancelButton());

        EXPECT_EQ(label1->text(), mode == kArchive
                                      ? QStringLiteral("作成する書庫の名前を指定して下さい。")
                                      : QStringLiteral("作成するﾌｫﾙﾀﾞの名前を指定して下さい。"));
        EXPECT_EQ(text1->text(), QStringLiteral("backup"));
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        EXPECT_EQ(cancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
        // OK being the default button is what lets Return accept the dialog in the later tests.
        EXPECT_TRUE(ok->isDefault());
        EXPECT_FALSE(cancel->isDefault());

        const QString face = QStringLiteral("ＭＳ Ｐゴシック");
        EXPECT_EQ(text1->font().families().value(0), face);
        EXPECT_DOUBLE_EQ(text1->font().pointSizeF(), 11.25);
        for (QPushButton *button : {ok, cancel}) {
            EXPECT_EQ(button->font().families().value(0), face);
            EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 9);
        }

        const Qt::WindowFlags flags = dialog.windowFlags();
        EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

        ShowActive(dialog);
        // Equal minimum and maximum size means the user cannot resize the dialog.
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        // Label, box and the button row top to bottom, the buttons side by
        // side, everything inside the dialog and nothing cut short.
        const QRect inside = dialog.rect();
        for (QWidget *widget : {static_cast<QWidget *>(label1), static_cast<QWidget *>(text1),
                                static_cast<QWidget *>(ok), static_cast<QWidget *>(cancel)}) {
            EXPECT_TRUE(inside.contains(widget->geometry())) << widget->objectName().toStdString();
            // Widths are held against sizeHint and heights against minimumSizeHint, so no text is
            // clipped.
            EXPECT_GE(widget->width(), widget->sizeHint().width()) << widget->objectName().toStdString();
            EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << widget->objectName().toStdString();
        }
        EXPECT_LE(label1->geometry().bottom(), text1->geometry().top());
        EXPECT_LE(text1->geometry().bottom(), ok->geometry().top());
        EXPECT_EQ(ok->y(), cancel->y());
        EXPECT_EQ(ok->size(), cancel->size());
        EXPECT_LT(ok->geometry().right(), cancel->geometry().left());
        EXPECT_GE(text1->width(), label1->width());
        // Rejecting closes this dialog before the other mode's dialog is shown.
        dialog.reject();
    }
}

TEST_F(NameDialogTest, StaysOnTopOnlyInDropMode)
{
    frmArcName over(prompts_, kArchive, QStringLiteral("a"), false);
    frmArcName onTop(prompts_, kArchive, QStringLiteral("a"), true);
    EXPECT_FALSE(over.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(onTop.windowFlags() & Qt::WindowStaysOnTopHint);

    // flagged starts at the opposite of the expected value, so an action that never runs fails the
    // check.
    bool flagged = false;
    WhenModal([&flagged](frmArcName &dialog) {
        flagged = dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(dialog.isActiveWindow());
        dialog.cancelButton()->click();
    });
    // Cancel always yields an empty name.
    EXPECT_EQ(ask(kFolder, QStringLiteral("a"), nullptr, true), QString());
    EXPECT_TRUE(flagged);

    flagged = true;
    WhenModal([&flagged](frmArcName &dialog) {
        flagged = dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(ask(kFolder, QStringLiteral("a"), nullptr, false), QString());
    EXPECT_FALSE(flagged);
}

TEST_F(NameDialogTest, TheNameIsSelectedWhenItGetsTheFocus)
{
    frmArcName dialog(prompts_, kArchive, QStringLiteral("名前.lzh"), false);
    ShowActive(dialog);
    QLineEdit *text1 = dialog.text1();
    EXPECT_TRUE(text1->hasFocus());
    EXPECT_EQ(text1->selectedText(), QStringLiteral("名前.lzh"));

    // Whatever moves the focus to the box selects the whole name.
    text1->setCursorPosition(1);
    dialog.okButton()->setFocus(Qt::TabFocusReason);
    text1->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(text1->selectedText(), QStringLiteral("名前.lzh"));

    // Coming back to the window keeps the caret where it was.
    text1->setCursorPosition(2);
    // Activating another window and coming back returns the focus to the box with the caret still
    // at 2 and nothing selected.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(text1->hasFocus());
    EXPECT_FALSE(text1->hasSelectedText());
    EXPECT_EQ(text1->cursorPosition(), 2);

    // A click on the dialog itself brings the focus back, the name selected.
    dialog.okButton()->setFocus(Qt::TabFocusReason);
    text1->deselect();
    ASSERT_FALSE(text1->hasFocus());
    const QPoint body(2, 2);
    // (2, 2) must hit no child, so the click lands on the dialog's own surface.
    ASSERT_EQ(dialog.childAt(body), nullptr);
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, body);
    EXPECT_TRUE(text1->hasFocus());
    EXPECT_EQ(text1->selectedText(), QStringLiteral("名前.lzh"));

    // Also when the box had the focus already.
    text1->setCursorPosition(1);
    ASSERT_FALSE(text1->hasSelectedText());
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, body);
    EXPECT_EQ(text1->selectedText(), QStringLiteral("名前.lzh"));

    // The right button does nothing of the kind.
    text1->setCursorPosition(1);
    QTest::mouseClick(&dialog, Qt::RightButton, Qt::NoModifier, body);
    EXPECT_FALSE(text1->hasSelectedText());
    // None of the focus handling may raise a box.
    EXPECT_TRUE(prompts_.shown.isEmpty());
    dialog.reject();
}

TEST_F(NameDialogTest, TypedRefusedCharactersAreDiscardedWithABox)
{
    for (const NameDialogMode mode : {kArchive, kFolder}) {
        frmArcName dialog(prompts_, mode, QString(), false);
        ShowActive(dialog);
        QLineEdit *text1 = dialog.text1();
        const QString refused = QStringLiteral("\\/:,;*?\"<>|");
        for (const QChar c : refused) {
            SCOPED_TRACE(QString(c).toStdString());
            prompts_.shown.clear();
            text1->clear();
            // Each refused character is typed between "ab" and "c"; only it is dropped, leaving
            // "abc" and exactly one box.
            QTest::keyClicks(text1, QStringLiteral("ab"));
            QTest::keyClick(text1, c.toLatin1());
            QTest::keyClicks(text1, QStringLiteral("c"));
            EXPECT_EQ(text1->text(), QStringLiteral("abc"));
            ASSERT_EQ(prompts_.shown.size(), 1);
            ExpectBox(prompts_.shown[0],
                      mode == kArchive ? QStringLiteral("Zelkobar - 書庫名") : QStringLiteral("Zelkobar - ﾌｫﾙﾀﾞ名"),
                      mode == kArchive ? kArchiveRefusal : kFolderRefusal, {QStringLiteral("OK")});
        }
        dialog.reject();
    }
}

TEST_F(NameDialogTest, OtherKeysTypeAsUsual)
{
    frmArcName dialog(prompts_, kArchive, QString(), false);
    ShowActive(dialog);
    QLineEdit *text1 = dialog.text1();

    // Allowed punctuation, the apostrophe and brackets included, is typed unchanged.
    const QString allowed = QStringLiteral("a.b-c_d (1) !#$%&'+=@[]^`{}~");
    QTest::keyClicks(text1, allowed);
    EXPECT_EQ(text1->text(), allowed);

    // The keypad's slash and star are refused as well.
    text1->clear();
    // Each refused keypad key raises its own box, hence two boxes and an empty box text.
    QTest::keyClick(text1, Qt::Key_Slash, Qt::KeypadModifier);
    QTest::keyClick(text1, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(text1->text(), QString());
    EXPECT_EQ(prompts_.shown.size(), 2);

    // A control-key combination types nothing and is no reason for a box.
    prompts_.shown.clear();
    QTest::keyClicks(text1, QStringLiteral("xy"));
    // Ctrl+; types nothing, so Backspace removes the "y" and "x" is left.
    QTest::keyClick(text1, Qt::Key_Semicolon, Qt::ControlModifier);
    QTest::keyClick(text1, Qt::Key_Backspace);
    EXPECT_EQ(text1->text(), QStringLiteral("x"));
    EXPECT_TRUE(prompts_.shown.isEmpty());
    dialog.reject();
}

TEST_F(NameDialogTest, PastedTextIsTakenAsItIs)
{
    frmArcName dialog(prompts_, kFolder, QString(), false);
    ShowActive(dialog);
    QApplication::clipboard()->setText(QStringLiteral(" x:y|z "));
    // The offscreen platform may not keep clipboard text, and then the test is skipped.
    if (QApplication::clipboard()->text() != QStringLiteral(" x:y|z "))
        GTEST_SKIP() << "no clipboard on this platform";
    // Pasted text bypasses the key filter, so the refused ":" and "|" stay and no box appears.
    dialog.text1()->paste();
    EXPECT_EQ(dialog.text1()->text(), QStringLiteral(" x:y|z "));
    EXPECT_TRUE(prompts_.shown.isEmpty());

    dialog.okButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK only trims the name; refused characters do not stop it, as the "a:b" case above shows.
    EXPECT_EQ(dialog.name(), QStringLiteral("x:y|z"));
    EXPECT_TRUE(prompts_.shown.isEmpty());
}

TEST_F(NameDialogTest, OkTakesTheTrimmedName)
{
    WhenModal([](frmArcName &dialog) {
        QLineEdit *text1 = dialog.text1();
        // The initial name is selected when the dialog opens, so typing replaces it.
        EXPECT_EQ(text1->selectedText(), QStringLiteral("initial"));
        QTest::keyClicks(text1, QStringLiteral("  report  "));  // replaces the selection
        QTest::keyClick(text1, Qt::Key_Return);                 // the default button
        // The box itself shows the cleaned name after OK.
        EXPECT_EQ(text1->text(), QStringLiteral("report"));
    });
    EXPECT_EQ(ask(kArchive, QStringLiteral("initial")), QStringLiteral("report"));
    EXPECT_TRUE(prompts_.shown.isEmpty());

    WhenModal([](frmArcName &dialog) {
        // " .profile.. " loses its outer spaces, then one leading dot, then both trailing dots one
        // at a time, giving "profile".
        dialog.text1()->setText(QStringLiteral(" .profile.. "));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    });
    EXPECT_EQ(ask(kFolder, QStringLiteral("initial")), QStringLiteral("profile"));
    EXPECT_TRUE(prompts_.shown.isEmpty());
}

TEST_F(NameDialogTest, RetryPutsTheInitialNameBack)
{
    // The scripted answer makes the complaint box return Retry.
    prompts_.answerResult(IdRetry);
    WhenModal([this](frmArcName &dialog) {
        QLineEdit *text1 = dialog.text1();
        text1->clear();
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);

        ASSERT_EQ(prompts_.shown.size(), 1);
        const MessagePrompt &box = prompts_.shown[0];
        ExpectBox(box, kArchiveCaption, kArchiveNotGiven,
                  {QStringLiteral("再試行(&R)"), QStringLiteral("キャンセル")});
        // The button at defaultIndex must be Retry.
        EXPECT_EQ(box.buttons.value(box.defaultIndex).result, IdRetry);

        EXPECT_TRUE(dialog.isVisible());
        // After Retry the dialog stays up with the initial name put back, focused and selected.
        EXPECT_EQ(text1->text(), QStringLiteral("書庫 1"));
        EXPECT_TRUE(text1->hasFocus());
        EXPECT_EQ(text1->selectedText(), QStringLiteral("書庫 1"));

        // "second." is cleaned to "second"; it is valid, so the total stays at one box.
        QTest::keyClicks(text1, QStringLiteral("second."));
        QTest::keyClick(text1, Qt::Key_Return);
    });
    EXPECT_EQ(ask(kArchive, QStringLiteral("書庫 1")), QStringLiteral("second"));
    EXPECT_EQ(prompts_.shown.size(), 1);
}

TEST_F(NameDialogTest, RetryWithTheFocusStillInTheBoxSelectsTheName)
{
    prompts_.answerResult(IdRetry);
    WhenModal([](frmArcName &dialog) {
        QLineEdit *text1 = dialog.text1();
        // "..." is unusable; Retry puts "start" back and selects it even though the focus never
        // left the box.
        text1->setText(QStringLiteral("..."));
        ASSERT_TRUE(text1->hasFocus());
        QTest::keyClick(text1, Qt::Key_Return);
        EXPECT_EQ(text1->text(), QStringLiteral("start"));
        EXPECT_EQ(text1->selectedText(), QStringLiteral("start"));
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(ask(kFolder, QStringLiteral("start")), QString());
    ASSERT_EQ(prompts_.shown.size(), 1);
    ExpectBox(prompts_.shown[0], kFolderCaption, kUnusable,
              {QStringLiteral("再試行(&R)"), QStringLiteral("キャンセル")});
}

TEST_F(NameDialogTest, CancelInTheComplaintClosesWithNothing)
{
    // Two answers are scripted, one for each round's complaint box: the Cancel button and Escape.
    prompts_.answerResult(IdCancel);
    prompts_.answerEscape();
    for (int round = 0; round < 2; ++round) {
        WhenModal([](frmArcName &dialog) {
            dialog.text1()->setText(QStringLiteral("..x"));
            dialog.okButton()->click();
            // Cancel in the box also clears the typed text.
            EXPECT_EQ(dialog.text1()->text(), QString());
        });
        EXPECT_EQ(ask(kFolder, QStringLiteral("folder")), QString());
    }
    ASSERT_EQ(prompts_.shown.size(), 2);
    ExpectBox(prompts_.shown[0], kFolderCaption, kUnusable,
              {QStringLiteral("再試行(&R)"), QStringLiteral("キャンセル")});
    // No box was left without a scripted answer.
    EXPECT_EQ(prompts_.unscriptedBoxes, 0);
}

TEST_F(NameDialogTest, CancelEscAndTheCloseBoxGiveNothing)
{
    using Action = std::function<void(frmArcName &)>;
    // Escape, the Cancel button and closing the window; each must clear the typed text, return an
    // empty name and raise no box.
    const Action actions[] = {
        [](frmArcName &dialog) { QTest::keyClick(dialog.text1(), Qt::Key_Escape); },
        [](frmArcName &dialog) { QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton); },
        [](frmArcName &dialog) { dialog.close(); },
    };
    for (const Action &action : actions) {
        WhenModal([&action](frmArcName &dialog) {
            dialog.text1()->setText(QStringLiteral("typed"));
            action(dialog);
            EXPECT_EQ(dialog.text1()->text(), QString());
        });
        EXPECT_EQ(ask(kArchive, QStringLiteral("name")), QString());
    }
    EXPECT_TRUE(prompts_.shown.isEmpty());
}

TEST_F(NameDialogTest, CentredOverItsOwner)
{
    QWidget owner;
    owner.setGeometry(120, 90, 700, 500);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    // The child is owned by owner and deleted with it; passing it as the owner must still make the
    // top-level window the dialog's parent.
    auto *child = new QWidget(&owner);  // a control inside the owner stands for its window
    QPoint offset;
    QWidget *parent = nullptr;
    WhenModal([&](frmArcName &dialog) {
        parent = dialog.parentWidget();
        EXPECT_TRUE(dialog.isModal());
        offset = dialog.frameGeometry().center() - owner.frameGeometry().center();
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(ask(kArchive, QStringLiteral("a"), child), QString());
    EXPECT_EQ(parent, &owner);
    // The frame centres may differ by at most one pixel on each axis, which allows for rounding.
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

}  // namespace
}  // namespace zb
