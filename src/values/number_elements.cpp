// The arithmetic operators over one or more operands. Intermediate results
// are rounded to doubles before the next operand is taken; the last step
// stays in extended precision.
#include <span>

#include "compiler/routines.h"
#include "values/number_rules.h"
#include "values/operand_blocks.h"

namespace zk {

namespace {

using interp::run_num;
using values::further_operands;

inline long double as_double(long double v) { return static_cast<double>(v); }

long double add_routine() {
  const int32_t n = further_operands();
  long double acc = run_num();
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) acc = as_double(acc);
    acc += run_num();
  }
  return acc;
}

long double sub_routine() {
  const int32_t n = further_operands();
  long double acc = run_num();
  if (n == 0) return -acc;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) acc = as_double(acc);
    acc -= run_num();
  }
  return acc;
}

long double mul_routine() {
  const int32_t n = further_operands();
  long double acc = run_num();
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) acc = as_double(acc);
    acc *= run_num();
  }
  return acc;
}

long double div_routine() {
  const int32_t n = further_operands();
  long double acc = run_num();
  if (n == 0) return 1.0L / acc;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) acc = as_double(acc);
    acc = div_step(acc, run_num());
  }
  return acc;
}

const RoutineEntry kNumbers[] = {
    {39, Kind::Number, routine_ptr(add_routine)},
    {40, Kind::Number, routine_ptr(sub_routine)},
    {41, Kind::Number, routine_ptr(mul_routine)},
    {42, Kind::Number, routine_ptr(div_routine)},
};

}  // namespace

std::span<const RoutineEntry> number_routines() { return kNumbers; }

}  // namespace zk
