// The program's main window as the runtime keeps it: its globals, the
// rectangle it gets for the scene, the title and status text that elements
// request and the painting pass applies, sizing by the user in steps of
// 1/32 of the scene, and the window procedure's handling of the messages
// the platform window reports. Everything goes through the platform's
// window interface, so the same code drives the Qt window and the headless
// one.
#pragma once

#include <cstdint>
#include "platform/window.h"
#include "values/text.h"

namespace zk::display {

// The styles of a window, as bits of the classic window-style words.
namespace style {
inline constexpr uint32_t kBorder = 0x00800000;
inline constexpr uint32_t kDialogFrame = 0x00400000;
inline constexpr uint32_t kCaption = kBorder | kDialogFrame;
inline constexpr uint32_t kSystemMenu = 0x00080000;
inline constexpr uint32_t kThickFrame = 0x00040000;
inline constexpr uint32_t kMinimiseBox = 0x00020000;
inline constexpr uint32_t kMaximiseBox = 0x00010000;
inline constexpr uint32_t kOverlappedWindow =
    kCaption | kSystemMenu | kThickFrame | kMinimiseBox | kMaximiseBox;
// extended
inline constexpr uint32_t kDialogModalFrame = 0x00000001;
inline constexpr uint32_t kTopmost = 0x00000008;
inline constexpr uint32_t kToolWindow = 0x00000080;
inline constexpr uint32_t kWindowEdge = 0x00000100;
inline constexpr uint32_t kClientEdge = 0x00000200;
inline constexpr uint32_t kControlParent = 0x00010000;
inline constexpr uint32_t kStaticEdge = 0x00020000;
inline constexpr uint32_t kAppWindow = 0x00040000;
}  // namespace style

struct WindowGlobals {
  bool created = false;
  uint32_t style = style::kOverlappedWindow;
  uint32_t ex_style = style::kAppWindow | style::kControlParent | style::kWindowEdge;
  int centre_x = 0, centre_y = 0;  // the windowed window is centred here
  double windowed_zoom = 1.0;
  int screen_width = 0, screen_height = 0, screen_depth = 0;
  int work_width = 0, work_height = 0;  // client area of a maximised window
  Text title;                // the caption the window has
  Text status_text;          // the status bar's text
  bool status_visible = false;
  bool shown = false;        // first shown by the first painting pass
  bool resizing = false;     // the runtime moves or restyles the window itself
  bool minimised = false;
  bool maximised = false;
  bool app_active = true;
  bool closable = true;      // the main window's closable flag
  bool close_request = false;
  bool dialog_mode = false;      // controls rather than the scene (window table)
  bool dialog_graphic = false;   // the scene is painted in dialog mode too
  bool full_screen = false;
  // The scene, in pixels: the background map's size times 32.
  int scene_width = 15 * 32, scene_height = 10 * 32;
  // Geometry as last read: outer rectangle and client size.
  platform::Rect outer;
  int client_width = 0, client_height = 0;
  platform::SystemColours colours;
  // The frame's size as the window rectangle last counted it: a desktop
  // may tell the real frame only once the window is shown.
  platform::FrameMargins frame_counted;
  bool frame_known = false;
  // What elements requested; the painting pass applies it.
  Text requested_title;
  Text requested_status;
};
WindowGlobals& window_globals();

// What the painting side hangs in when the display opens: the layout of
// the main window (zoom and offsets, then a window repaint) and the repaint
// of the whole window. Until then they do nothing, so the window's rules
// can be tested alone.
struct PaintHooks {
  void (*layout)() = [] {};
  void (*repaint_window)() = [] {};
  void (*mark_all_dirty)() = [] {};
};
PaintHooks& paint_hooks();

// Creates the main window hidden at its computed rectangle, with the
// requested title and status text; false when the platform cannot.
bool create_main_window();
// Shows it with the focus, once; later calls do nothing.
void show_main_window(platform::SizeKind how = platform::SizeKind::Restored);
// Destroys it (teardown); afterwards there is no main window.
void close_main_window();

// The outer rectangle of the windowed main window for the current scene,
// zoom, centre, styles and status bar.
platform::Rect window_rect();
// Sets the scene size in pixels: the window is re-centred on its own
// centre and takes the new rectangle, then the scene is repainted whole.
void scene_size_changed(int width_px, int height_px);
// Reads the window's outer rectangle and client size into the globals.
void read_geometry();
// Reads the screen metrics into the globals.
void read_screen();

// The main window's frame, caption, sizeable and topmost flags changed: the
// stored styles are made from them and a windowed window takes its frame
// and its rectangle again (its client area keeps its size); a full-screen
// window takes them when it leaves full screen.
void set_window_flags(bool frame, bool caption, bool sizeable, bool topmost);
// The stored styles of flags, as the classic style words.
void styles_of_flags(bool frame, bool caption, bool sizeable, bool topmost, uint32_t& style,
                     uint32_t& ex_style);

// The snapped outer rectangle for a drag of `edge` to `proposed`.
platform::Rect snap_sizing(int edge, const platform::Rect& proposed);
// The zoom that a client area of cw x ch snaps to while sizing.
double sizing_zoom(int cw, int ch);

// Title and status text: the elements' requests, applied by the painting
// pass. The title is set only when it differs; the status text is cut at
// its first carriage return and the bar is shown only for a non-empty text
// outside full screen.
void request_title(const Text& t);
void request_status(const Text& t);
void apply_pending_title();
void apply_pending_status();
void set_title(const Text& t);
void set_status_text(const Text& t);
void show_status_bar(bool shown);

// The window procedure's handlers, as the platform window reports. Focus,
// activation and keyboard and mouse messages go to the subsystems' window
// entries (frame/subsystems.h).
platform::WindowEvents window_events();

// Lets console mode show the window and read its caption.
void install_main_window_hooks();

}  // namespace zk::display
