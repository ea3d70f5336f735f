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

}  // namespace zk::display
