// The main window as the display subsystem sees it: a frame with a title,
// a status bar and a client area into which the runtime copies its scene,
// already scaled, as 8-bit pixels in a 256-entry palette. A real backend
// (Qt) and a headless one (an in-memory framebuffer for tests) implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zk::platform {

struct Rgb {
  uint8_t r, g, b;
};

struct ScreenInfo {
  int full_client_width = 1280;   // the largest client area of a maximised window
  int full_client_height = 960;
  int screen_width = 1280;
  int screen_height = 1024;
  int bits_per_pixel = 32;
};

// What happens to the window, as the runtime's window procedure needs it.
struct WindowEvents {
  void (*moved)(int x, int y) = nullptr;
  void (*resized)(int client_width, int client_height) = nullptr;
  void (*focus)(bool gained) = nullptr;
  void (*activated)(bool active) = nullptr;
  void (*paint)() = nullptr;          // the client area must be drawn again
  void (*close_requested)() = nullptr;  // the close button
};

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Creates the window (not yet shown); false when that fails.
  virtual bool create(int x, int y, int client_width, int client_height) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  virtual void set_title(const std::string& utf8) = 0;
  virtual void set_status(const std::string& utf8, bool shown) = 0;
  virtual int status_height() const = 0;
  virtual void set_client_size(int width, int height) = 0;
  virtual void client_size(int& width, int& height) const = 0;
  virtual void move(int x, int y) = 0;
  // Copies a rectangle of an 8-bit image (rows top to bottom, `stride`
  // bytes apart) to the client area at (x, y), through the palette.
  virtual void present(const uint8_t* pixels, int width, int height, int stride,
                       const Rgb* palette256, int x, int y) = 0;
  // Fills a rectangle of the client area with one colour (the bands around
  // the scene).
  virtual void fill(int x, int y, int width, int height, Rgb colour) = 0;
  // What the client area shows now, as 24-bit RGB rows top to bottom.
  virtual bool grab(std::string& rgb, int& width, int& height) const = 0;
  virtual void set_events(const WindowEvents& events) = 0;
  virtual ScreenInfo screen() const = 0;
};

}  // namespace zk::platform
