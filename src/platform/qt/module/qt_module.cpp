// The entry of the window module (zirko_qt.so): the zirko command loads it by
// name when a run needs a window, so runs without one never map Qt. The
// module takes the rest of the runtime from the command that loaded it.
#include "platform/qt/qt_backend.h"
#ifdef ZK_HAVE_SDL
#include "platform/sdl_module.h"
#endif

extern "C" __attribute__((visibility("default"))) zk::platform::Backend* zirko_window_backend(
    int with_audio) {
#ifdef ZK_HAVE_SDL
  if (with_audio) {
    static zk::platform::sdl::WithJoystick<zk::platform::sdl::WithAudio<zk::platform::qt::QtBackend>> desktop;
    return &desktop;
  }
#endif
  (void)with_audio;
  return &zk::platform::qt::desktop_backend();
}
