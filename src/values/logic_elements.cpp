// Comparisons of numbers and the logic operators. Numbers compare as the
// x87 unit compares them: an unordered pair (NaN) sets the "below" and
// "equal" conditions, so `=`, `less` and `less_equal` hold for it.
#include <span>

#include "compiler/routines.h"
#include "values/operand_blocks.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_num;
using values::further_operands;
using values::skip_rest;

inline bool unordered(double a, long double b) { return a != a || b != b; }
struct Eq {
  static bool test(double a, long double b) { return unordered(a, b) || a == b; }
};
struct Ne {
  static bool test(double a, long double b) { return !Eq::test(a, b); }
};
struct Ge {
  static bool test(double a, long double b) { return !unordered(a, b) && a >= b; }
};
struct Le {
  static bool test(double a, long double b) { return unordered(a, b) || a <= b; }
};
struct Gt {
  static bool test(double a, long double b) { return !unordered(a, b) && a > b; }
};
struct Lt {
  static bool test(double a, long double b) { return unordered(a, b) || a < b; }
};

// Each operand is compared with the previous one (stored as a double); the
// first failing link skips the remaining operands. With one operand the
// operand is compared with 0.
template <typename Cmp>
bool chained() {
  const int32_t n = further_operands();
  const double first = static_cast<double>(run_num());
  if (n == 0) return Cmp::test(first, 0.0L);
  double prev = first;
  for (int32_t i = 0; i < n; ++i) {
    const long double next = run_num();
    if (!Cmp::test(prev, next)) {
      skip_rest(n - 1 - i);
      return false;
    }
    prev = static_cast<double>(next);
  }
  return true;
}

// Every operand equals the first.
bool equal_routine() {
  const int32_t n = further_operands();
  const double first = static_cast<double>(run_num());
  if (n == 0) return Eq::test(first, 0.0L);
  for (int32_t i = 0; i < n; ++i) {
    if (!Eq::test(first, run_num())) {
      skip_rest(n - 1 - i);
      return false;
    }
  }
  return true;
}

bool and_routine() {
  const int32_t n = further_operands();
  for (int32_t i = 0; i <= n; ++i) {
    if (!run_flag()) {
      skip_rest(n - i);
      return false;
    }
  }
  return true;
}

bool or_routine() {
  const int32_t n = further_operands();
  for (int32_t i = 0; i <= n; ++i) {
    if (run_flag()) {
      skip_rest(n - i);
      return true;
    }
  }
  return false;
}

bool xor_routine() {
  const int32_t n = further_operands();
  bool r = false;
  for (int32_t i = 0; i <= n; ++i) r ^= run_flag();
  return r;
}

bool not_routine() { return !run_flag(); }

const RoutineEntry kLogic[] = {
    {29, Kind::Flag, routine_ptr(equal_routine)},
    {30, Kind::Flag, routine_ptr(chained<Ne>)},
    {31, Kind::Flag, routine_ptr(chained<Ge>)},
    {32, Kind::Flag, routine_ptr(chained<Le>)},
    {33, Kind::Flag, routine_ptr(chained<Gt>)},
    {34, Kind::Flag, routine_ptr(chained<Lt>)},
    {35, Kind::Flag, routine_ptr(and_routine)},
    {36, Kind::Flag, routine_ptr(or_routine)},
    {37, Kind::Flag, routine_ptr(xor_routine)},
    {38, Kind::Flag, routine_ptr(not_routine)},
};

}  // namespace

std::span<const RoutineEntry> logic_routines() { return kLogic; }

}  // namespace zk
