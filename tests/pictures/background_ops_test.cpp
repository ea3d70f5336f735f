#include "pictures/background_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "frame/colour_tables.h"
#include "pictures/colour_number.h"
#include "pictures/picture_codec.h"

namespace zk {
namespace {

constexpr double kPi = std::numbers::pi;

// A picture from rows given bottom row first.
Background picture(int w, int h, std::vector<uint8_t> px) {
  Background b = new_background(w, h);
  std::memcpy(writable_pixels(b), px.data(), px.size());
  return b;
}

std::vector<uint8_t> pixels(const Background& b) {
  return {b->pixels, b->pixels + size_t(b->width) * size_t(b->height)};
}

// 3 x 2: bottom row 10 11 12, top row 20 21 22.
Background sample() { return picture(3, 2, {10, 11, 12, 20, 21, 22}); }

TEST(BackgroundOps, MirrorAndFlipLeaveOtherHoldersAlone) {
  Background a = sample();
  Background shared = a;
  EXPECT_EQ(pixels(background_mirrored(a)), (std::vector<uint8_t>{12, 11, 10, 22, 21, 20}));
  EXPECT_EQ(pixels(background_flipped(a)), (std::vector<uint8_t>{20, 21, 22, 10, 11, 12}));
  EXPECT_EQ(pixels(shared), pixels(sample()));
}

TEST(BackgroundOps, ResizeSizes) {
  struct Case {
    double a, b;
    int w, h;  // expected; 0 = the empty background picture
  };
  // From a 64 x 32 picture.
  const Case cases[] = {
      {64, 3200000, 64, 32},       // automatic height keeps the proportion
      {-3200000, 16, 32, 16},      // automatic width
      {32, NAN, 32, 16},           // NaN is automatic
      {-128, 64, 128, 64},         // negative: mirrored, magnitude kept
      {32768, 1, 32768, 1},        // the largest side is not automatic
      {0, 32, 0, 0},               // a size of 0: empty
      {32, 0, 0, 0},
      {0, 1e9, 0, 0},              // 0 with an automatic one: empty
  };
  for (const Case& c : cases) {
    Background b = new_background(64, 32);
    Background r = background_resized(b, c.a, c.b, false, false);
    if (c.w == 0) {
      EXPECT_TRUE(r.is_empty_value()) << c.a << " " << c.b;
    } else {
      EXPECT_EQ(r->width, c.w) << c.a << " " << c.b;
      EXPECT_EQ(r->height, c.h) << c.a << " " << c.b;
    }
  }
  // Both automatic: the very same picture.
  Background b = sample();
  EXPECT_EQ(background_resized(b, 1e6, -1e6, true, false), b);
  EXPECT_TRUE(background_resized(Background(), 64, 64, false, false).is_empty_value());
}

TEST(BackgroundOps, NearestNeighbourAndWhenANegativeSizeMirrors) {
  Background row = picture(3, 1, {1 + 9, 20, 30});
  // Growing takes source column j * 3 / 6.
  EXPECT_EQ(pixels(background_resized(row, 6, 1, false, false)), (std::vector<uint8_t>{10, 10, 20, 20, 30, 30}));
  // Shrinking 3 -> 2 takes columns 0 and 1, then mirrors.
  EXPECT_EQ(pixels(background_resized(row, -2, 1, false, false)), (std::vector<uint8_t>{20, 10}));
  // Growing 2 -> 3 mirrors first: (20 10) -> 20 20 10.
  EXPECT_EQ(pixels(background_resized(picture(2, 1, {10, 20}), -3, 1, false, false)),
            (std::vector<uint8_t>{20, 20, 10}));
  // Same size mirrored and flipped.
  EXPECT_EQ(pixels(background_resized(sample(), -3, -2, false, false)),
            (std::vector<uint8_t>{22, 21, 20, 12, 11, 10}));
}

TEST(BackgroundOps, SmoothResizeKeepsPlainAreas) {
  // Left half white, right half transparent; twice the size.
  std::vector<uint8_t> px(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px[size_t(y * 16 + x)] = kWhiteIndex;
  Background r = background_resized(picture(16, 8, px), 32, 16, true, false);
  ASSERT_EQ(r->width, 32);
  ASSERT_EQ(r->height, 16);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(r->pixels[y * 32 + 2], kWhiteIndex) << y;
    EXPECT_EQ(r->pixels[y * 32 + 29], kTransparentIndex) << y;
  }
  // A plain colour shrunk stays that colour, dithered or not.
  for (bool dither : {false, true}) {
    Background red = picture(30, 30, std::vector<uint8_t>(900, kRedIndex));
    Background s = background_resized(red, 7, 11, true, dither);
    ASSERT_EQ(s->width, 7);
    EXPECT_EQ(pixels(s), std::vector<uint8_t>(77, kRedIndex));
  }
}

TEST(BackgroundOps, QuarterTurnsMovePixelsExactly) {
  struct Case {
    double angle;
    int w, h;
    std::vector<uint8_t> px;
  };
  const Case cases[] = {
      // Counter-clockwise: the right column becomes the top row.
      {kPi / 2, 2, 3, {20, 10, 21, 11, 22, 12}},
      {-3 * kPi / 2, 2, 3, {20, 10, 21, 11, 22, 12}},
      {3 * kPi / 2, 2, 3, {12, 22, 11, 21, 10, 20}},
      {kPi, 3, 2, {22, 21, 20, 12, 11, 10}},
      {kPi + 0.00005, 3, 2, {22, 21, 20, 12, 11, 10}},
  };
  for (const Case& c : cases) {
    Background r = background_rotated(sample(), c.angle, false, false);
    EXPECT_EQ(r->width, c.w) << c.angle;
    EXPECT_EQ(r->height, c.h) << c.angle;
    EXPECT_EQ(pixels(r), c.px) << c.angle;
  }
  // Whole turns, NaN and infinities change nothing.
  for (double a : {0.0, 2 * kPi, -4 * kPi, 0.00009, double(NAN), double(INFINITY), -double(INFINITY)}) {
    Background b = sample();
    EXPECT_EQ(background_rotated(b, a, true, true), b) << a;
  }
}

TEST(BackgroundOps, RotationByOtherAnglesGetsTheBoundingSize) {
  // 10 x 10 by pi/4: nearest(sqrt(200) + 0.4) = 15 a side, corners transparent.
  Background b = picture(10, 10, std::vector<uint8_t>(100, kRedIndex));
  Background r = background_rotated(b, kPi / 4, false, false);
  ASSERT_EQ(r->width, 15);
  ASSERT_EQ(r->height, 15);
  for (int at : {0, 14, 14 * 15, 15 * 15 - 1}) EXPECT_EQ(r->pixels[at], kTransparentIndex) << at;
  EXPECT_EQ(r->pixels[7 * 15 + 7], kRedIndex);
  // The turned square's tips touch the middles of the edges; one pixel in
  // from each is inside.
  for (int at : {1 * 15 + 7, 7 * 15 + 1, 7 * 15 + 13, 13 * 15 + 7}) EXPECT_EQ(r->pixels[at], kRedIndex) << at;
  // A huge negative angle ends; a wide picture turned a little stays wide.
  EXPECT_GE(background_rotated(b, -1e300, false, false)->width, 1);
  Background wide = background_rotated(new_background(40, 4), 0.1, false, false);
  EXPECT_GT(wide->width, wide->height);
  // Smooth rotation works at double size and halves the result.
  Background smooth = background_rotated(b, kPi / 4, true, false);
  EXPECT_EQ(smooth->width, (29 + 1) / 2);
  EXPECT_EQ(smooth->pixels[0], kTransparentIndex);
  EXPECT_EQ(smooth->pixels[7 * smooth->width + 7], kRedIndex);
}

TEST(BackgroundOps, RotatedSizesInEachQuadrant) {
  struct Case {
    double m;
    int w, h;
  };
  // A 20 x 10 picture.
  const Case cases[] = {{kPi / 6, 23, 19}, {2 * kPi / 3, 19, 23}, {7 * kPi / 6, 23, 19}, {5 * kPi / 3, 19, 23}};
  for (const Case& c : cases) {
    int w, h;
    rotated_size(20, 10, c.m, w, h);
    EXPECT_EQ(w, c.w) << c.m;
    EXPECT_EQ(h, c.h) << c.m;
  }
}

TEST(BackgroundOps, Brightness) {
  const auto& pal = colour_tables().palette;
  Background b = picture(4, 1, {kTransparentIndex, kShadowIndex, kRedIndex + 3, kWhiteIndex});
  // Factor 0 makes every colour black; 1000 saturates every channel that is not 0.
  EXPECT_EQ(pixels(background_brightened(b, 0, false)),
            (std::vector<uint8_t>{kTransparentIndex, kShadowIndex, kBlackIndex, kBlackIndex}));
  const Background bright = background_brightened(b, -1000, false);
  const Rgb dark_red = pal[kRedIndex + 3];
  EXPECT_EQ(bright->pixels[2], nearest_colour(dark_red.r ? 255 : 0, dark_red.g ? 255 : 0, dark_red.b ? 255 : 0));
  EXPECT_EQ(bright->pixels[3], kWhiteIndex);
  EXPECT_EQ(background_brightened(b, 1, true), b);
  EXPECT_EQ(background_brightened(b, NAN, true), b);
  // -2 works as 2, smooth or not; smooth keeps transparent and shadow.
  for (bool smooth : {false, true}) {
    Background twice = background_brightened(b, -2, smooth);
    EXPECT_EQ(twice->pixels[0], kTransparentIndex);
    EXPECT_EQ(twice->pixels[1], kShadowIndex);
    EXPECT_EQ(twice->pixels[3], kWhiteIndex);
    const Rgb p = pal[twice->pixels[2]];
    EXPECT_GT(p.r, dark_red.r) << smooth;
  }
  EXPECT_EQ(pixels(b), (std::vector<uint8_t>{kTransparentIndex, kShadowIndex, kRedIndex + 3, kWhiteIndex}));
}

TEST(BackgroundOps, MasksAndColourSwaps) {
  // The mask is 2 x 1: only its second pixel lets the picture through; the
  // top row lies outside the mask.
  Background m = background_masked(sample(), picture(2, 1, {0, 5}));
  EXPECT_EQ(pixels(m), (std::vector<uint8_t>{0, 11, 0, 0, 0, 0}));
  Background s = picture(4, 1, {3, 4, 3, 5});
  EXPECT_EQ(pixels(background_colours_swapped(s, 3, 4, true)), (std::vector<uint8_t>{4, 3, 4, 5}));
  EXPECT_EQ(pixels(background_colours_swapped(s, 3, 4, false)), (std::vector<uint8_t>{4, 4, 4, 5}));
  EXPECT_EQ(pixels(s), (std::vector<uint8_t>{3, 4, 3, 5}));
  // Replacing transparent in the empty picture colours all of it.
  Background filled = background_colours_swapped(Background(), kTransparentIndex, kRedIndex, false);
  EXPECT_EQ(pixels(filled), std::vector<uint8_t>(1024, kRedIndex));
  EXPECT_EQ(pixels(Background()), std::vector<uint8_t>(1024, kTransparentIndex));
}

TEST(ColourNumbers, ToPaletteIndices) {
  struct Case {
    long double number;
    uint8_t index;
  };
  const Case cases[] = {
      {-1, kTransparentIndex},          {double(0x80000000u), kTransparentIndex},
      {1e20, kTransparentIndex},        {NAN, kTransparentIndex},
      {double(0x70000000), kShadowIndex}, {double(0x60000000), kShadowIndex},
      {double(0x7FFFFFFF), kShadowIndex}, {double(0x5FFFFFFF), nearest_colour(255, 255, 255)},
      {0xFFFFFF, kWhiteIndex},          {0, kBlackIndex},
      {0x0000FF, kRedIndex},            {0xFF0000, kBlueIndex},
      {255.4, kRedIndex},               {double(0x20FFFFFF), kWhiteIndex},
  };
  for (const Case& c : cases) EXPECT_EQ(colour_index(c.number), c.index) << double(c.number);
  for (int i = 0; i < kPaletteUsed; ++i) EXPECT_EQ(colour_index(colour_number(uint8_t(i))), i) << i;
}

TEST(ColourNumbers, ShadesAndChannels) {
  const double red = colour_number(kRedIndex);
  struct Case {
    double colour, brightness, result;
  };
  const Case cases[] = {
      {red, 1, red},
      {red, 5, red},                                   // above the scale: the brightest
      {red, 0.5, colour_number(kRedIndex + 3)},        // step 3 of 6
      {colour_number(kRedIndex + 4), 1 / 6.0, colour_number(kRedIndex + 5)},
      {red, 0, 0},
      {red, -1, 0},
      {0xFFFFFF, 1, 0xFFFFFF},
      {0xFFFFFF, 0.5, colour_number(212 + 11 - 6)},     // nearest(5.5) = 6 of 11
      {-1, 1, 0xFFFFFF},                               // transparent counts as black, a grey
      {-1, 0.3, colour_number(212 + 11 - 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(colour_shade(c.colour, c.brightness), c.result) << c.colour << " " << c.brightness;
  EXPECT_EQ(colour_rgb(1, 0, 0, 1), 255);
  EXPECT_EQ(colour_rgb(2, 0.5, -1, 0), 255 + 256 * 128 + 16777216.0 * 255);
  // Half opaque puts 127 into the top byte: the shadow; mostly opaque keeps the colour.
  EXPECT_EQ(colour_index(colour_rgb(0, 0, 1, 0.5)), kShadowIndex);
  EXPECT_EQ(colour_index(colour_rgb(0, 0, 1, 0.7)), kBlueIndex);
  EXPECT_EQ(colour_index(colour_rgb(0, 0, 1, 0)), kTransparentIndex);
}

}  // namespace
}  // namespace zk
