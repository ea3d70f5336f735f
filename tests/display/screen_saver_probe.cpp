// The X server's screen saver as the screen-saver test sees it, through
// libX11 and libXss loaded by name (exit 77 when either is missing):
//   screen_saver_probe timeout S   the saver starts after S idle seconds
//   screen_saver_probe watch MS    the idle time starts again; for MS
//                                  milliseconds the saver's state is read
//                                  every 50 ms: "on" as soon as it runs,
//                                  else "off IDLE" with the idle time seen
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Info {  // the library's XScreenSaverInfo
  unsigned long window;
  int state;
  int kind;
  unsigned long til_or_since;
  unsigned long idle;
  unsigned long event_mask;
};

template <class F>
F entry(void* lib, const char* name) {
  void* p = lib ? dlsym(lib, name) : nullptr;
  if (!p) {
    std::fprintf(stderr, "no %s\n", name);
    std::exit(77);
  }
  return reinterpret_cast<F>(p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  void* xss = dlopen("libXss.so.1", RTLD_NOW);
  auto open_display = entry<void* (*)(const char*)>(x11, "XOpenDisplay");
  auto set_saver = entry<int (*)(void*, int, int, int, int)>(x11, "XSetScreenSaver");
  auto reset_saver = entry<int (*)(void*)>(x11, "XResetScreenSaver");
  auto sync = entry<int (*)(void*, int)>(x11, "XSync");
  auto root = entry<unsigned long (*)(void*)>(x11, "XDefaultRootWindow");
  auto query = entry<int (*)(void*, unsigned long, Info*)>(xss, "XScreenSaverQueryInfo");
  auto close_display = entry<int (*)(void*)>(x11, "XCloseDisplay");
  void* d = open_display(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  int code = 0;
  if (std::strcmp(argv[1], "timeout") == 0) {
    // No blanking preferred, exposures allowed.
    set_saver(d, std::atoi(argv[2]), 0, 0, 1);
    sync(d, 0);
  } else if (std::strcmp(argv[1], "watch") == 0) {
    reset_saver(d);
    sync(d, 0);
    const int ms = std::atoi(argv[2]);
    unsigned long idle = 0;
    bool on = false;
    for (int t = 0; t <= ms && !on && code == 0; t += 50) {
      Info info{};
      if (!query(d, root(d), &info)) {
        code = 1;
      } else if (info.state == 1) {  // ScreenSaverOn
        on = true;
      } else {
        idle = info.idle;
        usleep(50 * 1000);
      }
    }
    if (on) std::puts("on");
    else if (code == 0) std::printf("off %lu\n", idle);
  } else {
    code = 2;
  }
  close_display(d);
  return code;
}
