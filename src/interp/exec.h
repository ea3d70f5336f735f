// The exec model: exec items run as threaded code. Every routine runs its
// own operands by running the items that follow it. Stop flags unwind
// nested routines for `break`, `return` and the end of the program.
//
// Two calling conventions share the exec array. The elements' routines take
// nothing: a global exec pointer marks the next item, and each routine
// leaves it after its last operand. The interpreter's own routines (blocks,
// control flow, variables, calls, fused operators) take their own item and
// keep the position in a register; their item's `extent` says how many
// items their subtree spans, so the item after it is known without
// running it. The exec pointer is written only where an element's routine
// runs, and every run_... below, which the elements use, handles both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zk {

class Text;
struct ExecItem;

namespace interp {

// Routine signatures per result kind. Value routines of the reference kinds
// take a holder created by the caller with the kind's empty value.
using CmdRoutine = void (*)();
using NumRoutine = long double (*)();
using FlagRoutine = bool (*)();
using HolderRoutine = void (*)(void* holder);  // text, picture, ..., sprite record

// The interpreter's own routines: they get their item.
using OwnCmd = void (*)(const ExecItem* self);
using OwnNum = long double (*)(const ExecItem* self);
using OwnFlag = bool (*)(const ExecItem* self);
using OwnHold = void (*)(const ExecItem* self, void* holder);

}  // namespace interp

struct ExecItem {
  union {
    interp::CmdRoutine cmd;
    interp::NumRoutine num;
    interp::FlagRoutine flag;
    interp::HolderRoutine hold;
    interp::OwnCmd own_cmd;
    interp::OwnNum own_num;
    interp::OwnFlag own_flag;
    interp::OwnHold own_hold;
    void* raw;
  } routine;
  int32_t op1;
  int32_t op2;
  int32_t skip;
  // 0: an element's routine (exec pointer convention). Otherwise one of the
  // interpreter's own routines, and the number of items from this one to
  // the end of its operands.
  int32_t extent;

  double constant() const {
    double d;
    std::memcpy(&d, &op1, sizeof d);
    return d;
  }
  void set_constant(double d) { std::memcpy(&op1, &d, sizeof d); }
};
static_assert(offsetof(ExecItem, op2) == offsetof(ExecItem, op1) + 4);
static_assert(sizeof(ExecItem) == 24);

// A routine of any kind's signature as the untyped pointer of an exec item.
template <typename F>
void* routine_ptr(F f) {
  return reinterpret_cast<void*>(f);
}

namespace interp {

inline constexpr uint32_t kStopQuit = 1;
inline constexpr uint32_t kStopReturn = 2;
inline constexpr uint32_t kStopBreak = 4;

// The interpreter's global state. The exec array is fixed once compiled.
struct ExecState {
  std::vector<ExecItem> items;  // the exec array
  ExecItem* ep = nullptr;       // the exec pointer
  uint32_t stop = 0;            // stop flags
  int loop_countdown = 50;      // loop service countdown
  int display_countdown = 4;    // counted down by ticks, reset by repaints
  int32_t main_start = 0;
  // Blocks and loop rounds left before the run stops as if the window were
  // closed; 0 means no limit. Bounded runs of untrusted programs set it.
  int64_t budget = 0;
};

extern ExecState g;

// Counts one block or loop round against the budget.
inline void spend_budget() {
  if (g.budget > 0 && --g.budget == 0) g.stop |= kStopQuit;
}

// Runs the item at the exec pointer and leaves the exec pointer after its
// operands (the elements' routines run their operands with these).
inline void run_cmd() {
  ExecItem* p = g.ep;
  if (p->extent) {
    p->routine.own_cmd(p);
    g.ep = p + p->extent;
  } else {
    g.ep = p + 1;
    p->routine.cmd();
  }
}
inline long double run_num() {
  ExecItem* p = g.ep;
  if (p->extent) {
    const long double v = p->routine.own_num(p);
    g.ep = p + p->extent;
    return v;
  }
  g.ep = p + 1;
  return p->routine.num();
}
inline bool run_flag() {
  ExecItem* p = g.ep;
  if (p->extent) {
    const bool v = p->routine.own_flag(p);
    g.ep = p + p->extent;
    return v;
  }
  g.ep = p + 1;
  return p->routine.flag();
}
inline void run_hold(void* holder) {
  ExecItem* p = g.ep;
  if (p->extent) {
    p->routine.own_hold(p, holder);
    g.ep = p + p->extent;
  } else {
    g.ep = p + 1;
    p->routine.hold(holder);
  }
}
// An element routine's own item (the one before the exec pointer).
inline const ExecItem& self() { return g.ep[-1]; }

// The interpreter's routines run the item at c and get the item after its
// operands in `next`.
[[gnu::always_inline]] inline void exec_cmd(const ExecItem* c, const ExecItem*& next) {
  if (c->extent) {
    c->routine.own_cmd(c);
    next = c + c->extent;
  } else {
    g.ep = const_cast<ExecItem*>(c) + 1;
    c->routine.cmd();
    next = g.ep;
  }
}
[[gnu::always_inline]] inline long double exec_num(const ExecItem* c, const ExecItem*& next) {
  if (c->extent) {
    next = c + c->extent;
    return c->routine.own_num(c);
  }
  g.ep = const_cast<ExecItem*>(c) + 1;
  const long double v = c->routine.num();
  next = g.ep;
  return v;
}
[[gnu::always_inline]] inline bool exec_flag(const ExecItem* c, const ExecItem*& next) {
  if (c->extent) {
    next = c + c->extent;
    return c->routine.own_flag(c);
  }
  g.ep = const_cast<ExecItem*>(c) + 1;
  const bool v = c->routine.flag();
  next = g.ep;
  return v;
}
[[gnu::always_inline]] inline void exec_hold(const ExecItem* c, void* holder, const ExecItem*& next) {
  if (c->extent) {
    c->routine.own_hold(c, holder);
    next = c + c->extent;
  } else {
    g.ep = const_cast<ExecItem*>(c) + 1;
    c->routine.hold(holder);
    next = g.ep;
  }
}
// The same where the item after it is not needed.
[[gnu::always_inline]] inline void exec_cmd(const ExecItem* c) {
  if (c->extent) {
    c->routine.own_cmd(c);
  } else {
    g.ep = const_cast<ExecItem*>(c) + 1;
    c->routine.cmd();
  }
}

// Integer operand: rounds to nearest, ties to even; outside the 32-bit
// range (and NaN) gives -2147483648. The SSE conversion does exactly that
// in the runtime's rounding mode (to nearest, exceptions masked), without
// a library call.
#if defined(__SSE2__)
inline int32_t to_int_operand(long double v) {
  return _mm_cvtsd_si32(_mm_set_sd(static_cast<double>(v)));
}
#else
int32_t to_int_operand(long double v);
#endif

// The services the interpreter needs from the run loop (message pump,
// ticks, repaint, 3D view). The run loop installs them when a run starts;
// tests may install their own. Outside a run they do nothing.
struct LoopServices {
  bool (*timer_pending)() = [] { return false; };  // a program-timer message is waiting
  void (*pump_nowait)() = [] {};                   // process pending messages
  void (*wait_ticks)(int n) = [](int) {};          // wait n ticks (n <= 0: none); longer while paused
  bool (*paused)() = [] { return false; };
  void (*repaint)() = [] {};                       // repaint the window now
  void (*render_3d)() = [] {};                     // render the 3D view if one is shown
};
extern LoopServices services;

// The loop service run after every round of `while` and `repeat`.
// `seen` carries the display countdown observations of one loop.
struct LoopWatch {
  int last = 0;
  bool first_seen = false;
  bool started = false;
};
void loop_service(LoopWatch& w);

// Runs the program from the main start (when the exec array is not empty).
void run_program();

}  // namespace interp
}  // namespace zk
