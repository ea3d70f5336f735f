// Screenshots: what the main window's client area shows, written as a PNG
// file (pictures/png_file.h). The zirko command asks for one before the run; it is taken when
// the window closes at the end of the run, after the last repaint.
#pragma once

#include <string>
#include <vector>

namespace zk::display {

void request_screenshot(const std::string& path);
// Takes the requested screenshot now, if any; false when it could not be
// written (no window, or the file cannot be written).
bool take_requested_screenshot();
bool screenshot_failed();

// The zirko command reads a window's pixels only for a requested
// screenshot, and says so before the run; a main window created while no
// screenshot is requested is then told that its pixels go unread
// (platform::MainWindow::set_pixels_unread). Off unless set: tests read
// their windows' pixels directly.
void set_only_screenshots_read_pixels(bool on);
bool window_pixels_unread();

}  // namespace zk::display
