/*
 * Builds a modal message box from a MessagePrompt: an optional standard icon, the text wrapped to
 * a width taken from the screen, and a row of equal-width buttons, each of which ends the dialog
 * with its own result. CenterOverOwner() computes a position inside the work area, and
 * CenterDialogOverOwner() applies it each time the program shows the dialog. The escape result
 * controls Esc and the close box together: zero disables both, any other value is what they
 * return. Typing a button's "&" letter without Ctrl or Alt clicks that button.
 */
#include "platform/qt/MessageDialog.h"

#include "platform/qt/WindowHandles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zb {

namespace {

// The narrowest any button is made; every button takes the width of the widest, and never less
// than this.
constexpr int kMinimumButtonWidth = 88;
constexpr int kIconTextSpacing = 16;

// Information and None both map to the information pixmap. The constructor adds no icon for None,
// so None does not reach here from it.
QStyle::StandardPixmap PixmapOfIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error: return QStyle::SP_MessageBoxCritical;
    case MessageIcon::Question: return QStyle::SP_MessageBoxQuestion;
    case MessageIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case MessageIcon::Information:
    case MessageIcon::None: break;
    }
    return QStyle::SP_MessageBoxInformation;
}

// The letter after the single "&" of a caption, upper-cased; null without one.
QChar AccessKey(const QString &caption)
{
    // The loop stops one short of the end, so a trailing "&" gives no key: "Sa&ve" gives 'V', and
    // "A&&B" gives null.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1].toUpper();
        ++i;  // "&&" is a literal ampersand
    }
    return {};
}

// Uses the owner's top-level window, so centring covers the whole window even when a child widget
// was named.
QWidget *OwnerWidget(WindowHandle owner)
{
    QWidget *widget = WidgetOf(owner);
    return widget ? widget->window() : nullptr;
}

}  // namespace

// Centres the box on the owner's frame, then moves it back inside the work area. For example, an
// owner at x 100 and width 400 with a box 200 wide gives x 200; a work area spanning 0 to 250 then
// pulls x back to 50.
QPoint CenterOverOwner(const QRect &ownerFrame, const QSize &boxSize, const QRect &workArea)
{
    // The work area's right and bottom limits are the first pixels outside it.
    const int areaRight = workArea.x() + workArea.width();
    const int areaBottom = workArea.y() + workArea.height();

    int x = ownerFrame.x() + (ownerFrame.width() - boxSize.width()) / 2;
    if (x < workArea.x())
        x = workArea.x();
    if (areaRight < x + boxSize.width())
        x = areaRight - boxSize.width();

    int y = ownerFrame.y() + (ownerFrame.height() - boxSize.height()) / 2;
    if (areaBottom < y + boxSize.height())
        y = areaBottom - boxSize.height();
    if (y < workArea.y())
        y = workArea.y();
    return {x, y};
}

void CenterDialogOverOwner(QWidget &dialog, QWidget *owner)
{
    if (owner == nullptr || owner->isMinimized())
        return;
    // Before its first showing the dialog has no frame yet; the owner's frame,
    // drawn by the same window manager, stands in for it.
    QSize size = dialog.frameGeometry().size();
    // Equal sizes mean no frame is known yet. The owner's frame margins are added instead: an
    // 800x600 frame around a 790x570 client adds 10x30.
    if (size == dialog.size())
        size += owner->frameGeometry().size() - owner->size();
    const QScreen *screen = owner->screen();
    // Without a screen, the owner's own frame serves as the work area.
    const QRect workArea = screen ? screen->availableGeometry() : owner->frameGeometry();
    dialog.move(CenterOverOwner(owner->frameGeometry(), size, workArea));
    dialog.setAttribute(Qt::WA_Moved, false);  // placed again at the next showing
}

// Turns "\r\n" and lone "\r" into "\n" and keeps each line that fits within maxWidth pixels.
// Longer lines are broken at word boundaries, or inside a word wider than the limit. The pieces
// are joined with "\n".
QString WrapMessageText(const QString &text, const QFont &font, int maxWidth)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');

    const QFontMetrics metrics(font);
    QStringList lines;
    for (const QString &line : unified.split(u'\n')) {
        if (metrics.horizontalAdvance(line) <= maxWidth) {
            lines.append(line);
            continue;
        }
        QTextLayout layout(line, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
            // Each line gets the full width before its range is read, since textStart() and
            // textLength() describe the piece only once the line is laid out.
            piece.setLineWidth(maxWidth);
            QString part = line.mid(piece.textStart(), piece.textLength());
            // The blanks a line was broken at would only widen the box.
            while (part.size() > 1 && part.back().isSpace())
                part.chop(1);
            lines.append(part);
        }
        layout.endLayout();
    }
    return lines.join(u'\n');
}

MessageDialog::MessageDialog(const MessagePrompt &prompt, QWidget *parent)
    : QDialog(parent), owner_(OwnerWidget(prompt.owner)), escapeResult_(prompt.escapeResult),
      foreground_(prompt.foreground)
{
    // A title and a close box, no "?" button and no resizing. Without an Esc
    // result the close box is dropped where the window manager allows, and
    // closeEvent() refuses it where it does not.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint;
    // Only a nonzero escape result asks for a close button.
    if (escapeResult_ != 0)
        flags |= Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setWindowTitle(prompt.title);

    auto *top = new QHBoxLayout;
    top->setSpacing(kIconTextSpacing);
    int iconWidth = 0;
    if (prompt.icon != MessageIcon::None) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_ = new QLabel(this);
        icon_->setObjectName(QStringLiteral("messageIcon"));
        icon_->setPixmap(style()->standardIcon(PixmapOfIcon(prompt.icon), nullptr, this)
                             .pixmap(QSize(size, size), devicePixelRatio()));
        icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        top->addWidget(icon_, 0, Qt::AlignTop);
        // iconWidth counts the icon and its spacing, so the text width leaves room for both.
        iconWidth = size + kIconTextSpacing;
    }

    // Lines wider than about five eighths of the screen are broken.
    const QScreen *screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    // A 1920-pixel-wide area with a 32-pixel icon gives 1200 - 48 = 1152. Without any screen, 1024
    // is assumed; the limit never drops below 200.
    const int maxTextWidth = qMax(200, screenWidth * 5 / 8 - iconWidth);

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("messageText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setText(WrapMessageText(prompt.text, text_->font(), maxTextWidth));
    top->addWidget(text_, 1, Qt::AlignLeft | Qt::AlignVCenter);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    int buttonWidth = kMinimumButtonWidth;
    for (qsizetype i = 0; i < prompt.buttons.size(); ++i) {
        auto *button = new QPushButton(prompt.buttons[i].caption, this);
        button->setObjectName(QStringLiteral("messageButton%1").arg(i));
        const int result = prompt.buttons[i].result;
        // exec() returns the result of the button that was clicked.
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        buttonWidth = qMax(buttonWidth, button->sizeHint().width());
        buttons_.append(button);
        row->addWidget(button);
    }
    // Widths are set only after every button exists, because the widest is known only then.
    for (QPushButton *button : std::as_const(buttons_))
        button->setMinimumWidth(buttonWidth);

    auto *layout = new QVBoxLayout(this);
    // SetFixedSize holds the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(top);
    layout->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, this));
    layout->addLayout(row);

    // A defaultIndex out of range, such as -1, leaves no default button and no initial focus.
    if (prompt.defaultIndex >= 0 && prompt.defaultIndex < buttons_.size()) {
        QPushButton *button = buttons_[prompt.defaultIndex];
        button->setDefault(true);
        button->setFocus();
    }
}

// Esc arrives here. With a zero escape result nothing happens and the dialog stays open.
void MessageDialog::reject()
{
    if (escapeResult_ != 0)
        done(escapeResult_);
}

QWidget *MessageDialog::centringOwner() const
{
    // A missing or minimised owner gives no centring, so Qt's own placement stands.
    if (!owner_ || owner_->isMinimized())
        return nullptr;
    return owner_;
}

void MessageDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);  // Qt's own placement, kept without an owner
    // Spontaneous show events come from the window system, such as a restore; only a show by the
    // program recentres the dialog.
    if (!event->spontaneous())
        CenterDialogOverOwner(*this, centringOwner());
    if (foreground_) {
        raise();
        activateWindow();
    }
}

void MessageDialog::closeEvent(QCloseEvent *event)
{
    // Closing a dialog that is not visible is always allowed.
    if (!isVisible()) {
        event->accept();
        return;
    }
    // Ignoring the event keeps the dialog open when there is no escape result to return.
    if (escapeResult_ == 0) {
        event->ignore();
        return;
    }
    event->accept();
    done(escapeResult_);
}

void MessageDialog::keyPressEvent(QKeyEvent *event)
{
    // As in a Windows message box, a button's access key works without Alt
    // too (with Alt, Qt's own shortcut handles it).
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Shift and keypad are masked out, so "v" and "V" both match 'V'. Any Ctrl, Alt or Meta sends
    // the key to QDialog instead.
    if (modifiers == Qt::NoModifier && event->text().size() == 1) {
        const QChar typed = event->text().front().toUpper();
        for (QPushButton *button : std::as_const(buttons_)) {
            // The first enabled button whose access key matches is clicked; disabled buttons are
            // passed over.
            if (!typed.isNull() && AccessKey(button->text()) == typed && button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    // Other keys, including Enter for the default button and Esc for reject(), go to QDialog.
    QDialog::keyPressEvent(event);
}

}  // namespace zb
