#include "compiler/fuse_operands.h"

#include <unordered_map>

#include "compiler/routines.h"
#include "interp/control_flow.h"
#include "interp/stores.h"
#include "interp/variables.h"
#include "values/number_compare.h"
#include "values/number_rules.h"

namespace zk {

namespace {

using interp::g;

enum class Leaf { Const, Global, Local };

template <Leaf L>
inline long double leaf(const ExecItem& it) {
  if constexpr (L == Leaf::Const) {
    return it.constant();
  } else if constexpr (L == Leaf::Global) {
    return stores().numbers.get(it.op1);
  } else {
    const auto& s = stores().numbers;
    return s.get(s.length() - it.op1);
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

template <typename Op, Leaf A, Leaf B>
long double fused_number() {
  const ExecItem* p = g.ep;
  g.ep += 2;
  return Op::apply(leaf<A>(p[0]), leaf<B>(p[1]));
}

template <typename Cmp, Leaf A, Leaf B>
bool fused_flag() {
  const ExecItem* p = g.ep;
  g.ep += 2;
  return Cmp::test(static_cast<double>(leaf<A>(p[0])), leaf<B>(p[1]));
}

// The nine operand combinations of one operator.
using Table = void* [3][3];

template <typename Op>
void fill_number(Table& t) {
  t[0][0] = routine_ptr(fused_number<Op, Leaf::Const, Leaf::Const>);
  t[0][1] = routine_ptr(fused_number<Op, Leaf::Const, Leaf::Global>);
  t[0][2] = routine_ptr(fused_number<Op, Leaf::Const, Leaf::Local>);
  t[1][0] = routine_ptr(fused_number<Op, Leaf::Global, Leaf::Const>);
  t[1][1] = routine_ptr(fused_number<Op, Leaf::Global, Leaf::Global>);
  t[1][2] = routine_ptr(fused_number<Op, Leaf::Global, Leaf::Local>);
  t[2][0] = routine_ptr(fused_number<Op, Leaf::Local, Leaf::Const>);
  t[2][1] = routine_ptr(fused_number<Op, Leaf::Local, Leaf::Global>);
  t[2][2] = routine_ptr(fused_number<Op, Leaf::Local, Leaf::Local>);
}

template <typename Cmp>
void fill_flag(Table& t) {
  t[0][0] = routine_ptr(fused_flag<Cmp, Leaf::Const, Leaf::Const>);
  t[0][1] = routine_ptr(fused_flag<Cmp, Leaf::Const, Leaf::Global>);
  t[0][2] = routine_ptr(fused_flag<Cmp, Leaf::Const, Leaf::Local>);
  t[1][0] = routine_ptr(fused_flag<Cmp, Leaf::Global, Leaf::Const>);
  t[1][1] = routine_ptr(fused_flag<Cmp, Leaf::Global, Leaf::Global>);
  t[1][2] = routine_ptr(fused_flag<Cmp, Leaf::Global, Leaf::Local>);
  t[2][0] = routine_ptr(fused_flag<Cmp, Leaf::Local, Leaf::Const>);
  t[2][1] = routine_ptr(fused_flag<Cmp, Leaf::Local, Leaf::Global>);
  t[2][2] = routine_ptr(fused_flag<Cmp, Leaf::Local, Leaf::Local>);
}

struct Fusions {
  std::unordered_map<void*, Table> by_routine;
  void* constant;
  void* global;
  void* local;

  Fusions() {
    const auto* num = interp::variable_routines(Kind::Number);
    constant = routine_ptr(interp::number_constant);
    global = num->read_global;
    local = num->read_local;
    auto add_number = [&](int32_t code, void (*fill)(Table&)) {
      if (void* r = find_routine(code, Kind::Number)) fill(by_routine[r]);
    };
    auto add_flag = [&](int32_t code, void (*fill)(Table&)) {
      if (void* r = find_routine(code, Kind::Flag)) fill(by_routine[r]);
    };
    add_number(39, fill_number<Add>);
    add_number(40, fill_number<Sub>);
    add_number(41, fill_number<Mul>);
    add_number(42, fill_number<Div>);
    add_flag(29, fill_flag<compare::Eq>);
    add_flag(30, fill_flag<compare::Ne>);
    add_flag(31, fill_flag<compare::Ge>);
    add_flag(32, fill_flag<compare::Le>);
    add_flag(33, fill_flag<compare::Gt>);
    add_flag(34, fill_flag<compare::Lt>);
  }

  int leaf_of(const ExecItem& it) const {
    if (it.routine.raw == constant) return 0;
    if (it.routine.raw == global) return 1;
    if (it.routine.raw == local) return 2;
    return -1;
  }
};

}  // namespace

void fuse_operands(std::vector<ExecItem>& items) {
  static const Fusions f;
  for (size_t i = 0; i + 2 < items.size(); ++i) {
    ExecItem& h = items[i];
    if (h.op1 != 1) continue;  // exactly two operands
    auto it = f.by_routine.find(h.routine.raw);
    if (it == f.by_routine.end()) continue;
    const int a = f.leaf_of(items[i + 1]);
    const int b = f.leaf_of(items[i + 2]);
    if (a < 0 || b < 0) continue;
    h.routine.raw = it->second[a][b];
  }
}

}  // namespace zk
