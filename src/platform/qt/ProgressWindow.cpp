/*
 * A non-modal, always-on-top dialog that setReport refreshes. It only records a stop: callers poll
 * stopped(), and once that turns true it stays true for the window's life.
 */
#include "platform/qt/ProgressWindow.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

namespace {

// The bar's resolution: progress is scaled to 0..1000, so 64-bit byte counts fit the int range of
// QProgressBar.
constexpr int kBarSteps = 1000;

}  // namespace

ProgressWindow::ProgressWindow(QWidget *parent)
    : QDialog(parent),
      archive_(new QLabel(this)),
      entry_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      stop_(new QPushButton(QStringLiteral("中断"), this))
{
    setObjectName(QStringLiteral("frmProgress"));
    // The window stays above others, and the title-bar help button is removed.
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    setModal(false);
    archive_->setTextFormat(Qt::PlainText);
    entry_->setTextFormat(Qt::PlainText);
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(archive_);
    layout->addWidget(entry_);
    layout->addWidget(bar_);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(stop_);
    layout->addLayout(row);
    // The minimum width is about 36 capital M's of the window's font.
    setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char('M')) * 36);
    connect(stop_, &QPushButton::clicked, this, [this] {
        // Disabling the button shows that the stop was taken, and later presses do nothing more.
        stopped_ = true;
        stop_->setEnabled(false);
    });
}

void ProgressWindow::setReport(const ProgressReport &report)
{
    setWindowTitle(report.title);
    const QFontMetrics metrics(font());
    // Both lines are elided in the middle to the entry label's current width. That width is never
    // taken as less than 200 pixels, which matters before the window has been laid out.
    const int width = qMax(200, entry_->width());
    archive_->setText(metrics.elidedText(report.archive, Qt::ElideMiddle, width));
    entry_->setText(metrics.elidedText(report.entry, Qt::ElideMiddle, width));
    // An unknown total of 0 shows a busy bar and also avoids the division below.
    if (report.total == 0) {
        bar_->setRange(0, 0);  // busy
    } else {
        bar_->setRange(0, kBarSteps);
        // A done count past the total is clamped to a full bar. For example, 3 of 8 gives 3 * 1000
        // / 8 = 375.
        const quint64 done = qMin(report.done, report.total);
        bar_->setValue(static_cast<int>(done * kBarSteps / report.total));
    }
}

void ProgressWindow::reject()
{
    // Unlike QDialog::reject, the window is not hidden; it stays up until its owner removes it.
    stopped_ = true;
    stop_->setEnabled(false);
}

}  // namespace zb
