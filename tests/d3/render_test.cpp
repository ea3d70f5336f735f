// Rendering through the OpenGL back-end on an offscreen EGL context (Mesa's
// software rasteriser headless): the pixels that reach the main window,
// checked against what the projection and lighting rules give, with a
// small tolerance for the rasteriser. Also the choice of back-ends, the
// projection matrix, and a platform that cannot make a context.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "d3/render.h"
#include "display/main_window.h"
#include "d3/scene.h"
#include "d3/xfile_build.h"
#include "frame/colour_tables.h"
#include "pictures/picture_codec.h"
#include "pictures/true_colour.h"
#include "platform/backend.h"
#include "platform/headless_window.h"
#include "platform/win_paths.h"
#include "pictures/png_file.h"

namespace zk::d3 {
namespace {

constexpr int kW = 160, kH = 120;

struct Pixel {
  int r, g, b;
};

class RenderTest : public ::testing::Test {
 protected:
  platform::HeadlessWindow* win = nullptr;
  void SetUp() override {
    reset();
    auto w = std::make_unique<platform::HeadlessWindow>();
    win = w.get();
    win->create(platform::Rect{0, 0, 400, 400}, "3d");
    win->set_client_size(kW, kH);
    win->show(platform::SizeKind::Restored);
    platform::set_main_window(std::move(w));
  }
  void TearDown() override {
    display::window_globals().full_screen = false;
    reset();
    platform::set_main_window(nullptr);
    platform::install_backend(nullptr);
  }
  bool start_whole_window() {
    set_view(0, 0, kW, kH);
    if (!running()) return false;
    Scene& s = scene();
    s.settings.back_colour = 0x000000;
    return true;
  }
  static bool load_model(const std::string& linux_path, int32_t& top) {
    const std::optional<std::string> w = platform::windows_path(linux_path);
    return w && load_x_file(scene(), *w, top);
  }
  std::string shot;
  void draw() {
    frame(true);
    int w = 0, h = 0;
    ASSERT_TRUE(win->grab(shot, w, h));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // ZK_D3_SHOTS=FOLDER keeps every frame as a PNG file there, to look at.
    if (const char* d = std::getenv("ZK_D3_SHOTS")) {
      static int n = 0;
      write_png(std::string(d) + "/shot" + std::to_string(n++) + ".png", shot, w, h);
    }
  }
  Pixel at(int x, int y) const {
    const size_t i = (size_t(y) * kW + size_t(x)) * 3;
    return {uint8_t(shot[i]), uint8_t(shot[i + 1]), uint8_t(shot[i + 2])};
  }
  // Window pixel of a point in the camera's space (camera at the origin
  // looking along +z): x_ndc = x m00 / z, m00 = near (r + 1).
  static std::pair<double, double> project(double x, double y, double z) {
    const double r = double(kH) / kW;
    const double sx = (r + 1) * x / z, sy = (1 / r + 1) * y / z;
    return {(sx + 1) / 2 * kW, (1 - sy) / 2 * kH};
  }
};

#define REQUIRE_3D()                                                     \
  do {                                                                   \
    if (!start_whole_window()) GTEST_SKIP() << "no OpenGL context here"; \
  } while (0)

void expect_near(Pixel p, Pixel want, int tolerance, const char* what) {
  EXPECT_NEAR(p.r, want.r, tolerance) << what;
  EXPECT_NEAR(p.g, want.g, tolerance) << what;
  EXPECT_NEAR(p.b, want.b, tolerance) << what;
}

TEST_F(RenderTest, LitCubeShowsTwoFacesAtTheLightsAngle) {
  REQUIRE_3D();
  Scene& s = scene();
  const int32_t cube = s.make_cube();
  s.set_colour_value(cube, 0x800000);  // blue 128/255
  s.set_angle(cube, 1, M_PI / 4);
  s.set_position(cube, 2, 3);
  const int32_t light = s.new_light();  // directional along +z: onto the faces turned to the camera
  (void)light;
  draw();
  // Each visible face is turned 45 degrees from the light: diffuse
  // 0.502 * cos 45 plus the ambient light 0x40 times the ambient colour.
  const double face = 128 / 255.0 * std::cos(M_PI / 4) + 64 / 255.0 * 128 / 255.0;
  const Pixel lit{0, 0, int(std::lround(face * 255))};
  expect_near(at(kW / 2 - 8, kH / 2), lit, 3, "left face");
  expect_near(at(kW / 2 + 8, kH / 2), lit, 3, "right face");
  // The side edges of the turned cube lie at x = +-0.707, z = 3.
  const auto [edge, unused] = project(std::sqrt(0.5), 0, 3);
  (void)unused;
  expect_near(at(int(edge) - 3, kH / 2), lit, 3, "inside the right edge");
  expect_near(at(int(edge) + 3, kH / 2), {0, 0, 0}, 0, "outside the right edge");
  expect_near(at(2, 2), {0, 0, 0}, 0, "corner");
}

TEST_F(RenderTest, TexturedPlaneShowsThePictureUpright) {
  REQUIRE_3D();
  Scene& s = scene();
  // 2 x 2 pixels, bottom row first: bottom left, bottom right, top left, top right.
  Background pic = new_background(2, 2);
  uint8_t* px = writable_pixels(pic);
  const uint8_t colours[4] = {40, 80, 120, 160};
  for (int k = 0; k < 4; ++k) px[k] = colours[k];
  pic->kind = kOpaque;
  const int32_t sq = s.make_square();
  s.set_texture(sq, 0, pic);
  s.get(sq)->lighting = false;
  s.get(sq)->stages[0].mag_linear = 0;
  s.set_position(sq, 2, 1);  // at z = 1 the unit square covers the middle of the view
  draw();
  auto expect_colour = [&](int x, int y, uint8_t index, const char* what) {
    const TrueColour c = to_true_colour(index);
    expect_near(at(x, y), {c.r, c.g, c.b}, 2, what);
  };
  const auto [left, top] = project(-0.25, 0.25, 1);
  const auto [right, bottom] = project(0.25, -0.25, 1);
  expect_colour(int(left), int(top), colours[2], "top left");
  expect_colour(int(right), int(top), colours[3], "top right");
  expect_colour(int(left), int(bottom), colours[0], "bottom left");
  expect_colour(int(right), int(bottom), colours[1], "bottom right");
}

TEST_F(RenderTest, MovingTheCameraMovesTheScene) {
  REQUIRE_3D();
  Scene& s = scene();
  const int32_t sq = s.make_square();
  s.get(sq)->lighting = false;
  s.set_colour_value(sq, 0x00FF00);
  s.set_scale(sq, 0, 0.2);
  s.set_scale(sq, 1, 0.2);
  s.set_position(sq, 2, 4);
  draw();
  const auto [x0, y0] = project(0, 0, 4);
  expect_near(at(int(x0), int(y0)), {0, 255, 0}, 2, "ahead of the camera");
  // The camera one unit to the right and turned a little to the right:
  // the square moves left by the sum of both.
  s.set_position(kCamera, 0, 1);
  s.set_angle(kCamera, 1, 0.1);
  draw();
  // In camera space the square is at (-1, 0, 4) turned by -0.1 about Y.
  const double c = std::cos(-0.1), sn = std::sin(-0.1);
  const double x = c * -1 + sn * 4, z = c * 4 - sn * -1;
  const auto [x1, y1] = project(x, 0, z);
  expect_near(at(int(std::lround(x1)), int(y1)), {0, 255, 0}, 2, "after the move");
  expect_near(at(int(x0), int(y0)), {0, 0, 0}, 0, "where it was");
}

TEST_F(RenderTest, TransparentObjectBlendsOverAnother) {
  REQUIRE_3D();
  Scene& s = scene();
  const int32_t back = s.make_square();
  s.get(back)->lighting = false;
  s.set_colour_value(back, 0xFF0000);  // blue
  s.set_position(back, 2, 2);
  const int32_t front = s.make_square();
  s.get(front)->lighting = false;
  s.set_colour_value(front, 0x000000FF | (127u << 24));  // red, opacity 128/255
  s.set_blend(front, 54);  // source alpha, one minus source alpha
  s.get(front)->render_group = 5;
  s.set_position(front, 0, 0.5);
  s.set_position(front, 2, 1.5);
  draw();
  const double a = 128 / 255.0;
  const auto [mx, my] = project(0.3, 0, 1.5);  // inside both
  expect_near(at(int(mx), int(my)), {int(std::lround(255 * a)), 0, int(std::lround(255 * (1 - a)))}, 3, "both");
  const auto [bx, by] = project(-0.3, 0, 2);  // the back square alone
  expect_near(at(int(bx), int(by)), {0, 0, 255}, 2, "back only");
}

TEST_F(RenderTest, AttachedObjectTurnsWithItsParent) {
  REQUIRE_3D();
  Scene& s = scene();
  const int32_t parent = s.new_object();
  s.set_position(parent, 2, 5);
  const int32_t child = s.make_cube();
  s.get(child)->lighting = false;
  s.set_colour_value(child, 0x00FFFF);  // yellow
  s.set_scale(child, 0, 0.4);
  s.set_scale(child, 1, 0.4);
  s.set_scale(child, 2, 0.4);
  s.set_position(child, 0, 1);
  ASSERT_TRUE(s.attach(child, parent));
  s.set_angle(parent, 2, M_PI / 2);  // a quarter turn about z: the child goes from +x to +y
  draw();
  const auto [ux, uy] = project(0, 1, 5 - 0.2);
  expect_near(at(int(ux), int(uy)), {255, 255, 0}, 2, "above the parent");
  const auto [rx, ry] = project(1, 0, 5 - 0.2);
  expect_near(at(int(rx), int(ry)), {0, 0, 0}, 0, "where the child was before the turn");
}

TEST_F(RenderTest, ViewportPartOfTheWindowAndAnEmptyOneStops) {
  win->set_client_size(kW, kH);
  set_view(40, 30, 1000000, 50);
  if (!running()) GTEST_SKIP() << "no OpenGL context here";
  const Viewport& v = render_state().viewport;
  EXPECT_EQ(v.x, 40);
  EXPECT_EQ(v.y, 30);
  EXPECT_EQ(v.width, kW - 40);  // cut at the window's edge
  EXPECT_EQ(v.height, 50);
  scene().settings.back_colour = 0x0000FF;  // red
  draw();
  expect_near(at(41, 31), {255, 0, 0}, 0, "inside the viewport");
  expect_near(at(39, 31), {0, 0, 0}, 0, "left of it");
  expect_near(at(41, 81), {0, 0, 0}, 0, "below it");
  EXPECT_EQ(render_state().type, 2);  // vertex arrays before plain OpenGL
  set_view(0, 0, 0, 0);
  EXPECT_FALSE(running());
}

TEST_F(RenderTest, SecondStageCombinesWithTheFirst) {
  REQUIRE_3D();
  auto solid = [](uint8_t index) {
    Background p = new_background(1, 1);
    writable_pixels(p)[0] = index;
    p->kind = kOpaque;
    return p;
  };
  const uint8_t ia = 100, ib = 170;
  const TrueColour a = to_true_colour(ia), b = to_true_colour(ib);
  struct Case {
    int op;
    Pixel want;
  };
  auto mul = [](int x, int y) { return int(std::lround(x * y / 255.0)); };
  const Case cases[] = {
      {4, {mul(a.r, b.r), mul(a.g, b.g), mul(a.b, b.b)}},
      {7, {std::min(255, a.r + b.r), std::min(255, a.g + b.g), std::min(255, a.b + b.b)}},
      {2, {b.r, b.g, b.b}},
      {3, {a.r, a.g, a.b}},
  };
  Scene& s = scene();
  const int32_t sq = s.make_square();
  s.get(sq)->lighting = false;
  s.set_position(sq, 2, 0.5);  // covers the view
  s.set_texture(sq, 0, solid(ia));
  s.set_texture(sq, 1, solid(ib));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    s.get(sq)->stages[1].color_op = c.op;
    s.normalise_stages(sq);
    draw();
    expect_near(at(kW / 2, kH / 2), c.want, 2, "combined");
  }
  // Disabling the second stage leaves the first alone.
  s.get(sq)->stages[1].color_op = 1;
  s.normalise_stages(sq);
  draw();
  expect_near(at(kW / 2, kH / 2), {a.r, a.g, a.b}, 2, "first stage only");
}

TEST_F(RenderTest, BackgroundPictureFillsTheViewport) {
  REQUIRE_3D();
  Background pic = new_background(2, 1);
  uint8_t* px = writable_pixels(pic);
  px[0] = 50;
  px[1] = 150;
  pic->kind = kOpaque;
  scene().set_back_picture(pic);
  scene().get(scene().make_cube())->visible = false;
  draw();
  const TrueColour left = to_true_colour(50), right = to_true_colour(150);
  expect_near(at(10, kH / 2), {left.r, left.g, left.b}, 2, "left half");
  expect_near(at(kW - 10, kH / 2), {right.r, right.g, right.b}, 2, "right half");
  const int32_t entry = scene().settings.back_texture;
  draw();
  EXPECT_EQ(scene().settings.back_texture, entry);  // uploaded once, kept
  scene().set_back_picture(Background());
  EXPECT_EQ(scene().texture(entry), nullptr);
}

TEST_F(RenderTest, SampleModelRendersWithItsTexture) {
  REQUIRE_3D();
  Scene& s = scene();
  int32_t top = -1;
  const std::string model = std::string(ZK_TEST_DATA) + "/x/test.x";
  ASSERT_TRUE(load_model(model, top));
  s.set_position(top, 2, 4);
  s.set_angle(top, 1, 0.5);
  draw();
  const std::string textured = shot;
  // The same model without its texture: one flat colour per face.
  for (int32_t c : s.children(top)) s.set_texture(c, 0, Background());
  draw();
  int differ = 0;
  std::set<int> colours;
  for (int y = kH / 3; y < 2 * kH / 3; ++y)
    for (int x = kW / 3; x < 2 * kW / 3; ++x) {
      const size_t i = (size_t(y) * kW + size_t(x)) * 3;
      differ += textured.compare(i, 3, shot, i, 3) != 0;
      colours.insert(uint8_t(textured[i]) << 16 | uint8_t(textured[i + 1]) << 8 | uint8_t(textured[i + 2]));
    }
  EXPECT_GT(differ, kW * kH / 20);
  EXPECT_GT(colours.size(), 20u);  // the picture's detail, not a flat face
}

TEST_F(RenderTest, FarObjectsGiveWayToTheirReplacement) {
  REQUIRE_3D();
  Scene& s = scene();
  const int32_t near = s.make_cube();
  const int32_t far = s.make_sphere();
  s.set_lod_distance(near, 10);
  s.set_lod(near, far);
  struct Case {
    double z;
    int32_t drawn;
  };
  const Case cases[] = {{5, near}, {20, far}, {9.9, near}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    s.set_position(near, 2, c.z);
    frame(false);
    EXPECT_EQ(last_frame_stats().order, std::vector<int32_t>{c.drawn});
  }
  // Behind the camera: culled by the frustum, subtree and all.
  const int32_t group = s.new_object();
  s.attach(s.make_cube(), group);
  s.set_position(group, 2, -5);
  frame(false);
  EXPECT_EQ(last_frame_stats().drawn, 1);
  EXPECT_GE(last_frame_stats().culled, 1);
}

TEST_F(RenderTest, SortedGroupsDrawTheFarthestFirst) {
  REQUIRE_3D();
  Scene& s = scene();
  const double depths[] = {4, 9, 2, 6};
  std::vector<int32_t> made;
  for (double z : depths) {
    const int32_t i = s.make_square();
    s.set_position(i, 2, z);
    s.get(i)->render_group = 7;
    made.push_back(i);
  }
  frame(false);
  const std::vector<int32_t> unsorted = last_frame_stats().order;
  s.current = made[0];
  s.settings.sort_group[7] = true;
  frame(false);
  EXPECT_EQ(last_frame_stats().order, (std::vector<int32_t>{made[1], made[3], made[0], made[2]}));
  EXPECT_NE(unsorted, last_frame_stats().order);
}

TEST_F(RenderTest, TheViewportFollowsTheWindowsSize) {
  set_view(-100, -100, 2000000, 2000000);  // the defaults: the whole window
  if (!running()) GTEST_SKIP() << "no OpenGL context here";
  EXPECT_EQ(render_state().viewport.width, kW);
  win->set_client_size(100, 60);
  window_resized();
  ASSERT_TRUE(running());
  EXPECT_EQ(render_state().viewport.width, 100);
  EXPECT_EQ(render_state().viewport.height, 60);
  frame(false);
  EXPECT_EQ(render_state().image_w, 100);
  EXPECT_EQ(render_state().image_h, 60);
}

TEST_F(RenderTest, RequestedTypesFallBackToWhatStarts) {
  struct Case {
    int type;
    int want;  // 0: nothing starts
  };
  const Case cases[] = {{1, 1}, {2, 2}, {8, 0}, {4, 0}, {0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    reset();
    request_renderer(c.type);
    set_view(0, 0, kW, kH);
    if (c.want != 0 && !running()) GTEST_SKIP() << "no OpenGL context here";
    EXPECT_EQ(render_state().type, c.want);
  }
}

// A platform without any 3D context: 3D stays off, the scene keeps working.
struct NoContexts : platform::HeadlessBackend {
  std::unique_ptr<platform::Render3d> open_render_3d(int, int, int, int) override { return nullptr; }
};

TEST_F(RenderTest, PointLightsReachOnlyObjectsWithinTheirRange) {
  REQUIRE_3D();
  Scene& s = scene();
  int32_t squares[2];
  for (int k = 0; k < 2; ++k) {
    squares[k] = s.make_square();  // white, facing the camera
    s.set_position(squares[k], 0, k == 0 ? -0.8 : 0.8);
    s.set_position(squares[k], 2, 3);
  }
  const int32_t light = s.new_light();
  Light& l = *s.light_of(light);
  l.type = 1;
  s.set_position(light, 0, -0.8);  // one unit in front of the left square
  s.set_position(light, 2, 2);
  // Lighting is reckoned at the vertices: the left square's corners are
  // 1.22 from the light, the right square's nearest corner 1.57.
  l.set_range = 1.3;
  s.derive_light(l);
  draw();
  const auto [lx, ly] = project(-0.8, 0, 3);
  const auto [rx, ry] = project(0.8, 0, 3);
  EXPECT_GT(at(int(lx), int(ly)).g, 200) << "the left square in range";
  // Only the ambient light 0x40 on the white square.
  expect_near(at(int(rx), int(ry)), {64, 64, 64}, 1, "the right square beyond the range");
  l.set_range = 3;
  s.derive_light(l);
  draw();
  EXPECT_GT(at(int(rx), int(ry)).g, 64 + 40) << "the right square within the longer range";
  EXPECT_GT(at(int(lx), int(ly)).g, 200) << "the left square still lit";
  // A directional light has no range.
  l.type = 3;
  l.set_range = 0;
  s.derive_light(l);
  s.set_angle(light, 1, 0);
  draw();
  EXPECT_GT(at(int(rx), int(ry)).g, 200) << "lit by the directional light along +z";
}

// A plane of side `side` facing the camera at distance 3, of 31 x 31
// vertices (so that lighting reckoned at the vertices shows its shape),
// grey 0x808080, drawn from both sides.
int32_t fine_plane(double side) {
  Scene& s = scene();
  constexpr int kN = 31;
  std::vector<float> pos, nrm;
  std::vector<uint32_t> faces;
  for (int r = 0; r < kN; ++r)
    for (int c = 0; c < kN; ++c) {
      pos.insert(pos.end(), {float(side * (double(c) / (kN - 1) - 0.5)), float(side * (double(r) / (kN - 1) - 0.5)), 0});
      nrm.insert(nrm.end(), {0, 0, -1});
    }
  for (uint32_t r = 0; r + 1 < kN; ++r)
    for (uint32_t c = 0; c + 1 < kN; ++c) {
      const uint32_t a = r * kN + c, b = a + kN, d = a + 1, e = b + 1;
      faces.insert(faces.end(), {a, b, e, a, e, d});
    }
  const int32_t i = s.new_mesh(std::move(pos), std::move(faces));
  s.set_normals(i, std::move(nrm));
  s.finish_mesh(i);
  s.set_colour_value(i, 0x808080);
  s.get(i)->culling = 0;
  s.set_position(i, 2, 3);
  return i;
}

// Grey of the plane (0x80) times a light's share at a point of it.
int grey(double share) { return int(std::lround(128 * share)); }

// The window pixel on the middle row (column) over the point r of the
// plane's x axis (its -y axis), and the point under that pixel's centre.
// (As `project`: x_ndc = x (kH / kW + 1) / z, y_ndc = y (kW / kH + 1) / z.)
std::pair<int, double> pixel_on_x(double r) {
  const double lens = double(kH) / kW + 1;
  const int px = int((lens * r / 3 + 1) / 2 * kW);
  return {px, ((px + 0.5) / kW * 2 - 1) * 3 / lens};
}
std::pair<int, double> pixel_on_y(double r) {
  const double lens = double(kW) / kH + 1;
  const int py = int((1 + lens * r / 3) / 2 * kH);
  return {py, ((py + 0.5) / kH * 2 - 1) * 3 / lens};
}

// A spot light one unit before the plane, pointing at it: full light
// inside the inner cone, none outside the outer one, and between them the
// share falling from 1 to 0 with the cosine of the angle off the axis.
TEST_F(RenderTest, SpotLightsLightTheirConeFallingOffBetweenInnerAndOuter) {
  REQUIRE_3D();
  Scene& s = scene();
  s.settings.ambient_light = 0;
  fine_plane(2);
  const int32_t light = s.new_light();
  Light& l = *s.light_of(light);
  l.type = 2;
  l.set_inner = 2 * std::atan(0.3);  // cone angles: radius 0.3 and 0.6 on the plane
  l.set_outer = 2 * std::atan(0.6);
  s.derive_light(l);
  s.set_position(light, 2, 2);  // pointing along +z
  draw();
  const double cos_inner = std::cos(std::atan(0.3)), cos_outer = std::cos(std::atan(0.6));
  auto share = [&](double r) {
    const double rho = std::cos(std::atan(r));  // also the cosine at the plane's normal
    if (rho <= cos_outer) return 0.0;
    if (rho >= cos_inner) return rho;
    return rho * (rho - cos_outer) / (cos_inner - cos_outer);
  };
  for (double r : {0.0, 0.2, 0.4, 0.45, 0.5, 0.55, 0.65, 0.8}) {
    SCOPED_TRACE(r);
    const auto [px, rx] = pixel_on_x(r);
    const int gx = grey(share(rx));
    expect_near(at(px, kH / 2), {gx, gx, gx}, 4, "on the x axis");
    const auto [py, ry] = pixel_on_y(r);
    const int gy = grey(share(ry));
    expect_near(at(kW / 2, py), {gy, gy, gy}, 4, "on the y axis");
  }
  // Equal angles (the outer one left at 0) give a sharp edge at the inner cone.
  l.set_outer = 0;
  s.derive_light(l);
  draw();
  for (double r : {0.2, 0.25, 0.36, 0.45}) {
    const auto [px, rx] = pixel_on_x(r);
    const int want = rx < 0.3 ? grey(std::cos(std::atan(rx))) : 0;
    expect_near(at(px, kH / 2), {want, want, want}, 4, "sharp cone");
  }
}

// A point light one unit before a wide plane lights only the part within
// its range, reckoned at every vertex, weakened by its attenuation.
TEST_F(RenderTest, PointLightsLightOnlyWhatLiesWithinTheirRange) {
  REQUIRE_3D();
  Scene& s = scene();
  s.settings.ambient_light = 0;
  fine_plane(3);
  const int32_t light = s.new_light();
  Light& l = *s.light_of(light);
  l.type = 1;
  l.set_range = 1.5;  // reaches 1.118 from the plane's centre
  s.derive_light(l);
  s.set_position(light, 2, 2);
  struct Case {
    double linear, quadratic;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 0.5}}) {
    l.linear = c.linear;
    l.quadratic = c.quadratic;
    s.derive_light(l);
    draw();
    for (double r : {0.0, 0.5, 0.9, 1.3, 1.4}) {
      SCOPED_TRACE(testing::Message() << "linear " << c.linear << " quadratic " << c.quadratic << " at " << r);
      const auto [px, rx] = pixel_on_x(r);
      const double d = std::sqrt(1 + rx * rx);
      const double share = d > 1.5 ? 0 : (1 / d) / (1 + c.linear * d + c.quadratic * d * d);
      expect_near(at(px, kH / 2), {grey(share), grey(share), grey(share)}, 4, "lit as far as the range");
    }
  }
}

// Each part of the lighting of a surface facing a directional light along
// the line of sight: diffuse, specular, emissive, ambient, vertex colours,
// and fog over the lit colour.
TEST_F(RenderTest, LitSurfacesAddEachPartOfTheirMaterial) {
  REQUIRE_3D();
  struct Case {
    const char* what;
    std::function<void(Scene&, int32_t)> set;
    Pixel want;
  };
  const Case cases[] = {
      {"diffuse", [](Scene& s, int32_t i) { s.set_material(i, 0x808080, -1, 0, 0, 0); }, {128, 128, 128}},
      // The highlight seen from the centre: the half-way vector lies along
      // the normal there.
      {"specular", [](Scene& s, int32_t i) { s.set_material(i, 0x808080, -1, 0x404040, 0, 1); }, {192, 192, 192}},
      {"emissive", [](Scene& s, int32_t i) { s.set_material(i, 0x808080, -1, 0, 0x202020, 0); }, {160, 160, 160}},
      {"ambient light times the ambient colour",
       [](Scene& s, int32_t i) {
         s.set_material(i, 0x808080, 0x404040, 0, 0, 0);
         s.settings.ambient_light = 0x808080;
       },
       {160, 160, 160}},
      {"vertex colours",
       [](Scene& s, int32_t i) {
         std::vector<float> rgba;
         for (int k = 0; k < 4; ++k) rgba.insert(rgba.end(), {0.5f, 0.25f, 0, 1});
         s.set_colours(i, std::move(rgba));
         s.set_colour_value(i, -2);
       },
       {128, 64, 0}},
      {"linear fog halfway to its end",
       [](Scene& s, int32_t i) {
         s.set_material(i, 0x808080, -1, 0, 0, 0);
         s.settings.fog_colour = 0xFF0000;  // blue
         s.settings.fog_mode = 0;
         s.settings.fog_start = 0;
         s.settings.fog_end = 6;
         s.settings.fog_dirty = true;
       },
       {64, 64, 192}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    ASSERT_TRUE(start_whole_window());
    Scene& s = scene();
    s.settings.ambient_light = 0;
    const int32_t sq = s.make_square();
    s.set_scale(sq, 0, 2);
    s.set_scale(sq, 1, 2);
    s.set_position(sq, 2, 3);
    s.new_light();
    c.set(s, sq);
    draw();
    expect_near(at(kW / 2, kH / 2), c.want, 3, "centre");
  }
}

// A square lit by a point light near one corner: smooth shading spreads
// the corners' light over each face, flat shading gives each face one
// colour.
TEST_F(RenderTest, FlatShadingGivesEachLitFaceOneColour) {
  REQUIRE_3D();
  Scene& s = scene();
  s.settings.ambient_light = 0;
  const int32_t sq = s.make_square();
  s.set_scale(sq, 0, 2);
  s.set_scale(sq, 1, 2);
  s.set_position(sq, 2, 3);
  const int32_t light = s.new_light();
  Light& l = *s.light_of(light);
  l.type = 1;
  s.derive_light(l);
  s.set_position(light, 0, -1);
  s.set_position(light, 1, -1);
  s.set_position(light, 2, 2.5);
  // Two points of the face below the diagonal from (-1, -1) to (1, 1).
  const auto [ax, ay] = project(-0.2, -0.8, 3);
  const auto [bx, by] = project(0.8, 0.2, 3);
  for (const bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "smooth" : "flat");
    s.get(sq)->smooth = smooth;
    draw();
    const Pixel a = at(int(ax), int(ay)), b = at(int(bx), int(by));
    EXPECT_GT(a.r, 0);
    if (smooth)
      EXPECT_GT(std::abs(a.r - b.r), 20);
    else
      EXPECT_EQ(a.r, b.r);
  }
}

// A cube over a grey floor, the camera looking straight down, the light
// falling at 45 degrees towards +x: the cube's shadow on the floor is the
// floor's colour halved, the lit floor and the cube's own lit top are not
// darkened, and a casting length too short to reach the floor, or no
// light, gives no shadow.
// A floor of the given colour at y = 0 around (0, 0, 4), a white cube from
// y = 1 to 2 over it casting a shadow of that length, a light falling at
// 45 degrees towards +x, and the camera 7 over the floor looking down
// (+x right and +z up in the image). Gives the cube and the light.
std::pair<int32_t, int32_t> shadow_scene(uint32_t floor_colour, double length) {
  Scene& s = scene();
  s.set_position(kCamera, 1, 7);
  s.set_position(kCamera, 2, 4);
  s.set_angle(kCamera, 0, M_PI / 2);
  s.settings.far_plane = 50;
  s.settings.projection_dirty = true;
  const int32_t floor = s.make_square();
  s.set_colour_value(floor, floor_colour);
  s.set_scale(floor, 0, 8);
  s.set_scale(floor, 1, 8);
  s.set_angle(floor, 0, M_PI / 2);  // facing up
  s.set_position(floor, 2, 4);
  const int32_t cube = s.make_cube();
  s.set_position(cube, 1, 1.5);
  s.set_position(cube, 2, 4);
  s.get(cube)->shadow = length;
  const int32_t light = s.new_light();
  s.set_angle(light, 0, M_PI / 2);  // down ...
  s.set_angle(light, 2, M_PI / 4);  // ... and towards +x
  return {cube, light};
}

TEST_F(RenderTest, ShadowsDarkenWhatTheCasterHidesFromTheLight) {
  REQUIRE_3D();
  Scene& s = scene();
  const auto [cube, light] = shadow_scene(0x808080, 10);
  // The floor at (x, 0, z) is seen 7 below the camera, the cube's top 5.
  auto floor_at = [&](double x, double z) {
    const auto [px, py] = project(x, z - 4, 7);
    return at(int(px), int(py));
  };
  const double lit = 128 / 255.0 * (std::cos(M_PI / 4) + 64 / 255.0);
  const int floor_lit = int(std::lround(lit * 255));
  const int top_lit = int(std::lround((std::cos(M_PI / 4) + 64 / 255.0) * 255));
  const int half = floor_lit / 2;

  draw();
  EXPECT_EQ(last_frame_stats().shadow_volumes, 1);
  // The shadow covers x from 0.5 to 2.5 and z from 3.5 to 4.5 on the floor.
  expect_near(floor_at(1.5, 4), {half, half, half}, 3, "in the shadow");
  expect_near(floor_at(2.2, 3.7), {half, half, half}, 3, "near the shadow's corner");
  expect_near(floor_at(3, 4), {floor_lit, floor_lit, floor_lit}, 3, "beyond the shadow");
  expect_near(floor_at(-1.5, 4), {floor_lit, floor_lit, floor_lit}, 3, "on the light's side");
  expect_near(floor_at(1.5, 4.8), {floor_lit, floor_lit, floor_lit}, 3, "beside the shadow");
  const auto [tx, ty] = project(0, 0, 5);
  expect_near(at(int(tx), int(ty)), {top_lit, top_lit, top_lit}, 3, "the cube's lit top");

  // Every floor pixel well inside the shadow is darkened, every one
  // outside it and beside the cube is not (the cube's top, 5 below the
  // camera, hides the floor up to 0.7 from the middle).
  auto scan = [&](double x0, double x1, double z0, double z1, int want, const char* what) {
    const auto [l, t] = project(x0, z1 - 4, 7);
    const auto [r, b] = project(x1, z0 - 4, 7);
    int wrong = 0;
    for (int y = int(t); y <= int(b); ++y)
      for (int x = int(l); x <= int(r); ++x)
        if (std::abs(at(x, y).g - want) > 3) ++wrong;
    EXPECT_EQ(wrong, 0) << what;
  };
  scan(0.8, 2.35, 3.65, 4.35, half, "inside the shadow");
  scan(2.65, 3.2, 3.3, 4.7, floor_lit, "beyond the shadow");
  scan(0.8, 2.35, 4.65, 5.1, floor_lit, "above the shadow in the image");

  // The shadow follows the cube (and the camera's move changes nothing).
  s.set_position(cube, 0, -1);
  draw();
  expect_near(floor_at(0.6, 4), {half, half, half}, 3, "under the moved shadow");
  expect_near(floor_at(1.9, 4), {floor_lit, floor_lit, floor_lit}, 3, "where the shadow was");
  s.set_position(cube, 0, 0);

  s.get(cube)->shadow = 1;  // ends 0.7 above the floor
  draw();
  expect_near(floor_at(1.5, 4), {floor_lit, floor_lit, floor_lit}, 3, "a shadow too short");
  scan(0.8, 2.35, 3.3, 4.7, floor_lit, "where a longer shadow would fall");

  // The camera inside the shadow volume, 0.6 over the floor at x = 1.5:
  // with the near plane at 0.4 (the lens factor 0.4) its middle row sees
  // the floor from x = 0.64 to 2.36, all in the shadow.
  s.get(cube)->shadow = 10;
  s.settings.near_plane = 0.4;
  s.settings.projection_dirty = true;
  s.set_position(kCamera, 0, 1.5);
  s.set_position(kCamera, 1, 0.6);
  draw();
  int lit_in_row = 0;
  for (int x = 0; x < kW; ++x)
    if (std::abs(at(x, kH / 2).g - half) > 3) ++lit_in_row;
  EXPECT_EQ(lit_in_row, 0) << "seen from inside the shadow";
  s.set_position(kCamera, 0, 0);
  s.set_position(kCamera, 1, 7);
  s.settings.near_plane = 1;
  s.settings.projection_dirty = true;

  s.get(cube)->shadow = 10;
  s.get(light)->visible = false;
  s.light_of(light)->enabled = false;
  draw();
  EXPECT_EQ(last_frame_stats().shadow_volumes, 0);
  const int ambient = int(std::lround(128 / 255.0 * 64 / 255.0 * 255));
  expect_near(floor_at(1.5, 4), {ambient, ambient, ambient}, 2, "no light, no shadow");
}

// A back-end without a stencil buffer draws the volumes themselves, half
// grey at two thirds opacity, over the floor they reach.
TEST_F(RenderTest, WithoutAStencilBufferShadowVolumesAreDrawnHalfGrey) {
  REQUIRE_3D();
  shadow_scene(0xFFFFFF, 10);
  render_state().caps.stencil = false;
  draw();
  const int floor_lit = int(std::lround((std::cos(M_PI / 4) + 64 / 255.0) * 255));
  const auto [sx, sy] = project(1.5, 0, 7);
  // One or two layers of grey 128 at 2/3 over the floor.
  const int one = int(std::lround(2 / 3.0 * 127.5 + floor_lit / 3.0));
  const int two = int(std::lround(2 / 3.0 * 127.5 + one / 3.0));
  const Pixel p = at(int(sx), int(sy));
  EXPECT_GE(p.g, two - 3);
  EXPECT_LE(p.g, one + 3);
  EXPECT_EQ(p.r, p.g);
  const auto [lx, ly] = project(-1.5, 0, 7);
  expect_near(at(int(lx), int(ly)), {floor_lit, floor_lit, floor_lit}, 3, "the lit floor");
}

// Entering and leaving full screen reach the view as display changes: it
// starts again over the client area of the new mode, also after the mode
// switch stopped it; other display changes while full screen leave it
// alone, and re-activation while full screen uploads the textures again.
TEST_F(RenderTest, FullScreenStartsTheViewAgainOverTheNewClientArea) {
  display::WindowGlobals& g = display::window_globals();
  g.full_screen = false;
  set_view(-100, -100, 2000000, 2000000);  // the whole window
  if (!running()) GTEST_SKIP() << "no OpenGL context here";
  Scene& s = scene();
  const int32_t sq = s.make_square();
  Background pic = new_background(2, 2);
  std::fill_n(writable_pixels(pic), 4, uint8_t(2));  // red
  pic->kind = kOpaque;
  s.set_texture(sq, 0, pic);
  s.get(sq)->lighting = false;
  s.set_position(sq, 2, 1);
  frame(true);
  const Texture* t = s.texture(s.get(sq)->stages[0].texture);
  ASSERT_TRUE(t && t->loaded);

  // Entering: the mode switch stops the view, the window covers the screen.
  stop();
  g.full_screen = true;
  win->set_client_size(200, 150);
  display_changed();
  ASSERT_TRUE(running());
  EXPECT_EQ(render_state().viewport.width, 200);
  EXPECT_EQ(render_state().viewport.height, 150);
  frame(true);
  EXPECT_EQ(render_state().image_w, 200);
  EXPECT_EQ(render_state().image_h, 150);
  EXPECT_TRUE(t->loaded);
  // A display change while full screen does not restart it.
  display_changed();
  EXPECT_TRUE(t->loaded);
  // Another program had the display: the textures are uploaded again.
  window_activated(false);
  EXPECT_TRUE(t->loaded);
  window_activated(true);
  EXPECT_FALSE(t->loaded);
  frame(true);
  EXPECT_TRUE(t->loaded);
  std::string shot;
  int w = 0, h = 0;
  ASSERT_TRUE(win->grab(shot, w, h));
  ASSERT_EQ(w, 200);
  const TrueColour red = to_true_colour(2);
  const size_t mid = (size_t(75) * 200 + 100) * 3;
  EXPECT_NEAR(uint8_t(shot[mid]), red.r, 2);
  EXPECT_NEAR(uint8_t(shot[mid + 1]), red.g, 2);

  // Leaving: back to the window's own size.
  g.full_screen = false;
  win->set_client_size(kW, kH);
  display_changed();
  ASSERT_TRUE(running());
  EXPECT_EQ(render_state().viewport.width, kW);
  EXPECT_EQ(render_state().viewport.height, kH);
  EXPECT_FALSE(t->loaded);  // a new back-end
  // Windowed, activation changes nothing and a display change restarts.
  frame(true);
  window_activated(true);
  EXPECT_TRUE(t->loaded);
  display_changed();
  EXPECT_FALSE(t->loaded);
}

TEST_F(RenderTest, WithoutAContextThreeDStaysOffAndTheSceneWorks) {
  NoContexts none;
  platform::install_backend(&none);
  set_view(0, 0, kW, kH);
  EXPECT_FALSE(running());
  EXPECT_EQ(render_state().type, 0);
  const int32_t c = scene().make_cube();
  EXPECT_TRUE(scene().valid(c));
  frame(true);  // nothing to draw into: nothing happens
  std::string before;
  int w, h;
  ASSERT_TRUE(win->grab(before, w, h));
  EXPECT_EQ(before.find_first_not_of('\0'), std::string::npos);
}

// Records the cursor's count at every back-end start, and every hide and
// show; `contexts` false makes every start fail.
struct CursorWatch : platform::HeadlessBackend {
  bool contexts = true;
  std::vector<int> count_at_open;
  int hides = 0;
  int show_cursor(bool show) override {
    if (!show) ++hides;
    return HeadlessBackend::show_cursor(show);
  }
  std::unique_ptr<platform::Render3d> open_render_3d(int type, int kind, int w, int h) override {
    count_at_open.push_back(cursor_count());
    return contexts ? HeadlessBackend::open_render_3d(type, kind, w, h) : nullptr;
  }
};

// Every switch of the view hides the cursor while it lasts and shows it
// again after, whether a back-end starts or not.
TEST_F(RenderTest, TheCursorIsHiddenWhileTheViewSwitches) {
  struct Case {
    const char* what;
    bool contexts;
    std::function<void()> step;
    bool opens;  // a back-end is started in the step
  };
  const Case cases[] = {
      {"start", true, [] { set_view(0, 0, kW, kH); }, true},
      {"resize", true, [] { set_view(0, 0, kW / 2, kH / 2); }, false},
      {"another renderer asked for", true, [] { request_renderer(1); }, true},
      {"stop", true, [] { set_view(0, 0, 0, 0); }, false},
      {"start that fails", false, [] { set_view(0, 0, kW, kH); }, true},
  };
  CursorWatch watch;
  platform::install_backend(&watch);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    watch.contexts = c.contexts;
    watch.count_at_open.clear();
    watch.hides = 0;
    c.step();
    if (c.contexts && c.opens && !running()) GTEST_SKIP() << "no OpenGL context here";
    EXPECT_GE(watch.hides, 1);
    if (c.opens) ASSERT_FALSE(watch.count_at_open.empty());
    for (int n : watch.count_at_open) EXPECT_LT(n, 0) << "hidden while a back-end starts";
    EXPECT_EQ(watch.cursor_count(), 0) << "shown again";
  }
  EXPECT_FALSE(running());
}

TEST(Projection, MatrixRules) {
  struct Case {
    const char* what;
    double near, far;
    int projection, type, w, h;
    float m00, m11, m22, m23, m32, m33;
  };
  // Perspective, OpenGL: d = n / 2; m22 = f / (f - d), m32 = -d m22.
  const Case cases[] = {
      {"square, near 1", 1, 100, 0, 2, 100, 100, 2, 2, float(100 / 99.5), 1, float(-0.5 * 100 / 99.5), 0},
      {"far nearer than near swaps", 100, 1, 0, 2, 100, 100, 2, 2, float(100 / 99.5), 1, float(-0.5 * 100 / 99.5), 0},
      {"wide viewport", 2, 10, 0, 1, 200, 100, 3, 6, float(10 / 9.0), 1, float(-1 * 10 / 9.0), 0},
      {"mirrored", 1, 100, 2, 2, 100, 100, 2, 2, float(-100 / 99.5), -1, float(-0.5 * 100 / 99.5), 0},
      {"parallel", 1, 101, 1, 2, 100, 100, 2, 2, float(2 / 100.75), 0, float(-1 - 0.25 * 2 / 100.75), 1},
      {"tiny range", 1, 1, 0, 2, 100, 100, 2, 2, float((1 + 1 / 128.0) / (1 + 1 / 128.0 - 0.5)), 1,
       float(-0.5 * (1 + 1 / 128.0) / (1 + 1 / 128.0 - 0.5)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.near_plane = c.near;
    s.far_plane = c.far;
    s.projection = c.projection;
    float m[16];
    build_projection(s, c.type, c.w, c.h, m);
    EXPECT_FLOAT_EQ(m[0], c.m00);
    EXPECT_FLOAT_EQ(m[5], c.m11);
    EXPECT_FLOAT_EQ(m[10], c.m22);
    EXPECT_FLOAT_EQ(m[11], c.m23);
    EXPECT_FLOAT_EQ(m[14], c.m32);
    EXPECT_FLOAT_EQ(m[15], c.m33);
  }
}

}  // namespace
}  // namespace zk::d3

namespace zk::d3 {
namespace {

TEST(FrameTiming, CountsTimedFramesAndStartsAgainWhenTheWindowMoves) {
  reset();
  time_frame(1'000'000'000);
  EXPECT_EQ(render_state().adapt, 0);  // one reading gives no time yet
  EXPECT_EQ(render_state().frame_time, 0);
  time_frame(1'050'000'000);
  EXPECT_EQ(render_state().adapt, 1);
  EXPECT_DOUBLE_EQ(render_state().frame_time, 0.05);
  time_frame(1'040'000'000);  // the clock went back: the timing failed
  EXPECT_EQ(render_state().adapt, 2);
  EXPECT_DOUBLE_EQ(render_state().frame_time, kFailedFrameTime);
  time_frame(4'040'000'000);
  EXPECT_DOUBLE_EQ(render_state().frame_time, 3);
  EXPECT_DOUBLE_EQ(adapted_frame_time(), kMostAdaptedFrameTime);
  window_moved();
  EXPECT_EQ(render_state().adapt, 0);
  EXPECT_EQ(render_state().frame_time, 0);
  time_frame(5'000'000'000);
  EXPECT_EQ(render_state().adapt, 0);
  reset();
}

}  // namespace
}  // namespace zk::d3
