// The Qt window backend: whether a desktop is there to show windows, the
// application object, and the main window and event loop it provides.
#pragma once

#include <memory>

#include "platform/event_loop.h"
#include "platform/window.h"

namespace zk::platform::qt {

// True when a window system can be reached: an X or Wayland display, or a
// Qt platform named in QT_QPA_PLATFORM (the offscreen one for tests).
bool display_available();

// Creates the application object once; a platform that cannot start ends
// the process with the window exit code. Safe to call again.
void start_application();

std::unique_ptr<MainWindow> make_window();
std::unique_ptr<EventLoop> make_event_loop(bool virtual_time);

// Makes the runtime use Qt windows and the Qt event loop.
void install();

}  // namespace zk::platform::qt
