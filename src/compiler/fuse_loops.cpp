#include "compiler/fuse_loops.h"

#include <cstring>
#include <type_traits>

#include "compiler/fuse_leaf.h"
#include "compiler/fuse_operands.h"
#include "interp/control_flow.h"
#include "interp/list_rules.h"
#include "interp/stores.h"
#include "values/number_compare.h"
#include "values/number_rules.h"

namespace zk {

namespace {

// At most this many operations (the condition and the commands) per loop;
// longer bodies keep the plain loop's path.
constexpr int kMaxOps = 16;

// One operation of a loop once its operands are found: a number operand is
// a slot of the number store (a constant: the copy in `ca` or `cb`), a
// list element the list's first slot and its record. The store buffers do
// not move while the loop runs its operations: none of them pushes.
struct RunOp {
  void* fn;  // void (const RunOp&) for commands, bool (const RunOp&) for the condition
  double* d;
  ListRecord* dr;
  double* a;
  ListRecord* ar;
  double* b;
  ListRecord* br;
  double ca;
  double cb;
};

// An operation as the compiler leaves it: the routine over found operands
// and the operands as the items give them (leaf kinds as in FusedShape).
struct PlanOp {
  void* fn;
  int8_t form;  // FusedShape::Form
  int8_t op;    // the operator or comparison
  int8_t dest;  // assignments: 0 global, 1 local, 2 global list, 3 local list; index settings: 2, 3; -1 none
  int8_t a;     // -1 none
  int8_t b;
  int32_t d1, d2;  // the assigned variable's item (op1, op2); of an index setting op1 is the list
  int32_t a1, a2;  // the operand items (op1, op2): a constant's double, a slot, a list
  int32_t b1, b2;
};

std::vector<PlanOp>& plans() {
  static std::vector<PlanOp> p;
  return p;
}

// ---- the operations. The element of a list is its first slot offset by
// the list's index at the moment of the access, which then steps the
// index; the index always lies inside the list (lists::set_index and
// lists::step wrap it), and the loop's start checked that every slot of
// each list is inside the number store.

template <bool List>
[[gnu::always_inline]] inline double* at(double* p, const ListRecord* r) {
  if constexpr (List) return p + r->index;
  else return p;
}

template <bool List>
[[gnu::always_inline]] inline void after(ListRecord* r) {
  if constexpr (List) {
    if (r->step != 0) r->index = interp::lists::wrap_index(int64_t(r->index) + r->step, r->size);
  }
}

template <bool List>
[[gnu::always_inline]] inline long double read(double* p, ListRecord* r) {
  const long double v = *at<List>(p, r);
  after<List>(r);
  return v;
}

// The four operators of the fused items.
using fused::Add;
using fused::Div;
using fused::Mul;
using fused::Sub;

// As the fused items: the assigned slot first, then the operands in their
// order, the arithmetic on extended numbers, the store of the double, and
// last the step of the assigned list.
template <bool D, typename Op, bool A, bool B>
void run_binop(const RunOp& o) {
  double* const dst = at<D>(o.d, o.dr);
  if constexpr (std::is_same_v<Op, Add> || std::is_same_v<Op, Sub>) {
    const double a = *at<A>(o.a, o.ar);
    after<A>(o.ar);
    const double b = *at<B>(o.b, o.br);
    after<B>(o.br);
    *dst = fused::add_doubles<Op>(a, b);
  } else {
    const long double a = read<A>(o.a, o.ar);
    const long double b = read<B>(o.b, o.br);
    *dst = static_cast<double>(Op::apply(a, b));
  }
  after<D>(o.dr);
}

template <bool D, bool A>
void run_leaf(const RunOp& o) {
  double* const dst = at<D>(o.d, o.dr);
  *dst = static_cast<double>(read<A>(o.a, o.ar));
  after<D>(o.dr);
}

// The value first (it may step the same list), then the index.
template <bool A>
void run_set_index(const RunOp& o) {
  const int32_t v = interp::to_int_operand(read<A>(o.a, o.ar));
  interp::lists::set_index(*o.dr, v);
}

// The comparisons of the conditions. Each gives what compare:: gives for
// the same operands (the first a double, the second as delivered), with
// fewer tests: a comparison of IEEE numbers with an unordered (NaN)
// operand is false for <, <=, >, >= and ==, so "unordered or a < b" is
// "not a >= b", "unordered or a <= b" is "not a > b", "unordered or
// a == b" is "neither a < b nor a > b", and the ordered ones need no test
// for NaN. The library's comparison and these are compared on a table of
// signed zeros, infinities, NaNs, denormals and random operands
// (tests/compiler/fuse_loops_test.cpp).
struct Eq {
  static bool test(double a, long double b) { return !(a < b) && !(a > b); }
};
struct Ne {
  static bool test(double a, long double b) { return a < b || a > b; }
};
struct Ge {
  static bool test(double a, long double b) { return a >= b; }
};
struct Le {
  static bool test(double a, long double b) { return !(a > b); }
};
struct Gt {
  static bool test(double a, long double b) { return a > b; }
};
struct Lt {
  static bool test(double a, long double b) { return !(a >= b); }
};

template <typename Cmp, bool A, bool B>
[[gnu::always_inline]] inline bool run_compare(const RunOp& o) {
  const double a = static_cast<double>(read<A>(o.a, o.ar));
  const long double b = read<B>(o.b, o.br);
  return Cmp::test(a, b);
}

// ---- tables of the operations by shape (list-ness of the destination and
// the operands)

template <typename Op>
void* binop_of(bool d, bool a, bool b) {
  void* const t[8] = {
      routine_ptr(run_binop<false, Op, false, false>), routine_ptr(run_binop<false, Op, false, true>),
      routine_ptr(run_binop<false, Op, true, false>),  routine_ptr(run_binop<false, Op, true, true>),
      routine_ptr(run_binop<true, Op, false, false>),  routine_ptr(run_binop<true, Op, false, true>),
      routine_ptr(run_binop<true, Op, true, false>),   routine_ptr(run_binop<true, Op, true, true>)};
  return t[d * 4 + a * 2 + b];
}

constexpr bool list_leaf(int leaf) { return leaf >= 3; }

// The loop routines (defined with the loops, below).
void* while_routine_of(int cmp, bool a, bool b);
void* counting_routine_of(int cmp, bool set_first, bool sub);
void repeat_fused(const ExecItem* self);

void* op_routine(const FusedShape& s) {
  const bool d = s.dest >= 2;
  const bool a = list_leaf(s.a);
  const bool b = list_leaf(s.b);
  switch (s.form) {
    case FusedShape::AssignLeaf: {
      void* const t[4] = {routine_ptr(run_leaf<false, false>), routine_ptr(run_leaf<false, true>),
                          routine_ptr(run_leaf<true, false>), routine_ptr(run_leaf<true, true>)};
      return t[d * 2 + a];
    }
    case FusedShape::AssignBinop:
      switch (s.op) {
        case 0: return binop_of<Add>(d, a, b);
        case 1: return binop_of<Sub>(d, a, b);
        case 2: return binop_of<Mul>(d, a, b);
        case 3: return binop_of<Div>(d, a, b);
      }
      return nullptr;
    case FusedShape::SetIndex:
      return a ? routine_ptr(run_set_index<true>) : routine_ptr(run_set_index<false>);
    case FusedShape::Compare:
      return while_routine_of(s.op, a, b);
    case FusedShape::None: break;
  }
  return nullptr;
}

// ---- finding the operands at the loop's start

struct Found {
  double* numbers;
  int32_t length;  // of the number store
  ListStore* lists;
};

// A list of `first` slot whose record is `rec`: every element must be in
// the number store and the index inside the list, else null.
ListRecord* checked_list(const Found& f, int64_t first, ListRecord* rec) {
  if (!rec || rec->size < 1 || rec->index < 0 || rec->index >= rec->size) return nullptr;
  if (first < 0 || first + rec->size > f.length) return nullptr;
  return rec;
}

bool find_leaf(const Found& f, int kind, int32_t op1, int32_t op2, double& constant, double*& p,
               ListRecord*& r) {
  r = nullptr;
  switch (kind) {
    case 0: {
      const int32_t bits[2] = {op1, op2};
      std::memcpy(&constant, bits, sizeof constant);
      p = &constant;
      return true;
    }
    case 1:  // checked by the compiler against the globals, as the fused items take it
      p = f.numbers + op1;
      return true;
    case 2: {
      const int64_t s = int64_t(f.length) - op1;
      if (s < 0 || s >= f.length) return false;
      p = f.numbers + s;
      return true;
    }
    case 3:
    case 4: {
      const int64_t first = kind == 3 ? int64_t(op1) : int64_t(f.length) - op1;
      ListRecord* rec = kind == 3 ? f.lists->slot(op2) : f.lists->slot(f.lists->length() - op2);
      r = checked_list(f, first, rec);
      if (!r) return false;
      p = f.numbers + first;
      return true;
    }
  }
  return false;
}

// Where the stores were when the operands were found: while both buffers
// and lengths stay, so do the operands (list sizes never change, and each
// index stays inside its list).
struct StoresAt {
  const void* numbers = nullptr;
  const void* lists = nullptr;
  int32_t numbers_length = -1;
  int32_t lists_length = -1;

  static StoresAt now() {
    Stores& s = stores();
    return {s.numbers.length() > 0 ? &s.numbers.global(0) : nullptr,
            s.lists.length() > 0 ? &s.lists.global(0) : nullptr, s.numbers.length(), s.lists.length()};
  }
  bool operator==(const StoresAt&) const = default;
};

// Fills ops from the plan; false when an operand cannot be found, and the
// loop then runs item by item.
bool find_operands(const ExecItem* self, RunOp* ops) {
  Stores& s = stores();
  const Found f{s.numbers.length() > 0 ? &s.numbers.global(0) : nullptr, s.numbers.length(), &s.lists};
  if (!f.numbers) return false;
  const PlanOp* plan = plans().data() + self->op1;
  for (int32_t k = 0; k < self->op2; ++k) {
    const PlanOp& p = plan[k];
    RunOp& o = ops[k];
    o.fn = p.fn;
    o.d = nullptr;
    o.dr = nullptr;
    if (p.a >= 0 && !find_leaf(f, p.a, p.a1, p.a2, o.ca, o.a, o.ar)) return false;
    if (p.b >= 0 && !find_leaf(f, p.b, p.b1, p.b2, o.cb, o.b, o.br)) return false;
    switch (p.dest) {
      case 0:
        o.d = f.numbers + p.d1;
        break;
      case 1:
        if (!find_leaf(f, 2, p.d1, p.d2, o.ca, o.d, o.dr)) return false;
        break;
      case 2:
      case 3:
        if (!find_leaf(f, p.dest + 1, p.d1, p.d2, o.ca, o.d, o.dr)) return false;
        break;
      case 4:  // the list of an index setting: its record only
      case 5: {
        o.dr = p.dest == 4 ? f.lists->slot(p.d1) : f.lists->slot(f.lists->length() - p.d1);
        if (!o.dr) return false;
        break;
      }
      default: break;
    }
  }
  return true;
}

[[gnu::always_inline]] inline void run_ops(const RunOp* o, const RunOp* end) {
  for (; o != end; ++o) reinterpret_cast<void (*)(const RunOp&)>(o->fn)(*o);
}

[[gnu::always_inline]] inline bool test_op(const RunOp& o) {
  return reinterpret_cast<bool (*)(const RunOp&)>(o.fn)(o);
}

// ---- the compile pass

void* const kWhilePlain = routine_ptr(interp::while_plain);
void* const kRepeatPlain = routine_ptr(interp::repeat_plain);

// A counting loop: the condition compares a number variable, the counter,
// with a constant or a number variable, and the body's last command adds a
// constant to the counter (or subtracts one). The loop keeps the counter
// in a register from that command to the next round's condition, and runs
// a first command that sets a list's index to the counter in place. The
// loop's start checks that no other command writes the counter's slot.
void* counting_routine(const std::vector<PlanOp>& ops) {
  if (ops.size() < 2) return nullptr;
  const PlanOp& c = ops.front();
  const PlanOp& inc = ops.back();
  if ((c.a != 1 && c.a != 2) || c.b < 0 || c.b > 2) return nullptr;
  if (inc.form != FusedShape::AssignBinop || (inc.op != 0 && inc.op != 1)) return nullptr;
  if (inc.dest != c.a - 1 || inc.d1 != c.a1 || inc.a != c.a || inc.a1 != c.a1 || inc.b != 0) return nullptr;
  const PlanOp& f = ops[1];
  const bool set_first = ops.size() >= 3 && f.form == FusedShape::SetIndex && f.a == c.a && f.a1 == c.a1;
  return counting_routine_of(c.op, set_first, inc.op == 1);
}

bool add_op(const std::vector<ExecItem>& items, size_t at, std::vector<PlanOp>& out) {
  const ExecItem& it = items[at];
  const FusedShape s = fused_shape(it.routine.raw);
  PlanOp p{};
  p.fn = op_routine(s);
  if (!p.fn) return false;
  p.form = int8_t(s.form);
  p.op = int8_t(s.op);
  p.dest = -1;
  p.a = int8_t(s.a);
  p.b = int8_t(s.b);
  size_t first = at + 1;  // the first operand item
  switch (s.form) {
    case FusedShape::AssignLeaf:
      p.dest = int8_t(s.dest);
      p.b = -1;
      break;
    case FusedShape::AssignBinop:
      p.dest = int8_t(s.dest);
      first = at + 2;  // after the fused operator's item
      break;
    case FusedShape::SetIndex:
      p.dest = int8_t(4 + s.dest);
      p.b = -1;
      break;
    case FusedShape::Compare:
      break;
    case FusedShape::None:
      return false;
  }
  const size_t operands = p.b >= 0 ? 2 : 1;
  if (first + operands > items.size()) return false;
  p.d1 = it.op1;
  p.d2 = it.op2;
  p.a1 = items[first].op1;
  p.a2 = items[first].op2;
  if (p.b >= 0) {
    p.b1 = items[first + 1].op1;
    p.b2 = items[first + 1].op2;
  }
  out.push_back(p);
  return true;
}

}  // namespace

void fuse_loops(std::vector<ExecItem>& items, const std::vector<PlainLoop>& loops) {
  std::vector<PlanOp>& all = plans();
  all.clear();
  std::vector<PlanOp> ops;
  for (const PlainLoop& l : loops) {
    const size_t h = size_t(l.loop);
    const size_t b = size_t(l.body);
    if (h >= items.size() || b >= items.size()) continue;
    ExecItem& loop = items[h];
    const bool is_while = loop.routine.raw == kWhilePlain;
    if (!is_while && loop.routine.raw != kRepeatPlain) continue;
    ops.clear();
    if (is_while) {
      const FusedShape c = fused_shape(items[h + 1].routine.raw);
      // The condition ends where the body starts.
      if (c.form != FusedShape::Compare || h + 1 + size_t(items[h + 1].extent) != b) continue;
      if (!add_op(items, h + 1, ops)) continue;
    }
    const ExecItem& header = items[b];
    int32_t commands;
    if (header.routine.own_cmd == interp::block_plain) {
      commands = header.op1 + 1;
    } else if (header.routine.own_cmd == interp::block_single) {
      commands = 1;
    } else {
      continue;
    }
    if (commands < 1 || commands + int32_t(ops.size()) > kMaxOps) continue;
    size_t c = b + 1;
    bool all_fused = true;
    for (int32_t k = 0; k < commands && all_fused; ++k) {
      if (c >= items.size() || items[c].extent <= 0) {
        all_fused = false;
        break;
      }
      const FusedShape s = fused_shape(items[c].routine.raw);
      all_fused = (s.form == FusedShape::AssignLeaf || s.form == FusedShape::AssignBinop ||
                   s.form == FusedShape::SetIndex) &&
                  add_op(items, c, ops);
      c += size_t(items[c].extent);
    }
    if (!all_fused) continue;
    loop.op1 = int32_t(all.size());
    loop.op2 = int32_t(ops.size());
    loop.routine.raw = is_while ? ops[0].fn : routine_ptr(repeat_fused);
    if (is_while)
      if (void* counting = counting_routine(ops)) loop.routine.raw = counting;
    all.insert(all.end(), ops.begin(), ops.end());
  }
}

namespace {

// The timer check of a while over fused commands once its countdown has run
// out: false when the loop has ended there. On a stop flag the next round's
// condition runs (a true one reaches the body, which is skipped, and the
// loop ends there); when a store has moved the operands are found again
// and checked by `still` (else the rest of the rounds run item by item).
template <typename Still>
bool while_service(const ExecItem* self, RunOp* ops, StoresAt& found, interp::LoopWatch& w, int& countdown,
                   Still still) {
  using namespace interp;
  countdown = plain_service(countdown, w);
  if (countdown == 0) {
    const ExecItem* b;
    if (exec_flag(self + 1, b)) g.stop &= ~kStopBreak;
    return false;
  }
  if (const StoresAt now = StoresAt::now(); now != found) {
    found = now;
    if (!find_operands(self, ops) || !still()) {
      while_plain_rounds(self, w, countdown);
      return false;
    }
  }
  return true;
}

// As while_plain, with the condition (compared in place) and the commands
// run over the operands found at the start. After the loop service's timer
// check (which may process messages) they are found again if a store moved.
template <typename Cmp, bool A, bool B>
void while_fused(const ExecItem* self) {
  using namespace interp;
  if (g.budget) {
    while_routine(self);
    return;
  }
  RunOp ops[kMaxOps];
  StoresAt found = StoresAt::now();
  if (!find_operands(self, ops)) {
    while_plain(self);
    return;
  }
  LoopWatch w;
  w.started = true;
  w.last = g.display_countdown;
  int countdown = g.loop_countdown;
  const RunOp* const end = ops + self->op2;
  while (run_compare<Cmp, A, B>(ops[0])) {
    run_ops(ops + 1, end);
    if (--countdown <= 0 && !while_service(self, ops, found, w, countdown, [] { return true; })) return;
  }
  g.loop_countdown = countdown;
}

// The found operands of a counting loop: the counter is the condition's
// first operand, the last command's destination and first operand, and (if
// the loop sets an index first) that command's value; no command between
// writes its slot, as a number variable or as an element of a list.
bool counting_apart(const RunOp* ops, int32_t n, bool set_first) {
  const double* const counter = ops[0].a;
  const RunOp& inc = ops[n - 1];
  if (inc.d != counter || inc.a != counter || inc.dr || inc.ar) return false;
  if (set_first && (ops[1].a != counter || !ops[1].dr)) return false;
  for (int32_t k = 1; k < n - 1; ++k) {
    const RunOp& o = ops[k];
    if (!o.d) continue;  // an index setting
    if (o.dr ? counter >= o.d && counter < o.d + o.dr->size : o.d == counter) return false;
  }
  return true;
}

template <typename Cmp, bool SetFirst, typename Op>
void while_counting(const ExecItem* self) {
  using namespace interp;
  if (g.budget) {
    while_routine(self);
    return;
  }
  RunOp ops[kMaxOps];
  const int32_t n = self->op2;
  StoresAt found = StoresAt::now();
  if (!find_operands(self, ops)) {
    while_plain(self);
    return;
  }
  if (!counting_apart(ops, n, SetFirst)) {
    while_fused<Cmp, false, false>(self);
    return;
  }
  LoopWatch w;
  w.started = true;
  w.last = g.display_countdown;
  int countdown = g.loop_countdown;
  double* counter = ops[0].a;
  const double* bound = ops[0].b;
  ListRecord* rec = ops[1].dr;
  const double step = ops[n - 1].cb;
  const RunOp* const first = ops + (SetFirst ? 2 : 1);
  const RunOp* const last = ops + n - 1;
  double i = *counter;
  while (Cmp::test(i, static_cast<long double>(*bound))) {
    if constexpr (SetFirst) lists::set_index(*rec, to_int_operand(i));
    run_ops(first, last);
    i = fused::add_doubles<Op>(i, step);
    *counter = i;
    if (--countdown <= 0) {
      if (!while_service(self, ops, found, w, countdown, [&] { return counting_apart(ops, n, SetFirst); })) return;
      counter = ops[0].a;
      bound = ops[0].b;
      rec = ops[1].dr;
      i = *counter;  // the timer check may have run code that set it
    }
  }
  g.loop_countdown = countdown;
}

// The four routines of one comparison: by two switches (the operands'
// list-ness, or the index setting and the direction of a counting loop).
template <typename Cmp>
struct WhileRoutines {
  static void* of(bool a, bool b) {
    void* const t[4] = {routine_ptr(while_fused<Cmp, false, false>), routine_ptr(while_fused<Cmp, false, true>),
                        routine_ptr(while_fused<Cmp, true, false>), routine_ptr(while_fused<Cmp, true, true>)};
    return t[a * 2 + b];
  }
};

template <typename Cmp>
struct CountingRoutines {
  static void* of(bool set_first, bool sub) {
    void* const t[4] = {routine_ptr(while_counting<Cmp, false, Add>), routine_ptr(while_counting<Cmp, false, Sub>),
                        routine_ptr(while_counting<Cmp, true, Add>), routine_ptr(while_counting<Cmp, true, Sub>)};
    return t[set_first * 2 + sub];
  }
};

template <template <typename> class Routines>
void* by_compare(int cmp, bool x, bool y) {
  switch (cmp) {
    case 0: return Routines<Eq>::of(x, y);
    case 1: return Routines<Ne>::of(x, y);
    case 2: return Routines<Ge>::of(x, y);
    case 3: return Routines<Le>::of(x, y);
    case 4: return Routines<Gt>::of(x, y);
    case 5: return Routines<Lt>::of(x, y);
  }
  return nullptr;
}

void* counting_routine_of(int cmp, bool set_first, bool sub) { return by_compare<CountingRoutines>(cmp, set_first, sub); }

void* while_routine_of(int cmp, bool a, bool b) { return by_compare<WhileRoutines>(cmp, a, b); }

void repeat_fused(const ExecItem* self) {
  using namespace interp;
  if (g.budget) {
    repeat_routine(self);
    return;
  }
  const ExecItem* b;
  const int64_t n = to_int_operand(exec_num(self + 1, b));
  const int64_t rounds = n < 0 ? -n : n;
  LoopWatch w;
  w.started = true;
  w.last = g.display_countdown;
  RunOp ops[kMaxOps];
  StoresAt found = StoresAt::now();
  if (!find_operands(self, ops)) {
    repeat_plain_rounds(b, 0, rounds, w, g.loop_countdown);
    return;
  }
  int countdown = g.loop_countdown;
  const RunOp* const end = ops + self->op2;
  for (int64_t r = 0; r < rounds; ++r) {
    run_ops(ops, end);
    if (--countdown <= 0) {
      countdown = plain_service(countdown, w);
      if (countdown == 0) {
        if (r + 1 < rounds) g.stop &= ~kStopBreak;
        return;
      }
      if (const StoresAt now = StoresAt::now(); now != found) {
        found = now;
        if (!find_operands(self, ops)) {
          repeat_plain_rounds(b, r + 1, rounds, w, countdown);
          return;
        }
      }
    }
  }
  g.loop_countdown = countdown;
}

const char* const kCompareNames[] = {"equal", "not_equal", "greater_equal", "less_equal", "greater", "less"};

}  // namespace

std::vector<std::pair<void*, std::string>> fused_loop_names() {
  static const char* const kOperands[] = {"number, number", "number, list", "list, number", "list, list"};
  std::vector<std::pair<void*, std::string>> out;
  for (int c = 0; c < 6; ++c)
    for (int k = 0; k < 4; ++k)
      out.emplace_back(while_routine_of(c, k >= 2, k % 2 == 1),
                       std::string("while (plain, fused commands) ") + kCompareNames[c] + " (" + kOperands[k] + ")");
  static const char* const kCounting[] = {"add", "sub", "index, add", "index, sub"};
  for (int c = 0; c < 6; ++c)
    for (int k = 0; k < 4; ++k)
      out.emplace_back(counting_routine_of(c, k >= 2, k % 2 == 1),
                       std::string("while (plain, counting) ") + kCompareNames[c] + " (" + kCounting[k] + ")");
  out.emplace_back(routine_ptr(repeat_fused), "repeat (plain, fused commands)");
  return out;
}

bool is_fused_loop(const void* routine) {
  for (const auto& [r, name] : fused_loop_names())
    if (r == routine) return true;
  return false;
}

bool loop_compare(int cmp, double a, double b) {
  RunOp o{};
  o.ca = a;
  o.cb = b;
  o.a = &o.ca;
  o.b = &o.cb;
  switch (cmp) {
    case 0: return run_compare<Eq, false, false>(o);
    case 1: return run_compare<Ne, false, false>(o);
    case 2: return run_compare<Ge, false, false>(o);
    case 3: return run_compare<Le, false, false>(o);
    case 4: return run_compare<Gt, false, false>(o);
    case 5: return run_compare<Lt, false, false>(o);
  }
  return false;
}

}  // namespace zk
