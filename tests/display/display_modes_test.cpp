// Full-screen display modes: the request text, the mode list, the choice of
// a mode by score (later modes winning ties) and the order of retries.
#include "display/display_modes.h"

#include <gtest/gtest.h>

namespace zk::display {
namespace {

TEST(DisplayModes, RequestTexts) {
  struct Case {
    const char* text;
    DisplayMode want;
  };
  const Case cases[] = {
      {"640*480/16", {640, 480, 16}}, {"20x15", {640, 480, 0}},   {"", {0, 0, 0}},
      {"800*600/15", {800, 600, 16}}, {"800*600/1", {800, 600, 0}}, {"800*600/30", {800, 600, 32}},
      {"800*600/24", {800, 600, 24}}, {"-640*-480\\8", {640, 480, 8}}, {"99999*99999/32", {10000, 10000, 32}},
      {"1024", {1024, 0, 0}},         {"640x480*400", {640, 400, 0}}, {"800*600/25", {800, 600, 24}},
      // Numbers that are no numbers count as missing; endless ones as too large.
      {"640*nan", {640, 0, 0}},       {"nan", {0, 0, 0}},             {"640*480/nan", {640, 480, 0}},
      {"inf*-inf/inf", {10000, 10000, 32}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_mode_request(c.text), c.want) << c.text;
}

TEST(DisplayModes, ChoiceByScore) {
  const std::vector<DisplayMode> three = usable_modes({{800, 600, 16}, {640, 480, 32}, {640, 480, 8}});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0], (DisplayMode{640, 480, 8}));
  struct Case {
    std::vector<DisplayMode> modes;
    DisplayMode request;
    DisplayMode want;  // width 0: none
  };
  const Case cases[] = {
      {three, {640, 480, 0}, {640, 480, 32}},                              // score 0 against 3
      {three, {640, 480, 16}, {800, 600, 16}},                             // the depth asked for
      {three, {640, 480, 24}, {640, 480, 32}},                             // no 24-bit mode: any depth
      {three, {5000, 5000, 0}, {800, 600, 16}},                            // limited to the widest
      {usable_modes({{640, 480, 32}, {720, 400, 32}}), {640, 400, 0}, {720, 400, 32}},  // tie: the later
      {three, {0, 0, 0}, {640, 480, 32}},                                  // the scene's size 640 x 480
      {three, {0, 600, 0}, {800, 600, 16}},                                // width from the scene's shape
      {{}, {640, 480, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const int i = choose_mode(c.modes, c.request, 640, 480);
    if (c.want.width == 0) {
      EXPECT_EQ(i, -1);
    } else {
      ASSERT_GE(i, 0);
      EXPECT_EQ(c.modes[size_t(i)], c.want) << c.request.width << "x" << c.request.height;
    }
  }
}

TEST(DisplayModes, ListFromTheScreenAndRetryOrder) {
  const std::vector<DisplayMode> modes = mode_list(1000, 700);
  // The screen's own size at every depth, and the standard sizes that fit.
  EXPECT_EQ(modes.back(), (DisplayMode{1000, 700, 32}));
  EXPECT_NE(std::find(modes.begin(), modes.end(), DisplayMode{800, 600, 16}), modes.end());
  EXPECT_EQ(std::find(modes.begin(), modes.end(), DisplayMode{1024, 768, 8}), modes.end());
  EXPECT_LE(modes.size(), 64u);
  for (size_t i = 1; i < modes.size(); ++i) {
    EXPECT_TRUE(modes[i - 1].width < modes[i].width ||
                (modes[i - 1].width == modes[i].width && modes[i - 1].height <= modes[i].height));
  }
  // Same-size modes after the chosen one, then down from below the last tried.
  const std::vector<DisplayMode> four = {{640, 480, 8}, {640, 480, 16}, {640, 480, 32}, {800, 600, 8}};
  EXPECT_EQ(try_order(four, 1), (std::vector<int>{1, 2, 1, 0}));
  EXPECT_EQ(try_order(four, 3), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(try_order(four, 0), (std::vector<int>{0, 1, 2, 1, 0}));
  EXPECT_TRUE(try_order(four, -1).empty());
}

}  // namespace
}  // namespace zk::display
