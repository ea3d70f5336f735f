#include "compiler/fuse_functions.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "compiler/element_codes.h"
#include "compiler/element_table.h"
#include "compiler/fuse_leaf.h"
#include "compiler/routines.h"
#include "interp/control_flow.h"
#include "interp/variables.h"
#include "values/number_functions.h"
#include "values/number_rules.h"

namespace zk {

namespace {

using namespace fused;

// ---- one-operand functions: the same function the element's routine
// calls, on the same operand value, so the result is the same.

template <auto F>
[[gnu::always_inline]] inline long double apply_unary(long double x) {
  if constexpr (std::is_same_v<decltype(F), double (*)(double)>) {
    return F(static_cast<double>(x));
  } else {
    return F(x);
  }
}

template <auto F, Leaf L>
long double unary_leaf(const ExecItem* self) {
  return apply_unary<F>(leaf<L>(self[1]));
}

// Over an operand that is one of the interpreter's own routines.
template <auto F>
long double unary_own(const ExecItem* self) {
  return apply_unary<F>(self[1].routine.own_num(self + 1));
}

// ---- `mod` and `pow`: every step on doubles, as the elements' routines;
// the bit operations over 32 unsigned bits.

struct Mod {
  static long double first(long double a) { return static_cast<double>(a); }
  static long double apply(long double acc, long double b) {
    return mod_number(static_cast<double>(acc), static_cast<double>(b));
  }
};
struct Pow {
  static long double first(long double a) { return a; }
  static long double apply(long double acc, long double b) {
    return pow_step(static_cast<double>(acc), static_cast<double>(b));
  }
};

// The bit operations: every operand becomes 32 unsigned bits, and so does
// the result of every step.
template <uint32_t (*F)(uint32_t, uint32_t)>
struct Bits {
  static long double first(long double a) { return unsigned_operand(a); }
  static long double apply(long double acc, long double b) {
    return F(static_cast<uint32_t>(acc), unsigned_operand(b));
  }
};
uint32_t and_bits(uint32_t a, uint32_t b) { return a & b; }
uint32_t or_bits(uint32_t a, uint32_t b) { return a | b; }
uint32_t xor_bits(uint32_t a, uint32_t b) { return a ^ b; }

template <uint32_t (*F)(uint32_t)>
long double bit_unary(long double x) {
  return F(unsigned_operand(x));
}

template <typename Op, Leaf A, Leaf B>
long double double_step_leaves(const ExecItem* self) {
  const long double a = Op::first(leaf<A>(self[1]));
  return Op::apply(a, leaf<B>(self[2]));
}

template <typename Op>
long double double_step_nary(const ExecItem* self) {
  const int32_t n = self->op1;
  const ExecItem* c;
  long double acc = Op::first(interp::exec_num(self + 1, c));
  for (int32_t i = 0; i < n; ++i) acc = Op::apply(acc, interp::exec_num(c, c));
  return acc;
}

// ---- assignments to a number variable or list element whose value is an
// arithmetic operator over operands of any kind: the slot first, then the
// value, then the store and the step of the assigned list, which is looked
// up again (the operands may call functions that move the list records).

template <Leaf D, typename Value>
[[gnu::always_inline]] inline void assign_any(const ExecItem& it, Value value) {
  fused::assign_number<D, true>(it, value);
}

template <Leaf D, typename Op>
void assign_nary(const ExecItem* self) {
  assign_any<D>(*self, [self] { return nary_at<Op>(self + 2, self[1].op1); });
}

// The same where the operator's first operand is a single item.
template <Leaf D, typename Op, Leaf A>
void assign_nary_leaf(const ExecItem* self) {
  assign_any<D>(*self, [self] {
    const int32_t n = self[1].op1;
    long double acc = leaf<A>(self[2]);
    if (n == 0) {
      if constexpr (std::is_same_v<Op, Sub>) return -acc;
      if constexpr (std::is_same_v<Op, Div>) return 1.0L / acc;
      return acc;
    }
    const ExecItem* c = self + 3;
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) acc = static_cast<double>(acc);
      acc = Op::apply(acc, interp::exec_num(c, c));
    }
    return acc;
  });
}

template <Leaf D, typename Op>
void assign_binary(const ExecItem* self) {
  assign_any<D>(*self, [self] { return binary_at<Op>(self + 2); });
}

// ---- tables

constexpr int kDests = 4;  // Global, Local, GlobalList, LocalList
constexpr int kOps = 4;    // Add, Sub, Mul, Div
constexpr const char* kLeafNames[kLeaves] = {"const", "global", "local", "global_list", "local_list"};
constexpr const char* kDestNames[kDests] = {"global", "local", "global_list", "local_list"};
constexpr const char* kOpNames[kOps] = {"add", "sub", "mul", "div"};

// A function's routines: over each single-item operand, and over an own
// routine.
struct Unary {
  int32_t code;
  void* leaves[kLeaves];
  void* own;
};

template <auto F>
Unary unary_row(int32_t code) {
  return Unary{code,
               {routine_ptr(unary_leaf<F, Leaf::Const>), routine_ptr(unary_leaf<F, Leaf::Global>),
                routine_ptr(unary_leaf<F, Leaf::Local>), routine_ptr(unary_leaf<F, Leaf::GlobalList>),
                routine_ptr(unary_leaf<F, Leaf::LocalList>)},
               routine_ptr(unary_own<F>)};
}

// `mod` or `pow`: over each pair of single-item operands (a * kLeaves + b),
// and over any operands.
struct Nary {
  int32_t code;
  void* pairs[kPairs];
  void* any;
};

template <typename Op, size_t... I>
Nary nary_row(int32_t code, std::index_sequence<I...>) {
  return Nary{code, {routine_ptr(double_step_leaves<Op, Leaf(I / kLeaves), Leaf(I % kLeaves)>)...},
              routine_ptr(double_step_nary<Op>)};
}

template <Leaf D>
void fill_assign(void* (&nary)[kOps], void* (&binary)[kOps]) {
  nary[0] = routine_ptr(assign_nary<D, Add>);
  nary[1] = routine_ptr(assign_nary<D, Sub>);
  nary[2] = routine_ptr(assign_nary<D, Mul>);
  nary[3] = routine_ptr(assign_nary<D, Div>);
  binary[0] = routine_ptr(assign_binary<D, Add>);
  binary[1] = routine_ptr(assign_binary<D, Sub>);
  binary[2] = routine_ptr(assign_binary<D, Mul>);
  binary[3] = routine_ptr(assign_binary<D, Div>);
}

template <Leaf D, typename Op>
void fill_assign_leaf(void* (&t)[kLeaves]) {
  t[0] = routine_ptr(assign_nary_leaf<D, Op, Leaf::Const>);
  t[1] = routine_ptr(assign_nary_leaf<D, Op, Leaf::Global>);
  t[2] = routine_ptr(assign_nary_leaf<D, Op, Leaf::Local>);
  t[3] = routine_ptr(assign_nary_leaf<D, Op, Leaf::GlobalList>);
  t[4] = routine_ptr(assign_nary_leaf<D, Op, Leaf::LocalList>);
}

template <Leaf D>
void fill_assign_leaves(void* (&t)[kOps][kLeaves]) {
  fill_assign_leaf<D, Add>(t[0]);
  fill_assign_leaf<D, Sub>(t[1]);
  fill_assign_leaf<D, Mul>(t[2]);
  fill_assign_leaf<D, Div>(t[3]);
}

struct Functions {
  std::vector<Unary> unary;
  std::vector<Nary> nary;
  // The elements' routines of the rows above, sorted, each with its row:
  // >= 0 a row of `unary`, < 0 row -1 - r of `nary`.
  std::vector<std::pair<void*, int>> by_routine;
  const LeafRoutines leaves = LeafRoutines::of_numbers();
  void* assign_nary[kDests][kOps];
  void* assign_binary[kDests][kOps];
  void* assign_nary_leaf[kDests][kOps][kLeaves];

  Functions() {
    unary = {
        unary_row<x87_sin>(code::sin),
        unary_row<x87_cos>(code::cos),
        unary_row<x87_tan>(code::tan),
        unary_row<x87_cotan>(code::cotan),
        unary_row<c_asin>(code::arcsin),
        unary_row<c_acos>(code::arccos),
        unary_row<arctan_number>(code::arctan),
        unary_row<arccotan_number>(code::arccotan),
        unary_row<truncate_number>(code::integer),
        unary_row<fraction_number>(code::fraction),
        unary_row<abs_number>(code::abs),
        unary_row<sqrt_number>(code::sqrt),
        unary_row<fact_operand>(code::fact),
        unary_row<deg_to_rad>(code::deg_to_rad),
        unary_row<rad_to_deg>(code::rad_to_deg),
        unary_row<c_log10>(code::log10),
        unary_row<c_log>(code::ln),
        unary_row<c_exp>(code::exp),
        unary_row<sqr_number>(code::sqr),
        unary_row<inc_number>(code::inc),
        unary_row<dec_number>(code::dec),
        unary_row<bit_unary<bit_not>>(code::bit_not),
        unary_row<bit_unary<bit_rol>>(code::bit_rol),
        unary_row<bit_unary<bit_ror>>(code::bit_ror),
    };
    constexpr auto seq = std::make_index_sequence<kPairs>();
    nary = {nary_row<Mod>(code::mod, seq), nary_row<Pow>(code::pow, seq),
            nary_row<Bits<and_bits>>(code::bit_and, seq), nary_row<Bits<or_bits>>(code::bit_or, seq),
            nary_row<Bits<xor_bits>>(code::bit_xor, seq)};
    for (size_t r = 0; r < unary.size(); ++r)
      if (void* e = find_routine(unary[r].code, Kind::Number)) by_routine.emplace_back(e, int(r));
    for (size_t r = 0; r < nary.size(); ++r)
      if (void* e = find_routine(nary[r].code, Kind::Number)) by_routine.emplace_back(e, -1 - int(r));
    std::sort(by_routine.begin(), by_routine.end());

    fill_assign<Leaf::Global>(assign_nary[0], assign_binary[0]);
    fill_assign<Leaf::Local>(assign_nary[1], assign_binary[1]);
    fill_assign<Leaf::GlobalList>(assign_nary[2], assign_binary[2]);
    fill_assign<Leaf::LocalList>(assign_nary[3], assign_binary[3]);
    fill_assign_leaves<Leaf::Global>(assign_nary_leaf[0]);
    fill_assign_leaves<Leaf::Local>(assign_nary_leaf[1]);
    fill_assign_leaves<Leaf::GlobalList>(assign_nary_leaf[2]);
    fill_assign_leaves<Leaf::LocalList>(assign_nary_leaf[3]);
  }

  // The row of an element's routine, or nullptr.
  const std::pair<void*, int>* row_of(void* routine) const {
    auto it = std::lower_bound(by_routine.begin(), by_routine.end(), std::pair<void*, int>(routine, INT32_MIN));
    return it != by_routine.end() && it->first == routine ? &*it : nullptr;
  }
};

const Functions& functions() {
  static const Functions f;
  return f;
}

}  // namespace

const AssignOperators& assign_operator_routines() {
  static const AssignOperators table = [] {
    const Functions& f = functions();
    AssignOperators t;
    for (int d = 0; d < kDests; ++d)
      for (int o = 0; o < kOps; ++o) {
        t.nary[d][o] = f.assign_nary[d][o];
        t.binary[d][o] = f.assign_binary[d][o];
        for (int l = 0; l < kLeaves; ++l) t.nary_leaf[d][o][l] = f.assign_nary_leaf[d][o][l];
      }
    return t;
  }();
  return table;
}

void fuse_functions(std::vector<ExecItem>& items) {
  const Functions& f = functions();
  const size_t n = items.size();
  if (n < 2) return;
  // Backwards, so that a function's operand has its own routine (and so
  // its extent) before the function is looked at; the last item has no
  // operands.
  for (size_t i = n - 1; i-- > 0;) {
    ExecItem& h = items[i];
    if (h.extent != 0) continue;
    const auto* row = f.row_of(h.routine.raw);
    if (!row) continue;
    const ExecItem& a = items[i + 1];
    if (row->second >= 0) {
      // One operand, right after the function's item.
      if (h.op1 != -1) continue;
      const Unary& u = f.unary[size_t(row->second)];
      if (const int l = f.leaves.of(a); l >= 0) {
        h.routine.raw = u.leaves[l];
        h.extent = 2;
      } else if (a.extent > 0) {
        h.routine.raw = u.own;
        h.extent = 1 + a.extent;
      }
      continue;
    }
    // An operand list: op1 further operands, every first item's skip
    // leading to the end of the block.
    const Nary& m = f.nary[size_t(-1 - row->second)];
    if (h.op1 == 1 && i + 2 < n) {
      const int la = f.leaves.of(a);
      const int lb = f.leaves.of(items[i + 2]);
      if (la >= 0 && lb >= 0) {
        h.routine.raw = m.pairs[la * kLeaves + lb];
        h.extent = 3;
        continue;
      }
    }
    if (h.op1 >= 0 && a.skip > 0) {
      h.routine.raw = m.any;
      h.extent = 1 + a.skip;
    }
  }
}

std::vector<std::pair<void*, std::string>> fused_function_names() {
  const Functions& f = functions();
  std::vector<std::pair<void*, std::string>> out;
  auto element = [](int32_t code) {
    const ElementInfo* e = element_by_code(code);
    return e ? std::string(e->name) : "code " + std::to_string(code);
  };
  for (const Unary& u : f.unary) {
    const std::string name = element(u.code);
    for (int l = 0; l < kLeaves; ++l) out.emplace_back(u.leaves[l], "fused " + name + " (" + kLeafNames[l] + ")");
    out.emplace_back(u.own, name + " (number, own operand)");
  }
  for (const Nary& m : f.nary) {
    const std::string name = element(m.code);
    for (int p = 0; p < kPairs; ++p)
      out.emplace_back(m.pairs[p], "fused " + name + " (" + kLeafNames[p / kLeaves] + ", " +
                                       kLeafNames[p % kLeaves] + ")");
    out.emplace_back(m.any, name + " (number, own)");
  }
  for (int d = 0; d < kDests; ++d) {
    for (int o = 0; o < kOps; ++o) {
      out.emplace_back(f.assign_nary[d][o], std::string("assign ") + kDestNames[d] + " = " + kOpNames[o] + " (number)");
      for (int l = 0; l < kLeaves; ++l)
        out.emplace_back(f.assign_nary_leaf[d][o][l], std::string("assign ") + kDestNames[d] + " = " + kOpNames[o] +
                                                          " (number, first " + kLeafNames[l] + ")");
      out.emplace_back(f.assign_binary[d][o],
                       std::string("assign ") + kDestNames[d] + " = " + kOpNames[o] + " (number, two operands)");
    }
  }
  return out;
}

}  // namespace zk
