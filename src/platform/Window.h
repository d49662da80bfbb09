#pragma once
// A window as the operations see it: an opaque handle that only the platform
// layer turns back into a window. Operations pass it on (as the owner of a
// box, a dialog or a module call) and never look inside.

namespace zb {

struct OpaqueWindow;                  // never defined
using WindowHandle = OpaqueWindow *;  // nullptr: no window

}  // namespace zb
