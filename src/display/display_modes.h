// Full-screen display modes: the list of modes the screen offers, the
// request text W*H/D, the choice of a mode for a request and the order in
// which modes are tried. The real display mode is never changed: a chosen
// mode shows the main window over the whole screen with the scene zoomed as
// if the screen had the mode's size.
#pragma once

#include <string_view>
#include <vector>

namespace zk::display {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int depth = 0;
  bool operator==(const DisplayMode&) const = default;
};

// W*H/D (or WxH\D): sizes below 160 (widths) and 100 (heights) count tiles
// of 32 pixels, sizes are limited to 10000, depths round to 0, 8, 16, 24 or
// 32; a missing part is 0 (any).
DisplayMode parse_mode_request(std::string_view text);

// The screen's own size first, then the standard sizes that fit it, each at
// 8, 16, 24 and 32 bits; unusable and repeated modes dropped, at most 64,
// sorted by width, height and depth.
std::vector<DisplayMode> mode_list(int screen_width, int screen_height);
// Sorts and filters an enumeration of modes the same way.
std::vector<DisplayMode> usable_modes(const std::vector<DisplayMode>& enumerated);

// The index of the mode chosen for a request, or -1. `scene_width` and
// `scene_height` (pixels) stand for a request without a size.
int choose_mode(const std::vector<DisplayMode>& modes, DisplayMode request, int scene_width,
                int scene_height);

// The indexes in the order they are tried, starting at `chosen`.
std::vector<int> try_order(const std::vector<DisplayMode>& modes, int chosen);

}  // namespace zk::display
