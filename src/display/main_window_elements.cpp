// The main window's elements: title and status text (requested here,
// applied by the next painting pass), closing, maximising, minimising,
// dialog-mode painting and the application's activation.
#include <cmath>
#include <span>

#include "compiler/routines.h"
#include "display/full_screen.h"
#include "display/main_window.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "ui/window_table.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using display::window_globals;
using interp::run_flag;
using interp::run_hold;

void set_window_title() {
  Text t;
  run_hold(&t);
  display::request_title(t);
}
void get_window_title(void* holder) { values::text_result(holder) = window_globals().requested_title; }

void set_status_text() {
  Text t;
  run_hold(&t);
  display::request_status(t);
}
void get_status_text(void* holder) { values::text_result(holder) = window_globals().requested_status; }

void set_window_close() {
  const bool v = run_flag();
  window_globals().closable = v;
  window_globals().close_request = false;
}
bool get_window_close() {
  const bool r = window_globals().close_request;
  window_globals().close_request = false;
  return r;
}

void set_window_max() {
  const bool v = run_flag();
  platform::MainWindow* w = platform::main_window();
  if (!w) return;
  if (!window_globals().shown) {
    if (v) display::show_main_window(platform::SizeKind::Maximised);
    return;
  }
  // A full-screen window is as large as it gets: maximising or restoring
  // shows it over the screen again.
  if (display::show_full_screen_again()) return;
  w->set_state(v ? platform::SizeKind::Maximised : platform::SizeKind::Restored);
}
bool get_window_max() {
  const platform::MainWindow* w = platform::main_window();
  return w && w->state() == platform::SizeKind::Maximised;
}

void set_window_min() {
  const bool v = run_flag();
  platform::MainWindow* w = platform::main_window();
  if (!w) return;
  if (!window_globals().shown) {
    if (v) display::show_main_window(platform::SizeKind::Minimised);
    return;
  }
  if (!v && display::show_full_screen_again()) return;
  w->set_state(v ? platform::SizeKind::Minimised : platform::SizeKind::Restored);
}
bool get_window_min() {
  const platform::MainWindow* w = platform::main_window();
  return w && w->state() == platform::SizeKind::Minimised;
}

void set_dialog_graphic() {
  const bool v = run_flag();
  display::WindowGlobals& g = window_globals();
  if (v == g.dialog_graphic) return;
  g.dialog_graphic = v;
  display::paint_hooks().layout();
  if (g.shown) display::paint_hooks().repaint_window();
}
bool get_dialog_graphic() { return window_globals().dialog_graphic; }

void set_app_active() {
  const bool v = run_flag();
  display::WindowGlobals& g = window_globals();
  if (v == g.app_active) return;
  platform::MainWindow* w = platform::main_window();
  if (v && w) {
    if (w->state() == platform::SizeKind::Minimised) w->set_state(platform::SizeKind::Restored);
    w->raise_and_activate();
  }
  // Handing the foreground to another program's window is the desktop's
  // business here; the flag still follows the request.
  g.app_active = v;
}
bool get_app_active() { return window_globals().app_active; }

// The handle of a window table entry for library functions: the main
// window's and the windows' X11 ids on an X11 desktop, 0 headless, on
// other desktops and for entries that are not there.
long double window_handle() {
  const long double n = interp::run_num();
  if (!(n >= 0 && n < 1e9)) return 0;
  const int id = int(std::nearbyint(double(n)));
  if (!ui::entry(id)) return 0;
  if (id == 0) {
    const platform::MainWindow* w = platform::main_window();
    return w ? (long double)(w->native_handle()) : 0;
  }
  const platform::ControlView* v = ui::view();
  return v ? (long double)(v->native_handle(id)) : 0;
}

using namespace routines;

const RoutineEntry kMainWindow[] = {
    set_get(code::window_title, Kind::Text, set_window_title, get_window_title),
    set_get(code::status_text, Kind::Text, set_status_text, get_status_text),
    set_get(code::window_close, set_window_close, get_window_close),
    set_get(code::window_max, set_window_max, get_window_max),
    set_get(code::window_min, set_window_min, get_window_min),
    set_get(code::dialog_graphic, set_dialog_graphic, get_dialog_graphic),
    set_get(code::app_active, set_app_active, get_app_active),
    number(code::window_handle, window_handle),
};

}  // namespace

std::span<const RoutineEntry> main_window_routines() { return kMainWindow; }

}  // namespace zk
