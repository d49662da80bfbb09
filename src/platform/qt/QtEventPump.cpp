/*
 * Forwards event handling and one-shot timers to Qt; both do nothing while no QCoreApplication
 * exists.
 */
#include "platform/qt/QtEventPump.h"

#include <QCoreApplication>
#include <QTimer>

namespace zb {

void QtEventPump::processEvents()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

void QtEventPump::singleShot(int ms, std::function<void()> action)
{
    if (QCoreApplication::instance() != nullptr)
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(action));
}

}  // namespace zb
