#pragma once
// The message box itself: icon, text and the buttons of a MessagePrompt, laid
// out and answering like a Windows message box.

#include "platform/Prompts.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QLabel;
class QPushButton;

namespace zb {

// Where a box of boxSize goes over an owner window whose frame is ownerFrame,
// inside workArea (all frame geometry, in pixels): centred, then moved back in
// from the left edge, the right edge, the bottom and last the top.
QPoint CenterOverOwner(const QRect &ownerFrame, const QSize &boxSize, const QRect &workArea);

// Moves a dialog that is being shown over its owner's window by the rule
// above (nothing for a minimized owner or none); call it from showEvent.
void CenterDialogOverOwner(QWidget &dialog, QWidget *owner);

// The text as lines joined with "\n": CR LF, a lone CR and a lone LF each end a
// line, and a line wider than maxWidth is broken between words, or anywhere
// when a single word is wider.
QString WrapMessageText(const QString &text, const QFont &font, int maxWidth);

class MessageDialog : public QDialog {
public:
    // The box for the prompt; parent makes it a child window of the owner. It
    // centres over prompt.owner when that is a widget whose window is not
    // minimized, and is placed as Qt places dialogs otherwise.
    explicit MessageDialog(const MessagePrompt &prompt, QWidget *parent = nullptr);

    // After the box is closed, result() is the pressed button's result, or the
    // Esc result for Esc and the close box.

    // The buttons, left to right.
    const QList<QPushButton *> &buttons() const { return buttons_; }
    QLabel *textLabel() const { return text_; }
    QLabel *iconLabel() const { return icon_; }  // nullptr without an icon

public:
    // Esc and the close box: the Esc result when there is one, else nothing.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *centringOwner() const;

    QList<QPushButton *> buttons_;
    QLabel *text_ = nullptr;
    QLabel *icon_ = nullptr;
    QPointer<QWidget> owner_;
    int escapeResult_ = 0;
    bool foreground_ = false;
};

}  // namespace zb
