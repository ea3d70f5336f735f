#include "frame/run_loop.h"

#include <memory>

#include "interp/exec.h"

namespace zk {

namespace {

std::unique_ptr<platform::EventLoop> g_loop;
uint64_t g_ticks = 0;
uint64_t g_quit_at = 0;
std::unique_ptr<platform::EventLoop> (*g_factory)(bool) = platform::make_headless_event_loop;

bool is_paused() { return run_hooks().paused && run_hooks().paused(); }

bool timer_pending() { return g_loop && g_loop->timer_pending(); }
void pump_nowait() { pump(false); }
void wait_ticks_service(int n) { wait_ticks(n); }
void render_3d() {
  if (run_hooks().render_3d) run_hooks().render_3d();
}

}  // namespace

int32_t& return_code() {
  static int32_t code = 0;
  return code;
}

RunHooks& run_hooks() {
  static RunHooks hooks;
  return hooks;
}

uint64_t tick_count() { return g_ticks; }
platform::EventLoop* event_loop() { return g_loop.get(); }

void set_event_loop_factory(std::unique_ptr<platform::EventLoop> (*factory)(bool)) {
  g_factory = factory ? factory : platform::make_headless_event_loop;
}

void repaint_now() {
  if (run_hooks().repaint) {
    run_hooks().repaint();
  } else {
    interp::g.display_countdown = 4;  // every repaint restarts the countdown
  }
}

void tick() {
  ++g_ticks;
  if (g_ticks == g_quit_at && g_loop) g_loop->post_quit();
  const RunHooks& h = run_hooks();
  if (h.tick_input) h.tick_input();
  if (h.tick_sound) h.tick_sound();
  if (h.tick_files) h.tick_files();
  if (h.tick_network) h.tick_network();
  if (!is_paused() && h.tick_sprites) h.tick_sprites();
  if (--interp::g.display_countdown <= 0) repaint_now();
}

void pump(bool wait) {
  const RunHooks& h = run_hooks();
  if (h.apply_toggle_keys) h.apply_toggle_keys();
  if (wait) {
    tick();
    repaint_now();
  }
  if (!g_loop) return;
  bool waiting = wait;
  for (;;) {
    switch (g_loop->take(waiting)) {
      case platform::Event::None:
        if (h.after_drain) h.after_drain();
        return;
      case platform::Event::Timer:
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
  while ((n > 0 || is_paused()) && !interp::g.stop) {
    pump(true);
    --n;
  }
}

void run_program(const RunOptions& options) {
  g_loop = g_factory(options.virtual_time);
  g_ticks = 0;
  g_quit_at = options.quit_at_tick;
  interp::services.timer_pending = timer_pending;
  interp::services.pump_nowait = pump_nowait;
  interp::services.wait_ticks = wait_ticks_service;
  interp::services.paused = is_paused;
  interp::services.repaint = repaint_now;
  interp::services.render_3d = render_3d;

  const RunHooks& h = run_hooks();
  for (auto step : {h.prepare_settings, h.prepare_fonts, h.prepare_network, h.prepare_serial, h.prepare_sound,
                    h.prepare_input, h.show_first_picture}) {
    if (step) step();
  }
  g_loop->start_timer();
  interp::run_program();
  for (auto step : {h.close_files, h.stop_wave_output, h.close_music, h.release_sound_device,
                    h.end_network, h.shutdown_3d, h.leave_full_screen, h.release_3d,
                    h.free_console, h.close_main_window, h.close_mixer}) {
    if (step) step();
  }
  g_loop->stop_timer();
  for (auto step : {h.delete_brushes, h.close_serial_ports, h.release_mixer_slots,
                    h.release_fonts}) {
    if (step) step();
  }
  g_loop.reset();
}

}  // namespace zk
