// A whole run of a 3D program: the zirko command draws a lit cube into the
// window's viewport; its screenshot shows the cube where the projection
// puts it, in the colour the lighting gives, and the desktop backend (on
// Qt's offscreen platform) shows the very same pixels as the headless one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pictures/png_file.h"

namespace {

struct Shot {
  std::string rgb;
  int w = 0, h = 0;
  int r(int x, int y) const { return uint8_t(rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]); }
  int g(int x, int y) const { return uint8_t(rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + 1]); }
  int b(int x, int y) const { return uint8_t(rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + 2]); }
};

bool run(const std::string& env, const std::string& out, Shot& shot, const char* program = "lit_cube.zt") {
  const std::string cmd = env + " timeout 60 '" ZK_BINARY_DIR "/zirko' --virtual-time --screenshot '" + out + "' '" +
                          ZK_TEST_DATA "/" + program + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  return zk::read_png(out, shot.rgb, shot.w, shot.h) && shot.w > 0;
}

TEST(ThreeDRun, LitCubeInTheWindowAlikeHeadlessAndOnTheDesktop) {
  const std::string dir = std::string(ZK_BINARY_DIR) + "/d3-run-" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  Shot headless, desktop;
  ASSERT_TRUE(run("env ZIRKO_HEADLESS=1", dir + "/headless.png", headless));
  // Background colour number 64: red 64.
  EXPECT_EQ(headless.r(1, 1), 64);
  EXPECT_EQ(headless.g(1, 1), 0);
  EXPECT_EQ(headless.b(1, 1), 0);
  const int cx = headless.w / 2, cy = headless.h / 2;
  if (headless.r(cx, cy) == 64) GTEST_SKIP() << "3D did not start here (no OpenGL context)";
  // Blue 128/255 lit at 45 degrees plus the ambient light 0x40.
  const double blue = 128 / 255.0 * std::cos(M_PI / 4) + 64 / 255.0 * 128 / 255.0;
  EXPECT_NEAR(headless.b(cx - 10, cy), std::lround(blue * 255), 3);
  EXPECT_NEAR(headless.b(cx + 10, cy), std::lround(blue * 255), 3);
  EXPECT_EQ(headless.r(cx + 10, cy), 0);
  // The side edges at x = +-0.707, z = 3 (lens factor 1 + height / width).
  const double m00 = 1 + double(headless.h) / headless.w;
  const int edge = int((std::sqrt(0.5) * m00 / 3 + 1) / 2 * headless.w);
  EXPECT_NEAR(headless.b(edge - 3, cy), std::lround(blue * 255), 3);
  EXPECT_EQ(headless.r(edge + 3, cy), 64);

  if (!run("env -u ZIRKO_HEADLESS -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen", dir + "/desktop.png",
           desktop))
    GTEST_SKIP() << "no desktop backend here";
  EXPECT_EQ(desktop.w, headless.w);
  EXPECT_EQ(desktop.h, headless.h);
  EXPECT_TRUE(desktop.rgb == headless.rgb);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

// A square made by d3_mesh from position, colour and face arrays that the
// program wrote into its memory blocks.
TEST(ThreeDRun, MeshFromMemoryBlocks) {
  const std::string out = std::string(ZK_BINARY_DIR) + "/d3-mesh-" + std::to_string(::getpid()) + ".png";
  Shot shot;
  ASSERT_TRUE(run("env ZIRKO_HEADLESS=1", out, shot, "mesh_memory.zt"));
  std::remove(out.c_str());
  const int cx = shot.w / 2, cy = shot.h / 2;
  if (shot.r(cx, cy) == 0 && shot.g(cx, cy) == 0) GTEST_SKIP() << "3D did not start here (no OpenGL context)";
  // The unit square at z = 2: its edges at x = +-0.25 (1 + h / w) in the
  // view, y = +-0.25 (1 + w / h).
  const double half_w = 0.25 * (1 + double(shot.h) / shot.w) * shot.w / 2;
  const double half_h = 0.25 * (1 + double(shot.w) / shot.h) * shot.h / 2;
  for (const auto& [x, y] : {std::pair{cx, cy}, {int(cx - half_w + 3), int(cy - half_h + 3)},
                             {int(cx + half_w - 3), int(cy + half_h - 3)}}) {
    EXPECT_EQ(shot.r(x, y), 255) << x << "," << y;
    EXPECT_EQ(shot.g(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(shot.r(int(cx + half_w + 3), cy), 0);
  EXPECT_EQ(shot.r(cx, int(cy - half_h - 3)), 0);
}

// d3_shadow on a group: the cube inside it casts the shadow onto the floor.
TEST(ThreeDRun, ShadowOfAGroupsCube) {
  const std::string out = std::string(ZK_BINARY_DIR) + "/d3-shadow-" + std::to_string(::getpid()) + ".png";
  Shot shot;
  ASSERT_TRUE(run("env ZIRKO_HEADLESS=1", out, shot, "shadow.zt"));
  std::remove(out.c_str());
  if (shot.g(shot.w / 4, shot.h / 2) == 0) GTEST_SKIP() << "3D did not start here (no OpenGL context)";
  // The floor at (x, 0, 4), 7 below the camera: lit by the light at 45
  // degrees plus the ambient light, or halved in the shadow (x 0.5 .. 2.5).
  const double m00 = 1 + double(shot.h) / shot.w;
  auto floor_x = [&](double x) { return int((m00 * x / 7 + 1) / 2 * shot.w); };
  const int lit = int(std::lround(128 / 255.0 * (std::cos(M_PI / 4) + 64 / 255.0) * 255));
  const int y = shot.h / 2;
  EXPECT_NEAR(shot.g(floor_x(-1.5), y), lit, 3);
  EXPECT_NEAR(shot.g(floor_x(1.5), y), lit / 2, 3);
  EXPECT_NEAR(shot.g(floor_x(2.2), y), lit / 2, 3);
  EXPECT_NEAR(shot.g(floor_x(3.0), y), lit, 3);
}

// Spot lights set by the light elements: the falling share between the
// inner and the outer cone, a sharp edge with only the inner cone, and
// the range cutting the light off at the vertices beyond it.
TEST(ThreeDRun, SpotLightsConesAndRange) {
  const std::string out = std::string(ZK_BINARY_DIR) + "/d3-spot-" + std::to_string(::getpid()) + ".png";
  Shot shot;
  ASSERT_TRUE(run("env ZIRKO_HEADLESS=1", out, shot, "spot_lights.zt"));
  std::remove(out.c_str());
  // The planes lie 8 below the camera; a point x along a plane's middle row.
  const double m00 = 1 + double(shot.h) / shot.w;
  auto grey = [&](double x) { return shot.g(int((m00 * x / 8 + 1) / 2 * shot.w), shot.h / 2); };
  if (grey(-3) == 0) GTEST_SKIP() << "3D did not start here (no OpenGL context)";
  // Light one above the plane at distance r from its centre: the cosine at
  // the plane and off the light's axis are both 1 / sqrt(1 + r^2); the
  // share between the cones is (cos - cos outer/2) / (cos inner/2 - cos outer/2).
  auto share = [](double r) {
    const double c = 1 / std::sqrt(1 + r * r), ci = 1 / std::sqrt(1.25), co = 1 / std::sqrt(2.0);
    return c >= ci ? c : c <= co ? 0 : c * (c - co) / (ci - co);
  };
  struct Case {
    const char* what;
    double centre, r;
    int low, high;
  };
  const Case cases[] = {
      {"left, inside the inner cone", -3, 0.2, 118, 128},
      {"left, between the cones", -3, 0.75, int(128 * share(0.75)) - 7, int(128 * share(0.75)) + 7},
      {"left, beyond the outer cone", -3, 1.15, 0, 3},
      {"middle, inside the inner cone", 0, 0.2, 118, 128},
      {"middle, just beyond the inner cone", 0, 0.75, 0, 0},
      {"right, within the range", 3, 0.2, 118, 128},
      {"right, inside the cones but beyond the range", 3, 0.75, 0, 0},
  };
  for (const Case& c : cases) {
    const int g = grey(c.centre + c.r);
    EXPECT_GE(g, c.low) << c.what;
    EXPECT_LE(g, c.high) << c.what;
  }
}
