// Comparisons of numbers, texts and shared objects, and the logic
// operators. Numbers compare as the x87 unit compares them: an unordered
// pair (NaN) sets the "below" and "equal" conditions, so `=`, `less` and
// `less_equal` hold for it. Objects compare by identity, never by content.
#include <span>
#include <utility>

#include "compiler/routines.h"
#include "pictures/map.h"
#include "pictures/picture.h"
#include "pictures/sprite.h"
#include "values/number_compare.h"
#include "values/operand_blocks.h"
#include "values/same_object.h"
#include "values/text.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_hold;
using interp::run_num;
using values::further_operands;
using values::skip_rest;

using compare::Eq;
using compare::Ge;
using compare::Gt;
using compare::Le;
using compare::Lt;
using compare::Ne;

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

// ---- Texts

// Every operand is byte-wise equal to the first; one operand: it is empty.
bool equ_text_routine() {
  const int32_t n = further_operands();
  Text first;
  run_hold(&first);
  if (n == 0) return first.empty();
  for (int32_t i = 0; i < n; ++i) {
    Text next;
    run_hold(&next);
    if (!equals(first, next)) {
      skip_rest(n - 1 - i);
      return false;
    }
  }
  return true;
}

// Each operand sorts strictly after the next one in the locale's order;
// one operand: it is not empty.
bool text_greater_routine() {
  const int32_t n = further_operands();
  Text prev;
  run_hold(&prev);
  if (n == 0) return !prev.empty();
  for (int32_t i = 0; i < n; ++i) {
    Text next;
    run_hold(&next);
    if (collates_not_after(prev, next)) {
      skip_rest(n - 1 - i);
      return false;
    }
    prev = std::move(next);
  }
  return true;
}

using namespace routines;

const RoutineEntry kLogic[] = {
    flag(code::equal, equal_routine),
    flag(code::not_equal, chained<Ne>),
    flag(code::greater_equal, chained<Ge>),
    flag(code::less_equal, chained<Le>),
    flag(code::greater, chained<Gt>),
    flag(code::less, chained<Lt>),
    flag(code::and_, and_routine),
    flag(code::or_, or_routine),
    flag(code::xor_, xor_routine),
    flag(code::not_, not_routine),
    flag(code::equ_text, equ_text_routine),
    flag(code::text_greater, text_greater_routine),
    flag(code::equ_picture, values::same_object_routine<Picture>),
    flag(code::equ_map, values::same_object_routine<Map>),
    flag(code::equ_background, values::same_object_routine<Background>),
    flag(code::equ_sprite, values::same_object_routine<SpriteRecord>),
};

}  // namespace

std::span<const RoutineEntry> logic_routines() { return kLogic; }

}  // namespace zk
