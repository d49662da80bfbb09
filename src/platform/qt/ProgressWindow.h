#pragma once
// The window that shows the progress of a long module call: the archive and
// the entry being worked on, a bar, and "中断", which stops the call.

#include "platform/ModuleHostUi.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zb {

class ProgressWindow : public QDialog {
public:
    explicit ProgressWindow(QWidget *parent);

    void setReport(const ProgressReport &report);
    bool stopped() const { return stopped_; }
    QPushButton *stopButton() const { return stop_; }
    QProgressBar *bar() const { return bar_; }

protected:
    void reject() override;  // Esc and the close box stop, as the button does

private:
    QLabel *archive_;
    QLabel *entry_;
    QProgressBar *bar_;
    QPushButton *stop_;
    bool stopped_ = false;
};

}  // namespace zb
