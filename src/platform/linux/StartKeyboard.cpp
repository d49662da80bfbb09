/*
 * Works out which of Shift, Ctrl and Alt count as held at start: each flag from the options, OR-ed
 * with the key really held on the X11 display when the caller asks for that. QueryX11Modifiers()
 * loads libX11 at run time through the Xlib holder, opens the display, reads the keymap once and
 * tests each modifier's keycode in it. If any step fails, all three keys read as not held.
 */
#include "StartKeyboard.h"

#include <cstdlib>
#include <dlfcn.h>

namespace zb {

namespace {

// The few Xlib entry points needed, bound at run time so that the program
// neither links nor needs Xlib on a Wayland-only desktop.
struct Xlib {
    void *library = nullptr;
    void *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(void *) = nullptr;
    int (*queryKeymap)(void *, char[32]) = nullptr;
    unsigned char (*keysymToKeycode)(void *, unsigned long) = nullptr;

    Xlib()
    {
        // If the library is missing, every pointer stays null, which usable() reports as false.
        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(library, "XCloseDisplay"));
        queryKeymap = reinterpret_cast<decltype(queryKeymap)>(dlsym(library, "XQueryKeymap"));
        keysymToKeycode = reinterpret_cast<decltype(keysymToKeycode)>(dlsym(library, "XKeysymToKeycode"));
    }
    ~Xlib()
    {
        if (library != nullptr)
            dlclose(library);
    }
    Xlib(const Xlib &) = delete;
    Xlib &operator=(const Xlib &) = delete;
    bool usable() const { return openDisplay && closeDisplay && queryKeymap && keysymToKeycode; }
};

// X keysyms of the left and right modifier keys.
constexpr unsigned long kShiftL = 0xffe1, kShiftR = 0xffe2;
constexpr unsigned long kControlL = 0xffe3, kControlR = 0xffe4;
constexpr unsigned long kAltL = 0xffe9, kAltR = 0xffea;

}  // namespace

StartKeyboard::StartKeyboard(HeldModifiers fromOptions, bool queryDisplay) : held_(fromOptions)
{
    if (!queryDisplay)
        return;
    // The display can only add keys: a key that is not held never clears a flag set by the
    // options.
    const HeldModifiers keys = QueryX11Modifiers();
    held_.shift = held_.shift || keys.shift;
    held_.ctrl = held_.ctrl || keys.ctrl;
    held_.alt = held_.alt || keys.alt;
}

HeldModifiers StartKeyboard::QueryX11Modifiers()
{
    HeldModifiers held;
    const char *display = std::getenv("DISPLAY");
    // Without $DISPLAY no X11 connection is tried, so a Wayland-only session reads only the
    // options.
    if (display == nullptr || *display == '\0')
        return held;
    Xlib x;
    if (!x.usable())
        return held;
    // Passing nullptr makes Xlib open the display named by $DISPLAY.
    void *connection = x.openDisplay(nullptr);
    if (connection == nullptr)
        return held;
    // XQueryKeymap fills 32 bytes, one bit for each keycode from 0 to 255.
    char keys[32] = {};
    x.queryKeymap(connection, keys);
    auto down = [&](unsigned long keysym) {
        const unsigned char code = x.keysymToKeycode(connection, keysym);
        // Keycode 0 means the keysym has no key. Otherwise keycode 50, for instance, is bit 2 of
        // byte 6.
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    };
    held.shift = down(kShiftL) || down(kShiftR);
    held.ctrl = down(kControlL) || down(kControlR);
    held.alt = down(kAltL) || down(kAltR);
    // The connection is closed before returning; the library is unloaded when x goes out of scope.
    x.closeDisplay(connection);
    return held;
}

}  // namespace zb
