// Painting the scene into the main window: the zoom and centring of the
// scene in the client area, the column and row maps of the scaled copy,
// the copy of the changed rectangle (nearest neighbour, or the 2 x 2
// average at half size), the bands around the scene, and when a repaint
// composes and copies.
#pragma once

#include <cstdint>
#include <vector>

#include "display/scene.h"
#include "platform/window.h"

namespace zk::display {

// Client-area rectangle (x, y from the top left).
struct WindowRect {
  int x, y, w, h;
};

// What painting needs of the main window's own state. The defaults are the
// plain behaviour noted on each; the main window puts in its own when the
// display opens (install_painting_hooks).
struct PaintEnvironment;
PaintEnvironment& paint_environment();

struct PaintEnvironment {
  // The window painted into (default: the platform's current main window).
  // No window: nothing is painted.
  platform::MainWindow* (*window)() = [] { return platform::main_window(); };
  bool (*shown)() = [] { return true; };
  void (*show)() = [] {};                   // shows the window (first repaint)
  bool (*console_in_use)() = [] { return false; };
  bool (*dialog_mode)() = [] { return false; };
  bool (*dialog_graphic)() = [] { return false; };
  bool (*full_screen)() = [] { return false; };
  // Windowed, neither maximised nor minimised.
  bool (*windowed_plain)() = [] { return true; };
  void (*store_windowed_zoom)(double zoom) = [](double) {};
  void (*apply_pending_title)() = [] {};
  void (*apply_pending_status)() = [] {};
  // The scene's part of the client area (default: the client size, which
  // leaves out the status bar).
  void (*scene_area)(int& cw, int& ch) = [](int& cw, int& ch) {
    cw = ch = 0;
    if (platform::MainWindow* w = paint_environment().window()) w->client_size(cw, ch);
  };
  // The window's background colour for the bands (default: black).
  platform::Rgb (*background)() = [] { return platform::Rgb{0, 0, 0}; };
  // Client rectangles the copy and the bands must leave alone (visible
  // child windows in dialog mode, the 3D viewport).
  void (*avoid)(std::vector<WindowRect>& out) = [](std::vector<WindowRect>&) {};
  // Rectangles filled with the window's brush in dialog mode with the
  // graphic on (group boxes).
  void (*group_boxes)(std::vector<WindowRect>& out) = [](std::vector<WindowRect>&) {};
  bool (*covered_by_3d)() = [] { return false; };  // a 3D view covers the whole client area
  // The 3D viewport, while a 3D image is shown in it.
  void (*avoid_3d)(std::vector<WindowRect>& out) = [](std::vector<WindowRect>&) {};
  // The window is not to be painted now (a message box or the text input
  // dialog open in full screen; full screen covered by a 3D view outside a
  // resize).
  bool (*window_repaint_blocked)() = [] { return false; };
  // The scene size in pixels changed: the window takes its new size.
  void (*scene_size_changed)(int width, int height) = [](int, int) {};
};
PaintEnvironment& paint_environment();

struct Layout {
  double zoom = 1.0;
  int scaled_w = 0, scaled_h = 0, scaled_stride = 0;
  bool scaled = false, half = false;
  std::vector<int> forward_col, forward_row;  // scene column / row -> window
  std::vector<int> source_col;                // window column -> scene column
  std::vector<int> source_row_offset;         // window row (from the top) -> buffer offset
  std::vector<uint8_t> buffer;                // the scaled changed area; grows only
  int built_w = -1, built_h = -1, built_sw = -1, built_sh = -1;
};
const Layout& layout_state();

// The zoom for a scene area of cw x ch: the largest multiple of 1/32 (1/4
// in full screen) at which the scene fits with 4 pixels to spare, at least
// 1/32.
double zoom_for(int cw, int ch, int scene_w, int scene_h, bool full_screen);

// Recomputes the zoom, offsets and maps, then repaints the window.
void layout();
// Rebuilds the maps when W, H or the scaled size changed.
void rebuild_maps();

// Composes (unless painting is off) and copies the changed rectangle; sets
// the display countdown to 4 except on the repaint that shows the window.
void repaint_scene();
// Fills the bands around the scene and repaints the whole scene.
void repaint_window();
// The copy to the window alone.
void copy_to_window();

// The scene set-up after the background map was replaced: new buffers when
// needed, the window resized when the scene size changed, then the whole
// scene is changed and laid out again.
void background_map_replaced();

// Hooks painting into the main window's paint and sizing and into the
// assignment of map variable 0; the environment is the main window's state.
// (The run reaches painting through the display's row of the subsystem
// table: display/display.h.)
void install_painting_hooks();
// Back to a fresh process: nothing wired, no layout.
void reset_painting();

}  // namespace zk::display
