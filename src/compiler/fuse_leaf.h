// What the fused routines share: the single-item number operands (a
// constant, a number variable, a number list element) read in place, the
// four arithmetic operators, and those operators over operands of any kind
// as the interpreter's own routines. The templates live in a named
// namespace so that every file that takes a routine's address gets the
// same routine.
#pragma once

#include <cstdint>
#include <type_traits>

#include "interp/control_flow.h"
#include "interp/exec.h"
#include "interp/list_rules.h"
#include "interp/stores.h"
#include "interp/variables.h"
#include "values/number_rules.h"

namespace zk::fused {

// The single-item number operands: a constant, a variable, a list element.
enum class Leaf { Const, Global, Local, GlobalList, LocalList };
constexpr int kLeaves = 5;
constexpr int kPairs = kLeaves * kLeaves;

constexpr bool is_list(Leaf l) { return l == Leaf::GlobalList || l == Leaf::LocalList; }

// The list record of a list element operand (op2), null when it does not
// exist; the same records the variable routines use.
template <Leaf L>
[[gnu::always_inline]] inline ListRecord* record_of(const ExecItem& it) {
  if constexpr (L == Leaf::GlobalList) return interp::lists::global_record(it.op2);
  else return interp::lists::local_record(it.op2);
}

// The slot of a number operand in the number store; list elements are
// offset by their list's current index.
template <Leaf L>
[[gnu::always_inline]] inline int32_t slot_of(const ExecItem& it, ListRecord* rec) {
  const auto& s = stores().numbers;
  if constexpr (L == Leaf::Global) return it.op1;
  if constexpr (L == Leaf::Local) return s.length() - it.op1;
  if constexpr (L == Leaf::GlobalList) return interp::lists::element_slot(it.op1, rec);
  if constexpr (L == Leaf::LocalList) return interp::lists::element_slot(s.length() - it.op1, rec);
  return -1;
}

// The routines of the single-item number operands, in the order of Leaf:
// `of` gives the Leaf of an item that is one, or -1.
struct LeafRoutines {
  void* routine[kLeaves];

  static LeafRoutines of_numbers() {
    const auto* num = interp::variable_routines(Kind::Number);
    return {{routine_ptr(interp::number_constant), num->read_global, num->read_local, num->read_global_list,
             num->read_local_list}};
  }
  int of(const ExecItem& it) const {
    for (int l = 0; l < kLeaves; ++l)
      if (it.routine.raw == routine[l]) return l;
    return -1;
  }
};

// A list access moves the list's index on by its step, wrapped into the list.
[[gnu::always_inline]] inline void step_list(ListRecord* rec) { interp::lists::step(rec); }

template <Leaf L>
[[gnu::always_inline]] inline long double leaf(const ExecItem& it) {
  if constexpr (L == Leaf::Const) {
    return it.constant();
  } else if constexpr (is_list(L)) {
    ListRecord* rec = record_of<L>(it);
    const long double v = stores().numbers.get(slot_of<L>(it, rec));
    step_list(rec);
    return v;
  } else if constexpr (L == Leaf::Global) {
    return stores().numbers.global(it.op1);
  } else {
    return stores().numbers.get(slot_of<L>(it, nullptr));
  }
}

struct Add {
  static long double apply(long double a, long double b) { return a + b; }
};
struct Sub {
  static long double apply(long double a, long double b) { return a - b; }
};
struct Mul {
  static long double apply(long double a, long double b) { return a * b; }
};
struct Div {
  static long double apply(long double a, long double b) { return div_step(a, b); }
};

// An assignment to a number variable or list element: the slot first,
// then the value, then the store of the double and the step of the
// assigned list. Single operands and fused operators never grow the list
// store, so the record stays put; operands of any kind may call functions
// that move the list records (`Again`), and the record is looked up again
// for the step.
template <Leaf D, bool Again, typename Value>
[[gnu::always_inline]] inline void assign_number(const ExecItem& it, Value value) {
  ListRecord* rec = nullptr;
  if constexpr (is_list(D)) rec = record_of<D>(it);
  const int32_t i = slot_of<D>(it, rec);
  const double v = static_cast<double>(value());
  if constexpr (D == Leaf::Global) {
    stores().numbers.global(i) = v;
  } else {
    stores().numbers.set(i, v);
  }
  if constexpr (is_list(D)) step_list(Again ? record_of<D>(it) : rec);
}

// The sum or difference of two doubles, rounded to a double, as the
// extended operator gives it once its result is stored. When the double
// sum is exact (s - a gives b and s - b gives a: for the operand of the
// larger magnitude that difference is computed exactly, and it is the
// other operand only when nothing was rounded away) the extended sum is
// the same exact number, and both round it once: the same double, signed
// zeros included. Otherwise, and for NaNs and infinities, the extended
// operator decides (two roundings may differ from one).
template <typename Op>
[[gnu::always_inline]] inline double add_doubles(double a, double b) {
  static_assert(std::is_same_v<Op, Add> || std::is_same_v<Op, Sub>);
  const double nb = std::is_same_v<Op, Sub> ? -b : b;
  const double s = a + nb;
  if (s - a == nb && s - nb == a) [[likely]]
    return s;
  return static_cast<double>(Op::apply(a, b));
}

// ---- the arithmetic operators over any operands, as the interpreter's own
// routines: the first operand as delivered (extended) with the second; with
// more operands each intermediate result is rounded to a double before the
// next operand is taken, and the last step's result stays extended. One
// operand alone: itself, its negation, its reciprocal.

// The operator over the n + 1 operands from `first` on.
template <typename Op>
[[gnu::always_inline]] inline long double nary_at(const ExecItem* first, int32_t n) {
  const ExecItem* c;
  long double acc = interp::exec_num(first, c);
  if (n == 0) {
    if constexpr (std::is_same_v<Op, Sub>) return -acc;
    if constexpr (std::is_same_v<Op, Div>) return 1.0L / acc;
    return acc;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) acc = static_cast<double>(acc);
    acc = Op::apply(acc, interp::exec_num(c, c));
  }
  return acc;
}

// The operator over two operands of any kind from `first` on.
template <typename Op>
[[gnu::always_inline]] inline long double binary_at(const ExecItem* first) {
  const ExecItem* c;
  const long double a = interp::exec_num(first, c);
  return Op::apply(a, interp::exec_num(c, c));
}

template <typename Op>
long double nary_number(const ExecItem* self) {
  return nary_at<Op>(self + 1, self->op1);
}

template <typename Op>
long double binary_number(const ExecItem* self) {
  return binary_at<Op>(self + 1);
}

}  // namespace zk::fused
