#include "frame/exit.h"

#include <cstdio>
#include <cstdlib>

#include "frame/memory.h"
#include "frame/subsystems.h"
#include "platform/backend.h"

namespace zk {

void exit_process(int code) {
  run_phase(Phase::Exit);
  std::fflush(nullptr);
  mem::destroy();
  platform::backend().restore_foreground();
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
