/*
 * Moves the main window between its windowed place and a display mode, and answers the program's
 * commands for it. Each way in or out ends in enter_full_screen() or leave_full_screen(); the
 * keyboard request only sets a flag that pump() acts on later. While a mode is in force, the
 * screen size in the window globals is the mode's, and leaving reads the real one again. After a
 * switch the geometry is read first, then the scene is laid out, and then the subsystems are told.
 */
#include "display/full_screen.h"

#include <span>
#include <string>

#include "compiler/routines.h"
#include "display/display.h"
#include "display/main_window.h"
#include "frame/subsystems.h"
#include "interp/exec.h"
#include "platform/backend.h"
#include "values/text_operands.h"

namespace zk {
namespace display {

namespace {

platform::MainWindow* win() { return platform::main_window(); }

// The runtime's own moves and restyles are not the user's.
struct Resizing {
  // The former value is put back rather than false, so a nested guard does not end the outer one
  // early.
  bool saved;
  Resizing() : saved(window_globals().resizing) { window_globals().resizing = true; }
  ~Resizing() { window_globals().resizing = saved; }
};

// The display changed for everything drawn into the window (the 3D view
// restarts on it).
void display_changed_for_all() {
  for (const Subsystem& s : subsystems()) s.display_changed();
}

// The cursor is hidden while the window changes its frame and size, so it
// does not flicker over the half-made window.
void hide_cursor() { platform::backend().show_cursor(false); }
void show_cursor() { platform::backend().show_cursor(true); }

// The screen as the program sees it while a mode is in force.
void take_mode(const DisplayMode& m) {
  // Screen and work area both become the mode's size, since a full-screen window has nothing
  // beside it.
  WindowGlobals& g = window_globals();
  g.screen_width = g.work_width = m.width;
  g.screen_height = g.work_height = m.height;
  g.screen_depth = m.depth;
}

}  // namespace

FullScreenState& full_screen_state() {
  static FullScreenState s;
  return s;
}

const std::vector<DisplayMode>& display_modes() {
  FullScreenState& fs = full_screen_state();
  // Built once, from the real screen: enter_full_screen() fetches the list before take_mode()
  // replaces the screen size with the mode's.
  if (!fs.modes_built) {
    const WindowGlobals& g = window_globals();
    fs.modes = mode_list(g.screen_width, g.screen_height);
    fs.modes_built = true;
  }
  return fs.modes;
}

void leave_full_screen() {
  WindowGlobals& g = window_globals();
  FullScreenState& fs = full_screen_state();
  platform::MainWindow* w = win();
  // This also runs when full screen is off, as the way back after a failed entry; then the
  // window's place and the subsystems are left alone.
  const bool was_on = g.full_screen;
  if (w) {
    hide_cursor();
    {
      Resizing guard;
      // Frame and flags back; nothing of the real display was changed.
      w->set_full_screen(false, 0, 0, 0);
      g.full_screen = false;
      if (was_on) {
        // The real screen size must be back before window_rect() runs, because that limits the
        // rectangle to the screen size in the globals, which is still the mode's.
        read_screen();
        w->set_outer_rect(window_rect());
        if (fs.was_maximised) w->set_state(platform::SizeKind::Maximised);
      }
    }
    show_cursor();
  }
  // Covers the case without a window too. It must precede the status step, which shows the bar
  // only outside full screen.
  g.full_screen = false;
  // The status bar comes back with a status text.
  apply_pending_status();
  // Read after the status bar is settled, as the bar changes the client area.
  read_geometry();
  paint_hooks().mark_all_dirty();
  paint_hooks().layout();
  if (was_on) display_changed_for_all();
}

void enter_full_screen(DisplayMode request) {
  WindowGlobals& g = window_globals();
  FullScreenState& fs = full_screen_state();
  platform::MainWindow* w = win();
  if (!w) return;
  // Leaving first puts the real screen and the windowed state back, so that was_maximised below
  // records the window and not the old mode.
  if (g.full_screen) leave_full_screen();
  hide_cursor();
  show_main_window();
  show_status_bar(false);
  fs.was_maximised = w->state() == platform::SizeKind::Maximised;
  const std::vector<DisplayMode>& modes = display_modes();
  paint_hooks().mark_all_dirty();
  const int chosen = choose_mode(modes, request, g.scene_width, g.scene_height);
  // Each refusal by the platform moves on to the next candidate; the first mode accepted ends the
  // search. An empty order falls through to the windowed state.
  for (const int i : try_order(modes, chosen)) {
    const DisplayMode& m = modes[size_t(i)];
    bool ok;
    {
      Resizing guard;
      ok = w->set_full_screen(true, m.width, m.height, m.depth);
    }
    if (!ok) continue;
    // Kept apart from the request, so that show_full_screen_again() repeats this very mode without
    // choosing anew.
    fs.applied = m;
    take_mode(m);
    show_cursor();
    g.full_screen = true;
    read_geometry();
    paint_hooks().layout();
    display_changed_for_all();
    return;
  }
  // No mode could be shown: back to the window.
  show_cursor();
  leave_full_screen();
}

void set_full_screen(bool on) {
  if (on == window_globals().full_screen) return;
  if (on) {
    enter_full_screen(full_screen_state().requested);
  } else {
    leave_full_screen();
  }
}

void toggle_full_screen() { set_full_screen(!window_globals().full_screen); }

void request_display_mode(DisplayMode request) {
  FullScreenState& fs = full_screen_state();
  if (window_globals().full_screen && request == fs.requested) return;
  // Stored before the attempt, so a later toggle uses this request even if no mode could be shown
  // now.
  fs.requested = request;
  enter_full_screen(request);
}

std::string display_mode_lines() {
  const WindowGlobals& g = window_globals();
  std::string out;
  for (const DisplayMode& m : display_modes()) {
    out += std::to_string(m.width) + "*" + std::to_string(m.height) + "/" + std::to_string(m.depth);
    // Compares with the screen as the program sees it, so in full screen the mark is on the mode
    // in force.
    if (m.width == g.screen_width && m.height == g.screen_height && m.depth == g.screen_depth) out += "<";
    out += "\r\n";
  }
  return out;
}

void request_full_screen_toggle() { full_screen_state().toggle_pending = true; }

void pump() {
  FullScreenState& fs = full_screen_state();
  if (!fs.toggle_pending) return;
  // Cleared before the switch, so that a request arriving during it is kept for the next pass.
  fs.toggle_pending = false;
  toggle_full_screen();
}

void full_screen_activated(bool active) {
  WindowGlobals& g = window_globals();
  platform::MainWindow* w = win();
  if (!g.full_screen || !w) return;
  if (!active) {
    // Out of the way of the other application.
    if (w->state() != platform::SizeKind::Minimised) w->set_state(platform::SizeKind::Minimised);
    return;
  }
  // Already visible in full screen: setting the mode again would only repaint and alert the
  // subsystems for nothing.
  if (w->state() != platform::SizeKind::Minimised && w->full_screen()) return;
  show_full_screen_again();
}

bool show_full_screen_again() {
  WindowGlobals& g = window_globals();
  platform::MainWindow* w = win();
  if (!g.full_screen || !w) return false;
  const FullScreenState& fs = full_screen_state();
  {
    Resizing guard;
    // True says that the window belongs to full screen, not that the platform managed to show it.
    if (!w->set_full_screen(true, fs.applied.width, fs.applied.height, fs.applied.depth)) return true;
  }
  // The guard made on_resized() ignore the change, so its flags are corrected by hand.
  g.minimised = g.maximised = false;
  read_geometry();
  paint_hooks().mark_all_dirty();
  paint_hooks().layout();
  display_changed_for_all();
  return true;
}

void reset_full_screen() { full_screen_state() = FullScreenState{}; }

}  // namespace display

namespace {

using display::window_globals;

// full_screen: no operand toggles, a flag sets.
void full_screen_command() {
  // An operand count of 1 means that a flag follows and must be taken from the program.
  if (interp::self().op1 == 1) {
    display::set_full_screen(interp::run_flag());
  } else {
    display::toggle_full_screen();
  }
}
bool full_screen_flag() { return window_globals().full_screen; }

void set_display_mode() {
  const Text t = values::run_text();
  // A text such as "20*15" arrives as 640 x 480, at any depth.
  display::request_display_mode(display::parse_mode_request(t.view()));
}
void get_display_mode(void* holder) { values::text_result(holder) = Text(display::display_mode_lines()); }

using namespace routines;

const RoutineEntry kFullScreen[] = {
    command(code::full_screen, full_screen_command),
    flag(code::full_screen, full_screen_flag),
    set_get(code::display_mode, Kind::Text, set_display_mode, get_display_mode),
};

}  // namespace

std::span<const RoutineEntry> full_screen_routines() { return kFullScreen; }

}  // namespace zk
