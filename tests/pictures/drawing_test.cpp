#include "pictures/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "frame/colour_tables.h"
#include "pictures/picture_codec.h"

namespace zk {
namespace {

using Pixels = std::set<std::pair<int, int>>;

struct Board {
  int w, h;
  std::vector<uint8_t> px;
  Canvas canvas;
  explicit Board(int width = 64, int height = 64, uint8_t fill = kBlackIndex)
      : w(width), h(height), px(size_t(width) * size_t(height), fill), canvas(px.data(), width, height, width) {}
  Pixels with(uint8_t c) const {
    Pixels s;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (px[size_t(y * w + x)] == c) s.insert({x, y});
    return s;
  }
};

constexpr uint8_t kPen = kRedIndex;

TEST(Drawing, SmallPenDots) {
  struct Case {
    int w;
    Pixels pixels;  // relative to the dot's centre
  };
  const Case cases[] = {
      {0, {}},
      {-5, {}},
      {1, {{0, 0}}},
      {2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {3, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
      {4, {{0, 2}, {1, 2}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {0, -1}, {1, -1}}},
  };
  for (const Case& c : cases) {
    Board b;
    pen_dot(b.canvas, 20, 20, c.w, kPen);
    Pixels expected;
    for (auto [x, y] : c.pixels) expected.insert({20 + x, 20 + y});
    EXPECT_EQ(b.with(kPen), expected) << c.w;
  }
  // Fixed shapes 5 ... 9: their row extents from the top row down.
  struct Rows {
    int w;
    std::vector<std::pair<int, int>> rows;  // (dy, width) from the top
  };
  const Rows shapes[] = {
      {5, {{2, 3}, {1, 5}, {0, 5}, {-1, 5}, {-2, 3}}},
      {6, {{3, 4}, {2, 6}, {1, 6}, {0, 6}, {-1, 6}, {-2, 4}}},
      {7, {{3, 3}, {2, 5}, {1, 7}, {0, 7}, {-1, 7}, {-2, 5}, {-3, 3}}},
      {8, {{4, 4}, {3, 6}, {2, 8}, {1, 8}, {0, 8}, {-1, 8}, {-2, 6}, {-3, 4}}},
      {9, {{4, 5}, {3, 7}, {2, 9}, {1, 9}, {0, 9}, {-1, 9}, {-2, 9}, {-3, 7}, {-4, 5}}},
  };
  for (const Rows& s : shapes) {
    Board b;
    pen_dot(b.canvas, 20, 20, s.w, kPen);
    size_t total = 0;
    for (auto [dy, width] : s.rows) {
      int n = 0;
      for (int x = 0; x < b.w; ++x) n += b.px[size_t((20 + dy) * b.w + x)] == kPen;
      EXPECT_EQ(n, width) << "width " << s.w << " row " << dy;
      total += size_t(width);
    }
    EXPECT_EQ(b.with(kPen).size(), total) << s.w;
  }
}

TEST(Drawing, RoundPenDots) {
  // Width 10: (2 dy)^2 + (2 dx)^2 <= 100 within rows and columns -4 ... 5.
  Board b;
  pen_dot(b.canvas, 30, 30, 10, kPen);
  Pixels expected;
  for (int dy = -4; dy <= 5; ++dy)
    for (int dx = -4; dx <= 5; ++dx)
      if (4 * dy * dy + 4 * dx * dx <= 100) expected.insert({30 + dx, 30 + dy});
  EXPECT_EQ(b.with(kPen), expected);
  // The widest pen, and one wider, covering the whole canvas from outside it.
  for (int w : {20000, 1000000000}) {
    Board big;
    pen_dot(big.canvas, -3000, 32, w, kPen);
    EXPECT_EQ(big.with(kPen).size(), size_t(64 * 64)) << w;
  }
}

TEST(Drawing, LinesOfWidthOne) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels pixels;
  };
  Pixels rising, falling, flat, upright;
  for (int k = 0; k <= 32; ++k) {
    rising.insert({k, k});
    falling.insert({k, 32 - k});
  }
  for (int k = 3; k <= 9; ++k) flat.insert({k, 5});
  for (int k = 3; k <= 9; ++k) upright.insert({5, k});
  const Case cases[] = {
      {0, 0, 32, 32, rising}, {32, 32, 0, 0, rising}, {0, 32, 32, 0, falling},
      {3, 5, 9, 5, flat},     {9, 5, 3, 5, flat},     {5, 9, 5, 3, upright},
      {7, 7, 7, 7, {{7, 7}}},
  };
  for (const Case& c : cases) {
    Board b;
    thick_line(b.canvas, c.x1, c.y1, c.x2, c.y2, 1, kPen);
    EXPECT_EQ(b.with(kPen), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  // A shallow rising line steps one row at a time, never leaving a gap.
  Board b;
  thick_line(b.canvas, 0, 0, 60, 20, 1, kPen);
  for (int x = 0; x <= 60; ++x) {
    int n = 0;
    for (int y = 0; y < 64; ++y) n += b.px[size_t(y * 64 + x)] == kPen;
    EXPECT_GE(n, 1) << x;
  }
}

TEST(Drawing, ThickLinesAndFarEnds) {
  // A thick horizontal line covers its band and its end dots.
  Board b;
  thick_line(b.canvas, 10, 30, 50, 30, 5, kPen);
  for (int x = 10; x <= 50; ++x)
    for (int y = 28; y <= 32; ++y) EXPECT_EQ(b.px[size_t(y * 64 + x)], kPen) << x << "," << y;
  EXPECT_EQ(b.px[size_t(30 * 64 + 8)], kPen);   // the end dot reaches two further
  EXPECT_EQ(b.px[size_t(27 * 64 + 30)], kBlackIndex);
  // Ends a trillion pixels away: only the part in the canvas is walked.
  for (int w : {1, 3, 20000}) {
    Board far;
    thick_line(far.canvas, 0, 0, 1000000000000, 1000000000000, w, kPen);
    EXPECT_TRUE(far.with(kPen).count({40, 40})) << w;
    Board off;
    thick_line(off.canvas, -1000000000000, 100, 1000000000000, 100, w == 20000 ? 1 : w, kPen);
    EXPECT_TRUE(off.with(kPen).empty()) << w;
  }
}

TEST(Drawing, Boxes) {
  Board b;
  box_outline(b.canvas, 5, 4, 2, 2, 1, kPen);
  Pixels expected;
  for (int x = 2; x <= 5; ++x) expected.insert({x, 2}), expected.insert({x, 4});
  expected.insert({2, 3});
  expected.insert({5, 3});
  EXPECT_EQ(b.with(kPen), expected);
  struct Case {
    int64_t x1, y1, x2, y2;
    size_t count;
  };
  const Case fills[] = {
      {2, 3, 5, 7, 12},                // x 2..4, y 3..6
      {5, 7, 2, 3, 12},                // corners in any order
      {4, 4, 4, 9, 0},                 // empty
      {-100, -100, 64000000, 64000000, 64 * 64},
      {70, 0, 90, 10, 0},
  };
  for (const Case& c : fills) {
    Board f;
    box_filled(f.canvas, c.x1, c.y1, c.x2, c.y2, kPen);
    EXPECT_EQ(f.with(kPen).size(), c.count) << c.x1 << " " << c.x2;
  }
}

TEST(Drawing, FloodFillOfAnyShape) {
  // A serpentine corridor one pixel wide through a 400 x 400 canvas: a
  // recursive fill would go 80,000 levels deep.
  const int n = 400;
  Board b(n, n, kWhiteIndex);
  for (int y = 1; y < n; y += 2) {
    for (int x = 0; x < n; ++x) b.px[size_t(y * n + x)] = kBlackIndex;
    b.px[size_t(y * n + ((y / 2) % 2 ? 0 : n - 1))] = kWhiteIndex;  // the gap alternates sides
  }
  const size_t white = b.with(kWhiteIndex).size();
  flood_fill(b.canvas, 0, 0, kPen);
  EXPECT_EQ(b.with(kPen).size(), white);
  EXPECT_EQ(b.canvas.min_x, 0);
  EXPECT_EQ(b.canvas.max_y, n - 1);
  // The border stops it; the pen colour already there or a seed outside does nothing.
  Board r;
  box_outline(r.canvas, 10, 10, 20, 20, 1, kWhiteIndex);
  flood_fill(r.canvas, 15, 15, kPen);
  EXPECT_EQ(r.with(kPen).size(), size_t(9 * 9));
  flood_fill(r.canvas, 15, 15, kPen);
  flood_fill(r.canvas, -1, 15, kBlueIndex);
  EXPECT_TRUE(r.with(kBlueIndex).empty());
  Board same;
  flood_fill(same.canvas, 3, 3, kBlackIndex);
  EXPECT_FALSE(same.canvas.touched());
}

TEST(Drawing, Rings) {
  // Radius 0.5 cells of width 1: r = 16, one ring of radius 15.8.
  Board b;
  ring(b.canvas, 32, 32, 1, 0.5, kPen);
  const Pixels p = b.with(kPen);
  EXPECT_TRUE(p.count({32, 48}));
  EXPECT_TRUE(p.count({48, 32}));
  EXPECT_TRUE(p.count({16, 32}));
  EXPECT_TRUE(p.count({32, 16}));
  EXPECT_FALSE(p.count({32, 32}));
  // Symmetric in both axes and about the diagonal.
  for (auto [x, y] : p) {
    EXPECT_TRUE(p.count({64 - x, y}));
    EXPECT_TRUE(p.count({x, 64 - y}));
    EXPECT_TRUE(p.count({y, x}));
  }
  for (double w : {0.0, 0.4, -3.0, double(NAN)}) {
    Board none;
    ring(none.canvas, 32, 32, w, 0.5, kPen);
    EXPECT_FALSE(none.canvas.touched()) << w;
  }
  // Thick rings fill a band; a tiny radius still draws around the centre.
  Board thick;
  ring(thick.canvas, 32, 32, 6, 0.5, kPen);
  EXPECT_TRUE(thick.with(kPen).count({32, 32 + 14}));
  EXPECT_TRUE(thick.with(kPen).count({32, 32 + 17}));
  Board tiny;
  ring(tiny.canvas, 32, 32, 3, 0, kPen);
  EXPECT_TRUE(tiny.canvas.touched());
  // A ring of a billion cells around a far centre is walked only where it
  // can meet the canvas.
  Board far;
  ring(far.canvas, 32, -32000000000, 2, 1e9, kPen);
  EXPECT_TRUE(far.canvas.touched());
}

TEST(Drawing, Triangles) {
  Board b;
  const int64_t x[3] = {10, 10, 20}, y[3] = {30, 10, 10};
  triangle(b.canvas, x, y, kPen);
  // Row 10 spans 10 ... 20, row 30 only column 10, row 20 to column 15.
  const Pixels p = b.with(kPen);
  EXPECT_TRUE(p.count({20, 10}));
  EXPECT_FALSE(p.count({21, 10}));
  EXPECT_TRUE(p.count({10, 30}));
  EXPECT_FALSE(p.count({11, 30}));
  EXPECT_TRUE(p.count({15, 20}));
  EXPECT_FALSE(p.count({16, 20}));
  // Row 10 + d spans 11 - d / 2 pixels (integer division) for d = 0 ... 20.
  size_t area = 0;
  for (int d = 0; d <= 20; ++d) area += size_t(11 - d / 2);
  EXPECT_EQ(p.size(), area);
  Board flat;
  const int64_t fx[3] = {5, 40, 20}, fy[3] = {7, 7, 7};
  triangle(flat.canvas, fx, fy, kPen);
  EXPECT_EQ(flat.with(kPen).size(), size_t(36));
}

TEST(Drawing, SpheresShadeAwayFromTheHighlight) {
  const auto& pal = colour_tables().palette;
  Board b;
  sphere(b.canvas, 32, 32, 40, kRedIndex);
  // Near the highlight (up left of the centre) the colour itself; at the
  // lower right edge a darker shade or black; nothing outside the disc.
  EXPECT_EQ(b.px[size_t((32 + 10) * 64 + 32 - 10)], kRedIndex);
  const uint8_t edge = b.px[size_t((32 - 13) * 64 + 32 + 13)];
  EXPECT_GE(edge, kRedIndex + 1);
  EXPECT_TRUE(edge <= kRedIndex + 5 || edge == kBlackIndex);
  EXPECT_LT(pal[edge].r, 255);
  EXPECT_EQ(b.px[size_t(32 * 64 + 32 + 21)], kBlackIndex);  // the board's own black, outside
  // A grey sphere uses the greys down to black.
  Board g(64, 64, kTransparentIndex);
  sphere(g.canvas, 32, 32, 60, kWhiteIndex);
  for (uint8_t v : g.px) EXPECT_TRUE(v == kTransparentIndex || v >= kWhiteIndex);
}

TEST(Drawing, BackgroundCopiesByTransparencyKind) {
  // 3 x 1: red, transparent, shadow.
  Background pic = new_background(3, 1);
  uint8_t* px = writable_pixels(pic);
  px[0] = kRedIndex;
  px[1] = kTransparentIndex;
  px[2] = kShadowIndex;
  Board b(8, 4, kWhiteIndex);
  copy_background(b.canvas, pic.get(), 2, 1, 0, 0, 2000000, 2000000);
  EXPECT_EQ(b.px[size_t(1 * 8 + 2)], kRedIndex);
  EXPECT_EQ(b.px[size_t(1 * 8 + 3)], kWhiteIndex);
  EXPECT_EQ(b.px[size_t(1 * 8 + 4)], colour_tables().shade[kWhiteIndex]);
  // An opaque picture is copied as it is, clipped at the canvas edge and by
  // the source rectangle.
  Background solid = new_background(4, 2);
  std::memset(writable_pixels(solid), kBlueIndex, 8);
  Board c(8, 4, kWhiteIndex);
  copy_background(c.canvas, solid.get(), 6, -1, 1, 0, 2, 5);
  EXPECT_EQ(c.with(kBlueIndex), (Pixels{{6, 0}, {7, 0}}));
  // Fully transparent: nothing.
  Board d;
  copy_background(d.canvas, new_background(5, 5).get(), 0, 0, 0, 0, 5, 5);
  EXPECT_FALSE(d.canvas.touched());
}

}  // namespace
}  // namespace zk
