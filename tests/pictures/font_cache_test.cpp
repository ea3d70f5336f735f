#include "pictures/font_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/scene.h"
#include "frame/colour_tables.h"
#include "pictures/drawing_state.h"
#include "pictures/text_output.h"
#include "platform/fonts.h"

namespace zk {
namespace {

TEST(Fonts, WindowsFacesMapToTheirMetricCompatibleFaces) {
  struct Case {
    const char* face;
    const char* family;
  };
  const Case cases[] = {{"Arial", "Liberation Sans"}, {"helvetica", "Liberation Sans"},
                        {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
  for (const Case& c : cases) {
    platform::FontRequest r;
    r.face = c.face;
    r.height = 16;
    platform::Font* f = platform::make_font(r);
    ASSERT_NE(f, nullptr) << c.face;
    EXPECT_EQ(platform::font_metrics(f).family, c.family);
    platform::delete_font(f);
  }
  const std::vector<std::string> families = platform::font_families();
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Mono"), families.end());
}

TEST(Fonts, HeightsInTheWindowsSense) {
  struct Case {
    int height, cell;
  };
  // Positive: the cell height itself. Negative: the em, the cell then
  // being the rounded ascent plus descent (1854 + 434 units of 2048).
  const Case cases[] = {{16, 16}, {13, 13}, {40, 40}, {-16, 14 + 3}, {-32, 29 + 7}};
  for (const Case& c : cases) {
    platform::FontRequest r;
    r.face = "Arial";
    r.height = c.height;
    platform::Font* f = platform::make_font(r);
    ASSERT_NE(f, nullptr);
    const platform::FontMetrics m = platform::font_metrics(f);
    EXPECT_EQ(m.height, c.cell) << c.height;
    EXPECT_EQ(m.ascent + m.descent, m.height);
    // A width of 5 squeezes the same text narrower than the face's own.
    r.width = 5;
    platform::Font* narrow = platform::make_font(r);
    EXPECT_LT(platform::text_advance(narrow, U"Zirko Zirko"), platform::text_advance(f, U"Zirko Zirko")) << c.height;
    EXPECT_EQ(platform::font_metrics(narrow).average_width, 5);
    platform::delete_font(narrow);
    platform::delete_font(f);
  }
}

TEST(FontCache, FixedFontsMatchesAndRoundRobin) {
  release_fonts();
  prepare_fonts();
  for (int i = 0; i < kFixedFonts; ++i) {
    EXPECT_NE(font_entry(i).font, nullptr) << i;
    EXPECT_EQ(font_entry(i).uses, kFixedUse);
  }
  // The default key with courier finds fixed entry 1 and leaves its count.
  FontKey courier;
  courier.courier = true;
  EXPECT_EQ(get_font(courier), font_entry(1).font);
  EXPECT_EQ(font_entry(1).uses, kFixedUse);
  // New keys fill entries 4, 5, ...; a match counts a use, a release gives it back.
  FontKey k;
  k.height = 20;
  platform::Font* a = get_font(k);
  EXPECT_EQ(font_entry(4).font, a);
  EXPECT_EQ(get_font(k), a);
  EXPECT_EQ(font_entry(4).uses, 2);
  release_font(a);
  release_font(a);
  EXPECT_EQ(font_entry(4).uses, 0);
  // 60 fonts in use: the next one stays outside the cache and is deleted
  // when given back; released entries are replaced round-robin.
  std::vector<platform::Font*> held;
  for (int i = 0; i < kFontEntries - kFixedFonts; ++i) {
    FontKey n;
    n.height = 30 + i;
    held.push_back(get_font(n));
  }
  for (int i = kFixedFonts; i < kFontEntries; ++i) EXPECT_EQ(font_entry(i).uses, 1) << i;
  FontKey extra;
  extra.height = 200;
  platform::Font* outside = get_font(extra);
  ASSERT_NE(outside, nullptr);
  for (int i = 0; i < kFontEntries; ++i) EXPECT_NE(font_entry(i).font, outside);
  release_font(outside);
  // The first of them went into entry 5 (after the one of height 20 in 4),
  // the last wrapped round to 4: held[10] is in entry 15, which the next
  // new font takes once it is free.
  EXPECT_EQ(font_entry(4).font, held.back());
  EXPECT_EQ(font_entry(15).font, held[10]);
  release_font(held[10]);
  platform::Font* again = get_font(extra);
  EXPECT_EQ(font_entry(15).font, again);
  // The user face counts only when serif and courier are both set.
  FontKey user;
  user.serif = user.courier = true;
  platform::Font* first = get_font(user);
  drawing_state().font_face = "Liberation Serif";
  platform::Font* second = get_font(user);
  EXPECT_NE(second, first);
  drawing_state().font_face = "Impact";
  // Every entry is still in use: both stayed outside the cache.
  release_font(first);
  release_font(second);
  release_fonts();
}

TEST(TextOutput, DrawsInThePenColourAndSurvivesBadInput) {
  display::set_up_scene();
  display::Scene& s = display::scene();
  uint8_t* graphics = display::graphics_pixels();
  std::fill_n(graphics, s.graphics.size(), kBlackIndex);
  TextOut t;
  t.text = "Hi\r\nthere";
  t.colour = kRedIndex;
  t.x = 0.5;
  t.y = 1;
  text_out(t);
  const size_t red = size_t(std::count(s.graphics.begin(), s.graphics.end(), kRedIndex));
  EXPECT_GT(red, 20u);
  // The text scratch buffer is clear again.
  EXPECT_EQ(std::count(s.text_scratch.begin(), s.text_scratch.end(), 0), std::ptrdiff_t(s.text_scratch.size()));
  struct Bad {
    double x, y, angle, height, width;
  };
  const Bad bad[] = {{NAN, 1, 0, 0, 0},   {1, 1, NAN, 0, 0},      {1, 1, 0, NAN, NAN}, {1e300, -1e300, 0, 0, 0},
                     {1, 1, 0, 1e9, 0},    {1, 1, INFINITY, 1, 1e9}, {1, 1, 0.5, 3, 0},  {-5, 200, 100, -2, -3}};
  for (const Bad& b : bad) {
    t.x = b.x;
    t.y = b.y;
    t.angle = b.angle;
    t.height = b.height;
    t.width = b.width;
    text_out(t);
  }
  EXPECT_EQ(std::count(s.text_scratch.begin(), s.text_scratch.end(), 0), std::ptrdiff_t(s.text_scratch.size()));
  release_fonts();
}

}  // namespace
}  // namespace zk
