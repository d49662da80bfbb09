#pragma once
// The seam for the event loop: long work lets the windows handle their input
// between items, and work that must not run inside an event handler is
// deferred to a one-shot timer.

#include <QtGlobal>
#include <functional>

namespace zb {

class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles the input that is waiting (a click on a stop button sets the
    // program's stop request). Nothing happens without a window system.
    virtual void processEvents() = 0;
    // Runs action once, after at least ms milliseconds, from the event loop.
    virtual void singleShot(int ms, std::function<void()> action) = 0;
};

// A monotonic clock for delays and time-outs.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual qint64 milliseconds() const = 0;
};

}  // namespace zb
