#pragma once
// Message boxes and the folder picker, drawn with Qt widgets.

#include "platform/Prompts.h"

namespace zb {

class GuiHost;

class QtPrompts : public Prompts, public FolderPicker {
public:
    explicit QtPrompts(GuiHost &host);

    // Shows the box modally (making the application first if need be) and
    // returns the result of the button pressed, or the Esc result for Esc and
    // the close box. One box at a time: asked again while a box is up, it
    // shows nothing and returns the prompt's Esc result (0 when it has none).
    int ask(const MessagePrompt &prompt) override;

    // The folder the user chooses, or "" when cancelled.
    QString pickFolder(QObject *owner, const QString &title) override;

private:
    GuiHost &host_;
    bool boxShown_ = false;
};

}  // namespace zb
