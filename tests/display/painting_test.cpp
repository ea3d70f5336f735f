#include "display/painting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "frame/colour_tables.h"
#include "interp/exec.h"
#include "interp/stores.h"
#include "pictures/picture_codec.h"
#include "platform/headless_window.h"

namespace zk::display {
namespace {

using platform::HeadlessWindow;

Picture solid(uint8_t v) {
  Picture p = new_picture();
  std::memset(writable_pixels(p), v, kPicturePixels);
  return p;
}

// A scene over a fresh background map of w x h tiles in a headless window
// whose client area is cw x ch; painting treats the window as shown.
class PaintingTest : public ::testing::Test {
 protected:
  HeadlessWindow* win = nullptr;

  void SetUp() override { paint_environment() = PaintEnvironment{}; }
  void TearDown() override {
    platform::set_main_window(nullptr);
    paint_environment() = PaintEnvironment{};
    sprite_layer() = SpriteLayer{};
  }

  void open(int tiles_w, int tiles_h, int cw, int ch, uint8_t fill = 5) {
    Map m = new_map(tiles_w, tiles_h);
    const Picture p = solid(fill);
    for (int i = 0; i < tiles_w * tiles_h; ++i) m->cells[i].picture = p;
    if (stores().maps.length() == 0) stores().maps.push(m);
    else stores().maps.set(0, m);
    auto w = std::make_unique<HeadlessWindow>();
    win = w.get();
    win->create(platform::Rect{0, 0, 100, 100}, "t");
    win->set_client_size(cw, ch);
    win->show(platform::SizeKind::Restored);
    platform::set_main_window(std::move(w));
    set_up_scene();
    layout();
  }

  Map& map() { return background_map(); }
  void set_cell(int x, int y, const Picture& p) {
    map()->cells[x + y * map()->width].picture = p;
    mark_tiles_dirty(x, y, x, y);
  }
  // The colour the window shows at client pixel (x, y).
  Rgb shown(int x, int y) const {
    const platform::Rgb c = win->pixel(x, y);
    return Rgb{c.r, c.g, c.b};
  }
  static Rgb colour(uint8_t index) { return colour_tables().palette[index]; }
  // Scene pixel (x, y measured from the top) of the composite buffer.
  static uint8_t composite_at(int x, int y_top) {
    const Scene& s = scene();
    return s.composite[size_t(s.height - 1 - y_top) * size_t(s.stride) + size_t(x)];
  }
};

TEST(Zoom, FitsWithFourPixelsToSpareInStepsOf32nds) {
  struct Case {
    int cw, ch, w, h;
    bool full;
    double zoom;
  };
  const Case cases[] = {
      {644, 484, 640, 480, false, 1.0},       // the 4-pixel tolerance
      {636, 476, 640, 480, false, 1.0},
      {635, 476, 640, 480, false, 31.0 / 32},
      {1280, 960, 640, 480, false, 2.0},
      {1000, 480, 640, 480, false, 1.0},      // the smaller ratio wins
      {5, 5, 640, 480, false, 1.0 / 32},      // never below 1/32
      {0, 0, 640, 480, false, 1.0 / 32},
      {316, 236, 640, 480, false, 0.5},
      {1100, 900, 640, 480, true, 1.5},       // quarters in full screen
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(zoom_for(c.cw, c.ch, c.w, c.h, c.full), c.zoom) << c.cw << "x" << c.ch;
}

TEST_F(PaintingTest, SceneAtZoomOneIsCentredAndCopiedAsIs) {
  open(20, 15, 644, 484);
  const Layout& l = layout_state();
  EXPECT_EQ(l.zoom, 1.0);
  EXPECT_FALSE(l.scaled);
  EXPECT_EQ(scene().offset_x, 2);
  EXPECT_EQ(scene().offset_y, 2);
  Picture p = solid(80);
  writable_pixels(p)[0] = 134;  // bottom-left pixel of the cell
  set_cell(3, 0, p);
  repaint_scene();
  // Cell (3, 0) is in the bottom row; its bottom-left pixel is the scene's
  // (96, 479) from the top.
  EXPECT_EQ(shown(2 + 96, 2 + 479), colour(134));
  EXPECT_EQ(shown(2 + 97, 2 + 479), colour(80));
  EXPECT_EQ(shown(2 + 95, 2 + 479), colour(5));
  // The bands around the scene have the window's brush (black here).
  EXPECT_EQ(shown(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(shown(643, 483), (Rgb{0, 0, 0}));
  EXPECT_EQ(interp::g.display_countdown, 4);
}

// A window whose pixels go unread is sent nothing and the scene is not
// composed for it: the tiles marked meanwhile stay dirty, so that the first
// repaint once its pixels are read shows them.
TEST_F(PaintingTest, AWindowWhosePixelsGoUnreadIsSentNothingAndTheSceneWaits) {
  open(4, 3, 128, 96);
  win->set_pixels_unread(true);
  const int presents = win->presents();
  set_cell(1, 2, solid(80));  // the top row
  repaint_scene();
  EXPECT_EQ(composite_at(32, 0), 5);
  EXPECT_EQ(scene().dirty[size_t(1 + 2 * 4)], 1);
  EXPECT_EQ(win->presents(), presents);
  EXPECT_EQ(interp::g.display_countdown, 4);
  std::string rgb;
  int w = 0, h = 0;
  EXPECT_FALSE(win->grab(rgb, w, h));
  win->set_pixels_unread(false);
  EXPECT_EQ(shown(32, 0), colour(5));
  repaint_scene();
  EXPECT_GT(win->presents(), presents);
  EXPECT_EQ(composite_at(32, 0), 80);
  EXPECT_EQ(shown(32, 0), colour(80));
  EXPECT_EQ(shown(0, 0), colour(5));
}

TEST_F(PaintingTest, OnlyDirtyTilesAreComposedAndTheChangedRectangleIsTheirUnion) {
  open(4, 3, 128, 96);
  repaint_scene();
  EXPECT_TRUE(scene().changed.empty());
  // A changed cell that is not marked stays as it was.
  map()->cells[0].picture = solid(80);
  repaint_scene();
  EXPECT_EQ(composite_at(0, 95), 5);
  mark_pixels_dirty(-40, -40, 10, 10);  // tile (0, 0), the rest is outside
  mark_tiles_dirty(2, 2, 9, 9);         // tiles (2, 2) and (3, 2)
  compose();
  EXPECT_EQ(composite_at(0, 95), 80);
  const ChangedRect c = scene().changed;
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.right, 128);
  EXPECT_EQ(c.top, 0);
  EXPECT_EQ(c.bottom, 96);
  for (uint8_t d : scene().dirty) EXPECT_EQ(d, 0);
  // An empty changed rectangle copies nothing.
  copy_to_window();
  const int presents = win->presents();
  copy_to_window();
  EXPECT_EQ(win->presents(), presents);
}

// A repaint with no tile marked composes nothing, but every way of marking
// a tile gets it composed by the next repaint, and a repaint of the window
// still copies the whole unchanged scene.
TEST_F(PaintingTest, AnUnchangedSceneIsNotComposedAgainButAMarkedTileIs) {
  struct Case {
    const char* how;
    void (*mark)();
  };
  static bool mark_above;
  const Case cases[] = {
      {"tile rectangle", [] { mark_tiles_dirty(1, 1, 1, 1); }},
      {"pixel rectangle", [] { mark_pixels_dirty(40, 40, 40, 40); }},
      {"all tiles", [] { mark_all_dirty(); }},
      {"cell picture", [] { put_cell_picture(1, 1, solid(56)); }},
      // While another tile is composed, a sprite drawn above the map marks
      // the tile.
      {"sprite above the map",
       [] {
         mark_above = true;
         mark_tiles_dirty(0, 0, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    open(3, 3, 96, 96);
    mark_above = false;
    static int draws;
    draws = 0;
    sprite_layer().draw_queued = [](bool below) {
      ++draws;
      if (!below && mark_above) {
        mark_above = false;
        mark_tiles_dirty(1, 1, 1, 1);
      }
    };
    repaint_scene();
    // Tile (1, 1) is scene pixels 32..63 from the top.
    map()->cells[4].picture = solid(80);
    scene().composite[size_t(40) * size_t(scene().stride) + 40] = 134;
    draws = 0;
    const int presents = win->presents();
    repaint_scene();
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(win->presents(), presents);
    EXPECT_EQ(composite_at(40, 55), 134);
    EXPECT_EQ(interp::g.display_countdown, 4);

    c.mark();
    repaint_scene();
    if (std::string(c.how) == "sprite above the map") {
      EXPECT_EQ(composite_at(40, 55), 134);  // marked after the map was drawn
      repaint_scene();
    }
    const uint8_t want = std::string(c.how) == "cell picture" ? 56 : 80;
    EXPECT_EQ(composite_at(40, 55), want);
    EXPECT_EQ(composite_at(33, 32), want);
    EXPECT_GT(win->presents(), presents);
    EXPECT_EQ(shown(40, 55), colour(want));

    // Nothing marked, but the window asked for a repaint: the scene is
    // copied again as it is.
    win->fill(0, 0, 96, 96, platform::Rgb{1, 2, 3});
    repaint_window();
    EXPECT_EQ(shown(40, 55), colour(want));
    EXPECT_EQ(shown(0, 0), colour(5));
    platform::set_main_window(nullptr);
    sprite_layer() = SpriteLayer{};
  }
}

TEST_F(PaintingTest, PuttingAPictureIntoACellMarksOnlyARealChange) {
  open(3, 2, 96, 64);
  repaint_scene();
  const Picture same = map()->cells[4].picture;
  EXPECT_TRUE(put_cell_picture(1, 1, same));
  for (uint8_t d : scene().dirty) EXPECT_EQ(d, 0);
  EXPECT_TRUE(put_cell_picture(1, 1, solid(80)));
  EXPECT_EQ(scene().dirty[4], 1);
  EXPECT_EQ(scene().dirty[3], 0);
  EXPECT_FALSE(put_cell_picture(3, 0, solid(80)));
  EXPECT_FALSE(put_cell_picture(0, -1, solid(80)));
  repaint_scene();
  EXPECT_EQ(shown(32, 0), colour(80));
  EXPECT_EQ(shown(31, 0), colour(5));
}

TEST_F(PaintingTest, TransparentAndShadowPixelsOverTheGraphicsLayer) {
  open(1, 1, 32, 32);
  Scene& s = scene();
  // The graphics layer under the tile: white, grey 217, grey 221, red 7.
  const uint8_t under[] = {212, 217, 221, 7};
  const uint8_t expect[] = {214, 219, 223, 223};
  uint8_t* graphics = graphics_pixels();
  for (int i = 0; i < 4; ++i) graphics[i] = under[i];
  Picture p = solid(0);
  uint8_t* px = writable_pixels(p);
  for (int i = 0; i < 4; ++i) px[i] = kShadowIndex;
  px[4] = 0;  // transparent: the graphics layer shows
  px[5] = 56;
  set_cell(0, 0, p);
  graphics[4] = 134;
  compose();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.composite[size_t(i)], expect[i]) << int(under[i]);
  EXPECT_EQ(s.composite[4], 134);
  EXPECT_EQ(s.composite[5], 56);
  EXPECT_EQ(map()->cells[0].picture->kind, kHasTransparent);
}

TEST_F(PaintingTest, SpritesBelowTheMapShowThroughTransparentPixelsOnly) {
  open(2, 1, 64, 32);
  Picture p = solid(80);
  writable_pixels(p)[0] = 0;
  set_cell(0, 0, p);
  mark_all_dirty();
  static std::vector<int> queued;
  static int below_draws, above_draws;
  queued.clear();
  below_draws = above_draws = 0;
  sprite_layer().queue_over_tile = [](int tx, int ty) {
    queued.push_back(tx + 10 * ty);
    // The sprite over tile 1 also covers tile 0, which then gets composed.
    if (tx == 1) mark_tile_for_spread(0, 0);
  };
  sprite_layer().draw_queued = [](bool below) {
    static uint8_t image[64 * 32];
    std::memset(image, 134, sizeof image);
    int32_t kind = kOpaque;
    if (below) {
      ++below_draws;
      draw_over_composite(image, 64, 32, kind, 0, 0, ClipRect{0, 0, 64, 32});
    } else {
      ++above_draws;
    }
  };
  for (uint8_t& d : scene().dirty) d = 0;
  changed_empty();
  mark_tiles_dirty(1, 0, 1, 0);
  compose();
  // Tile 1 first (the last dirty one), then tile 0 at once when the sprite
  // marks it; a later look at tile 0 finds its sprites already queued.
  ASSERT_GE(queued.size(), 2u);
  EXPECT_EQ(queued[0], 1);
  EXPECT_EQ(queued[1], 0);
  EXPECT_EQ(below_draws, 1);
  EXPECT_EQ(above_draws, 1);
  EXPECT_EQ(composite_at(0, 31), 134);  // the tile's transparent pixel
  EXPECT_EQ(composite_at(1, 31), 80);
  EXPECT_EQ(scene().changed.left, 0);
  EXPECT_EQ(scene().changed.right, 64);
}

TEST_F(PaintingTest, HalfSizeAveragesTwoByTwoPixels) {
  // A 64 x 64 scene in a 28 x 28 client area: zoom 0.5, overhanging by 2.
  open(2, 2, 28, 28);
  const Layout& l = layout_state();
  ASSERT_EQ(l.zoom, 0.5);
  ASSERT_TRUE(l.half);
  EXPECT_EQ(scene().offset_x, -2);
  // In the top-left cell, a 2 x 2 block of four different colours.
  Picture p = solid(212);
  uint8_t* px = writable_pixels(p);
  // Window pixel (0, 0) is scaled pixel (2, 2): scene columns 4 and 5 of
  // rows 4 and 5 from the top, which are picture rows 27 and 26 (rows are
  // stored bottom first).
  px[27 * 32 + 4] = 2;
  px[27 * 32 + 5] = 80;
  px[26 * 32 + 4] = 134;
  px[26 * 32 + 5] = 56;
  set_cell(0, 1, p);
  repaint_scene();
  const Rgb a = colour(2), b = colour(80), c = colour(134), d = colour(56);
  const Rgb want{uint8_t((a.r + b.r + c.r + d.r) / 4), uint8_t((a.g + b.g + c.g + d.g) / 4),
                 uint8_t((a.b + b.b + c.b + d.b) / 4)};
  EXPECT_EQ(shown(0, 0), want);
  EXPECT_EQ(shown(1, 0), colour(212));
}

// Every window pixel of a half-size scene against the 2 x 2 average of the
// composite buffer, over random pixels: after a whole repaint, and after one
// tile at the right edge changed, whose copy starts at an odd window column
// and has an odd width.
TEST_F(PaintingTest, HalfSizeAverageOfARandomSceneMatchesEveryPixel) {
  open(5, 3, 80, 48);
  ASSERT_TRUE(layout_state().half);
  std::mt19937 rng(7);
  auto random_picture = [&rng] {
    Picture p = new_picture();
    uint8_t* px = writable_pixels(p);
    for (int i = 0; i < kPicturePixels; ++i) px[i] = uint8_t(rng());
    return p;
  };
  auto check_all = [this](const char* when) {
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 80; ++x) {
        const Rgb a = colour(composite_at(2 * x, 2 * y)), b = colour(composite_at(2 * x + 1, 2 * y));
        const Rgb c = colour(composite_at(2 * x, 2 * y + 1));
        const Rgb d = colour(composite_at(2 * x + 1, 2 * y + 1));
        const Rgb want{uint8_t((a.r + b.r + c.r + d.r) / 4), uint8_t((a.g + b.g + c.g + d.g) / 4),
                       uint8_t((a.b + b.b + c.b + d.b) / 4)};
        ASSERT_EQ(shown(x, y), want) << when << " at " << x << "," << y;
      }
  };
  for (int ty = 0; ty < 3; ++ty)
    for (int tx = 0; tx < 5; ++tx) set_cell(tx, ty, random_picture());
  repaint_scene();
  check_all("whole scene");
  set_cell(4, 1, random_picture());
  repaint_scene();
  check_all("after one tile");
}

TEST_F(PaintingTest, OtherZoomsCopyNearestPixels) {
  // A 32 x 32 scene at zoom 2 in a 60 x 60 client area: the 64 x 64 scaled
  // scene overhangs by 2 on every side.
  open(1, 1, 60, 60);
  const Layout& l = layout_state();
  ASSERT_EQ(l.zoom, 2.0);
  ASSERT_FALSE(l.half);
  ASSERT_EQ(scene().offset_x, -2);
  ASSERT_EQ(scene().offset_y, -2);
  Picture p = solid(212);
  writable_pixels(p)[29 * 32 + 3] = 2;  // column 3 of row 2 from the top
  set_cell(0, 0, p);
  repaint_scene();
  // Scaled columns 6 and 7 and rows 4 and 5: window columns 4 and 5, rows
  // 2 and 3.
  for (int y = 2; y < 4; ++y)
    for (int x = 4; x < 6; ++x) EXPECT_EQ(shown(x, y), colour(2)) << x << "," << y;
  EXPECT_EQ(shown(3, 2), colour(212));
  EXPECT_EQ(shown(6, 2), colour(212));
  EXPECT_EQ(shown(4, 1), colour(212));
  EXPECT_EQ(shown(4, 4), colour(212));
}

TEST_F(PaintingTest, AtTheSmallestZoomTheSceneIsStillShown) {
  open(20, 15, 5, 5, 80);
  EXPECT_EQ(layout_state().zoom, 1.0 / 32);
  EXPECT_EQ(layout_state().scaled_w, 20);
  repaint_scene();
  EXPECT_EQ(shown(0, 0), colour(80));
}

TEST_F(PaintingTest, ALargerBackgroundMapEnlargesTheSceneAndClearsTheGraphicsLayer) {
  open(2, 2, 64, 64);
  static int new_w, new_h;
  new_w = new_h = 0;
  paint_environment().scene_size_changed = [](int w, int h) {
    new_w = w;
    new_h = h;
  };
  graphics_pixels()[0] = 7;
  Map bigger = new_map(5, 3);
  stores().maps.set(0, bigger);
  background_map_replaced();
  EXPECT_EQ(new_w, 160);
  EXPECT_EQ(new_h, 96);
  EXPECT_EQ(scene().width, 160);
  EXPECT_EQ(scene().tiles_h, 3);
  for (size_t i = 0; i < 160 * 96; ++i) ASSERT_EQ(graphics_pixels()[i], kBlackIndex);
  // The background map no longer shares its record with the assigned value.
  EXPECT_NE(background_map().get(), bigger.get());
  // The same size again: no resize, the graphics layer stays.
  new_w = 0;
  graphics_pixels()[0] = 7;
  stores().maps.set(0, new_map(5, 3));
  background_map_replaced();
  EXPECT_EQ(new_w, 0);
  EXPECT_EQ(graphics_pixels()[0], 7);
}

TEST_F(PaintingTest, TheFirstRepaintShowsTheWindowInsteadOfPainting) {
  open(1, 1, 32, 32);
  static bool is_shown;
  static int shows;
  is_shown = false;
  shows = 0;
  paint_environment().shown = [] { return is_shown; };
  paint_environment().show = [] {
    ++shows;
    is_shown = true;
  };
  interp::g.display_countdown = 1;
  const int presents = win->presents();
  repaint_scene();
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(win->presents(), presents);
  EXPECT_EQ(interp::g.display_countdown, 1);
  changed_whole();
  repaint_scene();
  EXPECT_GT(win->presents(), presents);
  EXPECT_EQ(interp::g.display_countdown, 4);
}

TEST_F(PaintingTest, DialogModeLeavesChildWindowsAlone) {
  open(4, 4, 128, 128, 80);
  static bool dialog, graphic;
  dialog = true;
  graphic = false;
  paint_environment().dialog_mode = [] { return dialog; };
  paint_environment().dialog_graphic = [] { return graphic; };
  paint_environment().background = [] { return platform::Rgb{1, 2, 3}; };
  paint_environment().avoid = [](std::vector<WindowRect>& out) { out.push_back({10, 10, 20, 20}); };
  win->fill(0, 0, 128, 128, platform::Rgb{9, 9, 9});
  repaint_window();
  // Without the graphic the whole client area gets the brush, the child's
  // area excepted, and no scene is copied.
  EXPECT_EQ(shown(0, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(shown(40, 40), (Rgb{1, 2, 3}));
  EXPECT_EQ(shown(15, 15), (Rgb{9, 9, 9}));
  graphic = true;
  repaint_window();
  EXPECT_EQ(shown(0, 0), colour(80));
  EXPECT_EQ(shown(15, 15), (Rgb{9, 9, 9}));
  EXPECT_EQ(shown(30, 30), colour(80));
}

}  // namespace
}  // namespace zk::display
