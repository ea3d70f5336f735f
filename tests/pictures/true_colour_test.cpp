#include "pictures/true_colour.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frame/colour_tables.h"

namespace zk {
namespace {

TEST(TrueColour, TransparencyAndShadowDecideFirst) {
  struct Case {
    uint8_t transparency, shadow, index;
  };
  const Case cases[] = {{129, 0, kTransparentIndex}, {255, 255, kTransparentIndex},
                        {128, 1, kShadowIndex},      {64, 65, kShadowIndex},
                        {0, 129, kShadowIndex}};
  for (const Case& c : cases) {
    TrueColourConverter conv(1, false);
    EXPECT_EQ(conv.convert(0, {10, 200, 30, c.transparency, c.shadow}), c.index)
        << int(c.transparency) << " " << int(c.shadow);
  }
  // 64 + 64 is not above 128: an ordinary colour.
  TrueColourConverter conv(1, false);
  EXPECT_EQ(conv.convert(0, {255, 255, 255, 64, 64}), kWhiteIndex);
  EXPECT_EQ(to_true_colour(0).transparency, 255);
  EXPECT_EQ(to_true_colour(1).shadow, 255);
  const TrueColour red = to_true_colour(kRedIndex);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.transparency + red.shadow, 0);
}

// The error of a pixel is its palette colour minus its own channel; the
// next pixel looks up its channel less 5/8 of the sum of the errors of its
// left neighbour, the pixel above and the one above to the right.
TEST(TrueColour, ErrorDiffusionFromTheLeftAndTheRowAbove) {
  const auto& pal = colour_tables().palette;
  const TrueColour c{37, 101, 203, 0, 0};  // b, g, r: between palette colours
  auto err = [&](uint8_t idx, int k) {
    const Rgb p = pal[idx];
    const int pc[3] = {p.b, p.g, p.r};
    const int cc[3] = {c.b, c.g, c.r};
    return pc[k] - cc[k];
  };
  auto corrected = [&](int k, int sum) {
    const int cc[3] = {c.b, c.g, c.r};
    return uint8_t(std::clamp(cc[k] - (5 * sum) / 8, 0, 255));
  };
  TrueColourConverter conv(2, true);
  const uint8_t a = conv.convert(0, c);
  EXPECT_EQ(a, nearest_colour(c.r, c.g, c.b));
  const uint8_t b = conv.convert(1, c);
  EXPECT_NE(b, a);  // the colour is chosen so that the correction shows
  EXPECT_EQ(b, nearest_colour(corrected(2, err(a, 2)), corrected(1, err(a, 1)), corrected(0, err(a, 0))));
  conv.next_row();
  // Column 0 of the second row: no left neighbour, above a, above right b.
  const uint8_t d = conv.convert(0, c);
  EXPECT_EQ(d, nearest_colour(corrected(2, err(a, 2) + err(b, 2)), corrected(1, err(a, 1) + err(b, 1)),
                              corrected(0, err(a, 0) + err(b, 0))));
  // Without dithering every pixel is the plain lookup.
  TrueColourConverter plain(2, false);
  plain.convert(0, c);
  EXPECT_EQ(plain.convert(1, c), a);
}

}  // namespace
}  // namespace zk
