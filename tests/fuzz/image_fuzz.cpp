// Program images from anywhere: each input is loaded as a program image,
// compiled, and run under the virtual clock for a bounded number of blocks
// and ticks. A damaged image must be refused with DamagedImage and a use
// of an element the runtime lacks with UnsupportedElement; anything else
// that escapes, and every memory or undefined-behaviour fault, is a
// finding.
//
// The programs are random, so they run fenced in: their only drive is C:
// over a scratch folder, settings and temporary files stay in it too, and
// the elements that start other programs are switched off before compiling.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/element_table.h"
#include "frame/colour_tables.h"
#include "frame/language.h"
#include "frame/memory.h"
#include "frame/numeric_tables.h"
#include "frame/run_loop.h"
#include "image/image_view.h"
#include "image/loader.h"
#include "interp/exec.h"
#include "interp/stores.h"
#include "platform/large_stack.h"
#include "platform/win_paths.h"

namespace {

// Enough for every seed to run to its end, small enough that endless loops
// and deep recursion end within milliseconds.
constexpr int64_t kBlockBudget = 20000;
constexpr uint64_t kTickLimit = 200;

// Elements that reach outside the fence: starting programs, and setting
// the machine's clock (which succeeds where the fuzzer may change time).
const char* const kFencedOff[] = {"run_program", "run_program_wait", "time_now"};

void folder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) std::abort();
}

bool prepare() {
  char dir[] = "/tmp/zk-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  const std::string scratch = dir;
  for (const char* sub : {"/c", "/config", "/data", "/tmp"}) folder(scratch + sub);
  setenv("HOME", scratch.c_str(), 1);
  setenv("ZIRKO_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  setenv("TMPDIR", (scratch + "/tmp").c_str(), 1);
  if (chdir((scratch + "/c").c_str()) != 0) std::abort();
  zk::platform::DriveTable drives{};
  drives[2] = scratch + "/c";
  zk::platform::set_drives(drives);
  if (!zk::mem::initialise()) std::abort();
  zk::select_language(zk::kEnglishIndex);
  zk::language_state().startup_index = zk::kEnglishIndex;
  (void)zk::colour_tables();
  (void)zk::factorial_table();
  return true;
}

void fence(zk::image::ItemTree& tree) {
  for (zk::image::Item& item : tree.items) {
    for (const char* name : kFencedOff) {
      const zk::ElementInfo* e = zk::element_by_name(name);
      if (e && item.code == e->code) item.flags |= zk::image::kItemOffMask;
    }
  }
}

void load_compile_and_run(const std::vector<uint8_t>& image) {
  bool loaded = false;
  try {
    zk::image::load_image(image);
    zk::image::LoadedProgram& program = zk::image::loaded_program();
    fence(program.global);
    fence(program.local);
    fence(program.program);
    zk::compile_loaded_program();
    loaded = true;
  } catch (const zk::image::DamagedImage&) {
  } catch (const zk::UnsupportedElement&) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = prepare();
  (void)ready;
  // Objects over image data point into these bytes for the whole run.
  const std::vector<uint8_t> image(data, data + size);
  // On the large stack, as start-up runs programs: compiling and running
  // recurse once per level of nesting.
  zk::platform::run_on_large_stack([&] { load_compile_and_run(image); });
  zk::interp::g.items.clear();
  zk::stores().free_all();
  zk::select_language(zk::kEnglishIndex);
  return 0;
}
