/*
 * Checks the 256-colour palette and the tables derived from it against literal values and against
 * rules worked out again here in the plainest way. The first test pins the palette itself, and the
 * cube, true-colour and DIB tests then take their expected values from it. The DIB header and the
 * colour mapping are state shared between tests: the header test expects a size of 32 x 32 and
 * puts it back at its end, while the mapping tests load a table of their own before they read the
 * result.
 */
#include "frame/colour_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace zk {
namespace {

// Widens a 6-bit channel to 8 bits so that both ends are reached: 0 gives 0, 32 gives 128 + 2 =
// 130 and 63 gives 252 + 3 = 255.
int channel(int c6) { return 4 * c6 + c6 / 16; }

// The cube's rule, straight: nearest palette index 2..223 by the sum of
// channel differences, the lowest index among equals.
uint8_t nearest_by_rule(const std::array<Rgb, 256>& palette, int r, int g, int b) {
  int best = -1;
  int best_distance = 1 << 30;
  // Starts at 2 because indexes 0 and 1 stand for transparent and shadow, which no ordinary colour
  // may turn into.
  for (int i = 2; i < kPaletteUsed; ++i) {
    int d = std::abs(r - palette[i].r) + std::abs(g - palette[i].g) + std::abs(b - palette[i].b);
    // Strictly less, so the first of several equally near indexes stays. With <= the highest would
    // win.
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

TEST(ColourTablesTest, StandardPaletteFollowsItsRule) {
  const auto& p = colour_tables().palette;
  struct Case {
    int index;
    Rgb rgb;
  } cases[] = {
      {0, {149, 34, 140}},  {1, {97, 30, 111}},   {2, {255, 0, 0}},     {3, {215, 0, 0}},
      {4, {175, 0, 0}},     {5, {131, 0, 0}},     {6, {87, 0, 0}},      {7, {43, 0, 0}},
      {8, {255, 72, 72}},   {9, {215, 60, 60}},   {56, {255, 255, 0}},  {80, {0, 255, 0}},
      {134, {0, 0, 255}},   {206, {255, 186, 210}}, {211, {43, 31, 36}}, {212, {255, 255, 255}},
      {213, {231, 231, 231}}, {218, {115, 115, 115}}, {222, {23, 23, 23}}, {223, {0, 0, 0}},
      {224, {0, 0, 0}},     {255, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(p[c.index].r, c.rgb.r);
    EXPECT_EQ(p[c.index].g, c.rgb.g);
    EXPECT_EQ(p[c.index].b, c.rgb.b);
  }
  // The greys fill 212 to 223 and end in black, the last index in use.
  const uint8_t greys[12] = {255, 231, 208, 185, 162, 139, 115, 92, 69, 46, 23, 0};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(p[212 + k], (Rgb{greys[k], greys[k], greys[k]})) << k;
  // Each hue takes six indexes from 2 on, its full colour first: yellow is 2 + 6 * 9 = 56, green 2
  // + 6 * 13 = 80, and the last hue starts at 2 + 6 * 34 = 206.
  for (int k = 0; k < kHueCount; ++k) EXPECT_EQ(p[2 + 6 * k], kBaseColours[k]) << k;
}

TEST(ColourTablesTest, CubeEqualsItsRuleInEveryCell) {
  const ColourTables& t = colour_tables();
  int mismatches = 0;
  for (int b = 0; b < 64; ++b) {
    for (int g = 0; g < 64; ++g) {
      for (int r = 0; r < 64; ++r) {
        uint8_t want = nearest_by_rule(t.palette, channel(r), channel(g), channel(b));
        // Red varies fastest and blue slowest: pure red (63, 0, 0) is cell 63 and pure blue is
        // cell 63 * 4096 = 258048.
        uint8_t got = colour_cube()[b * 4096 + g * 64 + r];
        // Every wrong cell is counted but only the first ten are reported, since one wrong rule
        // could fail a large share of the 262144 cells.
        if (got != want && ++mismatches <= 10) {
          ADD_FAILURE() << "cell r=" << r << " g=" << g << " b=" << b << ": " << int(got)
                        << " instead of " << int(want);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ColourTablesTest, CubeNamedColoursAndRange) {
  EXPECT_EQ(nearest_colour(0, 0, 0), kBlackIndex);
  EXPECT_EQ(nearest_colour(255, 255, 255), kWhiteIndex);
  EXPECT_EQ(nearest_colour(255, 0, 0), kRedIndex);
  EXPECT_EQ(nearest_colour(255, 255, 0), kYellowIndex);
  EXPECT_EQ(nearest_colour(0, 255, 0), kGreenIndex);
  EXPECT_EQ(nearest_colour(0, 0, 255), kBlueIndex);
  // The low two bits of each channel do not matter.
  EXPECT_EQ(nearest_colour(254, 1, 2), kRedIndex);
  // The transparent and shadow colours are ordinary colours to the cube.
  EXPECT_GE(nearest_colour(149, 34, 140), 2);
  EXPECT_GE(nearest_colour(97, 30, 111), 2);
  for (uint8_t v : colour_cube()) {
    ASSERT_GE(v, 2);
    ASSERT_LE(v, 223);
  }
}

// Within a hue the shade is the next index, and the darkest step goes to black, 223. Greys move
// two steps, 212 to 214, and stop at 223. Transparent, shadow and the unused indexes also give
// 223.
TEST(ColourTablesTest, ShadeGivesTheNextDarkerColour) {
  const auto& s = colour_tables().shade;
  struct Case {
    int index;
    int shaded;
  } cases[] = {
      {0, 223},   {1, 223},   {2, 3},     {6, 7},     {7, 223},   {8, 9},     {205, 223},
      {206, 207}, {211, 223}, {212, 214}, {217, 219}, {220, 222}, {221, 223}, {222, 223},
      {223, 223}, {224, 223}, {255, 223},
  };
  for (const Case& c : cases) EXPECT_EQ(s[c.index], c.shaded) << c.index;
}

TEST(ColourTablesTest, TrueColourTableIsTheColourNumberOfEachIndex) {
  const ColourTables& t = colour_tables();
  EXPECT_EQ(t.true_colour[0], 0xFF000000u);
  EXPECT_EQ(t.true_colour[1], 0x70000000u);
  EXPECT_EQ(t.true_colour[2], 0x000000FFu);
  EXPECT_EQ(t.true_colour[134], 0x00FF0000u);
  EXPECT_EQ(t.true_colour[212], 0x00FFFFFFu);
  EXPECT_EQ(t.true_colour[223], 0u);
  for (int i = 2; i < 224; ++i) {
    const Rgb& p = t.palette[i];
    // Red is in the low byte and blue in the third, so blue, index 134, is 255 * 65536 =
    // 0x00FF0000.
    EXPECT_EQ(t.true_colour[i], p.r + 256u * p.g + 65536u * p.b) << i;
  }
  for (int i = 224; i < 256; ++i) EXPECT_EQ(t.true_colour[i], 0u) << i;
}

// Reads little-endian whatever the machine. The top byte is widened before the shift because a
// value of 128 or more would not fit a signed int.
uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

TEST(ColourTablesTest, DibTemplateHeaderAndColours) {
  auto& t = dib_header_template();
  EXPECT_EQ(read32(&t[0]), 40u);
  EXPECT_EQ(read32(&t[4]), 32u);
  EXPECT_EQ(read32(&t[8]), 32u);
  EXPECT_EQ(t[12] | t[13] << 8, 1);
  EXPECT_EQ(t[14] | t[15] << 8, 8);
  for (int off = 16; off < 36; off += 4) EXPECT_EQ(read32(&t[off]), 0u) << off;
  // The count of important colours, the last field of the 40-byte header. The colour entries
  // follow at offset 40.
  EXPECT_EQ(read32(&t[36]), 224u);
  const auto& p = colour_tables().palette;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = &t[40 + 4 * i];
    // DIB entries are stored blue, green, red, reserved, the reverse of the palette's order.
    EXPECT_EQ(e[0], p[i].b) << i;
    EXPECT_EQ(e[1], p[i].g) << i;
    EXPECT_EQ(e[2], p[i].r) << i;
    EXPECT_EQ(e[3], 0) << i;
  }
  // A negative height marks a DIB whose rows run from the top down, so the sign has to survive.
  set_dib_size(640, -480);
  EXPECT_EQ(read32(&t[4]), 640u);
  EXPECT_EQ(static_cast<int32_t>(read32(&t[8])), -480);
  EXPECT_EQ(t[12], 1);  // the neighbours are left alone
  set_dib_size(32, 32);
}

TEST(ColourTablesTest, MappingOfAPicturesColourTable) {
  // blue, green, red, reserved
  std::vector<uint8_t> table = {
      140, 34,  149, 0,   // the transparent colour
      111, 30,  97,  7,   // the shadow colour, whatever the reserved byte
      0,   0,   255, 0,   // red
      255, 255, 255, 0,   // white
      141, 34,  149, 0,   // one off the transparent colour
  };
  ASSERT_TRUE(map_colour_table(table, 5));
  const auto& m = colour_mapping();
  EXPECT_EQ(m[0], kTransparentIndex);
  EXPECT_EQ(m[1], kShadowIndex);
  EXPECT_EQ(m[2], kRedIndex);
  EXPECT_EQ(m[3], kWhiteIndex);
  // Only an exact match gives the transparent index; one step off in blue goes through the cube
  // like any other colour.
  EXPECT_EQ(m[4], nearest_colour(149, 34, 141));
  EXPECT_GE(m[4], 2);
  for (int i = 5; i < 256; ++i) EXPECT_EQ(m[i], kBlackIndex) << i;
}

TEST(ColourTablesTest, MappingRejectsBadCountsAndShortTables) {
  std::vector<uint8_t> red = {0, 0, 255, 0};
  // Loads a mapping whose entry 0 is red. The all-zero table below would turn it black, so a
  // rejected call that still wrote something would show.
  ASSERT_TRUE(map_colour_table(red, 1));
  std::array<uint8_t, 256> before = colour_mapping();
  // Long enough for 257 colours, so that count is refused for itself and not for a short table.
  std::vector<uint8_t> big(257 * 4, 0);
  EXPECT_FALSE(map_colour_table(big, 0));
  EXPECT_FALSE(map_colour_table(big, 257));
  EXPECT_FALSE(map_colour_table(big, -1));
  // Two colours need 8 bytes and only 7 are given.
  EXPECT_FALSE(map_colour_table(std::span<const uint8_t>(big.data(), 7), 2));
  EXPECT_EQ(colour_mapping(), before);
  EXPECT_TRUE(map_colour_table(big, 256));
  EXPECT_EQ(colour_mapping()[255], kBlackIndex);
}

}  // namespace
}  // namespace zk
