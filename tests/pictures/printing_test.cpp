#include "pictures/printing.h"

#include <gtest/gtest.h>

#include "platform/backend.h"

namespace zk {
namespace {

TEST(Printing, WholeQuartersThatFillTheMostOfThePage) {
  struct Case {
    int page_w, page_h, w, h;
    int x, y, pw, ph;
  };
  const Case cases[] = {
      // 28 quarters: 29 would make it 4,640 wide, over 95 % of 4,800.
      {4800, 6600, 640, 480, 160, 0, 4480, 3360},
      // Landscape: 38 quarters (the height reaches 4,560, exactly 95 %),
      // centred down too.
      {6600, 4800, 640, 480, 260, 120, 6080, 4560},
      // Larger than the page: a quarter of its size, even if that overhangs.
      {1000, 1000, 8000, 100, 0, 0, 2000, 25},
      // The height limits: 3 quarters of 1000 is 750, 4 would be 1000 > 950;
      // (10 x 3 + 2) / 4 = 8 across.
      {5000, 1000, 10, 1000, 2496, 125, 8, 750},
  };
  for (const Case& c : cases) {
    const platform::PagePlacement p = print_placement(c.page_w, c.page_h, c.w, c.h);
    EXPECT_EQ(p.width, c.pw) << c.page_w << "x" << c.page_h << " " << c.w << "x" << c.h;
    EXPECT_EQ(p.height, c.ph) << c.w << "x" << c.h;
    EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(p.y, c.y) << c.w << "x" << c.h;
  }
}

// A backend that records what it was asked to print.
struct Recorder : platform::HeadlessBackend {
  int calls = 0;
  int w = 0, h = 0;
  uint8_t first[3] = {};
  bool print_page(const platform::PrintJob& job) override {
    ++calls;
    w = job.width;
    h = job.height;
    for (int i = 0; i < 3; ++i) first[i] = job.rgb[i];
    return true;
  }
};

TEST(Printing, TheEmptyPictureNeverReachesThePrinter) {
  Recorder r;
  platform::install_backend(&r);
  EXPECT_FALSE(print_background(Background()));
  EXPECT_EQ(r.calls, 0);
  Background b = new_background(3, 2);
  EXPECT_TRUE(print_background(b));
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.w, 3);
  EXPECT_EQ(r.h, 2);
  // Transparent pixels print in the palette's colour for them.
  EXPECT_EQ(r.first[0], 149);
  EXPECT_EQ(r.first[1], 34);
  EXPECT_EQ(r.first[2], 140);
  platform::install_backend(nullptr);
}

}  // namespace
}  // namespace zk
