// The run of the program: preparation, the program timer, the message pump,
// waiting for ticks, the work of one tick, and the teardown.
#pragma once

#include <cstdint>

#include "platform/event_loop.h"

namespace zk {

// The work that subsystems hang into the run: each is called at its place
// in the order of a tick, of the preparation or of the teardown. A subsystem
// that is not present leaves its entry empty.
struct RunHooks {
  // tick(), in this order
  void (*tick_input)() = nullptr;    // mouse position-valid flag, joystick polls
  void (*tick_sound)() = nullptr;    // sound output, music and CD state
  void (*tick_files)() = nullptr;    // idle close of the program's open files
  void (*tick_network)() = nullptr;  // retry delays and session timers
  void (*tick_sprites)() = nullptr;  // moving and animated sprites (not while paused)
  void (*repaint)() = nullptr;       // repaint the window (sets the display countdown to 4)
  void (*apply_toggle_keys)() = nullptr;
  void (*after_drain)() = nullptr;   // mouse position update when the queue is empty
  bool (*paused)() = nullptr;
  void (*render_3d)() = nullptr;
  // run program: preparation before the timer starts
  void (*prepare_settings)() = nullptr;  // program name, INI and registry defaults
  void (*prepare_fonts)() = nullptr;
  void (*prepare_network)() = nullptr;
  void (*prepare_serial)() = nullptr;
  void (*prepare_sound)() = nullptr;
  void (*prepare_input)() = nullptr;
  void (*show_first_picture)() = nullptr;
  // teardown after the main function returned, in this order (the program
  // timer is killed between close_mixer and delete_brushes)
  void (*close_files)() = nullptr;
  void (*stop_wave_output)() = nullptr;
  void (*close_music)() = nullptr;
  void (*release_sound_device)() = nullptr;
  void (*end_network)() = nullptr;
  void (*shutdown_3d)() = nullptr;
  void (*leave_full_screen)() = nullptr;
  void (*release_3d)() = nullptr;
  void (*free_console)() = nullptr;
  void (*close_main_window)() = nullptr;
  void (*close_mixer)() = nullptr;
  void (*delete_brushes)() = nullptr;
  void (*close_serial_ports)() = nullptr;
  void (*release_mixer_slots)() = nullptr;
  void (*release_fonts)() = nullptr;
};
RunHooks& run_hooks();

struct RunOptions {
  bool virtual_time = false;
  // Scripted closing of the window: the quit message is posted at this
  // tick (0: never). Used by deterministic runs.
  uint64_t quit_at_tick = 0;
};

// The program's return code: 0 at start, set by the `return_code` element,
// the process exit code at the end.
int32_t& return_code();

// Runs the compiled program to its end (main function returned, or quit)
// and tears down. Returns when everything is torn down.
void run_program(const RunOptions& options);

// The pieces, for the run and for tests.
void pump(bool wait);
void wait_ticks(int n);
void tick();
void repaint_now();
// Ticks done since the run started (for screenshots and tests).
uint64_t tick_count();
// The event loop of the current run (null outside a run).
platform::EventLoop* event_loop();
// Runs with the given event loop instead of a headless one (tests, window backends).
void set_event_loop_factory(std::unique_ptr<platform::EventLoop> (*factory)(bool virtual_time));

}  // namespace zk
