/*
 * Runs a program from preparation to teardown, driving the subsystems through phases and ticks.
 * Waiting repeats pump(true), which does one tick and a repaint, then takes events until none is
 * left or quit arrives. Quit sets a stop bit in the interpreter, which also ends the waiting.
 */
#include "frame/run_loop.h"

#include <deque>
#include <memory>
#include <utility>

#include "display/display.h"
#include "frame/subsystems.h"
#include "interp/exec.h"
#include "platform/backend.h"

namespace zk {

namespace {

std::unique_ptr<platform::EventLoop> g_loop;
uint64_t g_ticks = 0;
uint64_t g_quit_at = 0;
bool g_paused = false;
bool g_virtual = false;
std::deque<std::pair<int32_t, int32_t>> g_device_done;

void deliver_device_done() {
  while (!g_device_done.empty()) {
    // Copied and popped before the calls, so a handler may post another notification, which this
    // loop then delivers too.
    const auto [device, code] = g_device_done.front();
    g_device_done.pop_front();
    for (const Subsystem& s : subsystems()) s.device_done(device, code);
  }
}

bool timer_pending() { return g_loop && g_loop->timer_pending(); }
void pump_nowait() { pump(false); }
void wait_ticks_service(int n) { wait_ticks(n); }
void render() { run_phase(Phase::Render); }

}  // namespace

int32_t& return_code() {
  static int32_t code = 0;
  return code;
}

uint64_t tick_count() { return g_ticks; }
bool virtual_clock() { return g_virtual; }
platform::EventLoop* event_loop() { return g_loop.get(); }
bool paused() { return g_paused; }
void set_paused(bool p) { g_paused = p; }

void repaint_now() { display::repaint(); }

void post_device_done(int32_t device, int32_t code) { g_device_done.emplace_back(device, code); }

void tick() {
  ++g_ticks;
  // The count rises before the comparison, so 0 never matches.
  if (g_ticks == g_quit_at && g_loop) g_loop->post_quit();
  for (const Subsystem* s : in_order(Phase::Tick))
    if (s->ticks_while_paused || !g_paused) s->tick();
}

void pump(bool wait) {
  run_phase(Phase::Pump);
  if (wait) {
    tick();
    repaint_now();
  }
  deliver_device_done();
  if (!g_loop) return;
  bool waiting = wait;
  for (;;) {
    deliver_device_done();
    switch (g_loop->take(waiting)) {
      case platform::Event::None:
        run_phase(Phase::QueueEmpty);
        return;
      case platform::Event::Timer:
        // After pump(true) the tick has already run, so the first timer event only ends the wait;
        // later ones, and those in pump(false), tick here.
        if (!waiting) tick();
        waiting = false;
        interp::g.loop_countdown = 50;
        break;
      case platform::Event::Quit:
        interp::g.stop |= interp::kStopQuit;
        return;
    }
  }
}

void wait_ticks(int n) {
  // A pause holds the loop past zero while n keeps falling: wait_ticks(2) paused for five passes
  // returns as soon as the pause ends.
  while ((n > 0 || g_paused) && !interp::g.stop) {
    pump(true);
    --n;
  }
}

void run_program(const RunOptions& options) {
  g_loop = platform::backend().make_event_loop(options.virtual_time);
  g_ticks = 0;
  g_virtual = options.virtual_time;
  g_quit_at = options.quit_at_tick;
  g_device_done.clear();
  interp::services.timer_pending = timer_pending;
  interp::services.pump_nowait = pump_nowait;
  interp::services.wait_ticks = wait_ticks_service;
  interp::services.paused = paused;
  interp::services.repaint = repaint_now;
  interp::services.render_3d = render;

  run_phase(Phase::Prepare);
  g_loop->start_timer();
  interp::run_program();
  run_phase(Phase::Teardown);
  g_loop->stop_timer();
  run_phase(Phase::Release);
  // Dropped after the Release phase, so event_loop() is still valid there.
  g_loop.reset();
  g_virtual = false;
  g_device_done.clear();
}

}  // namespace zk
