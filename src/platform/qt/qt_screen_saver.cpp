// The screen saver on Qt, kept off in two ways, each where it is there:
// - through the X server's screen-saver extension: a suspension asked on
//   Qt's own X connection, which the server ends by itself when the
//   connection goes (a run that crashes never leaves the screen saver off).
//   libXss is loaded by name at the first request; on other window systems
//   (Wayland, offscreen), without the library or without the extension
//   nothing is asked and nothing is said.
// - through the session bus (qt_dbus_screen_saver.h), for the desktops
//   whose lockers listen there; the bus ends the hold when the process goes.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <string>

#include "platform/lazy_library.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_dbus_screen_saver.h"

namespace zk::platform::qt {

namespace {

// Entry points of libXss and libX11, typed by hand so that building needs
// neither header (Display is opaque here; Bool is int).
struct Xss {
  int (*XScreenSaverQueryExtension)(Display*, int*, int*);
  int (*XScreenSaverQueryVersion)(Display*, int*, int*);
  void (*XScreenSaverSuspend)(Display*, int);
  int (*XFlush)(Display*);
};

// The table once the library, the extension and its version 1.1 (the one
// that can suspend) are all there; null otherwise.
const Xss* xss(Display* d) {
  static const Xss* table = [d]() -> const Xss* {
    static LazyLibrary ss({"libXss.so.1"});
    static LazyLibrary x11({"libX11.so.6"});
    static Xss t{};
    if (!ss.loaded() || !x11.loaded()) return nullptr;
    if (!ss.bind(t.XScreenSaverQueryExtension, "XScreenSaverQueryExtension") ||
        !ss.bind(t.XScreenSaverQueryVersion, "XScreenSaverQueryVersion") ||
        !ss.bind(t.XScreenSaverSuspend, "XScreenSaverSuspend") || !x11.bind(t.XFlush, "XFlush"))
      return nullptr;
    // Asked before anything else: a request of an extension the server
    // does not have would make Xlib print a complaint.
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!t.XScreenSaverQueryExtension(d, &event_base, &error_base)) return nullptr;
    if (!t.XScreenSaverQueryVersion(d, &major, &minor)) return nullptr;
    if (major < 1 || (major == 1 && minor < 1)) return nullptr;
    ss.keep();
    x11.keep();
    return &t;
  }();
  return table;
}

Display* x11_display() {
  auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return app ? app->display() : nullptr;
}

}  // namespace

void QtBackend::inhibit_screen_saver(bool on) {
  HeadlessBackend::inhibit_screen_saver(on);
  static SessionBusScreenSaver session_bus;
  const std::string app = qGuiApp ? qGuiApp->applicationName().toStdString() : std::string();
  session_bus.inhibit(on, app.empty() ? "Zirko" : app.c_str(), "Full screen");
  if (on == screen_saver_suspended_) return;
  Display* d = x11_display();
  if (!d) return;
  const Xss* t = xss(d);
  if (!t) return;
  t->XScreenSaverSuspend(d, on ? 1 : 0);
  t->XFlush(d);
  screen_saver_suspended_ = on;
}

}  // namespace zk::platform::qt
