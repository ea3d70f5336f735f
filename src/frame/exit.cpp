#include "frame/exit.h"

#include <cstdio>
#include <cstdlib>

#include "frame/memory.h"

namespace zk {

ExitHooks& exit_hooks() {
  static ExitHooks hooks;
  return hooks;
}

void exit_process(int code) {
  const ExitHooks& h = exit_hooks();
  if (h.delete_palette) h.delete_palette();
  if (h.close_network) h.close_network();
  std::fflush(nullptr);
  mem::destroy();
  if (h.restore_foreground) h.restore_foreground();
  // Static destructors would run over memory the manager has just released.
  std::_Exit(code);
}

void fatal_exit(int code, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "zirko: %s\n", message.c_str());
  exit_process(code);
}

void damaged_image_exit(const std::string& what) {
  fatal_exit(kExitImage, "damaged program image: " + what);
}

}  // namespace zk
