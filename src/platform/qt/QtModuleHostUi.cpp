/*
 * Keeps at most one ProgressWindow, made by the first showProgress and deleted by hideProgress or
 * the destructor. Passwords are asked for with a modal dialog built on the stack. Both need
 * GuiHost to make an application first. Without one, progress reports go nowhere and the call
 * continues, and no password is given.
 */
#include "platform/qt/QtModuleHostUi.h"

#include "platform/qt/GuiHost.h"
#include "platform/qt/ProgressWindow.h"
#include "platform/qt/WindowHandles.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

namespace {

QWidget *ParentOf(WindowHandle owner)
{
    QWidget *widget = WidgetOf(owner);
    // The owner's top-level window becomes the parent. The result is null when the owner is no
    // widget or its window is minimized.
    return widget != nullptr && !widget->window()->isMinimized() ? widget->window() : nullptr;
}

}  // namespace

QtModuleHostUi::QtModuleHostUi(GuiHost &host) : host_(host) {}

QtModuleHostUi::~QtModuleHostUi()
{
    // window_ is a QPointer, so this deletes nothing when the window is already gone.
    delete window_.data();
}

ProgressWindow *QtModuleHostUi::progressWindow() const
{
    return window_.data();
}

bool QtModuleHostUi::showProgress(WindowHandle owner, const ProgressReport &report)
{
    // With no application, the answer is "go on", so the call is never stopped for lack of a
    // window.
    if (!host_.ensureApplication())
        return true;
    // The window is made and brought forward only on the first report; later reports just update
    // it.
    if (!window_) {
        window_ = new ProgressWindow(ParentOf(owner));
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    window_->setReport(report);
    // The window is not modal, so this is where its stop button and Esc get handled during a long
    // call.
    QCoreApplication::processEvents();
    // False asks the caller to stop. If the window was destroyed during processEvents, window_ is
    // null and the call goes on.
    return !window_ || !window_->stopped();
}

void QtModuleHostUi::hideProgress()
{
    if (window_) {
        window_->hide();
        // The event loop deletes the window later. Clearing the pointer now lets the next
        // showProgress make a fresh window at once.
        window_->deleteLater();
        window_.clear();
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents();
    }
}

std::optional<QString> QtModuleHostUi::askPassword(WindowHandle owner, const QString &title, const QString &text)
{
    if (!host_.ensureApplication())
        return std::nullopt;
    QDialog dialog(ParentOf(owner));
    dialog.setWindowTitle(title);
    dialog.setWindowFlags((dialog.windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(&dialog);
    // CR LF is turned into LF before the text goes into a plain-text label.
    auto *label = new QLabel(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), &dialog);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("txtPassword"));
    edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), &dialog);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.setMinimumWidth(360);
    // Cancel, Esc and an empty password all give nullopt, so the caller cannot tell them apart.
    if (dialog.exec() != QDialog::Accepted || edit->text().isEmpty())
        return std::nullopt;
    return edit->text();
}

}  // namespace zb
