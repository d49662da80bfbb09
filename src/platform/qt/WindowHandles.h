#pragma once
// The Qt side of WindowHandle: a handle is the address of a top-level widget.

#include "platform/Window.h"

#include <QWidget>

namespace zb {

inline WindowHandle HandleOf(QWidget *widget)
{
    return reinterpret_cast<WindowHandle>(widget);
}

inline QWidget *WidgetOf(WindowHandle handle)
{
    return reinterpret_cast<QWidget *>(handle);
}

}  // namespace zb
