// A main window without a screen: the client area is an in-memory RGB
// framebuffer, the frame and the status bar have fixed sizes, and the
// user's actions (closing, dragging an edge, resizing) are simulated by
// calls, so the display subsystem can be tested without a desktop.
//
// Nobody looks at the framebuffer of a run without a screen except a
// screenshot or a test, so it is made only when read: the framebuffer is
// allocated at the first write that needs it, and presents through a
// palette keep their 8-bit pixels and the palette, converted to RGB when
// the framebuffer is read (grab, pixel) or written otherwise (fill, an RGB
// present, a present through another palette, a resize).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace zk::platform {

class HeadlessWindow : public MainWindow {
 public:
  // Sizes of the simulated frame (with a caption and a thick border, as a
  // window starts) and status bar.
  static constexpr FrameMargins kFrame{4, 23, 4, 4};
  // The simulated frame of a frame style: a thick border of 4 pixels when
  // sizeable, else 3; a caption without a border has an edge of 1; the
  // caption adds 19 to the top.
  static FrameMargins frame_of(bool caption, bool frame, bool sizeable);
  static constexpr int kStatusHeight = 20;

  explicit HeadlessWindow(const ScreenInfo& screen = ScreenInfo{});

  // The simulated screen of $ZIRKO_SCREEN: "WxH" (a screen of W x H
  // pixels), optionally "/D" (its depth), then ",refuse=WxH/D+WxH/D..."
  // (modes the simulated display refuses for full screen, D 0 for every
  // depth). Without it, or when it cannot be read, the default screen.
  static std::unique_ptr<HeadlessWindow> from_environment();

  bool create(const Rect& outer, const std::string& title) override;
  void show(SizeKind how) override;
  void hide() override { visible_ = false; }
  bool visible() const override { return visible_; }
  SizeKind state() const override { return state_; }
  void set_state(SizeKind kind) override;
  void raise_and_activate() override { ++activations_; }
  void set_title(const std::string& utf8) override { title_ = utf8; }
  void set_status(const std::string& utf8, bool shown) override;
  bool status_shown() const override { return status_shown_; }
  int status_height() const override { return kStatusHeight; }
  FrameMargins frame_margins() const override { return full_ ? FrameMargins{} : frame_; }
  void set_client_size(int width, int height) override;
  void client_size(int& width, int& height) const override;
  Rect outer_rect() const override { return outer_; }
  Rect normal_rect() const override { return normal_; }
  void set_outer_rect(const Rect& outer) override;
  void move(int x, int y) override;
  void present(const uint8_t* pixels, int width, int height, int stride,
               const Rgb* palette256, int x, int y) override;
  void present_rgb32(const uint8_t* pixels, int width, int height, int stride, int x,
                     int y) override;
  void fill(int x, int y, int width, int height, Rgb colour) override;
  bool grab(std::string& rgb, int& width, int& height) const override;
  void set_events(const WindowEvents& events) override { events_ = events; }
  ScreenInfo screen() const override { return screen_; }
  SystemColours system_colours() const override { return SystemColours{}; }
  void set_cursor(uintptr_t cursor) override { cursor_ = cursor; }
  uintptr_t cursor() const { return cursor_; }
  bool set_full_screen(bool on, int width, int height, int depth) override;
  bool full_screen() const override { return full_; }
  void set_frame_style(bool caption, bool frame, bool sizeable, bool topmost) override;
  bool topmost() const { return topmost_; }

  // Full-screen modes the simulated display refuses (depth 0: every depth),
  // and every mode asked for, refused or not, in order.
  struct Mode {
    int width, height, depth;
    friend bool operator==(const Mode&, const Mode&) = default;
  };
  void refuse_mode(Mode m) { refused_.push_back(m); }
  const std::vector<Mode>& full_screen_tries() const { return tries_; }
  // The user switches to another application (false) and back (true).
  void user_activate(bool active);

  // The user's side.
  void user_close();
  // Drags an edge so that the outer rectangle would become `proposed`; the
  // window takes what the sizing handler leaves of it.
  void user_drag(int edge, Rect proposed);
  void user_paint();

  const std::string& title() const { return title_; }
  const std::string& status() const { return status_; }
  int activations() const { return activations_; }
  int presents() const { return presents_; }
  // Unread: presents and fills are counted and dropped, and grab fails.
  void set_pixels_unread(bool unread) override { unread_ = unread; }
  bool pixels_unread() const override { return unread_; }
  Rgb pixel(int x, int y) const;

 private:
  void apply_outer(const Rect& outer, bool notify);
  void resize_buffer();
  // Converts the pending palette presents into the framebuffer.
  void settle() const;
  // The framebuffer, allocated (black) on first use.
  std::vector<uint8_t>& rgb() const;
  int client_w() const;
  int client_h() const;

  ScreenInfo screen_;
  WindowEvents events_;
  bool created_ = false;
  bool visible_ = false;
  bool shown_before_ = false;
  SizeKind state_ = SizeKind::Restored;
  Rect outer_, normal_;
  std::string title_, status_;
  bool status_shown_ = false;
  int activations_ = 0;
  int presents_ = 0;
  bool unread_ = false;
  uintptr_t cursor_ = 0;
  bool full_ = false;
  int full_w_ = 0, full_h_ = 0;
  FrameMargins frame_ = kFrame;
  bool topmost_ = false;
  std::vector<Mode> refused_, tries_;
  int fb_w_ = 0, fb_h_ = 0;
  mutable std::vector<uint8_t> fb_;  // RGB rows, top to bottom; empty: all black
  // Palette presents not yet in fb_: their pixels (fb_w_ * fb_h_ bytes),
  // the one palette they share, and their rectangles in order.
  mutable std::vector<uint8_t> indexed_;
  mutable std::array<Rgb, 256> pending_palette_{};
  mutable std::vector<Rect> pending_;
};

}  // namespace zk::platform
