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

// ---- Shared objects, by identity

template <typename H>
auto identity_of(const H& h) {
  return h.get();
}
// A sprite holder is a record; its identity is the image set it refers to.
auto identity_of(const SpriteRecord& r) { return r.images.get(); }

template <typename H>
bool is_empty_holder(const H& h) {
  return h.is_empty_value();
}
bool is_empty_holder(const SpriteRecord& r) { return r.images.is_empty_value(); }

// Every operand is the very same object as the first; one operand: it is
// the kind's shared empty object. Each operand starts as the empty value.
template <typename H>
bool same_object_routine() {
  const int32_t n = further_operands();
  H first{};
  run_hold(&first);
  if (n == 0) return is_empty_holder(first);
  for (int32_t i = 0; i < n; ++i) {
    H next{};
    run_hold(&next);
    if (identity_of(first) != identity_of(next)) {
      skip_rest(n - 1 - i);
      return false;
    }
  }
  return true;
}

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
    {239, Kind::Flag, routine_ptr(equ_text_routine)},
    {288, Kind::Flag, routine_ptr(text_greater_routine)},
    {240, Kind::Flag, routine_ptr(same_object_routine<Picture>)},
    {643, Kind::Flag, routine_ptr(same_object_routine<Map>)},
    {644, Kind::Flag, routine_ptr(same_object_routine<Background>)},
    {645, Kind::Flag, routine_ptr(same_object_routine<SpriteRecord>)},
};

}  // namespace

std::span<const RoutineEntry> logic_routines() { return kLogic; }

}  // namespace zk
