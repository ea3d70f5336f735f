// The program's exit code: set and read by `return_code`.
#include <cmath>
#include <span>

#include "compiler/routines.h"
#include "frame/run_loop.h"

namespace zk {

namespace {

// The operand plus 0.5, truncated toward zero, clamped to 0 .. 4294967295.
uint32_t exit_code_of(long double v) {
  const long double t = std::trunc(v + 0.5L);
  if (!(t > 0)) return 0;  // negative values and NaN
  if (t >= 4294967295.0L) return 4294967295u;
  return static_cast<uint32_t>(t);
}

void set_return_code() { return_code() = static_cast<int32_t>(exit_code_of(interp::run_num())); }
long double get_return_code() { return static_cast<uint32_t>(return_code()); }

using namespace routines;

const RoutineEntry kReturnCode[] = {
    set_get(code::return_code, set_return_code, get_return_code),
};

}  // namespace

std::span<const RoutineEntry> return_code_routines() { return kReturnCode; }

}  // namespace zk
