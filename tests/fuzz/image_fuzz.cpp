// Program images from anywhere: each input is loaded as a program image,
// compiled, and run under the virtual clock for a bounded number of blocks
// and ticks. A damaged image must be refused with DamagedImage; anything
// else that escapes, and every memory or undefined-behaviour fault, is a
// finding.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "frame/colour_tables.h"
#include "frame/language.h"
#include "frame/memory.h"
#include "frame/numeric_tables.h"
#include "frame/run_loop.h"
#include "image/image_view.h"
#include "image/loader.h"
#include "interp/exec.h"
#include "interp/stores.h"

namespace {

// Enough for every seed to run to its end, small enough that endless loops
// and deep recursion end within milliseconds.
constexpr int64_t kBlockBudget = 20000;
constexpr uint64_t kTickLimit = 200;

bool prepare() {
  // Programs may create and delete files: keep them in a scratch folder.
  char dir[] = "/tmp/zk-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  if (!zk::mem::initialise()) std::abort();
  zk::select_language(zk::kEnglishIndex);
  zk::language_state().startup_index = zk::kEnglishIndex;
  (void)zk::colour_tables();
  (void)zk::factorial_table();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = prepare();
  (void)ready;
  // Objects over image data point into these bytes for the whole run.
  const std::vector<uint8_t> image(data, data + size);
  bool loaded = false;
  try {
    zk::image::load_image(image);
    zk::compile_loaded_program();
    loaded = true;
  } catch (const zk::image::DamagedImage&) {
  }
  if (loaded) {
    zk::interp::g.stop = 0;
    zk::interp::g.loop_countdown = 50;
    zk::interp::g.display_countdown = 4;
    zk::interp::g.budget = kBlockBudget;
    zk::RunOptions options;
    options.virtual_time = true;
    options.quit_at_tick = kTickLimit;
    zk::run_program(options);
    zk::interp::g.budget = 0;
  }
  zk::interp::g.items.clear();
  zk::stores().free_all();
  zk::select_language(zk::kEnglishIndex);
  return 0;
}
