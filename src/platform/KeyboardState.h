#pragma once
// The seam for the modifier keys held when the program starts.

namespace zb {

struct HeldModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    virtual HeldModifiers heldModifiers() const = 0;
};

}  // namespace zb
