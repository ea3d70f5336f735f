/*
 * Ties the main window and the scene painting to the stages of a program's run. Before open() has
 * set the flag, prepare() does nothing and repaint() only restarts the countdown.
 */
#include "display/display.h"

#include "display/full_screen.h"
#include "display/main_window.h"
#include "display/painting.h"
#include "frame/exit.h"
#include "image/loader.h"
#include "interp/exec.h"

namespace zk::display {

namespace {

bool g_open = false;

}  // namespace

void open() {
  install_main_window_hooks();
  install_painting_hooks();
  g_open = true;
}

void start() {
  if (!create_main_window()) fatal_exit(kExitWindow, "cannot create the main window");
}

void prepare() {
  if (!g_open) return;
  set_up_scene();
  changed_whole();
  repaint_scene();
}

void tick() {
  // Counts before testing, so a countdown of 4 repaints at the fourth tick.
  if (--interp::g.display_countdown <= 0) repaint();
}

void repaint() {
  if (g_open) {
    repaint_scene();
  } else {
    interp::g.display_countdown = 4;  // every repaint restarts the countdown
  }
}

void teardown() { close_main_window(); }

void reset() {
  platform::set_main_window(nullptr);
  window_globals() = WindowGlobals{};
  reset_full_screen();
  reset_painting();
  reset_scene();
  g_open = false;
}

void title_translated() {
  // Without a window nothing is needed, as create_main_window() reads the program's title itself.
  if (window_globals().created) request_title(image::loaded_program().title);
}

}  // namespace zk::display
