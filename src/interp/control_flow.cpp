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

[[gnu::always_inline]] inline void single_body() {
  spend_budget();
  ExecItem* c = g.ep;
  if (g.stop) {
    g.ep = c + c->skip;
    return;
  }
  run_cmd();
}

[[gnu::always_inline]] inline void several_body(int32_t n) {
  spend_budget();
  if (n < 0) return;
  for (;;) {
    ExecItem* c = g.ep;
    if (g.stop) {
      g.ep = c + c->skip;
      return;
    }
    run_cmd();
    if (n-- == 0) return;
  }
}

// Runs the block whose header is b. The loops run their bodies' headers in
// place: a call fewer per round, and the header's operand is read from b
// rather than through the exec pointer the previous item just moved.
[[gnu::always_inline]] inline void run_block(ExecItem* b) {
  g.ep = b + 1;
  const CmdRoutine r = b->routine.cmd;
  if (r == block_several) {
    several_body(b->op1);
  } else if (r == block_single) {
    single_body();
  } else {
    r();
  }
}

}  // namespace

void block_single() { single_body(); }

void block_several() { several_body(self().op1); }

void do_nothing() {}

void if_routine() {
  const bool cond = run_flag();
  ExecItem* t = g.ep;
  if (!cond) {
    ExecItem* e = t + t->skip;
    g.ep = e + 1;
    e->routine.cmd();
    return;
  }
  g.ep = t + 1;
  t->routine.cmd();
  ExecItem* e = g.ep;
  g.ep = e + e->skip;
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

void while_routine() {
  ExecItem* c = g.ep;
  LoopWatch w;
  w.started = true;
  w.last = g.display_countdown;
  g.ep = c + 1;
  bool cond = c->routine.flag();
  // A condition always ends where the body starts.
  ExecItem* const b = g.ep;
  while (cond) {
    run_block(b);
    if (g.stop) {
      g.stop &= ~kStopBreak;
      return;
    }
    service_round(w);
    g.ep = c + 1;
    cond = c->routine.flag();
  }
  g.ep = b + b->skip;
}

void repeat_routine() {
  const int64_t n = to_int_operand(run_num());
  const int64_t rounds = n < 0 ? -n : n;
  ExecItem* b = g.ep;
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
  g.ep = b + b->skip;
}

void break_routine() { g.stop |= kStopBreak; }
void return_routine() { g.stop |= kStopReturn; }

void wait_tick_routine() {
  services.render_3d();
  services.wait_ticks(1);
}

void wait_routine() {
  const int32_t t = to_int_operand(run_num() * 18.20648L);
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

namespace {

// Runs the matched branch (or the default block at the exec pointer) and
// leaves the exec pointer at the end of the case.
void run_case_target(ExecItem* target) {
  g.ep = target + 1;
  target->routine.cmd();
  g.ep = target + target->skip;
}

}  // namespace

void case_number_routine() {
  const int32_t n = self().op1;
  const double sel = static_cast<double>(run_num());
  ExecItem* target = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    ExecItem* v = g.ep;
    const double val = static_cast<double>(run_num());
    // An unordered pair (NaN) counts as equal, as the comparison instruction reports it.
    if (!(sel < val) && !(sel > val)) {
      target = v + v->skip;
      break;
    }
  }
  run_case_target(target ? target : g.ep);
}

void case_flag_routine() {
  const int32_t n = self().op1;
  const bool sel = run_flag();
  ExecItem* target = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    ExecItem* v = g.ep;
    if (run_flag() == sel) {
      target = v + v->skip;
      break;
    }
  }
  run_case_target(target ? target : g.ep);
}

long double number_constant() { return self().constant(); }
bool flag_true() { return true; }
bool flag_false() { return false; }

void run_program() {
  g.stop = 0;
  g.loop_countdown = 50;
  if (g.items.empty()) return;
  g.ep = g.items.data() + g.main_start;
  run_cmd();
}

}  // namespace zk::interp
