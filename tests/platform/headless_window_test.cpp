// The headless window keeps palette presents as 8-bit pixels and converts
// them only when its framebuffer is read: whatever the order of presents
// through different palettes, RGB presents, fills and resizes, what it
// shows equals a framebuffer converted at every present.
#include "platform/headless_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zk::platform {
namespace {

// The framebuffer converted at once, as a window with a screen shows it.
struct Eager {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  void resize(int nw, int nh) {
    std::vector<Rgb> next(size_t(nw) * size_t(nh), Rgb{0, 0, 0});
    for (int y = 0; y < std::min(h, nh); ++y)
      for (int x = 0; x < std::min(w, nw); ++x) next[size_t(y * nw + x)] = px[size_t(y * w + x)];
    px = std::move(next);
    w = nw;
    h = nh;
  }
  void put(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y * w + x)] = c;
  }
};

struct Rng {
  uint32_t s;
  uint32_t next(uint32_t n) {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) % n;
  }
};

Rect outer_for(int w, int h) {
  return Rect{0, 0, w + HeadlessWindow::kFrame.left + HeadlessWindow::kFrame.right,
              h + HeadlessWindow::kFrame.top + HeadlessWindow::kFrame.bottom};
}

void expect_same(const HeadlessWindow& win, const Eager& e, const std::string& where) {
  std::string rgb;
  int w = 0, h = 0;
  ASSERT_TRUE(win.grab(rgb, w, h));
  ASSERT_EQ(w, e.w) << where;
  ASSERT_EQ(h, e.h) << where;
  ASSERT_EQ(rgb.size(), size_t(w) * size_t(h) * 3) << where;
  for (int i = 0; i < w * h; ++i) {
    const Rgb c = e.px[size_t(i)];
    const Rgb got{uint8_t(rgb[size_t(3 * i)]), uint8_t(rgb[size_t(3 * i + 1)]), uint8_t(rgb[size_t(3 * i + 2)])};
    ASSERT_EQ(got, c) << where << " at " << i % w << "," << i / w;
  }
}

TEST(HeadlessWindowPixels, LateConversionShowsWhatEveryPresentShowed) {
  Rgb palettes[3][256];
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 256; ++i)
      palettes[p][i] = Rgb{uint8_t(i * (p + 1)), uint8_t(255 - i), uint8_t(i ^ (p * 85))};
  palettes[2][7] = palettes[0][7];  // palettes that differ in a few entries only
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Rng rng{seed};
    HeadlessWindow win;
    Eager e;
    int w = 16 + int(rng.next(24)), h = 8 + int(rng.next(16));
    ASSERT_TRUE(win.create(outer_for(w, h), "t"));
    e.resize(w, h);
    const std::string where = "seed " + std::to_string(seed);
    expect_same(win, e, where + " at start (black)");
    for (int step = 0; step < 120; ++step) {
      const int op = int(rng.next(10));
      // Rectangles that may stick out on any side.
      const int x = int(rng.next(uint32_t(w + 8))) - 4, y = int(rng.next(uint32_t(h + 8))) - 4;
      const int rw = int(rng.next(uint32_t(w))), rh = int(rng.next(uint32_t(h)));
      if (op < 5) {
        const int p = op < 3 ? 0 : int(rng.next(3));
        const int stride = rw + int(rng.next(3));
        std::vector<uint8_t> pixels(size_t(std::max(1, stride * rh)));
        for (uint8_t& b : pixels) b = uint8_t(rng.next(256));
        win.present(pixels.data(), rw, rh, stride, palettes[p], x, y);
        for (int r = 0; r < rh; ++r)
          for (int c = 0; c < rw; ++c) e.put(x + c, y + r, palettes[p][pixels[size_t(r * stride + c)]]);
        // The caller's pixels are its own again once the present returns.
        std::fill(pixels.begin(), pixels.end(), uint8_t(0));
      } else if (op == 5) {
        std::vector<uint8_t> pixels(size_t(std::max(1, rw * rh * 4)));
        for (uint8_t& b : pixels) b = uint8_t(rng.next(256));
        win.present_rgb32(pixels.data(), rw, rh, rw * 4, x, y);
        for (int r = 0; r < rh; ++r)
          for (int c = 0; c < rw; ++c) {
            const uint8_t* s = &pixels[size_t((r * rw + c) * 4)];
            e.put(x + c, y + r, Rgb{s[2], s[1], s[0]});
          }
      } else if (op == 6) {
        const Rgb colour{uint8_t(rng.next(256)), 9, 200};
        win.fill(x, y, rw, rh, colour);
        for (int r = 0; r < rh; ++r)
          for (int c = 0; c < rw; ++c) e.put(x + c, y + r, colour);
      } else if (op == 7) {
        w = 4 + int(rng.next(40));
        h = 4 + int(rng.next(30));
        win.set_client_size(w, h);
        e.resize(w, h);
      } else if (op == 8) {
        const int px = int(rng.next(uint32_t(w))), py = int(rng.next(uint32_t(h)));
        ASSERT_EQ(win.pixel(px, py), e.px[size_t(py * w + px)]) << where << " step " << step;
      } else {
        expect_same(win, e, where + " step " + std::to_string(step));
      }
    }
    expect_same(win, e, where + " at the end");
  }
}

}  // namespace
}  // namespace zk::platform
