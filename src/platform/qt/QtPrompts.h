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
    // the close box. One box with the program's own captions at a time: such
    // a box asked for while another is up shows nothing and returns the
    // prompt's Esc result (0 when it has none); plain boxes always show.
    int ask(const MessagePrompt &prompt) override;

    // The folder the user chooses, or "" when cancelled.
    QString pickFolder(WindowHandle owner, const QString &title) override;

private:
    GuiHost &host_;
    bool exclusiveShown_ = false;
};

}  // namespace zb
