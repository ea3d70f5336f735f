// The main window as the display subsystem sees it: a frame with a title,
// a status bar and a client area into which the runtime copies its scene,
// already scaled, as 8-bit pixels in a 256-entry palette. A real backend
// (Qt) and a headless one (an in-memory framebuffer for tests) implement it.
//
// Coordinates are screen pixels with y growing downwards; the client area
// never includes the status bar.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zk::platform {

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// What the frame adds around the client area (title bar, borders).
struct FrameMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct ScreenInfo {
  int full_client_width = 1280;   // the largest client area of a maximised window
  int full_client_height = 960;
  int screen_width = 1280;
  int screen_height = 1024;
  int bits_per_pixel = 32;
  // The work area (the screen without panels), on which new windows centre.
  int work_x = 0, work_y = 0;
  int work_width = 1280, work_height = 1024;
};

// The desktop's colours for windows and controls.
struct SystemColours {
  Rgb button_text{0, 0, 0};
  Rgb button_face{212, 208, 200};
  Rgb window_text{0, 0, 0};
  Rgb window{255, 255, 255};
  Rgb highlight_text{255, 255, 255};
  Rgb highlight{10, 36, 106};
};

enum class SizeKind { Restored, Minimised, Maximised };

// The edge the user drags, numbered as the sizing message numbers them.
enum SizingEdge : int {
  kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 3, kEdgeTopLeft = 4,
  kEdgeTopRight = 5, kEdgeBottom = 6, kEdgeBottomLeft = 7, kEdgeBottomRight = 8,
};

// One keyboard or mouse message before it is dispatched, for the input
// filter. Key codes are virtual-key codes; positions are client pixels.
struct InputEvent {
  enum Kind { KeyDown, KeyUp, Char, MouseMove, ButtonDown, ButtonUp, DoubleClick } kind = KeyDown;
  int key = 0;         // virtual-key code (keys), Unicode character (Char)
  int scan_code = 0;
  bool extended = false;
  bool system = false;  // with Alt held
  int x = 0, y = 0;
  bool left = false, right = false;  // buttons held (mouse), or the button concerned
  // Mouse messages outside every client area (a window's frame and
  // caption): x and y are on the screen.
  bool non_client = false;
};

// What happens to the window, as the runtime's window procedure needs it
// (each does nothing until the runtime sets its handlers).
struct WindowEvents {
  void (*moved)(int x, int y) = [](int, int) {};
  void (*resized)(int client_width, int client_height, SizeKind kind) = [](int, int, SizeKind) {};
  void (*focus)(bool gained) = [](bool) {};
  void (*activated)(bool active) = [](bool) {};
  void (*paint)() = [] {};            // the client area must be drawn again
  void (*close_requested)() = [] {};  // the close button
  void (*display_changed)() = [] {};
  // The user drags `edge`; the handler may change the proposed outer
  // rectangle, which the window then takes.
  void (*sizing)(int edge, Rect& outer) = [](int, Rect&) {};
  // Keyboard and mouse messages before dispatch; true swallows one.
  bool (*input)(const InputEvent& event) = [](const InputEvent&) { return false; };
};

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Creates the window (not yet shown); false when that fails. The
  // rectangle is the outer one (frame and status bar included).
  virtual bool create(const Rect& outer, const std::string& title) = 0;
  // Shows the window normally and gives it the focus.
  virtual void show(SizeKind how = SizeKind::Restored) = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  virtual SizeKind state() const = 0;
  virtual void set_state(SizeKind kind) = 0;  // minimise, maximise or restore
  virtual void raise_and_activate() = 0;
  virtual void set_title(const std::string& utf8) = 0;
  // Sets the status bar's text and shows or hides the bar; the window's
  // outer height changes so that the client area keeps its size.
  virtual void set_status(const std::string& utf8, bool shown) = 0;
  virtual bool status_shown() const = 0;
  virtual int status_height() const = 0;  // the bar's height, shown or not
  virtual FrameMargins frame_margins() const = 0;
  virtual void set_client_size(int width, int height) = 0;
  virtual void client_size(int& width, int& height) const = 0;
  virtual Rect outer_rect() const = 0;
  // The rectangle the window has while neither minimised nor maximised.
  virtual Rect normal_rect() const = 0;
  virtual void set_outer_rect(const Rect& outer) = 0;
  virtual void move(int x, int y) = 0;
  // Copies a rectangle of an 8-bit image (rows top to bottom, `stride`
  // bytes apart) to the client area at (x, y), through the palette.
  virtual void present(const uint8_t* pixels, int width, int height, int stride,
                       const Rgb* palette256, int x, int y) = 0;
  // Copies a rectangle of 32-bit pixels (blue, green, red, unused; rows top
  // to bottom) to the client area at (x, y): the half-size averaged scene.
  virtual void present_rgb32(const uint8_t* pixels, int width, int height, int stride,
                             int x, int y) = 0;
  // Fills a rectangle of the client area with one colour (the bands around
  // the scene).
  virtual void fill(int x, int y, int width, int height, Rgb colour) = 0;
  // What the client area shows now, as 24-bit RGB rows top to bottom.
  virtual bool grab(std::string& rgb, int& width, int& height) const = 0;
  // A window whose pixels nobody reads back may drop what it is given
  // (a headless window of a run that takes no screenshot); the painting
  // then spares itself the copies it would make for it. Windows that show
  // their pixels to a user keep them whatever is asked.
  virtual void set_pixels_unread(bool unread) { (void)unread; }
  virtual bool pixels_unread() const { return false; }
  virtual void set_events(const WindowEvents& events) = 0;
  virtual ScreenInfo screen() const = 0;
  virtual SystemColours system_colours() const = 0;

  // Mouse cursor and keyboard. The cursor over the client area is a handle
  // of the system image maker (0: the window's own arrow).
  virtual void set_cursor(uintptr_t cursor) { (void)cursor; }
  // The mouse in client coordinates; false when the platform cannot tell.
  virtual bool cursor_position(int& x, int& y) const {
    (void)x, (void)y;
    return false;
  }
  virtual void set_cursor_position(int x, int y) { (void)x, (void)y; }
  // A lock key's state (virtual-key codes 20, 45, 144, 145); false when the
  // platform can neither tell nor set it.
  virtual bool read_lock(int vk, bool& on) const {
    (void)vk, (void)on;
    return false;
  }
  virtual bool set_lock(int vk, bool on) {
    (void)vk, (void)on;
    return false;
  }
  // A person can type and click in this window (not a headless one).
  virtual bool interactive() const { return false; }

  // Full screen without touching the display's real mode: on, the window
  // loses its frame, stays above other windows and covers the whole
  // screen, and its client area becomes width x height pixels (the mode
  // asked for), which the window stretches over the screen keeping its
  // shape; mouse positions come back in those pixels. Off gives the frame
  // and flags back (the caller then places the window). On again while on
  // changes the size, or shows a minimised window again. False when the
  // window cannot show that mode (it then stays as it was).
  virtual bool set_full_screen(bool on, int width, int height, int depth) {
    (void)on, (void)width, (void)height, (void)depth;
    return false;
  }
  virtual bool full_screen() const { return false; }
  // The frame the window's flags ask for while windowed: a title bar
  // (caption), a border (frame, thick when sizeable; without a frame a
  // caption has a thin edge of its own), and whether the window stays above
  // the others (topmost). A windowed window takes it at once and keeps its
  // client size; the caller then places it. A full-screen window keeps it
  // for when it leaves full screen.
  virtual void set_frame_style(bool caption, bool frame, bool sizeable, bool topmost) {
    (void)caption, (void)frame, (void)sizeable, (void)topmost;
  }
  // The handle other programs and libraries know the window by (the X11
  // window id), 0 when there is none.
  virtual uint64_t native_handle() const { return 0; }
};

// A new main window of the installed backend (platform/backend.h).
std::unique_ptr<MainWindow> make_main_window();

// The current main window (null before it is made and after it is closed).
MainWindow* main_window();
void set_main_window(std::unique_ptr<MainWindow> window);

}  // namespace zk::platform
