#pragma once
// The name dialog: asks for the name of an archive to create or of a folder to
// extract into.

#include "platform/NameDialog.h"
#include "platform/Prompts.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zb {

class GuiHost;

class frmArcName : public QDialog {
public:
    // The dialog pre-filled with initialName. With an owner it is a child
    // window of the owner and centred over it; topMost keeps it above every
    // other window and brings it to the front when shown.
    frmArcName(Prompts &prompts, NameDialogMode mode, const QString &initialName, bool topMost,
               QWidget *owner = nullptr);

    // The name once the dialog is closed: the cleaned name after OK, empty
    // after Cancel, Esc or the close box.
    QString name() const;

    QLineEdit *text1() const { return text1_; }
    QLabel *label1() const { return label1_; }
    QPushButton *okButton() const { return ok_; }
    QPushButton *cancelButton() const { return cancel_; }

    // Cancel, Esc and the close box: the text is emptied and the dialog closes.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void confirm();
    void refuseTyped();
    void focusText();

    Prompts &prompts_;
    NameDialogMode mode_;
    QString initialName_;
    bool topMost_;
    QPointer<QWidget> owner_;
    QLineEdit *text1_ = nullptr;
    QLabel *label1_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

// The name dialog drawn with Qt widgets.
class QtNameDialog : public NameDialog {
public:
    QtNameDialog(Prompts &prompts, GuiHost &host);

    // The empty string too when no display can be reached.
    QString askName(NameDialogMode mode, const QString &initialName, WindowHandle owner,
                    bool topMost) override;

private:
    Prompts &prompts_;
    GuiHost &host_;
};

}  // namespace zb
