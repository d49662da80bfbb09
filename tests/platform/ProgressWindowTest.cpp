// The progress window and the password dialog of module calls, on the
// offscreen platform (the program's one application is made by the
// WidgetTestApplication environment that MessageDialogTest.cpp adds).

#include "platform/qt/GuiHost.h"
#include "platform/qt/ProgressWindow.h"
#include "platform/qt/QtModuleHostUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace zb {
namespace {

// Fixes the title and archive so each test varies only the entry name and the byte counts.
ProgressReport Report(const QString &entry, quint64 done, quint64 total)
{
    ProgressReport report;
    report.title = QStringLiteral("Zelkobar - 書庫解凍");
    report.archive = QStringLiteral("photos.zip");
    report.entry = entry;
    report.done = done;
    report.total = total;
    return report;
}

// Gathers the text of every QLabel under the widget, so checks find a string without depending on
// the window's layout.
QStringList LabelTexts(const QWidget &window)
{
    QStringList texts;
    for (const QLabel *label : window.findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

TEST(ProgressWindowTest, ShowsTheArchiveTheEntryAndTheBar)
{
    int argc = 0;
    GuiHost host(argc, nullptr);
    QtModuleHostUi ui(host);
    // No window exists until the first report arrives.
    EXPECT_EQ(ui.progressWindow(), nullptr);

    // showProgress returns true as long as the user has not asked to stop.
    EXPECT_TRUE(ui.showProgress(nullptr, Report(QStringLiteral("2024/beach.jpg"), 250, 1000)));
    ProgressWindow *window = ui.progressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zelkobar - 書庫解凍"));
    EXPECT_TRUE(LabelTexts(*window).contains(QStringLiteral("photos.zip")));
    EXPECT_TRUE(LabelTexts(*window).contains(QStringLiteral("2024/beach.jpg")));
    EXPECT_EQ(window->stopButton()->text(), QStringLiteral("中断"));
    EXPECT_TRUE(window->stopButton()->isVisible());
    // The bar is compared as a fraction of its range, so the test holds whatever scale the bar
    // uses: 250 of 1000 must give exactly 0.25.
    EXPECT_EQ(double(window->bar()->value() - window->bar()->minimum())
                  / (window->bar()->maximum() - window->bar()->minimum()),
              0.25);

    // A later report updates the same window.
    EXPECT_TRUE(ui.showProgress(nullptr, Report(QStringLiteral("2024/sea.jpg"), 1000, 1000)));
    // A later report reuses the same window rather than opening a second one.
    EXPECT_EQ(ui.progressWindow(), window);
    EXPECT_TRUE(LabelTexts(*window).contains(QStringLiteral("2024/sea.jpg")));
    EXPECT_FALSE(LabelTexts(*window).contains(QStringLiteral("2024/beach.jpg")));
    EXPECT_EQ(window->bar()->value(), window->bar()->maximum());

    // Done bytes past the total fill the bar and no more; no total: busy.
    EXPECT_TRUE(ui.showProgress(nullptr, Report(QStringLiteral("x"), 5000, 1000)));
    EXPECT_EQ(window->bar()->value(), window->bar()->maximum());
    EXPECT_TRUE(ui.showProgress(nullptr, Report(QStringLiteral("x"), 10, 0)));
    EXPECT_EQ(window->bar()->minimum(), 0);
    EXPECT_EQ(window->bar()->maximum(), 0);
}

TEST(ProgressWindowTest, StopButtonEscAndCloseBoxStopTheCall)
{
    using Action = std::function<void(ProgressWindow &)>;
    const struct {
        const char *name;
        Action action;
    } cases[] = {
        {"中断 clicked", [](ProgressWindow &w) { QTest::mouseClick(w.stopButton(), Qt::LeftButton); }},
        {"Esc", [](ProgressWindow &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](ProgressWindow &w) { w.close(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int argc = 0;
        // A fresh host and UI for each case keeps one case's stopped state from reaching the next.
        GuiHost host(argc, nullptr);
        QtModuleHostUi ui(host);
        ASSERT_TRUE(ui.showProgress(nullptr, Report(QStringLiteral("a"), 1, 10)));
        ASSERT_NE(ui.progressWindow(), nullptr);
        EXPECT_TRUE(ui.showProgress(nullptr, Report(QStringLiteral("a"), 2, 10)));  // nothing pressed yet

        c.action(*ui.progressWindow());

        // Once stopped, every later report returns false until hideProgress ends the call.
        EXPECT_FALSE(ui.showProgress(nullptr, Report(QStringLiteral("b"), 3, 10)));
        EXPECT_FALSE(ui.showProgress(nullptr, Report(QStringLiteral("b"), 4, 10)));  // stays stopped
        ui.hideProgress();
        // The next call starts with a window of its own that has not been stopped.
        EXPECT_TRUE(ui.showProgress(nullptr, Report(QStringLiteral("c"), 1, 10)));
        ui.hideProgress();
    }
}

TEST(ProgressWindowTest, HideProgressClosesTheWindow)
{
    int argc = 0;
    GuiHost host(argc, nullptr);
    QtModuleHostUi ui(host);
    // Hiding with no window up must be harmless.
    ui.hideProgress();  // nothing up: nothing happens
    ASSERT_TRUE(ui.showProgress(nullptr, Report(QStringLiteral("a"), 1, 10)));
    QPointer<ProgressWindow> window = ui.progressWindow();
    ASSERT_TRUE(window);

    ui.hideProgress();

    EXPECT_EQ(ui.progressWindow(), nullptr);
    // The window may already be gone or only hidden at this point; it is deleted later through
    // DeferredDelete, which the QPointer shows once those posted events are processed.
    EXPECT_TRUE(!window || !window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

// Runs the action on the password dialog once its event loop runs; a dialog
// the action leaves up is closed, so that a failing test ends.
void WhenPasswordDialog(std::function<void(QDialog &, QLineEdit &)> action)
{
    // A zero-delay single shot fires only when an event loop runs, which happens once askPassword
    // shows its modal dialog, so the action runs while the dialog is up.
    QTimer::singleShot(0, [action = std::move(action)] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no password dialog";
            return;
        }
        // The field is found by its object name, so the dialog must keep naming it txtPassword.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("txtPassword"));
        if (edit == nullptr) {
            ADD_FAILURE() << "no password field";
            dialog->reject();
            return;
        }
        action(*dialog, *edit);
        // A dialog left open would keep askPassword from returning, so it is rejected to let the
        // test finish.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the password dialog is still up";
            dialog->reject();
        }
    });
}

// Returns the first push button whose text matches the caption exactly, or null.
QPushButton *Button(QDialog &dialog, const QString &caption)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == caption)
            return button;
    }
    return nullptr;
}

TEST(ProgressWindowTest, PasswordDialogReturnsTheTypedPassword)
{
    using Action = std::function<void(QDialog &, QLineEdit &)>;
    // An ASSERT inside the inner lambda returns only from that lambda; WhenPasswordDialog then
    // rejects the dialog that stays up.
    const auto click = [](const char *caption) {
        return [caption](QDialog &dialog, QLineEdit &) {
            QPushButton *button = Button(dialog, QString::fromUtf8(caption));
            ASSERT_NE(button, nullptr) << caption;
            QTest::mouseClick(button, Qt::LeftButton);
        };
    };
    // Types the text into the field, then runs the next action on the same dialog.
    const auto type = [](const QString &text, Action then) {
        return [text, then](QDialog &dialog, QLineEdit &edit) {
            QTest::keyClicks(&edit, text);
            then(dialog, edit);
        };
    };
    const Action enter = [](QDialog &, QLineEdit &edit) { QTest::keyClick(&edit, Qt::Key_Return); };
    const Action escape = [](QDialog &, QLineEdit &edit) { QTest::keyClick(&edit, Qt::Key_Escape); };
    // expected is nullopt for a cancel or Escape, and also for OK with an empty field, so an empty
    // password counts as no password.
    const struct {
        const char *name;
        Action action;
        std::optional<QString> expected;
    } cases[] = {
        {"typed and OK", type(QStringLiteral("s3cret pass"), click("OK")), QStringLiteral("s3cret pass")},
        {"typed and Enter", type(QStringLiteral("abc"), enter), QStringLiteral("abc")},
        {"typed and cancelled", type(QStringLiteral("abc"), click("ｷｬﾝｾﾙ")), std::nullopt},
        {"typed and Esc", type(QStringLiteral("abc"), escape), std::nullopt},
        {"nothing typed and OK", click("OK"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int argc = 0;
        GuiHost host(argc, nullptr);
        QtModuleHostUi ui(host);
        QString title, text;
        bool hidden = false;
        WhenPasswordDialog([&](QDialog &dialog, QLineEdit &edit) {
            title = dialog.windowTitle();
            text = LabelTexts(dialog).join(QLatin1Char('|'));
            // Read before the action runs, while the dialog and field still exist.
            hidden = edit.echoMode() == QLineEdit::Password;
            c.action(dialog, edit);
        });

        const std::optional<QString> given =
            ui.askPassword(nullptr, QStringLiteral("Zelkobar - 書庫解凍"),
                           QStringLiteral("\"a.zip\" は保護されています。\r\nﾊﾟｽﾜｰﾄﾞを入力して下さい。"));

        EXPECT_EQ(given, c.expected);
        EXPECT_EQ(title, QStringLiteral("Zelkobar - 書庫解凍"));
        // The prompt was given with CRLF but the labels must show a bare LF, so the CR is dropped
        // before display.
        EXPECT_EQ(text, QStringLiteral("\"a.zip\" は保護されています。\nﾊﾟｽﾜｰﾄﾞを入力して下さい。"));
        EXPECT_TRUE(hidden);  // typed characters are not shown
    }
}

}  // namespace
}  // namespace zb
