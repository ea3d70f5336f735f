// The run of the program: preparation, the program timer, the message pump,
// waiting for ticks, the work of one tick, and the teardown. What the
// subsystems do at each place is in the subsystem table
// (frame/subsystems.cpp).
#pragma once

#include <cstdint>

#include "platform/event_loop.h"

namespace zk {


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

// A device's completion notification (the end of a piece of music). It
// waits in the message queue: the next pass of the message pump, after
// the tick that posted it, hands it to every row's `device_done` entry.
inline constexpr int32_t kDeviceDoneSuccessful = 1;
inline constexpr int32_t kDeviceDoneAborted = 4;
void post_device_done(int32_t device, int32_t code);

// The pieces, for the run and for tests.
void pump(bool wait);
void wait_ticks(int n);
void tick();
void repaint_now();
// Ticks done since the run started (for screenshots and tests).
uint64_t tick_count();
// True while a run goes by the virtual clock: the clocks the program reads
// then advance with tick_count() instead of real time.
bool virtual_clock();
// The event loop of the current run (null outside a run); the installed
// backend makes it.
platform::EventLoop* event_loop();
// While paused, waiting goes on and the rows that do not tick while paused
// (sprites) stand still.
bool paused();
void set_paused(bool paused);

}  // namespace zk
