#pragma once
// The modifier keys at start: the options --browse (Shift), --sfx (Ctrl) and
// --each (Alt), together with the keys really held down where the desktop
// tells (an X11 display). A drop without a display reads only the options.

#include "platform/KeyboardState.h"

namespace zb {

class StartKeyboard : public KeyboardState {
public:
    // queryDisplay: also ask the X11 display named by $DISPLAY, when there is one.
    StartKeyboard(HeldModifiers fromOptions, bool queryDisplay);
    HeldModifiers heldModifiers() const override { return held_; }

    // The keys held down on the X11 display, or nothing when it cannot tell.
    static HeldModifiers QueryX11Modifiers();

private:
    HeldModifiers held_;
};

}  // namespace zb
