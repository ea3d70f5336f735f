#include "compiler/fuse_operands.h"

#include "compiler/element_codes.h"
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "compiler/fuse_functions.h"
#include "compiler/fuse_leaf.h"
#include "compiler/routines.h"
#include "interp/control_flow.h"
#include "interp/list_rules.h"
#include "interp/number_calls.h"
#include "interp/stores.h"
#include "interp/variables.h"
#include "values/number_compare.h"
#include "values/number_rules.h"

namespace zk {

namespace {

using namespace fused;

// The operands are read in their order: list elements step their list.
template <typename Op, Leaf A, Leaf B>
[[gnu::always_inline]] inline long double binop_at(const ExecItem* p) {
  const long double a = leaf<A>(p[0]);
  const long double b = leaf<B>(p[1]);
  return Op::apply(a, b);
}

template <typename Op, Leaf A, Leaf B>
long double fused_number(const ExecItem* self) {
  return binop_at<Op, A, B>(self + 1);
}

template <typename Cmp, Leaf A, Leaf B>
[[gnu::always_inline]] inline bool compare_at(const ExecItem* p) {
  const double a = static_cast<double>(leaf<A>(p[0]));
  const long double b = leaf<B>(p[1]);
  return Cmp::test(a, b);
}

template <typename Cmp, Leaf A, Leaf B>
bool fused_flag(const ExecItem* self) {
  return compare_at<Cmp, A, B>(self + 1);
}

// An `if` whose condition is a fused comparison (the item after the `if`,
// its operands after it): the then block follows them.
template <typename Cmp, Leaf A, Leaf B>
void if_fused(const ExecItem* self) {
  const bool cond = compare_at<Cmp, A, B>(self + 2);
  const ExecItem* t = self + 4;
  interp::run_block_at(cond ? t : t + t->skip);
}

// Two operands of any kind, the first a number call (binary_number of
// fuse_leaf.h for the others): the call's result is read from the callee's
// frame as a double, so converting it to a double and back is exact and
// the sum, difference, ... is the one binary_number gives. It is kept as a double (8 bytes) while the second operand runs.
template <typename Op>
long double binary_after_call(const ExecItem* self) {
  const ExecItem* c;
  double a = static_cast<double>(interp::exec_num(self + 1, c));
  // Converted here, into memory: left alone, the compiler keeps the
  // extended value across the second operand and converts it after.
  asm("" : "+m"(a));
  return Op::apply(a, interp::exec_num(c, c));
}

// ---- assignments to a number variable or list element whose value is a
// single operand or a fused operator: the slot first, then the value, then
// the store and the step of the assigned list, as the plain assignment.

template <Leaf D, typename Value>
[[gnu::always_inline]] inline void assign_to(const ExecItem& it, Value value) {
  fused::assign_number<D, false>(it, value);
}

template <Leaf D, Leaf V>
void assign_leaf(const ExecItem* self) {
  assign_to<D>(*self, [self] { return leaf<V>(self[1]); });
}

template <Leaf D, typename Op, Leaf A, Leaf B>
void assign_binop(const ExecItem* self) {
  assign_to<D>(*self, [self] { return binop_at<Op, A, B>(self + 2); });
}

// An assignment to a number variable of a two-operand arithmetic over any
// operands, the value as binary_number (or binary_after_call) gives it.
// Not to list elements: the operands may push list records, which can move
// the record of the assigned list.
template <Leaf D, typename Op, bool AfterCall>
void assign_binary(const ExecItem* self) {
  static_assert(!is_list(D));
  assign_to<D>(*self, [self] {
    if constexpr (AfterCall) return binary_after_call<Op>(self + 1);
    else return binary_number<Op>(self + 1);
  });
}

// ---- setting a list's index from a single operand: the value first, then
// the record (the value may step the same list)

template <bool Local, Leaf V>
void set_index_leaf(const ExecItem* self) {
  const int32_t op = self->op1;
  const int32_t v = interp::to_int_operand(leaf<V>(self[1]));
  if (ListRecord* r = Local ? interp::lists::local_record(op) : interp::lists::global_record(op))
    interp::lists::set_index(*r, v);
}

template <bool Local>
void fill_set_index(void* (&t)[kLeaves]) {
  t[0] = routine_ptr(set_index_leaf<Local, Leaf::Const>);
  t[1] = routine_ptr(set_index_leaf<Local, Leaf::Global>);
  t[2] = routine_ptr(set_index_leaf<Local, Leaf::Local>);
  t[3] = routine_ptr(set_index_leaf<Local, Leaf::GlobalList>);
  t[4] = routine_ptr(set_index_leaf<Local, Leaf::LocalList>);
}

// A single-item operand as a value routine, for the calls over it.
template <Leaf L>
long double leaf_item(const ExecItem* self) {
  return leaf<L>(*self);
}

// ---- tables, indexed by operand pair a * kLeaves + b

using PairTable = void* [kPairs];

template <typename Op, size_t... I>
void fill_number(PairTable& t, std::index_sequence<I...>) {
  ((t[I] = routine_ptr(fused_number<Op, Leaf(I / kLeaves), Leaf(I % kLeaves)>)), ...);
}
// The calls of one number parameter over each fused operator, value and command calls.
using CallTable = void* [kPairs][2];
template <typename Op, size_t... I>
void fill_calls(CallTable& t, std::index_sequence<I...>) {
  ((t[I][0] = routine_ptr(interp::call_number_over<fused_number<Op, Leaf(I / kLeaves), Leaf(I % kLeaves)>>)), ...);
  ((t[I][1] = routine_ptr(interp::call_command_over<fused_number<Op, Leaf(I / kLeaves), Leaf(I % kLeaves)>>)), ...);
}
template <size_t... I>
void fill_leaf_calls(void* (&t)[kLeaves][2], std::index_sequence<I...>) {
  ((t[I][0] = routine_ptr(interp::call_number_over<leaf_item<Leaf(I)>>)), ...);
  ((t[I][1] = routine_ptr(interp::call_command_over<leaf_item<Leaf(I)>>)), ...);
}
template <typename Cmp, size_t... I>
void fill_flag(PairTable& t, PairTable& ifs, std::index_sequence<I...>) {
  ((t[I] = routine_ptr(fused_flag<Cmp, Leaf(I / kLeaves), Leaf(I % kLeaves)>)), ...);
  ((ifs[I] = routine_ptr(if_fused<Cmp, Leaf(I / kLeaves), Leaf(I % kLeaves)>)), ...);
}
template <Leaf D, typename Op, size_t... I>
void fill_assign(PairTable& t, std::index_sequence<I...>) {
  ((t[I] = routine_ptr(assign_binop<D, Op, Leaf(I / kLeaves), Leaf(I % kLeaves)>)), ...);
}

constexpr int kOps = 4;  // Add, Sub, Mul, Div
constexpr int kCompares = 6;  // Eq, Ne, Ge, Le, Gt, Lt
constexpr int kDests = 4;  // Global, Local, GlobalList, LocalList

template <Leaf D>
void fill_dest(PairTable (&ops)[kOps], void* (&leaves)[kLeaves]) {
  constexpr auto seq = std::make_index_sequence<kPairs>();
  fill_assign<D, Add>(ops[0], seq);
  fill_assign<D, Sub>(ops[1], seq);
  fill_assign<D, Mul>(ops[2], seq);
  fill_assign<D, Div>(ops[3], seq);
  leaves[0] = routine_ptr(assign_leaf<D, Leaf::Const>);
  leaves[1] = routine_ptr(assign_leaf<D, Leaf::Global>);
  leaves[2] = routine_ptr(assign_leaf<D, Leaf::Local>);
  leaves[3] = routine_ptr(assign_leaf<D, Leaf::GlobalList>);
  leaves[4] = routine_ptr(assign_leaf<D, Leaf::LocalList>);
}

template <Leaf D>
void fill_assign_binary(void* (&t)[2][kOps]) {
  t[0][0] = routine_ptr(assign_binary<D, Add, false>);
  t[0][1] = routine_ptr(assign_binary<D, Sub, false>);
  t[0][2] = routine_ptr(assign_binary<D, Mul, false>);
  t[0][3] = routine_ptr(assign_binary<D, Div, false>);
  t[1][0] = routine_ptr(assign_binary<D, Add, true>);
  t[1][1] = routine_ptr(assign_binary<D, Sub, true>);
  t[1][2] = routine_ptr(assign_binary<D, Mul, true>);
  t[1][3] = routine_ptr(assign_binary<D, Div, true>);
}

struct Fusions {
  // The n-ary operator routines and their fused forms.
  std::unordered_map<void*, PairTable> by_routine;
  // A fused arithmetic routine: its operator and operand pair.
  struct Fused {
    int op;
    int pair;
  };
  std::unordered_map<void*, Fused> fused_arith;
  // The `if` over each fused comparison, and their names.
  std::unordered_map<void*, void*> if_over;
  const LeafRoutines leaves = LeafRoutines::of_numbers();
  void* assign_routine[kDests];
  PairTable assign_ops[kDests][kOps];
  void* assign_leaves[kDests][kLeaves];
  void* set_index_routine[2];  // global, local list
  // The elements' add, sub, mul and div and the same as own routines.
  void* nary_element[kOps];
  void* nary_own[kOps];
  void* binary_own[kOps];
  void* binary_after_call_own[kOps];
  // Assignments to a global and a local of binary_own and of
  // binary_after_call_own: [dest][after call][op].
  void* assign_binary_own[2][2][kOps];
  void* set_index_leaves[2][kLeaves];
  // The assignments that run an own add, sub, mul or div in place.
  const AssignOperators& assign_operators = assign_operator_routines();
  void* const (&assign_nary)[kDests][kOps] = assign_operators.nary;
  void* const (&assign_binary)[kDests][kOps] = assign_operators.binary;
  // The fused comparisons, in the order of FusedShape's comparisons.
  PairTable compare_ops[kCompares] = {};
  // Calls of one number parameter (value, command) over each operator's
  // fused forms and over each single item.
  CallTable calls_over[kOps];
  void* calls_over_leaf[kLeaves][2];

  Fusions() {
    const auto* num = interp::variable_routines(Kind::Number);
    assign_routine[0] = routine_ptr(num->assign_global);
    assign_routine[1] = routine_ptr(num->assign_local);
    assign_routine[2] = routine_ptr(num->assign_global_list);
    assign_routine[3] = routine_ptr(num->assign_local_list);
    set_index_routine[0] = routine_ptr(interp::set_list_index_global);
    set_index_routine[1] = routine_ptr(interp::set_list_index_local);
    const int32_t nary_codes[kOps] = {code::add, code::sub, code::mul, code::div};
    for (int o = 0; o < kOps; ++o) nary_element[o] = find_routine(nary_codes[o], Kind::Number);
    nary_own[0] = routine_ptr(nary_number<Add>);
    nary_own[1] = routine_ptr(nary_number<Sub>);
    nary_own[2] = routine_ptr(nary_number<Mul>);
    nary_own[3] = routine_ptr(nary_number<Div>);
    binary_own[0] = routine_ptr(binary_number<Add>);
    binary_own[1] = routine_ptr(binary_number<Sub>);
    binary_own[2] = routine_ptr(binary_number<Mul>);
    binary_own[3] = routine_ptr(binary_number<Div>);
    binary_after_call_own[0] = routine_ptr(binary_after_call<Add>);
    binary_after_call_own[1] = routine_ptr(binary_after_call<Sub>);
    binary_after_call_own[2] = routine_ptr(binary_after_call<Mul>);
    binary_after_call_own[3] = routine_ptr(binary_after_call<Div>);
    fill_assign_binary<Leaf::Global>(assign_binary_own[0]);
    fill_assign_binary<Leaf::Local>(assign_binary_own[1]);
    fill_calls<Add>(calls_over[0], std::make_index_sequence<kPairs>());
    fill_calls<Sub>(calls_over[1], std::make_index_sequence<kPairs>());
    fill_calls<Mul>(calls_over[2], std::make_index_sequence<kPairs>());
    fill_calls<Div>(calls_over[3], std::make_index_sequence<kPairs>());
    fill_leaf_calls(calls_over_leaf, std::make_index_sequence<kLeaves>());
    fill_set_index<false>(set_index_leaves[0]);
    fill_set_index<true>(set_index_leaves[1]);
    constexpr auto seq = std::make_index_sequence<kPairs>();
    int op = 0;
    auto add_number = [&](int32_t code, auto fill) {
      void* r = find_routine(code, Kind::Number);
      if (r) {
        fill(by_routine[r], seq);
        for (int p = 0; p < kPairs; ++p) fused_arith[by_routine[r][p]] = Fused{op, p};
      }
      ++op;
    };
    int cmp = 0;
    auto add_flag = [&](int32_t code, auto fill) {
      if (void* r = find_routine(code, Kind::Flag)) {
        PairTable ifs;
        fill(by_routine[r], ifs, seq);
        for (int p = 0; p < kPairs; ++p) {
          if_over[by_routine[r][p]] = ifs[p];
          compare_ops[cmp][p] = by_routine[r][p];
        }
      }
      ++cmp;
    };
    // In the order of the operator index of assign_ops.
    add_number(code::add, [](PairTable& t, auto s) { fill_number<Add>(t, s); });
    add_number(code::sub, [](PairTable& t, auto s) { fill_number<Sub>(t, s); });
    add_number(code::mul, [](PairTable& t, auto s) { fill_number<Mul>(t, s); });
    add_number(code::div, [](PairTable& t, auto s) { fill_number<Div>(t, s); });
    add_flag(code::equal, [](PairTable& t, PairTable& i, auto s) { fill_flag<compare::Eq>(t, i, s); });
    add_flag(code::not_equal, [](PairTable& t, PairTable& i, auto s) { fill_flag<compare::Ne>(t, i, s); });
    add_flag(code::greater_equal, [](PairTable& t, PairTable& i, auto s) { fill_flag<compare::Ge>(t, i, s); });
    add_flag(code::less_equal, [](PairTable& t, PairTable& i, auto s) { fill_flag<compare::Le>(t, i, s); });
    add_flag(code::greater, [](PairTable& t, PairTable& i, auto s) { fill_flag<compare::Gt>(t, i, s); });
    add_flag(code::less, [](PairTable& t, PairTable& i, auto s) { fill_flag<compare::Lt>(t, i, s); });
    fill_dest<Leaf::Global>(assign_ops[0], assign_leaves[0]);
    fill_dest<Leaf::Local>(assign_ops[1], assign_leaves[1]);
    fill_dest<Leaf::GlobalList>(assign_ops[2], assign_leaves[2]);
    fill_dest<Leaf::LocalList>(assign_ops[3], assign_leaves[3]);
  }

  // A value call of the number kind (its result is a double).
  bool is_number_call(const ExecItem& it) const {
    const auto* num = interp::variable_routines(Kind::Number);
    return it.routine.raw == num->call_value || it.routine.raw == num->call_value_plain;
  }
  int dest_of(const ExecItem& it) const {
    for (int d = 0; d < kDests; ++d) {
      if (it.routine.raw == assign_routine[d]) return d;
    }
    return -1;
  }
};

const Fusions& fusions() {
  static const Fusions f;
  return f;
}

}  // namespace

std::vector<std::pair<void*, std::string>> fused_routine_names() {
  const Fusions& f = fusions();
  static const char* const kLeafNames[kLeaves] = {"const", "global", "local", "global_list", "local_list"};
  static const char* const kDestNames[kDests] = {"global", "local", "global_list", "local_list"};
  static const char* const kOpNames[kOps] = {"add", "sub", "mul", "div"};
  auto pair = [](int p) {
    return std::string("(") + kLeafNames[p / kLeaves] + ", " + kLeafNames[p % kLeaves] + ")";
  };
  std::vector<std::pair<void*, std::string>> out;
  for (const auto& [op, table] : f.by_routine) {
    // The operator's own name: the element whose routine it fuses.
    std::string name = "fused";
    const std::pair<int32_t, Kind> fused[] = {
        {code::add, Kind::Number},      {code::sub, Kind::Number},  {code::mul, Kind::Number},
        {code::div, Kind::Number},      {code::equal, Kind::Flag},  {code::not_equal, Kind::Flag},
        {code::greater_equal, Kind::Flag}, {code::less_equal, Kind::Flag},
        {code::greater, Kind::Flag},    {code::less, Kind::Flag}};
    for (const auto& [c, k] : fused)
      if (find_routine(c, k) == op)
        if (const ElementInfo* e = element_by_code(c)) name = std::string("fused ") + e->name;
    for (int p = 0; p < kPairs; ++p) {
      out.emplace_back(table[size_t(p)], name + " " + pair(p));
      auto i = f.if_over.find(table[size_t(p)]);
      if (i != f.if_over.end()) out.emplace_back(i->second, "if " + name + " " + pair(p));
    }
  }
  for (int d = 0; d < kDests; ++d) {
    for (int o = 0; o < kOps; ++o)
      for (int p = 0; p < kPairs; ++p)
        out.emplace_back(f.assign_ops[d][o][size_t(p)],
                         std::string("assign ") + kDestNames[d] + " = " + kOpNames[o] + " " + pair(p));
    for (int l = 0; l < kLeaves; ++l)
      out.emplace_back(f.assign_leaves[d][l], std::string("assign ") + kDestNames[d] + " = " + kLeafNames[l]);
  }
  for (int o = 0; o < kOps; ++o) {
    out.emplace_back(f.nary_own[o], std::string(kOpNames[o]) + " (number)");
    out.emplace_back(f.binary_own[o], std::string(kOpNames[o]) + " (number, two operands)");
    out.emplace_back(f.binary_after_call_own[o],
                     std::string(kOpNames[o]) + " (number, two operands, the first a call)");
    for (int d = 0; d < 2; ++d) {
      const std::string to = std::string("assign ") + kDestNames[d] + " = " + kOpNames[o];
      out.emplace_back(f.assign_binary_own[d][0][o], to + " (any, any)");
      out.emplace_back(f.assign_binary_own[d][1][o], to + " (call, any)");
    }
  }
  static const char* const kCallNames[2] = {"call_value (number) (one number parameter: ",
                                            "call_command (one number parameter: "};
  for (int c = 0; c < 2; ++c) {
    for (int o = 0; o < kOps; ++o)
      for (int p = 0; p < kPairs; ++p)
        out.emplace_back(f.calls_over[o][p][c], kCallNames[c] + std::string("fused ") + kOpNames[o] + " " + pair(p) + ")");
    for (int l = 0; l < kLeaves; ++l)
      out.emplace_back(f.calls_over_leaf[l][c], kCallNames[c] + std::string(kLeafNames[l]) + ")");
  }
  for (int k = 0; k < 2; ++k)
    for (int l = 0; l < kLeaves; ++l)
      out.emplace_back(f.set_index_leaves[k][l], std::string("set_list_index ") + (k ? "local" : "global") +
                                                     " = " + kLeafNames[l]);
  return out;
}

FusedShape fused_shape(const void* routine) {
  const Fusions& f = fusions();
  FusedShape s;
  if (!routine) return s;
  for (int d = 0; d < kDests; ++d) {
    for (int l = 0; l < kLeaves; ++l)
      if (f.assign_leaves[d][l] == routine) return {FusedShape::AssignLeaf, d, -1, l, -1};
    for (int o = 0; o < kOps; ++o)
      for (int p = 0; p < kPairs; ++p)
        if (f.assign_ops[d][o][p] == routine) return {FusedShape::AssignBinop, d, o, p / kLeaves, p % kLeaves};
  }
  for (int k = 0; k < 2; ++k)
    for (int l = 0; l < kLeaves; ++l)
      if (f.set_index_leaves[k][l] == routine) return {FusedShape::SetIndex, k, -1, l, -1};
  for (int c = 0; c < kCompares; ++c)
    for (int p = 0; p < kPairs; ++p)
      if (f.compare_ops[c][p] == routine) return {FusedShape::Compare, -1, c, p / kLeaves, p % kLeaves};
  return s;
}

void fuse_operands(std::vector<ExecItem>& items) {
  const Fusions& f = fusions();
  // Operators first: an assignment then sees its value already fused. Two
  // single operands fuse into the operator; the other sums, differences,
  // products and quotients become own routines whose block ends where
  // their first operand's skip leads.
  const size_t n = items.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    ExecItem& h = items[i];
    if (h.extent != 0) continue;
    if (h.op1 == 1 && i + 2 < n) {
      auto it = f.by_routine.find(h.routine.raw);
      if (it != f.by_routine.end()) {
        const int a = f.leaves.of(items[i + 1]);
        const int b = f.leaves.of(items[i + 2]);
        if (a >= 0 && b >= 0) {
          h.routine.raw = it->second[a * kLeaves + b];
          h.extent = 3;  // the interpreter's own routine now, over its two operands
          continue;
        }
      }
    }
    for (int o = 0; o < kOps; ++o) {
      if (h.routine.raw == f.nary_element[o] && f.nary_element[o]) {
        h.routine.raw = h.op1 == 1 ? (f.is_number_call(items[i + 1]) ? f.binary_after_call_own[o] : f.binary_own[o])
                                   : f.nary_own[o];
        h.extent = 1 + items[i + 1].skip;
        // An assignment of it (its value follows it) runs it in place; of two
        // operands to a global or a local, the choice below.
        if (i > 0) {
          const int d = f.dest_of(items[i - 1]);
          if (d >= 2 || (d >= 0 && h.op1 != 1)) {
            const int l = h.op1 != 1 ? f.leaves.of(items[i + 1]) : -1;
            items[i - 1].routine.raw = l >= 0 ? f.assign_operators.nary_leaf[d][o][l]
                                              : (h.op1 == 1 ? f.assign_binary : f.assign_nary)[d][o];
          }
        }
        break;
      }
    }
  }
  void* const if_routine = routine_ptr(interp::if_routine);
  for (size_t i = 0; i + 1 < n; ++i) {
    ExecItem& h = items[i];
    const ExecItem& v = items[i + 1];
    // An `if` over a fused comparison takes it in.
    if (h.routine.raw == if_routine) {
      auto it = f.if_over.find(v.routine.raw);
      if (it != f.if_over.end()) h.routine.raw = it->second;
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      if (h.routine.raw != f.set_index_routine[k]) continue;
      if (const int l = f.leaves.of(v); l >= 0) h.routine.raw = f.set_index_leaves[k][l];
    }
    const int d = f.dest_of(h);
    if (d < 0) continue;
    if (const int l = f.leaves.of(v); l >= 0) {
      h.routine.raw = f.assign_leaves[d][l];
      continue;
    }
    auto it = f.fused_arith.find(v.routine.raw);
    if (it != f.fused_arith.end()) {
      if (i + 3 < n) h.routine.raw = f.assign_ops[d][it->second.op][it->second.pair];
      continue;
    }
    // To a global or a local (destinations 0 and 1), an operator that did not fuse.
    for (int o = 0; o < kOps && d < 2; ++o) {
      for (int a = 0; a < 2; ++a) {
        if (v.routine.raw == (a ? f.binary_after_call_own[o] : f.binary_own[o])) {
          h.routine.raw = f.assign_binary_own[d][a][o];
        }
      }
    }
  }
}

void choose_number_call(std::vector<ExecItem>& items, size_t call) {
  const int32_t parameters = interp::number_parameters(items, call);
  if (parameters == 0) return;
  const Fusions& f = fusions();
  ExecItem& it = items[call];
  const int c = it.routine.own_cmd == interp::call_command_plain ? 1 : 0;
  if (parameters > 1) {
    it.routine.raw = c ? routine_ptr(interp::call_command_parameters) : routine_ptr(interp::call_number_parameters);
    return;
  }
  void* r = c ? routine_ptr(interp::call_command_one) : routine_ptr(interp::call_number_one);
  // The parameter's operand follows the call, the frame block and the push.
  const ExecItem& v = items[call + 3];
  if (const int l = f.leaves.of(v); l >= 0) {
    r = f.calls_over_leaf[l][c];
  } else if (auto a = f.fused_arith.find(v.routine.raw); a != f.fused_arith.end()) {
    r = f.calls_over[a->second.op][a->second.pair][c];
  }
  it.routine.raw = r;
}

}  // namespace zk
