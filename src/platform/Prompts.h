#pragma once
// The seam for message boxes: every box the program shows goes through it.

#include "platform/Window.h"

#include <QList>
#include <QString>

namespace zb {

enum class MessageIcon { None, Error, Question, Warning, Information };

struct MessageButton {
    QString caption;  // as drawn, with "&" marking the access key
    int result = 0;   // what pressing it returns (1 OK, 2 Cancel, ... 7 No)
};

// Everything a box shows; the text keeps the CR LF line breaks of the message.
struct MessagePrompt {
    QString title;
    QString text;
    MessageIcon icon = MessageIcon::None;
    QList<MessageButton> buttons;  // left to right
    int defaultIndex = 0;          // index into buttons
    int escapeResult = 0;          // result of Esc and the close box; 0: they do nothing
    bool foreground = false;       // bring the box to the front
    WindowHandle owner = nullptr;  // the window to centre over; nullptr: none
    // A box with the program's own button captions: only one such box is up
    // at a time. Plain boxes are always shown.
    bool exclusive = false;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows the box modally and returns the result of the button pressed.
    virtual int ask(const MessagePrompt &prompt) = 0;
};

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Lets the user choose a folder; the empty string when cancelled.
    virtual QString pickFolder(WindowHandle owner, const QString &title) = 0;
};

}  // namespace zb
