// The screen saver held off through the session bus, for desktops whose
// lockers listen there rather than to the X server (and every Wayland
// session): the freedesktop ScreenSaver service's Inhibit while held and
// UnInhibit with the same cookie on release. libdbus is loaded by name at
// the first request. Each call waits a short while at most, so that a
// missing or hung service never stalls the pump; without a session bus,
// the library or the service nothing is said.
#pragma once

#include <cstdint>

namespace zk::platform::qt {

class SessionBusScreenSaver {
 public:
  SessionBusScreenSaver() = default;
  SessionBusScreenSaver(const SessionBusScreenSaver&) = delete;
  SessionBusScreenSaver& operator=(const SessionBusScreenSaver&) = delete;
  ~SessionBusScreenSaver();

  // Holds the saver off (true) or lets it run (false); repeats do nothing.
  // `application` and `reason` are what the desktop may show of the hold.
  void inhibit(bool on, const char* application, const char* reason);
  bool held() const { return held_; }

  // How long one call waits for the bus or the service.
  static constexpr int kTimeoutMs = 400;

 private:
  bool connect();
  void disconnect();

  void* connection_ = nullptr;  // DBusConnection*, private to us
  bool given_up_ = false;       // the bus or the service did not answer in time
  bool held_ = false;
  uint32_t cookie_ = 0;
  const char* path_ = nullptr;  // the object that gave the cookie
};

}  // namespace zk::platform::qt
