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

void block_single() {
  spend_budget();
  ExecItem* c = g.ep;
  if (g.stop) {
    g.ep = c + c->skip;
    return;
  }
  run_cmd();
}

void block_several() {
  spend_budget();
  int32_t n = self().op1;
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
  if (services.timer_pending && services.timer_pending()) {
    if (services.pump_nowait) services.pump_nowait();
    while (services.paused && services.paused() && !g.stop) {
      if (services.render_3d) services.render_3d();
      if (services.wait_ticks) services.wait_ticks(1);
    }
  }
}

[[gnu::noinline]] void service_display_changed(LoopWatch& w) {
  if (!w.first_seen) {
    w.first_seen = true;
  } else {
    g.display_countdown = 0;
    if (services.repaint) services.repaint();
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
  while (cond) {
    ExecItem* b = g.ep;
    g.ep = b + 1;
    b->routine.cmd();
    if (g.stop) {
      g.stop &= ~kStopBreak;
      return;
    }
    service_round(w);
    g.ep = c + 1;
    cond = c->routine.flag();
  }
  ExecItem* b = g.ep;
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
    g.ep = b + 1;
    b->routine.cmd();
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
  if (services.render_3d) services.render_3d();
  if (services.wait_ticks) services.wait_ticks(1);
}

void wait_routine() {
  const int32_t t = to_int_operand(run_num() * 18.20648L);
  if (services.render_3d) services.render_3d();
  if (t > 0) {
    if (services.wait_ticks) services.wait_ticks(t);
    return;
  }
  if (services.pump_nowait) services.pump_nowait();
  if (services.repaint) services.repaint();
  while (services.paused && services.paused() && !g.stop) {
    if (services.render_3d) services.render_3d();
    if (services.wait_ticks) services.wait_ticks(1);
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
