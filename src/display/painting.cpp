#include "display/painting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "display/main_window.h"
#include "frame/colour_tables.h"
#include "frame/run_loop.h"
#include "interp/exec.h"
#include "interp/variables.h"
#include "system/console.h"

namespace zk::display {

namespace {

PaintEnvironment g_env;
Layout g_layout;

platform::MainWindow* window() { return g_env.window(); }

const platform::Rgb* screen_palette() {
  static platform::Rgb pal[256];
  static bool built = false;
  if (!built) {
    const auto& p = colour_tables().palette;
    for (int i = 0; i < 256; ++i) pal[i] = {p[size_t(i)].r, p[size_t(i)].g, p[size_t(i)].b};
    built = true;
  }
  return pal;
}

void scene_area(int& cw, int& ch) { g_env.scene_area(cw, ch); }

void ensure_scene() {
  if (scene().width == 0) set_up_scene();
}

// Pieces of r that lie outside every rectangle of `avoid`.
void cut(const WindowRect& r, const std::vector<WindowRect>& avoid, size_t from,
         std::vector<WindowRect>& out) {
  if (r.w <= 0 || r.h <= 0) return;
  for (size_t i = from; i < avoid.size(); ++i) {
    const WindowRect& a = avoid[i];
    const int x0 = std::max(r.x, a.x), x1 = std::min(r.x + r.w, a.x + a.w);
    const int y0 = std::max(r.y, a.y), y1 = std::min(r.y + r.h, a.y + a.h);
    if (x0 >= x1 || y0 >= y1) continue;
    cut({r.x, r.y, r.w, y0 - r.y}, avoid, i + 1, out);                  // above
    cut({r.x, y1, r.w, r.y + r.h - y1}, avoid, i + 1, out);             // below
    cut({r.x, y0, x0 - r.x, y1 - y0}, avoid, i + 1, out);               // left
    cut({x1, y0, r.x + r.w - x1, y1 - y0}, avoid, i + 1, out);          // right
    return;
  }
  out.push_back(r);
}

std::vector<WindowRect> avoided() {
  std::vector<WindowRect> a;
  g_env.avoid(a);
  g_env.avoid_3d(a);
  return a;
}

// Sends the part (x, y, w, h) of an 8-bit top-down image at `pixels` to the
// window at (wx, wy), leaving out the avoided rectangles.
void send8(const uint8_t* pixels, int stride, int wx, int wy, int w, int h,
           const std::vector<WindowRect>& avoid) {
  std::vector<WindowRect> pieces;
  cut({wx, wy, w, h}, avoid, 0, pieces);
  for (const WindowRect& p : pieces) {
    const uint8_t* at = pixels + size_t(p.y - wy) * size_t(stride) + size_t(p.x - wx);
    window()->present(at, p.w, p.h, stride, screen_palette(), p.x, p.y);
  }
}

void send32(const uint8_t* pixels, int stride, int wx, int wy, int w, int h,
            const std::vector<WindowRect>& avoid) {
  std::vector<WindowRect> pieces;
  cut({wx, wy, w, h}, avoid, 0, pieces);
  for (const WindowRect& p : pieces) {
    const uint8_t* at = pixels + size_t(p.y - wy) * size_t(stride) + size_t(p.x - wx) * 4;
    window()->present_rgb32(at, p.w, p.h, stride, p.x, p.y);
  }
}

// The palette's channel sums of two pixels side by side, indexed by the two
// palette indices as the 16-bit word they form in memory (the sum does not
// depend on which of them is the low byte): blue in bits 0-9, green 10-19,
// red 20-29, so that one addition of two entries sums all three channels of
// four pixels (at most 4 x 255, which fits in 10 bits).
const uint32_t* pair_sums() {
  static const std::vector<uint32_t> table = [] {
    const auto& pal = colour_tables().palette;
    uint32_t one[256];
    for (int i = 0; i < 256; ++i)
      one[i] = uint32_t(pal[size_t(i)].b) | uint32_t(pal[size_t(i)].g) << 10 |
               uint32_t(pal[size_t(i)].r) << 20;
    std::vector<uint32_t> t(65536);
    for (size_t i = 0; i < t.size(); ++i) t[i] = one[i & 255] + one[i >> 8];
    return t;
  }();
  return table.data();
}

uint32_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A sum of four pixels from pair_sums as the 32-bit pixel (blue, green, red,
// 0) of their averages: each 10-bit sum divided by 4 and moved down into its
// byte.
uint32_t average_of(uint32_t sum) {
  return (sum >> 2 & 0xFFu) | (sum >> 4 & 0xFF00u) | (sum >> 6 & 0xFF0000u);
}

// One window row of the half-size copy: each 32-bit pixel is the
// per-channel average, rounded down, of the pixel pairs at 2x and 2x + 1 of
// `up` and `down`.
void average_row(const uint32_t* pairs, const uint8_t* up, const uint8_t* down, uint8_t* out,
                 int w) {
  int x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Two window pixels from one 4-byte word of each row (the first pair in
    // the low half), their sums side by side in one 64-bit word so that the
    // averages of both are taken at once.
    for (; x + 2 <= w; x += 2) {
      const uint32_t u = load32(up + 2 * size_t(x)), d = load32(down + 2 * size_t(x));
      const uint64_t sums = uint64_t(pairs[u & 0xFFFF] + pairs[d & 0xFFFF]) |
                            uint64_t(pairs[u >> 16] + pairs[d >> 16]) << 32;
      const uint64_t two = (sums >> 2 & 0x000000FF000000FFu) | (sums >> 4 & 0x0000FF000000FF00u) |
                           (sums >> 6 & 0x00FF000000FF0000u);
      std::memcpy(out + 4 * size_t(x), &two, 8);
    }
  }
  for (; x < w; ++x) {
    const size_t c = 2 * size_t(x);
    const uint32_t px = average_of(pairs[load16(up + c)] + pairs[load16(down + c)]);
    out[4 * x] = uint8_t(px);
    out[4 * x + 1] = uint8_t(px >> 8);
    out[4 * x + 2] = uint8_t(px >> 16);
    out[4 * x + 3] = 0;
  }
}

}  // namespace

PaintEnvironment& paint_environment() { return g_env; }
const Layout& layout_state() { return g_layout; }

double zoom_for(int cw, int ch, int scene_w, int scene_h, bool full_screen) {
  if (scene_w <= 0 || scene_h <= 0) return 1.0;
  double z = std::min(double(cw + 4) / scene_w, double(ch + 4) / scene_h);
  const double step = full_screen ? 4.0 : 32.0;
  z = std::trunc(z * step) / step;
  return z < 1.0 / 32 ? 1.0 / 32 : z;
}

void rebuild_maps() {
  const Scene& s = scene();
  Layout& l = g_layout;
  if (s.width == l.built_w && s.height == l.built_h && l.scaled_w == l.built_sw &&
      l.scaled_h == l.built_sh)
    return;
  l.built_w = s.width;
  l.built_h = s.height;
  l.built_sw = l.scaled_w;
  l.built_sh = l.scaled_h;
  l.scaled = l.scaled_w != s.width || l.scaled_h != s.height;
  l.half = 2 * l.scaled_w == s.width && 2 * l.scaled_h == s.height;
  l.forward_col.resize(size_t(s.width));
  l.forward_row.resize(size_t(s.height));
  for (int i = 0; i < s.width; ++i)
    l.forward_col[size_t(i)] = std::min(int(std::trunc(i * l.zoom)), l.scaled_w - 1);
  for (int i = 0; i < s.height; ++i)
    l.forward_row[size_t(i)] = std::min(int(std::trunc(i * l.zoom)), l.scaled_h - 1);
  l.source_col.resize(size_t(l.scaled_w));
  for (int j = 0; j < l.scaled_w; ++j)
    l.source_col[size_t(j)] = std::min(int(std::trunc(j / l.zoom)), s.width - 1);
  l.source_row_offset.resize(size_t(l.scaled_h));
  for (int j = 0; j < l.scaled_h; ++j)
    l.source_row_offset[size_t(j)] =
        (s.height - 1 - std::min(int(std::trunc(j / l.zoom)), s.height - 1)) * s.stride;
}

void layout() {
  ensure_scene();
  Scene& s = scene();
  Layout& l = g_layout;
  int cw, ch;
  scene_area(cw, ch);
  l.zoom = zoom_for(cw, ch, s.width, s.height, g_env.full_screen());
  if (g_env.windowed_plain() && !g_env.full_screen()) g_env.store_windowed_zoom(l.zoom);
  l.scaled_w = int(std::lround(s.width * l.zoom));
  l.scaled_h = int(std::lround(s.height * l.zoom));
  if (l.scaled_w < 1) l.scaled_w = 1;
  if (l.scaled_h < 1) l.scaled_h = 1;
  l.scaled_stride = (l.scaled_w + 3) / 4 * 4;
  s.offset_x = (cw - l.scaled_w) / 2;
  s.offset_y = (ch - l.scaled_h) / 2;
  rebuild_maps();
  repaint_window();
}

void copy_to_window() {
  Scene& s = scene();
  Layout& l = g_layout;
  ChangedRect c = s.changed;
  if (c.empty() || !window()) return;
  if (g_env.dialog_mode() && !g_env.dialog_graphic()) return;
  if (g_env.covered_by_3d()) return;
  rebuild_maps();
  // Nothing reads this window's pixels back: nothing to convert for it.
  if (window()->pixels_unread()) {
    changed_empty();
    return;
  }
  ensure_composite();
  // Unscaled copies go through the buffer too, turned top-down. It is
  // made at the first copy, so that a window that drops its pixels never
  // has one.
  {
    size_t need = size_t(std::max(l.scaled_stride, s.stride)) * size_t(std::max(l.scaled_h, s.height));
    if (l.half) need = std::max(need, size_t(l.scaled_stride) * size_t(l.scaled_h) * 4);
    if (l.buffer.size() < need) l.buffer.resize(need);
  }
  c.left = std::max(c.left, 0);
  c.top = std::max(c.top, 0);
  c.right = std::min(c.right, s.width);
  c.bottom = std::min(c.bottom, s.height);
  const std::vector<WindowRect> avoid = avoided();
  if (!l.scaled) {
    const int w = c.right - c.left, h = c.bottom - c.top;
    if (w > 0 && h > 0) {
      for (int y = 0; y < h; ++y) {
        const uint8_t* src = s.composite.data() + size_t(s.height - 1 - (c.top + y)) * size_t(s.stride) +
                             size_t(c.left);
        std::memcpy(l.buffer.data() + size_t(y) * size_t(s.stride), src, size_t(w));
      }
      send8(l.buffer.data(), s.stride, s.offset_x + c.left, s.offset_y + c.top, w, h, avoid);
    }
  } else {
    const int left = c.left > 0 ? l.forward_col[size_t(c.left - 1)] : 0;
    const int right = c.right < s.width ? l.forward_col[size_t(c.right)] + 1 : l.scaled_w;
    const int top = c.top > 0 ? l.forward_row[size_t(c.top - 1)] : 0;
    const int bottom = c.bottom < s.height ? l.forward_row[size_t(c.bottom)] + 1 : l.scaled_h;
    const int w = std::min(right, l.scaled_w) - left, h = std::min(bottom, l.scaled_h) - top;
    if (w > 0 && h > 0) {
      const uint8_t* comp = s.composite.data();
      if (l.half) {
        // Half size means the zoom is exactly 1/2 (W and H are whole tiles
        // and the zoom a multiple of 1/32 or 1/4), so window column j shows
        // scene columns 2j and 2j + 1, and window row j the buffer row at
        // its offset and the one below it, which always exist.
        const uint32_t* pairs = pair_sums();
        const int stride = l.scaled_stride * 4;
        for (int y = 0; y < h; ++y) {
          const size_t row = size_t(l.source_row_offset[size_t(top + y)]);
          const uint8_t* up = comp + row + size_t(2 * left);
          const uint8_t* down = up - size_t(s.stride);
          average_row(pairs, up, down, l.buffer.data() + size_t(y) * size_t(stride), w);
        }
        send32(l.buffer.data(), stride, s.offset_x + left, s.offset_y + top, w, h, avoid);
      } else {
        const int* rows = l.source_row_offset.data() + top;
        const int* cols = l.source_col.data() + left;
        for (int y = 0; y < h; ++y) {
          uint8_t* o = l.buffer.data() + size_t(y) * size_t(l.scaled_stride);
          // Above zoom 1 neighbouring window rows show the same scene row.
          if (y > 0 && rows[y] == rows[y - 1]) {
            std::memcpy(o, o - l.scaled_stride, size_t(w));
            continue;
          }
          const uint8_t* src = comp + rows[y];
          for (int x = 0; x < w; ++x) o[x] = src[cols[x]];
        }
        send8(l.buffer.data(), l.scaled_stride, s.offset_x + left, s.offset_y + top, w, h, avoid);
      }
    }
  }
  changed_empty();
}

void repaint_scene() {
  ensure_scene();
  if (g_env.console_in_use()) {
    g_env.apply_pending_title();
    interp::g.display_countdown = 4;
    return;
  }
  if (!g_env.shown()) {
    g_env.show();
    return;
  }
  // Only the window shows the composite buffer: while its pixels go unread
  // the dirty tiles wait (marked as they are) for a window that shows them.
  const bool unread = window() && window()->pixels_unread();
  if ((!g_env.dialog_mode() || g_env.dialog_graphic()) && !unread) compose();
  g_env.apply_pending_title();
  g_env.apply_pending_status();
  copy_to_window();
  interp::g.display_countdown = 4;
}

void repaint_window() {
  ensure_scene();
  if (!g_env.shown() || !window()) return;
  if (g_env.window_repaint_blocked()) return;
  const Scene& s = scene();
  const Layout& l = g_layout;
  const bool dialog = g_env.dialog_mode();
  const bool graphic = g_env.dialog_graphic();
  platform::Rgb brush{0, 0, 0};
  if (!(g_env.full_screen() && !dialog)) brush = g_env.background();
  int cw, ch;
  window()->client_size(cw, ch);
  int sw, sh;
  scene_area(sw, sh);
  std::vector<WindowRect> areas;
  if (dialog && !graphic) {
    areas.push_back({0, 0, cw, ch});
  } else {
    const int x0 = std::max(s.offset_x, 0), y0 = std::max(s.offset_y, 0);
    const int x1 = std::min(s.offset_x + l.scaled_w, sw), y1 = std::min(s.offset_y + l.scaled_h, sh);
    areas.push_back({0, 0, sw, y0});             // above
    areas.push_back({0, y1, sw, sh - y1});       // below
    areas.push_back({0, y0, x0, y1 - y0});       // left
    areas.push_back({x1, y0, sw - x1, y1 - y0}); // right
    if (dialog) g_env.group_boxes(areas);
  }
  const std::vector<WindowRect> avoid = avoided();
  for (const WindowRect& a : areas) {
    std::vector<WindowRect> pieces;
    cut(a, avoid, 0, pieces);
    for (const WindowRect& p : pieces) window()->fill(p.x, p.y, p.w, p.h, brush);
  }
  changed_whole();
  repaint_scene();
}

void background_map_replaced() {
  const int old_w = scene().width, old_h = scene().height;
  background_map().make_unique();
  set_up_scene();
  const Scene& s = scene();
  if (s.width != old_w || s.height != old_h) g_env.scene_size_changed(s.width, s.height);
  changed_whole();
  mark_all_dirty();
  layout();
}

void reset_painting() {
  g_env = PaintEnvironment{};
  g_layout = Layout{};
  paint_hooks() = PaintHooks{};
  interp::background_map_assigned = [] {};
}

void install_painting_hooks() {
  interp::background_map_assigned = background_map_replaced;
  PaintHooks& h = paint_hooks();
  h.layout = layout;
  h.repaint_window = repaint_window;
  h.mark_all_dirty = [] {
    ensure_scene();
    mark_all_dirty();
  };
  // Only the main window's entries: the window table and the 3D view hang
  // in their own (avoid, group_boxes, covered_by_3d) before or after.
  PaintEnvironment& e = g_env;
  e.shown = [] { return window_globals().shown; };
  e.show = [] { show_main_window(); };
  e.console_in_use = console_mode;
  e.dialog_mode = [] { return window_globals().dialog_mode; };
  e.dialog_graphic = [] { return window_globals().dialog_graphic; };
  e.full_screen = [] { return window_globals().full_screen; };
  e.windowed_plain = [] {
    const WindowGlobals& g = window_globals();
    return !g.minimised && !g.maximised && !g.full_screen;
  };
  e.store_windowed_zoom = [](double z) { window_globals().windowed_zoom = z; };
  e.apply_pending_title = apply_pending_title;
  e.apply_pending_status = apply_pending_status;
  e.background = [] { return window_globals().colours.button_face; };
  e.scene_size_changed = scene_size_changed;
}

}  // namespace zk::display
