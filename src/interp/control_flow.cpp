// Exec routines of blocks and control flow: the block headers, `if`,
// `while`, `repeat`, `break`, `return`, `wait` and the loop service.
#include "interp/control_flow.h"

#include <cmath>
#include <cstdlib>

#include "values/number_rules.h"

namespace zk::interp {

ExecState g;
LoopServices services;

#if !defined(__SSE2__)
int32_t to_int_operand(long double v) { return integer_operand(v); }
#endif

namespace {

// A block's commands: c is the first one's item. When a stop flag is set
// the remaining commands are skipped; the caller knows where the block ends.
[[gnu::always_inline]] inline void single_body(const ExecItem* c) {
  spend_budget();
  if (g.stop) return;
  exec_cmd(c);
}

[[gnu::always_inline]] inline void several_body(const ExecItem* c, int32_t n) {
  spend_budget();
  if (n < 0) return;
  for (;;) {
    if (g.stop) return;
    const ExecItem* next;
    exec_cmd(c, next);
    if (n-- == 0) return;
    c = next;
  }
}

// The commands of a block whose commands cannot set a stop flag: only a
// stop that was set before the block can end it early.
[[gnu::always_inline]] inline void plain_commands(const ExecItem* c, int32_t n) {
  for (;;) {
    const ExecItem* next;
    exec_cmd(c, next);
    if (n-- == 0) return;
    c = next;
  }
}

[[gnu::always_inline]] inline void plain_body(const ExecItem* c, int32_t n) {
  spend_budget();
  if (g.stop) return;
  plain_commands(c, n);
}

// Runs the block whose header is b. The loops run their bodies' headers in
// place: a call fewer per round.
[[gnu::always_inline]] inline void run_block(const ExecItem* b) {
  const OwnCmd r = b->routine.own_cmd;
  if (r == block_several) {
    several_body(b + 1, b->op1);
  } else if (r == block_plain) {
    plain_body(b + 1, b->op1);
  } else if (r == block_single) {
    single_body(b + 1);
  } else {
    exec_cmd(b);
  }
}

// The same for the body of a plain loop: no stop flag is set and the
// budget is off, so the block's own checks cannot change anything.
[[gnu::always_inline]] inline void run_plain_block(const ExecItem* b) {
  const OwnCmd r = b->routine.own_cmd;
  if (r == block_plain) {
    plain_commands(b + 1, b->op1);
  } else if (r == block_single) {
    exec_cmd(b + 1);
  } else {
    exec_cmd(b);
  }
}

}  // namespace

void block_single(const ExecItem* self) { single_body(self + 1); }

void block_several(const ExecItem* self) { several_body(self + 1, self->op1); }

void block_plain(const ExecItem* self) { plain_body(self + 1, self->op1); }

void do_nothing(const ExecItem*) {}

void if_routine(const ExecItem* self) {
  const ExecItem* t;
  const bool cond = exec_flag(self + 1, t);
  run_block_at(cond ? t : t + t->skip);
}

namespace {

// The rare parts of the loop service stay out of line so that a round
// costs a few compares.
[[gnu::noinline]] void service_timer() {
  g.loop_countdown = 50;
  if (services.timer_pending()) {
    services.pump_nowait();
    while (services.paused() && !g.stop) {
      services.render_3d();
      services.wait_ticks(1);
    }
  }
}

[[gnu::noinline]] void service_display_changed(LoopWatch& w) {
  if (!w.first_seen) {
    w.first_seen = true;
  } else {
    g.display_countdown = 0;
    services.repaint();
  }
  w.last = g.display_countdown;
}

[[gnu::always_inline]] inline void service_round(LoopWatch& w) {
  spend_budget();
  if (--g.loop_countdown <= 0) service_timer();
  if (!w.started) {
    w.started = true;
    w.last = g.display_countdown;
  }
  if (g.display_countdown != w.last) service_display_changed(w);
}

}  // namespace

void loop_service(LoopWatch& w) { service_round(w); }

void while_routine(const ExecItem* self) {
  const ExecItem* const c = self + 1;
  LoopWatch w;
  w.started = true;
  w.last = g.display_countdown;
  // A condition always ends where the body starts.
  const ExecItem* b;
  bool cond = exec_flag(c, b);
  while (cond) {
    run_block(b);
    if (g.stop) {
      g.stop &= ~kStopBreak;
      return;
    }
    service_round(w);
    cond = exec_flag(c, b);
  }
}

void repeat_routine(const ExecItem* self) {
  const ExecItem* b;
  const int64_t n = to_int_operand(exec_num(self + 1, b));
  const int64_t rounds = n < 0 ? -n : n;
  LoopWatch w;
  w.started = true;
  w.last = g.display_countdown;
  for (int64_t r = 0; r < rounds; ++r) {
    run_block(b);
    if (g.stop) {
      g.stop &= ~kStopBreak;
      return;
    }
    service_round(w);
  }
}

// Plain loops: the condition and the body can neither set a stop flag nor
// run anything outside the interpreter (no calls, waits, loops or elements
// that reach the window), so the stop flags and the display countdown can
// change only in the timer check of the loop service, and the loop service
// countdown stays in a register between those checks. With a budget the
// loops take the general path, which counts every block.

// The timer check of a plain loop, once the countdown has run out: gives
// the new countdown, or 0 when a stop flag is set, and the loop then ends
// as the general loop ends at its next round.
[[gnu::noinline]] int plain_service(int countdown, LoopWatch& w) {
  g.loop_countdown = countdown;
  service_timer();
  if (g.display_countdown != w.last) service_display_changed(w);
  return g.stop != 0 ? 0 : g.loop_countdown;
}

void while_plain(const ExecItem* self) {
  if (g.budget) {
    while_routine(self);
    return;
  }
  LoopWatch w;
  w.started = true;
  w.last = g.display_countdown;
  while_plain_rounds(self, w, g.loop_countdown);
}

void while_plain_rounds(const ExecItem* self, LoopWatch& w, int countdown) {
  const ExecItem* const c = self + 1;
  const ExecItem* b;
  bool cond = exec_flag(c, b);
  while (cond) {
    run_plain_block(b);
    if (--countdown <= 0) {
      countdown = plain_service(countdown, w);
      if (countdown == 0) {
        // The next round's condition runs; a true one reaches the body,
        // which is skipped, and the loop ends there.
        if (exec_flag(c, b)) g.stop &= ~kStopBreak;
        return;
      }
    }
    cond = exec_flag(c, b);
  }
  g.loop_countdown = countdown;
}

void repeat_plain(const ExecItem* self) {
  if (g.budget) {
    repeat_routine(self);
    return;
  }
  const ExecItem* b;
  const int64_t n = to_int_operand(exec_num(self + 1, b));
  LoopWatch w;
  w.started = true;
  w.last = g.display_countdown;
  repeat_plain_rounds(b, 0, n < 0 ? -n : n, w, g.loop_countdown);
}

void repeat_plain_rounds(const ExecItem* b, int64_t from, int64_t rounds, LoopWatch& w, int countdown) {
  for (int64_t r = from; r < rounds; ++r) {
    run_plain_block(b);
    if (--countdown <= 0) {
      countdown = plain_service(countdown, w);
      if (countdown == 0) {
        if (r + 1 < rounds) g.stop &= ~kStopBreak;
        return;
      }
    }
  }
  g.loop_countdown = countdown;
}

void break_routine(const ExecItem*) { g.stop |= kStopBreak; }
void return_routine(const ExecItem*) { g.stop |= kStopReturn; }

void wait_tick_routine(const ExecItem*) {
  services.render_3d();
  services.wait_ticks(1);
}

void wait_routine(const ExecItem* self) {
  const ExecItem* next;
  const int32_t t = to_int_operand(exec_num(self + 1, next) * 18.20648L);
  services.render_3d();
  if (t > 0) {
    services.wait_ticks(t);
    return;
  }
  services.pump_nowait();
  services.repaint();
  while (services.paused() && !g.stop) {
    services.render_3d();
    services.wait_ticks(1);
  }
}

void case_number_routine(const ExecItem* self) {
  const int32_t n = self->op1;
  const ExecItem* v;
  const double sel = static_cast<double>(exec_num(self + 1, v));
  // No match: the default block, after the last value.
  const ExecItem* target = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const ExecItem* const value = v;
    const double val = static_cast<double>(exec_num(value, v));
    // An unordered pair (NaN) counts as equal, as the comparison instruction reports it.
    if (!(sel < val) && !(sel > val)) {
      target = value + value->skip;
      break;
    }
  }
  exec_cmd(target ? target : v);
}

void case_flag_routine(const ExecItem* self) {
  const int32_t n = self->op1;
  const ExecItem* v;
  const bool sel = exec_flag(self + 1, v);
  const ExecItem* target = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const ExecItem* const value = v;
    if (exec_flag(value, v) == sel) {
      target = value + value->skip;
      break;
    }
  }
  exec_cmd(target ? target : v);
}

long double number_constant(const ExecItem* self) { return self->constant(); }
bool flag_true(const ExecItem*) { return true; }
bool flag_false(const ExecItem*) { return false; }

void run_program() {
  g.stop = 0;
  g.loop_countdown = 50;
  if (g.items.empty()) return;
  g.ep = g.items.data() + g.main_start;
  run_cmd();
}

}  // namespace zk::interp
