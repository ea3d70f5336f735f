/*
 * Rasterises shapes and background copies onto an 8-bit canvas. Shapes write through set or span,
 * which clip and widen the canvas's touched box; copy_background writes rows directly and reports
 * its rectangle itself. Lines and box outlines finish with pen_dot at their ends or corners. Row
 * and step ranges are cut to the canvas before looping, so distant coordinates cost no extra work.
 */
#include "pictures/drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/colour_tables.h"
#include "pictures/picture_codec.h"

namespace zk {

namespace {

// "Rounded": plus 0.5, then truncated toward zero.
int64_t rounded(double v) { return int64_t(v + 0.5); }

// The largest d with d * d <= n (n >= 0).
int64_t isqrt(int64_t n) {
  // The floating-point root can be slightly off for large n, so the two loops correct it in
  // integers.
  int64_t d = int64_t(std::sqrt(double(n)));
  while (d > 0 && d * d > n) --d;
  while ((d + 1) * (d + 1) <= n) ++d;
  return d;
}

// One row of a fixed pen shape: rows dy_hi down to dy_lo span x_lo ... x_hi.
struct ShapeRow {
  // Offsets from the pen's centre pixel, both ends inclusive.
  int dy_hi, dy_lo, x_lo, x_hi;
};
struct Shape {
  int rows;
  ShapeRow row[5];
};
// Indexed by width - 4. Width 4 covers rows 2 to -1 with 2, 4, 4 and 2 pixels; even widths reach
// one pixel further up and right than down and left.
const Shape kShapes[] = {
    /* 4 */ {3, {{2, 2, 0, 1}, {1, 0, -1, 2}, {-1, -1, 0, 1}}},
    /* 5 */ {3, {{2, 2, -1, 1}, {1, -1, -2, 2}, {-2, -2, -1, 1}}},
    /* 6 */ {3, {{3, 3, -1, 2}, {2, -1, -2, 3}, {-2, -2, -1, 2}}},
    /* 7 */ {5, {{3, 3, -1, 1}, {2, 2, -2, 2}, {1, -1, -3, 3}, {-2, -2, -2, 2}, {-3, -3, -1, 1}}},
    /* 8 */ {5, {{4, 4, -1, 2}, {3, 3, -2, 3}, {2, -1, -3, 4}, {-2, -2, -2, 3}, {-3, -3, -1, 2}}},
    /* 9 */ {5, {{4, 4, -2, 2}, {3, 3, -3, 3}, {2, -2, -4, 4}, {-3, -3, -3, 3}, {-4, -4, -2, 2}}},
};

// Rows y0 ... y1 limited to the canvas.
void clip_rows(const Canvas& c, int64_t& y0, int64_t& y1) {
  // A range wholly outside ends up with y0 > y1, so the caller's loop does not run.
  y0 = std::max<int64_t>(y0, 0);
  y1 = std::min<int64_t>(y1, c.h - 1);
}

// The half extent of row dy of a disc of diameter w: the largest d with
// (2 dy)^2 + (2 d)^2 <= w^2, or -1 when the row is outside.
int64_t disc_half(int64_t dy, int64_t w) {
  // With w = 10 and dy = 3, r is 64 and the half extent 4; at dy = 5, r is 0 and only the centre
  // column remains.
  const int64_t r = w * w - 4 * dy * dy;
  return r < 0 ? -1 : isqrt(r / 4);
}

// Pixels (xs + k, rounded(v + k step)) for k = 0 ... n - 1, only the k
// whose column lies in the canvas being visited.
void stroke_along_x(Canvas& c, int64_t xs, double v, double step, int64_t n, uint8_t colour) {
  // With xs = -5, n = 100 and a canvas 640 wide, k runs from 5 to 99.
  const int64_t k0 = std::max<int64_t>(0, -xs), k1 = std::min<int64_t>(n, c.w - xs);
  if (k0 >= k1) return;
  // Moves v to the first visited k, so clipping does not shift the stroke's slope.
  v += step * double(k0);
  const double v_end = v + step * double(k1 - 1 - k0);
  // v is linear in k, so when both ends lie beyond the same side everything between them does too.
  // Strokes that cross the canvas are clipped pixel by pixel in set.
  if ((v < -1 && v_end < -1) || (v > c.h + 1 && v_end > c.h + 1)) return;
  for (int64_t k = k0; k < k1; ++k, v += step) c.set(xs + k, rounded(v), colour);
}

// Pixels (rounded(v + k step), ys + dir k) for k = 0 ... n - 1.
void stroke_along_y(Canvas& c, int64_t ys, int dir, double v, double step, int64_t n, uint8_t colour) {
  int64_t k0, k1;
  if (dir > 0) {
    k0 = std::max<int64_t>(0, -ys);
    k1 = std::min<int64_t>(n, c.h - ys);
  } else {
    // Going down, the row is ys - k, so k must be at least ys - (h - 1) to get below the top edge.
    // With ys = 500 and h = 480 the first k is 21.
    k0 = std::max<int64_t>(0, ys - (c.h - 1));
    k1 = std::min<int64_t>(n, ys + 1);
  }
  if (k0 >= k1) return;
  v += step * double(k0);
  const double v_end = v + step * double(k1 - 1 - k0);
  if ((v < -1 && v_end < -1) || (v > c.w + 1 && v_end > c.w + 1)) return;
  for (int64_t k = k0; k < k1; ++k, v += step) c.set(rounded(v), ys + dir * k, colour);
}

// The number of parallel strokes, one pixel apart on the minor axis, that cover pen width w. A
// sloped line is cut obliquely by that axis and needs more: width 10 takes 10 strokes at slope 0
// and 14 at slope 1.
int64_t strokes(int w, double slope) { return int64_t(w * std::sqrt(slope * slope + 1) + 0.4); }

// One ring of radius rho: for k from truncate(0.72 rho + 0.8) down to 0 the
// eight pixels (x +- k, y +- F) and (x +- F, y +- k). Only the k for which
// one of them can lie in the canvas are visited.
void ring_of(Canvas& c, int64_t x, int64_t y, double rho, uint8_t colour) {
  // The 45 degree point lies at about 0.707 rho, so going slightly past it makes the eight arcs
  // meet.
  const int64_t kmax = int64_t(0.72 * rho + 0.8);
  struct Range {
    int64_t lo, hi;
  };
  // The k for which x + k, x - k, y + k and y - k, in this order, lie in the canvas. A pixel needs
  // one of these to be visible, so all other k can be skipped.
  Range r[4] = {{-x, c.w - 1 - x}, {x - (c.w - 1), x}, {-y, c.h - 1 - y}, {y - (c.h - 1), y}};
  for (Range& q : r) {
    q.lo = std::max<int64_t>(q.lo, 0);
    q.hi = std::min<int64_t>(q.hi, kmax);
  }
  // Sorting by lower end lets `next` merge overlapping ranges, so no k is drawn twice.
  std::sort(std::begin(r), std::end(r), [](const Range& a, const Range& b) { return a.lo < b.lo; });
  int64_t next = 0;  // k below this were visited
  for (const Range& q : r) {
    for (int64_t k = std::max(q.lo, next); k <= q.hi; ++k) {
      // k can exceed a small radius: rho = 0.5 gives kmax = 1 and a negative f2, which counts as
      // 0.
      const double f2 = rho * rho - double(k) * double(k);
      const int64_t f = int64_t(std::sqrt(f2 > 0 ? f2 : 0) + 0.5);
      c.set(x + k, y + f, colour);
      c.set(x - k, y + f, colour);
      c.set(x + k, y - f, colour);
      c.set(x - k, y - f, colour);
      c.set(x + f, y + k, colour);
      c.set(x - f, y + k, colour);
      c.set(x + f, y - k, colour);
      c.set(x - f, y - k, colour);
    }
    next = std::max(next, q.hi + 1);
  }
}

}  // namespace

// Expects coordinates already clipped to the canvas; both corners are inclusive.
void Canvas::touch(int x1, int y1, int x2, int y2) {
  min_x = std::min(min_x, x1);
  min_y = std::min(min_y, y1);
  max_x = std::max(max_x, x2);
  max_y = std::max(max_y, y2);
}

// Clips in 64 bits before narrowing to int, and leaves the touched box alone when nothing is
// written.
void Canvas::span(int64_t y, int64_t x1, int64_t x2, uint8_t c) {
  if (y < 0 || y >= h) return;
  x1 = std::max<int64_t>(x1, 0);
  x2 = std::min<int64_t>(x2, w - 1);
  if (x1 > x2) return;
  std::fill_n(px + size_t(y) * size_t(stride) + size_t(x1), size_t(x2 - x1 + 1), c);
  touch(int(x1), int(y), int(x2), int(y));
}

// Widths 1 to 3 are squares, 4 to 9 come from the shape table, and larger ones are computed discs.
void pen_dot(Canvas& c, int64_t x, int64_t y, int w, uint8_t colour) {
  if (w <= 0) return;
  w = std::min(w, kMaxPenWidth);
  if (w <= 3) {
    // Width 1 covers offset 0, width 2 covers 0 and 1, width 3 covers -1 to 1.
    const int64_t lo = w == 3 ? -1 : 0, hi = w == 1 ? 0 : 1;
    for (int64_t dy = lo; dy <= hi; ++dy) c.span(y + dy, x + lo, x + hi, colour);
    return;
  }
  if (w <= 9) {
    const Shape& s = kShapes[w - 4];
    for (int i = 0; i < s.rows; ++i) {
      const ShapeRow& r = s.row[i];
      for (int dy = r.dy_lo; dy <= r.dy_hi; ++dy) c.span(y + dy, x + r.x_lo, x + r.x_hi, colour);
    }
    return;
  }
  int64_t y0 = y - (w - 1) / 2, y1 = y + w / 2;
  clip_rows(c, y0, y1);
  for (int64_t py = y0; py <= y1; ++py) {
    const int64_t d = disc_half(py - y, w);
    if (d < 0) continue;
    // The computed extent is symmetric, so even widths would be one pixel too wide: for w = 10 the
    // middle row would span x - 5 to x + 5. The limits trim it to x - 4 to x + 5, ten pixels.
    c.span(py, std::max(x - d, x - (w - 1) / 2), std::min(x + d, x + w / 2), colour);
  }
}

// Draws the body as parallel strokes along the longer axis, then a pen dot on each end. After the
// swap x never decreases, which leaves four cases: falling or rising, each flat or steep.
void thick_line(Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int w, uint8_t colour) {
  if (w <= 0) return;
  w = std::min(w, kMaxPenWidth);
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int64_t dx = x2 - x1;
  // Equal end points skip the strokes and leave just the dots. Otherwise the chosen divisor, dx or
  // dy, is above zero in each branch.
  if (dx != 0 || y1 != y2) {
    if (y2 < y1) {
      const int64_t dy = y1 - y2;
      if (dy < dx) {
        const double s = double(dy) / double(dx);
        const int64_t n = strokes(w, s);
        for (int64_t i = 0; i < n; ++i) {
          // Shifts each stroke's start along the line so that the strokes end in a slanted cut
          // across it, not a vertical one. With x1 = 100, s = 1 and n = 14 the lowest stroke
          // starts at 95 and the highest at 104.
          const int64_t xs = int64_t(double(x1) - s * ((double(n) - 2) * 0.5 - double(i)) * 0.7);
          // The first term follows the line's slope back to the shifted start; the last offsets
          // this stroke from the centre.
          const double v = s * double(x1 - xs) + double(y1) + double(i - (n - 1) / 2);
          stroke_along_x(c, xs, v, -s, dx, colour);
        }
      } else {
        const double t = double(dx) / double(dy);
        const int64_t n = strokes(w, t);
        // The steep case is the same with the axes exchanged: strokes run downward and are spread
        // over x.
        for (int64_t i = 0; i < n; ++i) {
          const int64_t ys = int64_t(double(y1) - t * ((double(n) - 2) * 0.5 - double(i)) * 0.7);
          const double v = t * double(y1 - ys) + double(x1) + double(i - (n - 1) / 2);
          stroke_along_y(c, ys, -1, v, t, dy, colour);
        }
      }
    } else {
      const int64_t dy = y2 - y1;
      if (dy < dx) {
        const double s = double(dy) / double(dx);
        const int64_t n = strokes(w, s);
        // On a rising line the lower strokes start further right, so k falls as i grows. For n =
        // 14 it runs from 7 to -6.
        int64_t k = (n + 1) / 2;
        for (int64_t i = 0; i < n; ++i, --k) {
          const int64_t xs = rounded(double(x1) + s * double(k) * 0.7);
          const double v = s * double(xs - x1) + double(y1) + double(i - (n - 1) / 2);
          stroke_along_x(c, xs, v, s, dx, colour);
        }
      } else {
        const double t = double(dx) / double(dy);
        const int64_t n = strokes(w, t);
        int64_t k = (n + 1) / 2;
        for (int64_t i = 0; i < n; ++i, --k) {
          const int64_t ys = rounded(double(y1) + t * double(k) * 0.7);
          const double v = t * double(ys - y1) + double(x1) + double(i - (n - 1) / 2);
          stroke_along_y(c, ys, 1, v, t, dy, colour);
        }
      }
    }
  }
  // The dots round off the ends and cover the end point, which the dx or dy steps of a stroke stop
  // short of.
  pen_dot(c, x1, y1, w, colour);
  pen_dot(c, x2, y2, w, colour);
}

void box_outline(Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int w, uint8_t colour) {
  if (w <= 0) return;
  w = std::min(w, kMaxPenWidth);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Pixels of the pen below or left of the edge. Width 4 gives 1, so an edge covers -1 to +2, the
  // same extent as pen_dot.
  const int64_t back = (w - 1) / 2;
  for (int64_t edge : {y1, y2}) {
    int64_t r0 = edge - back, r1 = edge - back + w - 1;
    clip_rows(c, r0, r1);
    for (int64_t r = r0; r <= r1; ++r) c.span(r, x1, x2, colour);
  }
  for (int64_t edge : {x1, x2}) {
    int64_t r0 = y1, r1 = y2;
    clip_rows(c, r0, r1);
    for (int64_t r = r0; r <= r1; ++r) c.span(r, edge - back, edge - back + w - 1, colour);
  }
  // The horizontal bars stop at x1 and x2 and the vertical ones at y1 and y2, so the outer corners
  // are left to the dots.
  pen_dot(c, x1, y1, w, colour);
  pen_dot(c, x2, y1, w, colour);
  pen_dot(c, x1, y2, w, colour);
  pen_dot(c, x2, y2, w, colour);
}

void box_filled(Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Clamped to c.w and not c.w - 1 because the upper limits are exclusive. Equal corners therefore
  // draw nothing.
  x1 = std::clamp<int64_t>(x1, 0, c.w);
  x2 = std::clamp<int64_t>(x2, 0, c.w);
  y1 = std::clamp<int64_t>(y1, 0, c.h);
  y2 = std::clamp<int64_t>(y2, 0, c.h);
  for (int64_t y = y1; y < y2; ++y) c.span(y, x1, x2 - 1, colour);
}

// Fills whole horizontal runs and keeps the runs still to visit in a vector used as a stack.
void flood_fill(Canvas& c, int64_t x, int64_t y, uint8_t colour) {
  if (!c.inside(x, y)) return;
  const uint8_t seed = c.at(x, y);
  // If the colours were equal, filled pixels would still match the seed and the search would not
  // end.
  if (seed == colour) return;
  struct Point {
    int x, y;
  };
  std::vector<Point> todo{{int(x), int(y)}};
  while (!todo.empty()) {
    const Point p = todo.back();
    todo.pop_back();
    // Another run may have filled this point after it was pushed.
    if (c.at(p.x, p.y) != seed) continue;
    int l = p.x, r = p.x;
    while (l > 0 && c.at(l - 1, p.y) == seed) --l;
    while (r < c.w - 1 && c.at(r + 1, p.y) == seed) ++r;
    c.span(p.y, l, r, colour);
    for (int ny : {p.y - 1, p.y + 1}) {
      if (ny < 0 || ny >= c.h) continue;
      // One seed for every run of the seed's index under or over the run.
      for (int i = l; i <= r; ++i) {
        if (c.at(i, ny) != seed) continue;
        todo.push_back({i, ny});
        while (i <= r && c.at(i, ny) == seed) ++i;
      }
    }
  }
}

void ring(Canvas& c, int64_t x, int64_t y, double w, double radius_cells, uint8_t colour) {
  if (!(w > 0) || !std::isfinite(radius_cells)) return;
  w = std::min(w, double(kMaxPenWidth));
  // Rounds the radius down to half pixels after adding 0.2: 1 cell gives 32, 1.01 cells give 32.5.
  const double r = std::trunc(2 * (32 * radius_cells + 0.2)) / 2;
  double inner = r - (w - 0.4) / 2;
  double m = w - 0.4;
  // Raises the inner radius to half a pixel and shortens the band by the same amount, so its outer
  // edge stays put. A band lying wholly below that draws nothing.
  if (inner < 0.5) {
    m -= 0.5 - inner;
    inner = 0.5;
  }
  // Rings 0.7 pixels apart fill the band. For radius 32 and w = 3 they have radii 30.7, 31.4, 32.1
  // and 32.8.
  for (int j = 0; m - 0.7 * j > 0; ++j) ring_of(c, x, y, inner + 0.7 * j, colour);
}

// Sorts the corners by height, then fills each row between the long edge (a) from lowest to
// highest corner and whichever short edge (b) covers that row.
void triangle(Canvas& c, const int64_t (&xs)[3], const int64_t (&ys)[3], uint8_t colour) {
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int a, int b) { return ys[a] < ys[b]; });
  const int64_t x0 = xs[order[0]], y0 = ys[order[0]];
  const int64_t x1 = xs[order[1]], y1 = ys[order[1]];
  const int64_t x2 = xs[order[2]], y2 = ys[order[2]];
  int64_t r0 = y0, r1 = y2;
  clip_rows(c, r0, r1);
  for (int64_t y = r0; y <= r1; ++y) {
    int64_t a, b;
    // All corners share one row, where the long edge would divide by zero.
    if (y2 == y0) {
      a = std::min({x0, x1, x2});
      b = std::max({x0, x1, x2});
    } else {
      a = x0 + (x2 - x0) * (y - y0) / (y2 - y0);
      if (y < y1)
        b = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
      else
        b = y2 == y1 ? x1 : x1 + (x2 - x1) * (y - y1) / (y2 - y1);
    }
    c.span(y, std::min(a, b), std::max(a, b), colour);
  }
}

void sphere(Canvas& c, int64_t x, int64_t y, int d, uint8_t colour) {
  if (d < 1) return;
  d = std::min(d, kMaxPenWidth);
  // The colour, the darker shades of its group, then black.
  const int count = colour >= 212 ? 224 - colour : 7 - (colour + 4) % 6;
  // Colour 2 begins a group, so count is 7: steps 0 to 5 give indices 2 to 7 and later steps
  // black. Colour 7 ends that group and has count 2.
  auto shade = [&](int64_t i) -> uint8_t {
    if (i >= count - 1) return kBlackIndex;
    return uint8_t(colour + i);
  };
  // The highlight, a quarter of the diameter up and left of the centre, in doubled coordinates.
  const int64_t hx = 2 * (x - d / 4), hy = 2 * (y + d / 4);
  int64_t y0 = y - (d - 1) / 2, y1 = y + d / 2;
  clip_rows(c, y0, y1);
  for (int64_t py = y0; py <= y1; ++py) {
    const int64_t half = disc_half(py - y, d);
    if (half < 0) continue;
    const int64_t a = std::max<int64_t>(std::max(x - half, x - (d - 1) / 2), 0);
    const int64_t b = std::min<int64_t>(std::min(x + half, x + d / 2), c.w - 1);
    for (int64_t px = a; px <= b; ++px) {
      const double ex = double(2 * px - hx), ey = double(2 * py - hy);
      // Distance from the highlight in quarters of a shade. At the centre of a disc with d = 64
      // and count = 7 it is 10: shade 2 and remainder 2.
      const int64_t big = int64_t(std::sqrt(ex * ex + ey * ey) * count * 2.2 / d);
      const int64_t q = big % 4;
      const bool xo = px & 1, yo = py & 1;
      // Ordered dither: remainders 1, 2 and 3 move one, two or three pixels of each 2 x 2 block to
      // the next darker shade.
      const bool up = (q == 1 && xo && yo) || (q == 2 && (xo != yo)) || (q == 3 && (xo || yo));
      c.set(px, py, shade(big / 4 + (up ? 1 : 0)));
    }
  }
}

void copy_background(Canvas& c, BackgroundData* b, int64_t x, int64_t y, int64_t sx, int64_t sy, int64_t w,
                     int64_t h) {
  const int32_t kind = settle_kind(b);
  if (kind == kFullyTransparent) return;
  // Source columns u and rows v, each limited to the picture and to what
  // lands inside the canvas.
  const int64_t u0 = std::max({sx, int64_t(0), sx - x}), u1 = std::min({sx + w, int64_t(b->width), sx - x + c.w});
  // sy - y is the source row that lands on canvas row 0. With sy = 0 and y = -10 the copy starts
  // at source row 10.
  const int64_t v0 = std::max({sy, int64_t(0), sy - y}), v1 = std::min({sy + h, int64_t(b->height), sy - y + c.h});
  if (u0 >= u1 || v0 >= v1) return;
  const auto& shade = colour_tables().shade;
  for (int64_t v = v0; v < v1; ++v) {
    const uint8_t* src = b->pixels + size_t(v) * size_t(b->width);
    const int64_t dy = y + (v - sy);
    uint8_t* dst = c.px + size_t(dy) * size_t(c.stride);
    for (int64_t u = u0; u < u1; ++u) {
      const uint8_t p = src[u];
      uint8_t& q = dst[x + (u - sx)];
      // An opaque picture copies every index as it is. Otherwise a shadow pixel replaces what is
      // already on the canvas by its entry in the shade table, and a transparent one leaves it.
      if (kind == kOpaque)
        q = p;
      else if (p == kShadowIndex)
        q = shade[q];
      else if (p != kTransparentIndex)
        q = p;
    }
  }
  // Marks the whole visible rectangle, including transparent pixels that changed nothing.
  c.touch(int(x + (u0 - sx)), int(y + (v0 - sy)), int(x + (u1 - 1 - sx)), int(y + (v1 - 1 - sy)));
}

}  // namespace zk
