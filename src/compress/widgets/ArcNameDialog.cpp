#include "compress/widgets/ArcNameDialog.h"

#include "compress/ArchiveName.h"
#include "core/Messages.h"
#include "platform/qt/GuiHost.h"
#include "platform/qt/MessageDialog.h"
#include "platform/qt/WindowHandles.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace zb {

namespace {

constexpr double kTextPointSize = 11.25;
constexpr double kButtonPointSize = 9;
constexpr int kMinimumButtonWidth = 88;
constexpr int kTextWidthInCharacters = 40;

// The face the dialog is drawn in where it is installed. Where it is not, the
// families of the widget's own font follow it, so the Japanese family that the
// application puts first is used instead.
const QString kFaceName = QStringLiteral("ＭＳ Ｐゴシック");

QFont RequestedFont(const QFont &base, double pointSize)
{
    QStringList families = base.families();
    if (families.isEmpty())
        families.append(base.family());
    families.removeAll(kFaceName);
    families.prepend(kFaceName);
    QFont font = base;
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    return font;
}

// Whether a key press would type its text into a line edit, as opposed to
// being a control-key combination that types nothing.
bool TypesText(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return !event->text().isEmpty();
}

// The name box: refuses the characters a name cannot hold as they are typed,
// and selects its whole text whenever the focus moves to it. Pasted text is
// taken as it is; OK cleans it.
class NameEdit : public QLineEdit {
public:
    NameEdit(std::function<void()> refused, QWidget *parent)
        : QLineEdit(parent), refused_(std::move(refused))
    {
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (TypesText(event)) {
            const QString typed = event->text();
            if (std::any_of(typed.begin(), typed.end(), IsRefusedNameCharacter)) {
                event->accept();
                refused_();
                return;
            }
        }
        QLineEdit::keyPressEvent(event);
    }

    // Coming back with its window or from a popup menu is no new visit to
    // the box: the selection stays as the user left it.
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
            selectAll();
    }

private:
    std::function<void()> refused_;
};

}  // namespace

frmArcName::frmArcName(Prompts &prompts, NameDialogMode mode, const QString &initialName,
                       bool topMost, QWidget *owner)
    : QDialog(owner), prompts_(prompts), mode_(mode), initialName_(initialName),
      topMost_(topMost), owner_(owner)
{
    setObjectName(QStringLiteral("frmArcName"));
    // A fixed border with a title and a close box: no "?" button, no
    // minimise or maximise box.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (topMost_)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowTitle(texts::NameDialogTitle(mode_));

    label1_ = new QLabel(texts::NameDialogLabel(mode_), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setTextFormat(Qt::PlainText);

    text1_ = new NameEdit([this] { refuseTyped(); }, this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setFont(RequestedFont(text1_->font(), kTextPointSize));
    text1_->setText(initialName_);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("cmdOkName"));
    cancel_ = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel_->setObjectName(QStringLiteral("cmdCancelName"));
    // Both buttons the same size, even where the fallback font draws the
    // katakana taller than the Latin letters.
    QSize buttonSize(kMinimumButtonWidth, 0);
    for (QPushButton *button : {ok_, cancel_}) {
        button->setFont(RequestedFont(button->font(), kButtonPointSize));
        buttonSize = buttonSize.expandedTo(button->sizeHint());
    }
    for (QPushButton *button : {ok_, cancel_})
        button->setMinimumSize(buttonSize);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });

    // Wide enough for the label, the buttons and a name of some forty
    // half-width characters, whichever is widest. (A Japanese font's average
    // width is that of its full-width characters, hence the digit.)
    const QFontMetrics textMetrics(text1_->font());
    const int textWidth = std::max({label1_->sizeHint().width(),
                                    textMetrics.horizontalAdvance(QLatin1Char('0')) * kTextWidthInCharacters,
                                    ok_->minimumWidth() + cancel_->minimumWidth()});
    text1_->setMinimumWidth(textWidth);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok_);
    row->addWidget(cancel_);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label1_);
    layout->addWidget(text1_);
    layout->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, this));
    layout->addLayout(row);

    text1_->setFocus();
}

QString frmArcName::name() const
{
    return result() == QDialog::Accepted ? text1_->text() : QString();
}

void frmArcName::reject()
{
    text1_->clear();
    QDialog::reject();
}

void frmArcName::confirm()
{
    const EnteredName entered = CleanEnteredName(text1_->text(), mode_);
    if (entered.name.isEmpty()) {
        const int answer = prompts_.ask(BuildMessagePrompt(entered.complaint, windowTitle(), nullptr,
                                                           RetryCancel,
                                                           kStyleIconInformation | kStyleForeground));
        if (answer == IdRetry) {
            text1_->setText(initialName_);
            focusText();
        } else {
            reject();
        }
        return;
    }
    text1_->setText(entered.name);
    accept();
}

void frmArcName::refuseTyped()
{
    ShowInfoMessage(prompts_, texts::RefusedNameCharacters(mode_), texts::NameRefusalTitle(mode_));
}

void frmArcName::focusText()
{
    text1_->setFocus(Qt::OtherFocusReason);
    text1_->selectAll();  // also when the box had the focus already
}

void frmArcName::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        CenterDialogOverOwner(*this, owner_ ? owner_->window() : nullptr);
    if (topMost_) {
        raise();
        activateWindow();
    }
}

void frmArcName::mousePressEvent(QMouseEvent *event)
{
    // A click on the dialog itself (not on a button or the box) goes to the name.
    if (event->button() == Qt::LeftButton)
        focusText();
    QDialog::mousePressEvent(event);
}

QtNameDialog::QtNameDialog(Prompts &prompts, GuiHost &host) : prompts_(prompts), host_(host) {}

QString QtNameDialog::askName(NameDialogMode mode, const QString &initialName, WindowHandle owner,
                              bool topMost)
{
    if (!host_.ensureApplication())
        return {};

    QWidget *ownerWidget = WidgetOf(owner);
    QWidget *parent = ownerWidget ? ownerWidget->window() : nullptr;
    if (parent && parent->isMinimized())
        parent = nullptr;
    if (parent && !topMost)
        parent->activateWindow();

    // On the heap: the owner may be destroyed while the dialog is up, and
    // takes the dialog with it.
    QPointer<frmArcName> dialog = new frmArcName(prompts_, mode, initialName, topMost, parent);
    dialog->exec();
    if (!dialog)
        return {};
    const QString name = dialog->name();
    delete dialog.data();
    return name;
}

}  // namespace zb
