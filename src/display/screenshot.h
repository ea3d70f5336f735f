// Screenshots: what the main window's client area shows, written as a PNG
// file. The zirko command asks for one before the run; it is taken when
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

// PNG files of 24-bit RGB rows, top to bottom.
bool write_png(const std::string& path, const std::string& rgb, int width, int height);
// Reads any PNG as 24-bit RGB rows (alpha dropped); false when it is not one.
bool read_png(const std::string& path, std::string& rgb, int& width, int& height);

}  // namespace zk::display
