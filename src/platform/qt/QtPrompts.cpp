#include "platform/qt/QtPrompts.h"

#include "platform/qt/GuiHost.h"
#include "platform/qt/MessageDialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>
#include <cstdio>

namespace zb {

namespace {

// The owner as a parent window; none when it is no widget or is minimized.
QWidget *ParentOf(QObject *owner)
{
    auto *widget = qobject_cast<QWidget *>(owner);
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
    // A box asked for while one is up (from a timer or another event handled
    // by the first box's event loop) is not stacked on top of it: it shows
    // nothing and answers as Esc would, or 0 when Esc does nothing.
    if (boxShown_)
        return prompt.escapeResult;
    if (!host_.ensureApplication())
        return AnswerWithoutDisplay(prompt);

    boxShown_ = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{boxShown_};

    // On the heap: the owner may be destroyed while the box is up, and takes
    // the box with it.
    QPointer<MessageDialog> dialog = new MessageDialog(prompt, ParentOf(prompt.owner));
    const int result = dialog->exec();
    if (!dialog)
        return prompt.escapeResult;
    delete dialog.data();
    return result;
}

QString QtPrompts::pickFolder(QObject *owner, const QString &title)
{
    if (!host_.ensureApplication())
        return {};
    return QFileDialog::getExistingDirectory(ParentOf(owner), title);
}

}  // namespace zb
