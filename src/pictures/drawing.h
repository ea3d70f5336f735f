// The pixel rules of the drawing elements: pen dots, thick lines, box
// outlines and filled boxes, flood fill, rings, discs, triangles, shaded
// spheres and copies of background pictures, on an 8-bit bottom-up canvas
// (the scene's graphics layer). Coordinates are pixels, x to the right and
// y upwards; everything outside the canvas is clipped, and the work done
// never depends on how far outside a shape reaches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pictures/picture.h"

namespace zk {

struct Canvas {
  uint8_t* px;
  int w, h, stride;
  // The bounding box of the pixels set so far (empty while min_x > max_x).
  int min_x = 1 << 30, min_y = 1 << 30, max_x = -1, max_y = -1;

  Canvas(uint8_t* pixels, int width, int height, int row_stride)
      : px(pixels), w(width), h(height), stride(row_stride) {}
  bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  uint8_t at(int64_t x, int64_t y) const { return px[size_t(y) * size_t(stride) + size_t(x)]; }
  void set(int64_t x, int64_t y, uint8_t c) {
    if (!inside(x, y)) return;
    px[size_t(y) * size_t(stride) + size_t(x)] = c;
    touch(int(x), int(y), int(x), int(y));
  }
  // Pixels x1 ... x2 (inclusive) of row y, clipped.
  void span(int64_t y, int64_t x1, int64_t x2, uint8_t c);
  void touch(int x1, int y1, int x2, int y2);
  bool touched() const { return min_x <= max_x; }
};

inline constexpr int kMaxPenWidth = 20000;

void pen_dot(Canvas& c, int64_t x, int64_t y, int w, uint8_t colour);
void thick_line(Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int w, uint8_t colour);
void box_outline(Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int w, uint8_t colour);
// Pixels x1 <= x < x2, y1 <= y < y2 of the ordered corners.
void box_filled(Canvas& c, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t colour);
// The connected area of the seed's index (4 neighbours), any shape, no
// recursion.
void flood_fill(Canvas& c, int64_t x, int64_t y, uint8_t colour);
// Ring of pen width w (pixels, a real number) and radius in cells.
void ring(Canvas& c, int64_t x, int64_t y, double w, double radius_cells, uint8_t colour);
void triangle(Canvas& c, const int64_t (&x)[3], const int64_t (&y)[3], uint8_t colour);
// Shaded disc of diameter d pixels in the shades of `colour`.
void sphere(Canvas& c, int64_t x, int64_t y, int d, uint8_t colour);
// Copies the part (sx, sy, w, h) of a background picture with its bottom
// left at (x, y), by the picture's transparency kind.
void copy_background(Canvas& c, BackgroundData* b, int64_t x, int64_t y, int64_t sx, int64_t sy, int64_t w,
                     int64_t h);

}  // namespace zk
