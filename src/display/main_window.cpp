/*
 * Holds the main window's state and converts between the scene's size, the client area and the
 * outer rectangle. create_main_window() makes the window, show_main_window() shows it the first
 * time, and close_main_window() takes it away. Platform events come in through window_events(),
 * update the shared globals and go on to the subsystems. Changes made here run under a Resizing
 * guard that silences the move and resize handlers, so the code making them reads the geometry and
 * lays out the scene itself. Titles and status texts are requested first and applied later.
 */
#include "display/main_window.h"

#include <algorithm>
#include <cmath>

#include "display/full_screen.h"
#include "display/screenshot.h"
#include "frame/run_loop.h"
#include "frame/subsystems.h"
#include "image/loader.h"
#include "interp/stores.h"
#include "platform/codepage.h"
#include "system/console.h"
#include "values/text_state.h"

namespace zk::display {

namespace {

platform::MainWindow* win() { return platform::main_window(); }

std::string utf8_of(const Text& t) { return platform::to_utf8(t.view(), text_state().code_page); }

bool same(const Text& a, const Text& b) { return a.view() == b.view(); }

// The runtime's own moves and restyles do not count as the user's.
struct Resizing {
  // Restoring the former value lets guards nest: an inner one ending does not let events through
  // while the outer one lives.
  bool saved;
  Resizing() : saved(window_globals().resizing) { window_globals().resizing = true; }
  ~Resizing() { window_globals().resizing = saved; }
};

int status_extra() {
  const WindowGlobals& g = window_globals();
  // The status bar takes height from the window only while it is visible, so a hidden one counts
  // as 0.
  return g.status_visible && win() ? win()->status_height() : 0;
}

platform::FrameMargins margins() {
  return win() ? win()->frame_margins() : platform::FrameMargins{};
}

void layout() {
  paint_hooks().layout();
}

bool same_frame(const platform::FrameMargins& a, const platform::FrameMargins& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Steps 2 to 5 of the window rectangle around a client area of cw x ch.
platform::Rect rect_around(int cw, int ch) {
  const WindowGlobals& g = window_globals();
  // For a 640 x 480 client area, margins of 8, 31, 8 and 8, no status bar and the centre at 960,
  // 540, the window is 656 x 519 and runs from 632, 281 to 1288, 800.
  cw = std::min(cw, g.screen_width);
  ch = std::min(ch, g.screen_height);
  const platform::FrameMargins m = margins();
  // Remembered so that refit_to_frame() can tell whether the rectangle was made for the wrong
  // frame.
  window_globals().frame_counted = m;
  int w = cw + m.left + m.right;
  int h = ch + m.top + m.bottom + status_extra();
  w = std::min(w, g.screen_width);
  h = std::min(h, g.screen_height);
  // A window wider or higher than its place allows is pushed right or down, so its top left corner
  // stays on the screen.
  const int left = std::max(0, g.centre_x - w / 2);
  const int top = std::max(0, g.centre_y - h / 2);
  return platform::Rect{left, top, left + w, top + h};
}

// Once the real frame is known and differs from the one the rectangle was
// made for, the windowed window gets its rectangle again around the same
// centre, so that the client area and the limit to the screen hold.
void refit_to_frame() {
  WindowGlobals& g = window_globals();
  // Works at most once per created window, since create_main_window() clears frame_known. Before
  // the window is shown it waits.
  if (g.frame_known || !win() || !g.shown) return;
  const platform::FrameMargins m = margins();
  // Margins of all zeros are taken as not known yet, and a later move or resize tries again.
  if (m.left == 0 && m.top == 0 && m.right == 0 && m.bottom == 0) return;
  g.frame_known = true;
  if (same_frame(m, g.frame_counted) || win()->state() != platform::SizeKind::Restored) return;
  // The client area it was made with stays (the zoom may have changed since).
  const platform::Rect r = win()->outer_rect();
  // The centre comes from where the window is now, so a move by the user is kept.
  g.centre_x = (r.left + r.right) / 2;
  g.centre_y = (r.top + r.bottom) / 2;
  int cw, ch;
  win()->client_size(cw, ch);
  {
    Resizing guard;
    win()->set_outer_rect(rect_around(cw, ch));
  }
  read_geometry();
  layout();
}

// ---- The window procedure

void on_moved(int, int) {
  if (window_globals().resizing) return;
  read_geometry();
  refit_to_frame();
  for (const Subsystem& s : subsystems()) s.window_moved();
}

void on_resized(int, int, platform::SizeKind kind) {
  WindowGlobals& g = window_globals();
  if (g.resizing) return;
  // The flags come from the event's kind and are set before the layout and the subsystems, which
  // may look at them.
  g.minimised = kind == platform::SizeKind::Minimised;
  g.maximised = kind == platform::SizeKind::Maximised;
  read_geometry();
  layout();
  refit_to_frame();
  for (const Subsystem& s : subsystems()) s.window_resized();
}

void on_focus(bool gained) {
  for (const Subsystem& s : subsystems()) s.window_focus(gained);
}

void on_activated(bool active) {
  window_globals().app_active = active;
  // The full-screen window is minimised or brought back before the subsystems hear of the change,
  // so they meet it in its new state.
  full_screen_activated(active);
  for (const Subsystem& s : subsystems()) s.window_activated(active);
}

void on_paint() {
  paint_hooks().repaint_window();
}

void on_close() {
  WindowGlobals& g = window_globals();
  // A program that forbids closing only gets the request noted; otherwise the event loop is told
  // to quit, and the window itself is closed at the teardown.
  if (!g.closable) {
    g.close_request = true;
    return;
  }
  if (platform::EventLoop* loop = event_loop()) loop->post_quit();
}

void on_display_changed() {
  if (window_globals().resizing) return;
  // While full screen the program's screen is the mode in force.
  if (!window_globals().full_screen) read_screen();
  for (const Subsystem& s : subsystems()) s.display_changed();
}

void on_sizing(int edge, platform::Rect& outer) {
  const WindowGlobals& g = window_globals();
  // In dialog mode without dialog_graphic the window keeps the size the user drags, free of zoom
  // steps.
  if (g.dialog_mode && !g.dialog_graphic) return;
  outer = snap_sizing(edge, outer);
}

bool on_input(const platform::InputEvent& e) {
  // The first subsystem that returns true takes the event and the later ones do not see it, so
  // their order in the table matters.
  for (const Subsystem& s : subsystems())
    if (s.window_input(e)) return true;
  return false;
}

}  // namespace

WindowGlobals& window_globals() {
  static WindowGlobals g;
  return g;
}

PaintHooks& paint_hooks() {
  static PaintHooks h;
  return h;
}

platform::WindowEvents window_events() {
  platform::WindowEvents e;
  e.moved = on_moved;
  e.resized = on_resized;
  e.focus = on_focus;
  e.activated = on_activated;
  e.paint = on_paint;
  e.close_requested = on_close;
  e.display_changed = on_display_changed;
  e.sizing = on_sizing;
  e.input = on_input;
  return e;
}

void read_screen() {
  if (!win()) return;
  const platform::ScreenInfo s = win()->screen();
  WindowGlobals& g = window_globals();
  g.screen_width = s.screen_width;
  g.screen_height = s.screen_height;
  g.screen_depth = s.bits_per_pixel;
  g.work_width = s.full_client_width;
  g.work_height = s.full_client_height;
}

void read_geometry() {
  // Without a window the last known geometry stays in place.
  if (!win()) return;
  WindowGlobals& g = window_globals();
  g.outer = win()->outer_rect();
  win()->client_size(g.client_width, g.client_height);
}

platform::Rect window_rect() {
  const WindowGlobals& g = window_globals();
  // Rounded up so that a fractional zoom does not cut off the last pixel: 352 at zoom 0.3 is 105.6
  // and gives 106.
  return rect_around(int(std::ceil(g.scene_width * g.windowed_zoom)),
                     int(std::ceil(g.scene_height * g.windowed_zoom)));
}

void styles_of_flags(bool frame, bool caption, bool sizeable, bool topmost, uint32_t& st,
                     uint32_t& ex) {
  using namespace style;
  // Only the listed frame bits are cleared before the flags set them anew; other styles already in
  // st and ex pass through.
  st &= ~(kBorder | kDialogFrame | kThickFrame | kMinimiseBox | kMaximiseBox);
  ex &= ~(kStaticEdge | kClientEdge | kWindowEdge | kToolWindow | kDialogModalFrame);
  if (sizeable) st |= kMinimiseBox | kMaximiseBox;
  if (frame) {
    st |= kBorder | kMinimiseBox;
    if (sizeable) {
      st |= kThickFrame;
      ex |= kWindowEdge;
    } else {
      ex |= kDialogModalFrame;
    }
    if (caption) st |= kCaption;
  } else if (caption) {
    ex |= kStaticEdge;
    st |= kCaption;
  }
  if (topmost) ex |= kTopmost;
  else ex &= ~kTopmost;
}

void set_window_flags(bool frame, bool caption, bool sizeable, bool topmost) {
  WindowGlobals& g = window_globals();
  // The style words are brought up to date even when there is no window to restyle.
  styles_of_flags(frame, caption, sizeable, topmost, g.style, g.ex_style);
  if (!win()) return;
  Resizing guard;
  win()->set_frame_style(caption, frame, sizeable, topmost);
  // In full screen the rectangle must stay over the screen; leave_full_screen() works out the
  // windowed one.
  if (g.full_screen) return;
  // The frame the window is counted with is the new one now.
  g.frame_counted = margins();
  if (win()->state() == platform::SizeKind::Restored) win()->set_outer_rect(window_rect());
  read_geometry();
  layout();
}

double sizing_zoom(int cw, int ch) {
  const WindowGlobals& g = window_globals();
  const double steps = g.full_screen ? 4.0 : 32.0;
  // The mean of both ratios, rounded to steps of 1/32, or 1/4 in full screen. A 1000 x 700 client
  // area over a 640 x 480 scene gives about 1.51, which becomes 1.5. The scene sizes must not be
  // 0; the code that sets them here keeps them at 32 or more.
  const double z = (double(ch) / g.scene_height + double(cw) / g.scene_width) / 2;
  return std::max(std::round(z * steps) / steps, 1.0 / 32);
}

platform::Rect snap_sizing(int edge, const platform::Rect& proposed) {
  if (edge < 1 || edge > 8) return proposed;
  const WindowGlobals& g = window_globals();
  const platform::FrameMargins m = margins();
  // The zoom concerns the client area alone, so frame and status bar are taken off first and added
  // back to the snapped size.
  const int fw = m.left + m.right;
  const int fh = m.top + m.bottom + status_extra();
  const double z = sizing_zoom(proposed.width() - fw, proposed.height() - fh);
  // The 0.01 keeps a product that falls just short of a whole number from losing a pixel when it
  // is cut to int.
  const int tw = int(z * g.scene_width + 0.01) + fw;
  const int th = int(z * g.scene_height + 0.01) + fh;
  platform::Rect r = proposed;
  // With 16 and 39 pixels of frame, a proposed 1016 x 739 over a 640 x 480 scene snaps to 976 x
  // 759, so dw is -40 and dh is 20.
  const int dw = tw - proposed.width();
  const int dh = th - proposed.height();
  using namespace platform;
  // Dragging one side changes both dimensions, because the proportions hold. The right and bottom
  // edges move the right and bottom sides, the left and top edges the left and top sides; at a
  // corner the opposite corner stays put.
  if (edge == kEdgeRight || edge == kEdgeTopRight || edge == kEdgeBottom || edge == kEdgeBottomRight)
    r.right += dw;
  else
    r.left -= dw;
  if (edge == kEdgeRight || edge == kEdgeBottom || edge == kEdgeBottomLeft || edge == kEdgeBottomRight)
    r.bottom += dh;
  else
    r.top -= dh;
  return r;
}

bool create_main_window() {
  WindowGlobals& g = window_globals();
  std::unique_ptr<platform::MainWindow> w = platform::make_main_window();
  if (!w) return false;
  platform::MainWindow* raw = w.get();
  // The scene is the background map, map variable 0.
  if (const Map* map = stores().maps.slot(0)) {
    // At least one tile each way, so an empty map still gives a scene that zooms can be divided
    // by.
    g.scene_width = 32 * std::max(1, (*map)->width);
    g.scene_height = 32 * std::max(1, (*map)->height);
  }
  // Ownership passes on here, and raw is used from now on. It has to happen before read_screen()
  // and window_rect(), which reach the window through win().
  platform::set_main_window(std::move(w));
  raw->set_pixels_unread(window_pixels_unread());
  g.colours = raw->system_colours();
  read_screen();
  const platform::ScreenInfo s = raw->screen();
  // Set after read_screen() and before window_rect(), which needs both the screen limits and the
  // centre.
  g.centre_x = s.work_x + s.work_width / 2;
  g.centre_y = s.work_y + s.work_height / 2;
  g.title = image::loaded_program().title;
  // A title requested before the window existed is kept, and apply_pending_title() brings it in
  // later.
  if (g.requested_title.empty()) g.requested_title = g.title;
  if (!raw->create(window_rect(), utf8_of(g.title))) {
    platform::set_main_window(nullptr);
    return false;
  }
  // Connected only after a successful creation, so events raised while the window is being made do
  // not reach the handlers.
  raw->set_events(window_events());
  if (!g.status_text.empty()) raw->set_status(utf8_of(g.status_text), false);
  g.created = true;
  g.shown = false;
  g.frame_known = false;
  read_geometry();
  return true;
}

void show_main_window(platform::SizeKind how) {
  WindowGlobals& g = window_globals();
  if (g.shown || !win()) return;
  // Set before show(), because refit_to_frame() does nothing until then and may already be called
  // from events that showing raises.
  g.shown = true;
  win()->show(how);
  read_geometry();
  refit_to_frame();
}

void close_main_window() {
  WindowGlobals& g = window_globals();
  if (!win()) return;
  // The screenshot shows the window as the run left it.
  // A screenshot that cannot be written must not pass for a good run.
  if (!take_requested_screenshot()) return_code() = 1;
  win()->hide();
  platform::set_main_window(nullptr);
  g.created = false;
  g.shown = false;
}

void scene_size_changed(int width_px, int height_px) {
  WindowGlobals& g = window_globals();
  width_px = std::max(width_px, 32);
  height_px = std::max(height_px, 32);
  // Compared after the limit to 32, so two sizes below it count as the same and cause no resizing.
  const bool changed = width_px != g.scene_width || height_px != g.scene_height;
  g.scene_width = width_px;
  g.scene_height = height_px;
  if (!win() || !changed) return;
  if (g.full_screen) {
    // The mode is chosen again for the new scene.
    enter_full_screen(full_screen_state().requested);
    return;
  }
  // The normal rectangle gives the centre even when the window is maximised or minimised, so the
  // new size grows around the windowed place.
  const platform::Rect normal = win()->normal_rect();
  g.centre_x = (normal.left + normal.right) / 2;
  g.centre_y = (normal.top + normal.bottom) / 2;
  {
    Resizing r;
    win()->set_outer_rect(window_rect());
  }
  read_geometry();
  paint_hooks().mark_all_dirty();
  layout();
}

void request_title(const Text& t) {
  window_globals().requested_title = t;
  // Nothing is painted while the console is in use, so the title goes at once.
  if (console_mode()) apply_pending_title();
}
void request_status(const Text& t) { window_globals().requested_status = t; }

void set_title(const Text& t) {
  WindowGlobals& g = window_globals();
  // An equal text costs no platform call, so setting the same title repeatedly is cheap.
  if (same(t, g.title)) return;
  g.title = t;
  if (win()) win()->set_title(utf8_of(t));
  console_caption_changed(t);
}

void set_status_text(const Text& t) {
  WindowGlobals& g = window_globals();
  if (same(t, g.status_text)) return;
  g.status_text = t;
  if (win()) win()->set_status(utf8_of(t), g.status_visible);
}

void show_status_bar(bool shown) {
  WindowGlobals& g = window_globals();
  if (shown == g.status_visible) return;
  // The flag changes first, as status_extra() relies on it when a rectangle is worked out.
  g.status_visible = shown;
  if (!win()) return;
  {
    Resizing r;
    win()->set_status(utf8_of(g.status_text), shown);
  }
  // The bar takes or frees part of the client area, so the stored size is stale until it is read
  // again.
  read_geometry();
  layout();
}

void apply_pending_title() {
  WindowGlobals& g = window_globals();
  if (!same(g.requested_title, g.title)) set_title(g.requested_title);
}

void apply_pending_status() {
  WindowGlobals& g = window_globals();
  Text cut = g.requested_status;
  // Only the first line fits the bar: "Ready\rmore" shows "Ready". An empty result hides the bar,
  // and so does full screen, where the text is still stored for later.
  const int cr = cut.find_char('\r');
  if (cr >= 0) cut = cut.left(cr);
  set_status_text(cut);
  show_status_bar(!cut.empty() && !g.full_screen);
}

void install_main_window_hooks() {
  ConsoleWindowHooks& console = console_window_hooks();
  // Looks up the title at each call, so a later change is seen without installing the hook again.
  console.caption = [] { return window_globals().title; };
  // Leaving console mode shows the window, for the first time if need be.
  console.show_and_focus = [] {
    // The first showing goes through show_main_window(), which also reads the geometry and refits
    // the frame; later ones only show the window and bring it to the front.
    if (!window_globals().shown) {
      show_main_window();
    } else if (win()) {
      win()->show();
      win()->raise_and_activate();
    }
  };
}

}  // namespace zk::display
