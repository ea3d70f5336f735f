// Drawing elements: shapes, fills and copies of background pictures into
// the scene's graphics layer, the colour values, and the elements that
// read the graphics layer back. Positions are cells (32 pixels), y up.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "compiler/routines.h"
#include "display/scene.h"
#include "frame/colour_tables.h"
#include "interp/exec.h"
#include "pictures/colour_number.h"
#include "pictures/drawing.h"
#include "pictures/drawing_state.h"
#include "pictures/picture_codec.h"
#include "display/painting.h"
#include "platform/backend.h"
#include <vector>

namespace zk {

namespace {

using interp::run_hold;
using interp::run_num;

// A position in cells as pixels: nearest(32 x cells), kept within +-2^40
// (far outside any scene, and safe for the arithmetic of every shape).
// NaN gives `bad`.
int64_t pixel(long double cells, bool& bad) {
  // 1.5 cells become 48 pixels. Infinities pass the NaN test and are clamped below.
  const double v = std::nearbyint(32 * double(cells));
  if (std::isnan(v)) {
    bad = true;
    return 0;
  }
  constexpr double kFar = 1099511627776.0;
  return int64_t(std::clamp(v, -kFar, kFar));
}

int pen_width(long double v) {
  const double w = std::nearbyint(double(v));
  // Written as a negated comparison so that NaN also gives 0, a width at which the pen routines
  // draw nothing.
  if (!(w > 0)) return 0;
  return int(std::min(w, double(kMaxPenWidth)));
}

// Each run_num call takes the next operand, so the order of the calls is the order of the
// command's operands.
uint8_t colour_operand() { return colour_index(run_num()); }

// Reads n positions (cells) into pixels; false when one is NaN.
template <size_t N>
bool positions(int64_t (&out)[N]) {
  bool bad = false;
  // Goes on reading after a NaN, so all N operands are consumed before the command gives up.
  for (size_t i = 0; i < N; ++i) out[i] = pixel(run_num(), bad);
  return !bad;
}

// The canvas for one command, with an empty touched box. A width of 0 means the scene is not set
// up yet; that must happen before its pixels and size are read.
Canvas graphics_canvas() {
  display::Scene& s = display::scene();
  if (s.width == 0) display::set_up_scene();
  return Canvas(display::graphics_pixels(), s.width, s.height, s.stride);
}

// Marks what a command drew.
void done(const Canvas& c) {
  // Nothing is marked when the shape was clipped away entirely.
  if (c.touched()) display::mark_pixels_dirty(c.min_x, c.min_y, c.max_x, c.max_y);
}

// The pattern of the drawing commands: read the operands in order, stop on a NaN position, draw on
// a fresh canvas, then mark the touched box.
void point_routine() {
  const uint8_t colour = colour_operand();
  const int w = pen_width(run_num());
  int64_t p[2];
  if (!positions(p)) return;
  Canvas c = graphics_canvas();
  pen_dot(c, p[0], p[1], w, colour);
  done(c);
}

void line_routine() {
  const uint8_t colour = colour_operand();
  const int w = pen_width(run_num());
  int64_t p[4];
  if (!positions(p)) return;
  Canvas c = graphics_canvas();
  thick_line(c, p[0], p[1], p[2], p[3], w, colour);
  done(c);
}

void box_routine() {
  const uint8_t colour = colour_operand();
  const int w = pen_width(run_num());
  int64_t p[4];
  if (!positions(p)) return;
  Canvas c = graphics_canvas();
  box_outline(c, p[0], p[1], p[2], p[3], w, colour);
  done(c);
}

void box_fill_routine() {
  const uint8_t colour = colour_operand();
  int64_t p[4];
  if (!positions(p)) return;
  Canvas c = graphics_canvas();
  box_filled(c, p[0], p[1], p[2], p[3], colour);
  done(c);
}

void fill_routine() {
  const uint8_t colour = colour_operand();
  int64_t p[2];
  if (!positions(p)) return;
  Canvas c = graphics_canvas();
  flood_fill(c, p[0], p[1], colour);
  done(c);
}

void circle_routine() {
  const uint8_t colour = colour_operand();
  const double w = double(run_num());
  int64_t p[2];
  // The result is kept instead of returning at once, because the radius operand still has to be
  // read.
  const bool ok = positions(p);
  const double r = double(run_num());
  if (!ok) return;
  Canvas c = graphics_canvas();
  ring(c, p[0], p[1], w, r, colour);
  done(c);
}

// A diameter of nearest(64 x radius) pixels, at most the largest pen.
int diameter(long double radius) {
  // Radius 1 gives 64 pixels. Anything that rounds below 1, and NaN, gives 0, for which pen_dot
  // and sphere draw nothing.
  const double d = std::nearbyint(64 * double(radius));
  if (!(d >= 1)) return 0;
  return int(std::min(d, double(kMaxPenWidth)));
}

void circle_fill_routine() {
  const uint8_t colour = colour_operand();
  int64_t p[2];
  const bool ok = positions(p);
  const int d = diameter(run_num());
  if (!ok) return;
  Canvas c = graphics_canvas();
  // A filled circle is a single pen dot, so diameters up to 3 come out as squares.
  pen_dot(c, p[0], p[1], d, colour);
  done(c);
}

void triangle_routine() {
  const uint8_t colour = colour_operand();
  int64_t p[6];
  if (!positions(p)) return;
  // The operands arrive as x, y pairs, one per corner.
  const int64_t x[3] = {p[0], p[2], p[4]}, y[3] = {p[1], p[3], p[5]};
  Canvas c = graphics_canvas();
  triangle(c, x, y, colour);
  done(c);
}

void sphere_routine() {
  const uint8_t colour = colour_operand();
  int64_t p[2];
  const bool ok = positions(p);
  const int d = diameter(run_num());
  if (!ok) return;
  Canvas c = graphics_canvas();
  sphere(c, p[0], p[1], d, colour);
  done(c);
}

// The picture operand comes first, then the target corner, the source corner and the size, all in
// cells.
void background_out_routine() {
  Background b;
  run_hold(&b);
  int64_t p[6];
  if (!positions(p)) return;
  Canvas c = graphics_canvas();
  copy_background(c, b.get(), p[0], p[1], p[2], p[3], p[4], p[5]);
  done(c);
}

// The width is kept in whole pixels, so reading it back can differ: 0.1 cells are stored as 3 and
// read as 0.09375.
void set_text_width_routine() {
  const double v = std::nearbyint(32 * double(run_num()));
  drawing_state().text_width = std::isnan(v) ? 0 : int(std::clamp(v, -1e9, 1e9));
}
long double text_width_routine() { return drawing_state().text_width / 32.0L; }

long double color_shade_routine() {
  const long double colour = run_num();
  const long double bright = run_num();
  return colour_shade(colour, bright);
}

long double color_rgb_routine() {
  // Separate declarators are evaluated from left to right. Calls placed directly in the argument
  // list would have no fixed order and could mix up the channels.
  const long double r = run_num(), g = run_num(), b = run_num(), a = run_num();
  return colour_rgb(r, g, b, a);
}

long double graph_point_routine() {
  bool bad = false;
  const int64_t x = pixel(run_num(), bad), y = pixel(run_num(), bad);
  Canvas c = graphics_canvas();
  // A NaN position or one outside the scene reads as transparent. Both operands have been consumed
  // by then.
  if (bad || !c.inside(x, y)) return colour_number(kTransparentIndex);
  return colour_number(c.at(x, y));
}

// Cuts a picture-sized block out of the graphics layer, with (x, y) as its bottom left, and stores
// it in the holder.
void graph_picture_routine(void* holder) {
  bool bad = false;
  const int64_t x = pixel(run_num(), bad), y = pixel(run_num(), bad);
  Picture& out = *static_cast<Picture*>(holder);
  Canvas c = graphics_canvas();
  Picture p = new_picture();
  uint8_t* px = writable_pixels(p);
  // The part of the 32 x 32 block inside the scene, centred in the picture.
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + kPictureSide, c.w);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + kPictureSide, c.h);
  if (!bad && x0 < x1 && y0 < y1) {
    const int64_t w = x1 - x0, h = y1 - y0;
    // With x = -8 only 24 columns are inside the scene, so 4 are left free on the left and 4 on
    // the right.
    const int64_t ox = (kPictureSide - w) / 2, oy = (kPictureSide - h) / 2;
    for (int64_t r = 0; r < h; ++r)
      std::memcpy(px + size_t(oy + r) * kPictureSide + size_t(ox), c.px + size_t(y0 + r) * size_t(c.stride) + size_t(x0),
                  size_t(w));
  }
  // Also reached without any overlap; the result is then the new picture with nothing copied in.
  out = p;
}

// Copies a rectangle of the graphics layer into a new background. Unlike graph_picture_routine it
// keeps the visible part at its true offset and does not centre it.
void graph_background_routine(void* holder) {
  bool bad = false;
  int64_t x = pixel(run_num(), bad), y = pixel(run_num(), bad);
  int64_t w = pixel(run_num(), bad), h = pixel(run_num(), bad);
  Background& out = *static_cast<Background*>(holder);
  Canvas c = graphics_canvas();
  // A size that rounds to less than one pixel, or any NaN, gives the empty background.
  if (bad || w < 1 || h < 1) {
    out = Background();
    return;
  }
  // A size above 99999 pixels in either direction asks for the whole scene, whatever the position.
  if (w > 99999 || h > 99999) {
    x = y = 0;
    w = c.w;
    h = c.h;
  }
  // Limits each side to 32768 pixels, that is 1024 cells, before allocating.
  w = std::min<int64_t>(w, 32768);
  h = std::min<int64_t>(h, 32768);
  Background b = new_background(int32_t(w), int32_t(h));
  uint8_t* px = writable_pixels(b);
  // Parts of the rectangle outside the scene are not copied below and stay black.
  std::memset(px, kBlackIndex, size_t(w) * size_t(h));
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + w, c.w);
  // With x = -10 the copied columns start at column 10 of the result.
  for (int64_t r = std::max<int64_t>(y, 0); r < std::min<int64_t>(y + h, c.h); ++r)
    if (x0 < x1)
      std::memcpy(px + size_t(r - y) * size_t(w) + size_t(x0 - x), c.px + size_t(r) * size_t(c.stride) + size_t(x0),
                  size_t(x1 - x0));
  out = b;
}

// Replaces the graphics layer by what the screen shows under the scene: the
// window is hidden for 9 ticks first, the pixels are read at the scene's
// size (black where there is no screen) and take their nearest palette
// colours.
void screen_capture_routine() {
  Canvas c = graphics_canvas();
  platform::MainWindow* win = platform::main_window();
  const bool shown = win && win->visible();
  if (shown) {
    win->hide();
    // The wait comes between hiding and grabbing, so that what lies under the window has time to
    // be repainted. It is left out when no wait service is set.
    if (interp::services.wait_ticks) interp::services.wait_ticks(9);
  }
  int x = 0, y = 0;
  if (win) {
    const platform::Rect r = win->outer_rect();
    const platform::FrameMargins m = win->frame_margins();
    const display::Scene& s = display::scene();
    const display::Layout& l = display::layout_state();
    // Window edge, frame margin and scene offset, then half the surplus of the scaled layout: for
    // a scaled width of 1280 and a scene of 640 the grab starts 320 pixels further in.
    x = r.left + m.left + s.offset_x + (l.scaled_w - s.width) / 2;
    y = r.top + m.top + s.offset_y + (l.scaled_h - s.height) / 2;
  }
  // Zero-filled, so whatever the grab does not write becomes black.
  std::vector<uint8_t> rgb(size_t(c.w) * size_t(c.h) * 3, 0);
  platform::backend().grab_screen(x, y, c.w, c.h, rgb.data());
  for (int row = 0; row < c.h; ++row) {
    const uint8_t* src = rgb.data() + size_t(row) * size_t(c.w) * 3;
    // The grabbed rows run from the top down while the canvas is bottom-up, so row 0 goes to row h
    // - 1.
    uint8_t* dst = c.px + size_t(c.h - 1 - row) * size_t(c.stride);
    for (int i = 0; i < c.w; ++i) dst[i] = nearest_colour(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
  }
  // The rows were written without set or span, so the touched box is still empty and done would
  // mark nothing.
  display::mark_all_dirty();
  // A window that was hidden before the capture stays hidden.
  if (shown) win->show();
}

using namespace routines;

// Ties operation codes to routines by kind of result. text_width is entered twice, as the command
// that sets the width and as the number that reads it.
const RoutineEntry kDrawing[] = {
    command(code::screen_capture, screen_capture_routine),
    command(code::point, point_routine),
    command(code::line, line_routine),
    command(code::box, box_routine),
    command(code::box_fill, box_fill_routine),
    command(code::fill, fill_routine),
    command(code::circle, circle_routine),
    command(code::circle_fill, circle_fill_routine),
    command(code::triangle, triangle_routine),
    command(code::sphere, sphere_routine),
    command(code::background_out, background_out_routine),
    command(code::text_width, set_text_width_routine),
    number(code::text_width, text_width_routine),
    number(code::color_shade, color_shade_routine),
    number(code::color_rgb, color_rgb_routine),
    number(code::graph_point, graph_point_routine),
    picture(code::graph_picture, graph_picture_routine),
    background(code::graph_background, graph_background_routine),
};

}  // namespace

std::span<const RoutineEntry> drawing_routines() { return kDrawing; }

}  // namespace zk

namespace zk {

DrawingState& drawing_state() {
  // Built on the first call and shared by all callers, so a text width set by one command holds
  // for later ones.
  static DrawingState s;
  return s;
}

}  // namespace zk
