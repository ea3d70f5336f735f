// The subsystem table: every subsystem of the runtime in one ordered list,
// each row with its families of exec routines and the entries the run calls
// at its places (start-up, the preparation of the run, every tick, the
// message pump, the teardown, the exit sequence, the language switch, the
// main window's focus and input, and the reset of tests). An entry a
// subsystem does not need stays at its default, which does nothing; no
// entry is ever null.
//
// The rows stand in tick order. The preparation, the teardown, the release
// after the program timer stopped and the exit sequence have orders of
// their own (subsystems.cpp lists them under the table); a row not named in
// such an order runs after the named ones, in table order.
//
// Adding a subsystem: write its entries in its own folder, then fill its
// row (or add one) in subsystems.cpp. See docs/architecture.md.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/routines.h"
#include "platform/window.h"

namespace zk {

namespace subsystem_defaults {
inline void nothing() {}
inline void nothing_bool(bool) {}
inline bool not_taken(const platform::InputEvent&) { return false; }
inline void nothing_device(int32_t, int32_t) {}
}  // namespace subsystem_defaults

struct Subsystem {
  const char* name;
  // Its families of exec routines (the compiler's lookup reads them all).
  std::span<const RoutineTable> routines = {};

  // ---- Start-up
  // Before the program image is loaded: wires the subsystem to its
  // neighbours.
  void (*open)() = subsystem_defaults::nothing;
  // After the program is compiled, before the run (the main window is
  // made here; a subsystem that cannot start ends the process itself).
  void (*start)() = subsystem_defaults::nothing;

  // ---- The run
  // Before the program timer starts (preparation order).
  void (*prepare)() = subsystem_defaults::nothing;
  // Every tick, in table order.
  void (*tick)() = subsystem_defaults::nothing;
  // False: no tick while the program is paused.
  bool ticks_while_paused = true;
  // At the start of every pass of the message pump, before messages are
  // taken.
  void (*pump)() = subsystem_defaults::nothing;
  // When the message queue has been emptied.
  void (*queue_empty)() = subsystem_defaults::nothing;
  // After the main function returned, before the timer stops (teardown
  // order).
  void (*teardown)() = subsystem_defaults::nothing;
  // After the timer stopped (release order).
  void (*release)() = subsystem_defaults::nothing;

  // ---- Events
  // The language switch re-translated the program's title (the main
  // window's caption, the network identifier).
  void (*title_translated)() = subsystem_defaults::nothing;
  // The main window gained (true) or lost the keyboard focus.
  void (*window_focus)(bool gained) = subsystem_defaults::nothing_bool;
  // The application became active (true) or inactive.
  void (*window_activated)(bool active) = subsystem_defaults::nothing_bool;
  // The main window moved or changed size (after its layout was redone),
  // and the desktop's display settings changed.
  void (*window_moved)() = subsystem_defaults::nothing;
  void (*window_resized)() = subsystem_defaults::nothing;
  void (*display_changed)() = subsystem_defaults::nothing;
  // A keyboard or mouse message before it is dispatched; true swallows it.
  bool (*window_input)(const platform::InputEvent& event) = subsystem_defaults::not_taken;
  // A device's completion notification reached the main window's message
  // handling (posted by frame/run_loop.h's post_device_done): the device
  // id and the result code (kDeviceDoneSuccessful when it finished).
  void (*device_done)(int32_t device, int32_t code) = subsystem_defaults::nothing_device;

  // While the program waits and after repaints: draws what the subsystem
  // shows outside the scene (the 3D view).
  void (*render)() = subsystem_defaults::nothing;

  // ---- The end
  // The exit sequence (also of fatal exits), before memory is released
  // (exit order).
  void (*exit)() = subsystem_defaults::nothing;
  // Back to the state of a fresh process (tests; never during a run).
  void (*reset)() = subsystem_defaults::nothing;
};

// Every row, in tick order.
std::span<const Subsystem> subsystems();
// The row of that name, or null.
const Subsystem* subsystem(std::string_view name);

// The places of the run at which every row's entry of that name runs.
enum class Phase { Prepare, Tick, Pump, QueueEmpty, Render, Teardown, Release, Exit };
// The rows whose entry for the phase does something, in the phase's order.
std::span<const Subsystem* const> in_order(Phase phase);

// Runs that entry of those rows, in that order (the tick itself is run by
// the run loop, which leaves out the rows that stand still while paused).
void run_phase(Phase phase);

// Resets every subsystem (tests).
void reset_runtime();

}  // namespace zk
