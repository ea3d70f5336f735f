/*
 * Holds at most one pending screenshot path, which taking the screenshot uses up by grabbing the
 * main window and writing a PNG; an empty path means that nothing is pending.
 */
#include "display/screenshot.h"

#include <cstdio>
#include <memory>

#include "pictures/png_file.h"
#include "platform/window.h"

namespace zk::display {

namespace {

std::string g_path;
bool g_failed = false;
bool g_only_screenshots = false;

}  // namespace

void request_screenshot(const std::string& path) {
  g_path = path;
  g_failed = false;
}

bool screenshot_failed() { return g_failed; }

void set_only_screenshots_read_pixels(bool on) { g_only_screenshots = on; }

bool window_pixels_unread() { return g_only_screenshots && g_path.empty(); }

bool take_requested_screenshot() {
  if (g_path.empty()) return true;
  const std::string path = std::move(g_path);
  // Moving leaves the string's contents unspecified, so it is emptied explicitly; a failed attempt
  // is therefore not repeated.
  g_path.clear();
  std::string rgb;
  int w = 0, h = 0;
  platform::MainWindow* win = platform::main_window();
  const bool ok = win && win->grab(rgb, w, h) && write_png(path, rgb, w, h);
  g_failed = !ok;
  if (!ok) std::fprintf(stderr, "zirko: cannot write the screenshot '%s'\n", path.c_str());
  return ok;
}

}  // namespace zk::display
