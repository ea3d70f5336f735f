/*
 * Turns a mode request into numbers, builds the list of modes and picks from it, without keeping
 * state between calls. choose_mode() and try_order() return indexes into a list from
 * usable_modes() and depend on its sorting: the widest mode stands last, and the depths of one
 * size are neighbours in rising order.
 */
#include "display/display_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zk::display {

namespace {

// The number at the start of `s` (after spaces), or 0; "nan" counts as no
// number ("inf" is limited like any other large number).
double number_at(std::string_view s) {
  // strtod() needs a terminated string, which a view does not promise; 64 characters are enough
  // for a number.
  std::string t(s.substr(0, 64));
  const double v = std::strtod(t.c_str(), nullptr);
  return std::isnan(v) ? 0 : v;
}

int size_of(double v, double tiles_below) {
  v = std::fabs(v);
  // Small numbers count tiles: a width of 20 gives 640 pixels, while 640 stays 640. The limit
  // comes afterwards, so it also catches infinity before the conversion to int.
  if (v < tiles_below) v *= 32;
  if (v > 10000) v = 10000;
  return int(std::nearbyint(v));
}

std::string_view after(std::string_view text, char a, char b) {
  size_t p = text.find(a);
  if (p == std::string_view::npos) p = text.find(b);
  // A view with null data means that there is no separator. With a separator at the very end the
  // view is empty but its data is not null, and callers test data() to tell the two apart.
  if (p == std::string_view::npos) return {};
  return text.substr(p + 1);
}

}  // namespace

DisplayMode parse_mode_request(std::string_view text) {
  DisplayMode m;
  m.width = size_of(number_at(text), 160);
  const std::string_view h = after(text, '*', 'x');
  m.height = h.data() ? size_of(number_at(h), 100) : 0;
  const std::string_view d = after(text, '/', '\\');
  if (d.data()) {
    const double v = std::fabs(number_at(d));
    // Rounds to the nearest multiple of 8: 15 gives 19 / 8 * 8 = 16. The cap at 1e6 keeps the
    // conversion to int in range.
    int depth = int(std::min(v + 4, 1e6)) / 8 * 8;
    if (depth > 24 && depth != 32) depth = 32;
    m.depth = depth;
  }
  return m;
}

std::vector<DisplayMode> usable_modes(const std::vector<DisplayMode>& enumerated) {
  std::vector<DisplayMode> list;
  for (const DisplayMode& m : enumerated) {
    // The limit applies in the order given, before sorting, so the earliest entries survive.
    if (list.size() == 64) break;
    if (m.width <= 159 || m.width > 10000 || m.height <= 99 || m.height > 10000) continue;
    if (m.depth != 8 && m.depth != 16 && m.depth != 24 && m.depth != 32) continue;
    if (std::find(list.begin(), list.end(), m) != list.end()) continue;
    list.push_back(m);
  }
  std::sort(list.begin(), list.end(), [](const DisplayMode& a, const DisplayMode& b) {
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.depth < b.depth;
  });
  return list;
}

std::vector<DisplayMode> mode_list(int screen_width, int screen_height) {
  static const int kSizes[][2] = {{320, 200}, {320, 240}, {400, 300}, {512, 384},  {640, 400},
                                  {640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 720},
                                  {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080}, {1920, 1200},
                                  {2560, 1440}, {3840, 2160}};
  static const int kDepths[] = {8, 16, 24, 32};
  std::vector<DisplayMode> all;
  // The screen's own size goes in first because the table can overrun the limit: 18 sizes at 4
  // depths make 72 entries, and only 64 are kept.
  for (int d : kDepths) all.push_back({screen_width, screen_height, d});
  for (const auto& s : kSizes) {
    if (s[0] > screen_width || s[1] > screen_height) continue;
    for (int d : kDepths) all.push_back({s[0], s[1], d});
  }
  return usable_modes(all);
}

int choose_mode(const std::vector<DisplayMode>& modes, DisplayMode request, int scene_width, int scene_height) {
  if (modes.empty()) return -1;
  int w = request.width, h = request.height;
  if (w == 0 && h == 0) {
    w = scene_width;
    h = scene_height;
  } else if (w == 0) {
    // A missing side follows the scene's proportions: height 480 with a 640 x 320 scene asks for
    // width 960.
    w = scene_height > 0 ? h * scene_width / scene_height : 0;
  } else if (h == 0) {
    h = scene_width > 0 ? w * scene_height / scene_width : 0;
  }
  // A request larger than the last mode is cut to it, so that something can still match.
  const DisplayMode& widest = modes.back();
  w = std::min(w, widest.width);
  h = std::min(h, widest.height);
  // The first pass insists on the requested depth, the second takes any. A request without a depth
  // is settled in the first pass.
  for (int depth : {request.depth, 0}) {
    int best = -1;
    long best_score = 1000000;
    for (int i = int(modes.size()) - 1; i >= 0; --i) {
      const DisplayMode& m = modes[size_t(i)];
      if (m.width < w || m.height < h || (depth != 0 && m.depth != depth)) continue;
      // The score is the surplus in pixels: 800 x 600 for a request of 700 x 500 scores 200. With
      // any depth allowed, the small addition favours 32 bits among modes of equal size.
      long score = long(m.width - w) + (m.height - h);
      if (depth == 0) score += m.depth == 8 ? 3 : m.depth == 16 ? 2 : m.depth == 24 ? 1 : 0;
      if (score < best_score) {
        best_score = score;
        best = i;
      }
    }
    if (best >= 0 || depth == 0) return best;
  }
  return -1;
}

std::vector<int> try_order(const std::vector<DisplayMode>& modes, int chosen) {
  std::vector<int> order;
  if (chosen < 0 || chosen >= int(modes.size())) return order;
  int last = chosen;
  order.push_back(chosen);
  // Goes up through the deeper modes of the same size, then counts down to index 0; larger sizes
  // are not tried.
  while (last + 1 < int(modes.size()) && modes[size_t(last + 1)].width == modes[size_t(chosen)].width &&
         modes[size_t(last + 1)].height == modes[size_t(chosen)].height) {
    order.push_back(++last);
  }
  for (int i = last - 1; i >= 0; --i) order.push_back(i);
  return order;
}

}  // namespace zk::display
