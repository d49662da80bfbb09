#pragma once
// The event loop and the clock over Qt.

#include "platform/EventPump.h"

#include <QElapsedTimer>

namespace zb {

class QtEventPump : public EventPump {
public:
    // Handles waiting events of the application, when there is one.
    void processEvents() override;
    // Needs an application; without one the action never runs.
    void singleShot(int ms, std::function<void()> action) override;
};

class SteadyClock : public Clock {
public:
    SteadyClock() { timer_.start(); }
    qint64 milliseconds() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

}  // namespace zb
