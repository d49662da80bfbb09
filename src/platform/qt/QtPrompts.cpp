#include "platform/qt/QtPrompts.h"

#include "platform/qt/GuiHost.h"
#include "platform/qt/MessageDialog.h"
#include "platform/qt/WindowHandles.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>
#include <cstdio>

namespace zb {

namespace {

// The owner as a parent window; none when it is no widget or is minimized.
QWidget *ParentOf(WindowHandle owner)
{
    QWidget *widget = WidgetOf(owner);
    if (!widget || widget->window()->isMinimized())
        return nullptr;
    return widget;
}

// With no display to show a box on, the message goes to the standard error
// stream and the box answers as Esc would, or with its default button when
// Esc does nothing: a drop started without a desktop still ends cleanly.
int AnswerWithoutDisplay(const MessagePrompt &prompt)
{
    QString text = prompt.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray line = (prompt.title + QStringLiteral(": ") + text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    if (prompt.escapeResult != 0)
        return prompt.escapeResult;
    return prompt.buttons.value(prompt.defaultIndex).result;
}

}  // namespace

QtPrompts::QtPrompts(GuiHost &host) : host_(host) {}

int QtPrompts::ask(const MessagePrompt &prompt)
{
    // A box with the program's own captions asked for while another such box
    // is up (from a timer or another event handled by the first box's event
    // loop) is not stacked on top of it: it shows nothing and answers as Esc
    // would, or 0 when Esc does nothing. Plain boxes are always shown.
    if (prompt.exclusive && exclusiveShown_)
        return prompt.escapeResult;
    if (!host_.ensureApplication())
        return AnswerWithoutDisplay(prompt);

    struct Done {
        bool &flag;
        bool was;
        ~Done() { flag = was; }
    } done{exclusiveShown_, exclusiveShown_};
    if (prompt.exclusive)
        exclusiveShown_ = true;

    // On the heap: the owner may be destroyed while the box is up, and takes
    // the box with it.
    QPointer<MessageDialog> dialog = new MessageDialog(prompt, ParentOf(prompt.owner));
    const int result = dialog->exec();
    if (!dialog)
        return prompt.escapeResult;
    delete dialog.data();
    return result;
}

QString QtPrompts::pickFolder(WindowHandle owner, const QString &title)
{
    if (!host_.ensureApplication())
        return {};
    return QFileDialog::getExistingDirectory(ParentOf(owner), title);
}

}  // namespace zb
