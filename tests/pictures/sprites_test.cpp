#include "pictures/sprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "display/scene.h"
#include "frame/colour_tables.h"
#include "frame/run_loop.h"
#include "interp/exec.h"
#include "interp/stores.h"
#include "interp/variables.h"
#include "pictures/picture_codec.h"

namespace zk::sprites {
namespace {

constexpr double kPi = std::numbers::pi;

// An image set whose image of phase p and direction d is w x h pixels of
// colour 10 + p + 10 d, so that the shown image can be told by its colour.
SpriteImages numbered_set(int phases, int directions, int still, int w = 32, int h = 32) {
  SpriteImages set = new_sprite_images(phases, directions);
  set->still_phases = still;
  for (int d = 0; d < directions; ++d)
    for (int p = 0; p < phases; ++p) {
      Background b = new_background(w, h);
      std::memset(writable_pixels(b), 10 + p + 10 * d, size_t(w) * size_t(h));
      set->image(p, d) = b;
    }
  return set;
}

Picture solid_picture(uint8_t v) {
  Picture p = new_picture();
  std::memset(writable_pixels(p), v, kPicturePixels);
  return p;
}

// A background map of w x h tiles of one picture, a scene over it, and a
// fresh sprite table of n sprites.
class Sprites : public ::testing::Test {
 protected:
  void SetUp() override { open(8, 6, solid_picture(212)); }
  void TearDown() override {
    display::sprite_layer() = display::SpriteLayer{};
    interp::sprites_released = nullptr;
    interp::sprite_images_assigned = nullptr;
    reset();
  }

  void open(int w, int h, const Picture& tile, int n = 4) {
    Map m = new_map(w, h);
    for (int i = 0; i < w * h; ++i) m->cells[i].picture = tile;
    if (stores().maps.length() == 0) stores().maps.push(m);
    else stores().maps.set(0, m);
    display::set_up_scene();
    auto& s = stores().sprites;
    s.pop(s.length());
    for (int i = 0; i < n; ++i) s.push(SpriteRecord{});
    reset();
    sprites::open();
  }

  static SpriteRecord& sprite(int i) { return *record(i); }

  // A visible sprite of `set` standing at (x, y).
  static void place(int i, const SpriteImages& set, double x, double y) {
    set_images(i, set);
    move_to(i, x, y);
    set_visible(i, true);
  }

  static void ticks(int n) {
    for (int k = 0; k < n; ++k) tick();
  }

  static uint8_t pixel(int x, int y) {
    const display::Scene& s = display::scene();
    return s.composite[size_t(y) * size_t(s.stride) + size_t(x)];
  }
  static void compose_all() {
    display::mark_all_dirty();
    display::compose();
  }
};

TEST_F(Sprites, StepTimingFollowsDelayAndStepsPerCell) {
  struct Case {
    const char* what;
    double steps_per_cell;
    int delay;
    // Ticks until the sprite stands on the target pixels, and pixel x after
    // the first tick that moves it.
    int arrive_tick;
    int first_x;
  };
  const Case cases[] = {
      {"8 steps a cell, one step a tick", 8, 55, 8, 4},
      {"a delay of 110 ms: two ticks a step", 8, 110, 15, 4},
      {"a delay of 32 ms still steps every tick", 8, 32, 8, 4},
      {"4 steps a cell", 4, 55, 4, 8},
      {"half a step a cell rounds to one step", 0.5, 55, 1, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteImages set = numbered_set(1, 1, 1);
    set->steps_per_cell = c.steps_per_cell;
    set->delay = c.delay;
    place(0, set, 0, 0);
    move_to(0, 1, 0);
    EXPECT_EQ(sprite(0).pixel_x, 0);
    int arrived = -1, first_x = -1;
    for (int t = 1; t <= 40 && arrived < 0; ++t) {
      tick();
      if (first_x < 0 && sprite(0).pixel_x != 0) first_x = sprite(0).pixel_x;
      if (sprite(0).pixel_x == 32) arrived = t;
    }
    EXPECT_EQ(arrived, c.arrive_tick);
    EXPECT_EQ(first_x, c.first_x);
    // It stops one countdown after its last step.
    ticks(2);
    EXPECT_FALSE(sprite(0).moving);
    EXPECT_EQ(sprite(0).steps_left, -1);
    EXPECT_EQ(sprite(0).position_x, 1.0);
    EXPECT_TRUE(table().moving.empty());
    set_visible(0, false);
  }
}

TEST_F(Sprites, InvisibleSpritesAndJumpsArriveAtOnce) {
  SpriteImages set = numbered_set(1, 1, 1);
  set_images(0, set);
  move_to(0, 3, 2);  // invisible
  EXPECT_EQ(sprite(0).pixel_x, 96);
  EXPECT_EQ(sprite(0).pixel_y, 64);
  EXPECT_FALSE(sprite(0).moving);

  SpriteImages jumping = numbered_set(1, 1, 1);
  jumping->steps_per_cell = 0;
  place(1, jumping, 0, 0);
  move_to(1, 5, 1);
  EXPECT_EQ(sprite(1).pixel_x, 160);
  EXPECT_EQ(sprite(1).pixel_y, 32);
  EXPECT_FALSE(sprite(1).moving);
  EXPECT_TRUE(table().moving.empty());

  // Pixels are nearest(32 x), halves to even.
  move_to(0, 1.0 / 64, 3.0 / 64);
  EXPECT_EQ(sprite(0).pixel_x, 0);
  EXPECT_EQ(sprite(0).pixel_y, 2);
}

TEST_F(Sprites, MovingSpritesFaceTheirDirection) {
  struct Case {
    int directions;
    double dx, dy;
    int direction;
  };
  const Case cases[] = {
      {8, 1, 1, 1},   {8, -1, 0, 4},  {8, 0, 1, 2},  {8, -1, 1, 3},  {8, 0, -1, 6},
      {8, 1, -1, 7},  {4, -1, 0, 2},  {4, 1, 0.9, 0}, {4, 1, 1.1, 1}, {1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.directions << " directions to (" << c.dx << ", " << c.dy << ")");
    SpriteImages set = numbered_set(1, c.directions, 1);
    place(0, set, 2, 2);
    move_to(0, 2 + c.dx, 2 + c.dy);
    EXPECT_EQ(sprite(0).direction, c.direction);
    EXPECT_DOUBLE_EQ(sprite(0).angle, c.direction * 2 * kPi / c.directions);
    set_visible(0, false);
  }
}

TEST_F(Sprites, AnAngleOfTheSameDirectionKeepsTheStoredAngle) {
  place(0, numbered_set(1, 8, 1), 1, 1);
  set_angle(0, 0.3);  // nearest direction is still 0
  EXPECT_EQ(sprite(0).direction, 0);
  EXPECT_EQ(sprite(0).angle, 0);
  set_angle(0, -kPi / 4);  // direction 7
  EXPECT_EQ(sprite(0).direction, 7);
  EXPECT_DOUBLE_EQ(sprite(0).angle, 7 * kPi / 4);
  set_angle(0, 1e300);  // a multiple of everything: direction 0
  set_angle(0, std::numeric_limits<double>::quiet_NaN());
  set_angle(0, std::numeric_limits<double>::infinity());
  EXPECT_GE(sprite(0).direction, 0);
  EXPECT_LT(sprite(0).direction, 8);
}

TEST_F(Sprites, PhasesRunThroughMovingAndStillPhases) {
  // 5 phases, 2 still: standing 0 1 0 1 ..., moving 2 3 4 2 3 4 ...
  SpriteImages set = numbered_set(5, 1, 2);
  set->delay = 110;  // two ticks a step
  place(0, set, 0, 0);
  EXPECT_TRUE(sprite(0).animated);
  std::vector<int> standing;
  for (int t = 0; t < 6; ++t) {
    tick();
    standing.push_back(sprite(0).phase);
  }
  EXPECT_EQ(standing, (std::vector<int>{0, 1, 1, 0, 0, 1}));
  move_to(0, 1, 0);  // 8 steps of two ticks; the phase before moving is still - 1
  EXPECT_FALSE(sprite(0).animated);
  EXPECT_EQ(sprite(0).phase, 1);
  std::vector<int> moving;
  for (int t = 0; t < 16; ++t) {
    tick();
    moving.push_back(sprite(0).phase);
  }
  EXPECT_EQ(moving, (std::vector<int>{2, 2, 3, 3, 4, 4, 2, 2, 3, 3, 4, 4, 2, 2, 3, 3}));
  tick();  // the last countdown: standing phase ((3 - 2) + 1) mod 2 = 0, animating again
  EXPECT_FALSE(sprite(0).moving);
  EXPECT_EQ(sprite(0).phase, 0);
  EXPECT_TRUE(sprite(0).animated);
  // Having just joined, it waits a full countdown before its next phase.
  tick();
  EXPECT_EQ(sprite(0).phase, 0);
  tick();
  EXPECT_EQ(sprite(0).phase, 1);
}

TEST_F(Sprites, OneStillPhaseStandsAtPhaseZero) {
  SpriteImages set = numbered_set(4, 1, 1);  // moving phases 1 2 3
  place(0, set, 0, 0);
  EXPECT_FALSE(sprite(0).animated);
  move_to(0, 0.5, 0);  // 4 steps
  std::vector<int> phases;
  for (int t = 0; t < 5; ++t) {
    tick();
    phases.push_back(sprite(0).phase);
  }
  EXPECT_EQ(phases, (std::vector<int>{1, 2, 3, 1, 0}));
  // A sprite that is stopped on its own pixels takes phase 0 too.
  move_to(0, 3, 0);
  tick();
  EXPECT_EQ(sprite(0).phase, 1);
  move_to(0, sprite(0).position_x, 0);
  EXPECT_EQ(sprite(0).phase, 0);
  EXPECT_FALSE(sprite(0).moving);
}

TEST_F(Sprites, TheNextPhaseIsShownOnceAndReadAsTheUpcomingPhase) {
  SpriteImages set = numbered_set(5, 1, 2);
  place(0, set, 0, 0);
  EXPECT_EQ(next_phase(sprite(0)), 1);  // standing, animated
  set_next_phase(0, 3.4);
  EXPECT_EQ(next_phase(sprite(0)), 3);
  tick();
  EXPECT_EQ(sprite(0).phase, 3);
  EXPECT_EQ(sprite(0).next_phase, -1);
  EXPECT_EQ(next_phase(sprite(0)), 0);  // (3 + 1) mod 2
  set_next_phase(0, 9);                  // not a phase: the usual rules
  EXPECT_EQ(next_phase(sprite(0)), 0);
  move_to(0, 0.25, 0);  // two steps
  EXPECT_EQ(next_phase(sprite(0)), 4);  // phase 3 + 1
  tick();
  EXPECT_EQ(next_phase(sprite(0)), 2);  // 4 + 1 reaches the phases: still
  tick();
  EXPECT_EQ(sprite(0).steps_left, 0);
  EXPECT_EQ(next_phase(sprite(0)), 1);  // last step: (2 - 2 + 1) mod 2
  // One still phase that is all phases: moving shows phase 0.
  SpriteImages one = numbered_set(1, 1, 1);
  place(1, one, 0, 2);
  move_to(1, 1, 2);
  EXPECT_EQ(next_phase(sprite(1)), 0);
}

TEST_F(Sprites, ChangingTheImageSetKeepsPhaseAndDirectionValid) {
  struct Case {
    const char* what;
    int old_phases, old_still, phase;
    int new_phases, new_still;
    int expected;
  };
  const Case cases[] = {
      {"a moving phase keeps its place after the still phases", 6, 2, 4, 8, 3, 5},
      {"a moving phase past the new phases becomes the first moving phase", 6, 2, 5, 4, 1, 1},
      {"a standing phase beyond the new still count becomes 0", 6, 3, 2, 6, 2, 0},
      {"a standing phase within the new still count stays", 6, 3, 1, 6, 2, 1},
      {"one phase only", 6, 2, 4, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_images(0, numbered_set(c.old_phases, 1, c.old_still));
    sprite(0).phase = c.phase;
    set_images(0, numbered_set(c.new_phases, 1, c.new_still));
    EXPECT_EQ(sprite(0).phase, c.expected);
  }
  // Direction 5 of 8 (angle 5/4 pi) becomes direction nearest(2.5) = 2 of 4.
  SpriteImages eight = numbered_set(1, 8, 1);
  place(1, eight, 1, 1);
  set_angle(1, 5 * kPi / 4);
  EXPECT_EQ(sprite(1).direction, 5);
  set_images(1, numbered_set(1, 4, 1));
  EXPECT_EQ(sprite(1).direction, 2);
  EXPECT_DOUBLE_EQ(sprite(1).angle, kPi);
  set_images(1, numbered_set(1, 1, 1));
  EXPECT_EQ(sprite(1).direction, 0);
  // A visible sprite given several still phases starts animating; one
  // still phase stops it.
  set_images(1, numbered_set(3, 1, 2));
  EXPECT_TRUE(sprite(1).animated);
  set_images(1, numbered_set(3, 1, 1));
  EXPECT_FALSE(sprite(1).animated);
  EXPECT_TRUE(table().animated.empty());
  // A moving sprite given several still phases goes on with its moving
  // phases and animates once it stands.
  move_to(1, 3, 1);
  set_images(1, numbered_set(4, 1, 2));
  EXPECT_FALSE(sprite(1).animated);
  tick();
  EXPECT_EQ(sprite(1).phase, 1);
  tick();
  EXPECT_EQ(sprite(1).phase, 2);
  ticks(20);
  EXPECT_FALSE(sprite(1).moving);
  EXPECT_TRUE(sprite(1).animated);
}

TEST_F(Sprites, HidingAMovingSpriteSendsItToItsTarget) {
  SpriteImages set = numbered_set(6, 1, 2);
  place(0, set, 0, 0);
  move_to(0, 2, 1);
  ticks(3);
  EXPECT_TRUE(sprite(0).moving);
  EXPECT_GE(sprite(0).phase, 2);
  set_visible(0, false);
  EXPECT_FALSE(sprite(0).moving);
  EXPECT_FALSE(sprite(0).animated);
  EXPECT_EQ(sprite(0).pixel_x, 64);
  EXPECT_EQ(sprite(0).pixel_y, 32);
  EXPECT_LT(sprite(0).phase, 2);
  EXPECT_TRUE(table().moving.empty());
  EXPECT_TRUE(table().visible.empty());
  EXPECT_TRUE(table().animated.empty());
  // Showing it again joins the lists once.
  set_visible(0, true);
  set_visible(0, true);
  EXPECT_EQ(table().visible, (std::vector<int32_t>{0}));
  EXPECT_EQ(table().animated, (std::vector<int32_t>{0}));
}

TEST_F(Sprites, OutlandishCoordinatesAreHeldOrIgnored) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SpriteImages set = numbered_set(1, 1, 1);
  place(0, set, 1, 1);
  move_to(0, nan, 3);
  EXPECT_EQ(sprite(0).target_x, 1);
  EXPECT_EQ(sprite(0).target_y, 1);
  move_to(0, inf, -inf);
  EXPECT_EQ(sprite(0).target_x, kSpritePositionLimit);
  EXPECT_EQ(sprite(0).target_y, -kSpritePositionLimit);
  EXPECT_TRUE(sprite(0).moving);
  EXPECT_GT(sprite(0).steps_left, 0);
  ticks(3);
  compose_all();  // far outside the scene: nothing to draw, nothing breaks
  shift_x(nan);
  shift_y(-inf);
  EXPECT_EQ(sprite(0).target_y, -kSpritePositionLimit);
  EXPECT_TRUE(std::isfinite(sprite(0).position_x));
  set_visible(0, false);
  EXPECT_EQ(sprite(0).pixel_x, int32_t(kSpritePositionLimit * 32));
  compose_all();
  set_area_limit(0, nan);
  EXPECT_EQ(table().area.x1, 0);
  set_area_limit(2, -inf);
  EXPECT_EQ(table().area.x2, -kAreaLimit);
  set_area_limit(3, 1e9);
  EXPECT_EQ(table().area.y2, kAreaLimit);
  EXPECT_EQ(area_limit(3), kAreaLimit / 32.0);
  compose_all();
}

TEST_F(Sprites, ShiftingMovesEveryTargetAndPosition) {
  SpriteImages set = numbered_set(1, 1, 1);
  place(0, set, 1, 1);
  set_images(1, set);
  move_to(1, 2, 3);
  shift_x(0.5);
  shift_y(-1);
  EXPECT_EQ(sprite(0).pixel_x, 48);
  EXPECT_EQ(sprite(0).pixel_y, 0);
  EXPECT_EQ(sprite(1).target_x, 2.5);
  EXPECT_EQ(sprite(1).position_y, 2);
  EXPECT_EQ(sprite(1).pixel_y, 64);
}

TEST_F(Sprites, SpritesAreDrawnInQueueOrder) {
  // Overlapping sprites: by level, then lower ones in front, then the one
  // queued first in front.
  struct Case {
    const char* what;
    int level_a, level_b;
    double y_a, y_b;
    uint8_t front;
  };
  const Case cases[] = {
      {"higher level in front", 5, 3, 1.0, 1.0, 30},
      {"lower level behind whatever its y", 3, 5, 0.5, 1.0, 40},
      {"same level: the lower one in front", 5, 5, 1.0, 0.5, 40},
      {"same level and y: the first queued in front", 5, 5, 1.0, 1.0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteImages a = new_sprite_images(1, 1), b = new_sprite_images(1, 1);
    a->level = c.level_a;
    b->level = c.level_b;
    a->images[0] = new_background(40, 40);
    b->images[0] = new_background(40, 40);
    std::memset(writable_pixels(a->images[0]), 30, 1600);
    std::memset(writable_pixels(b->images[0]), 40, 1600);
    place(0, a, 2, c.y_a);
    place(1, b, 2, c.y_b);
    compose_all();
    // (70, 50) lies under both at every y of the table.
    EXPECT_EQ(pixel(70, 50), c.front);
    EXPECT_TRUE(table().queue_sprite.empty());
    EXPECT_FALSE(sprite(0).queued);
    set_visible(0, false);
    set_visible(1, false);
  }
}

TEST_F(Sprites, BelowTheMapOnlyTransparentTilePixelsShowTheSprite) {
  // Tiles: left half transparent, right half colour 80.
  Picture half = new_picture();
  uint8_t* px = writable_pixels(half);
  for (int i = 0; i < kPicturePixels; ++i) px[i] = (i % 32) < 16 ? 0 : 80;
  open(4, 2, half);
  SpriteImages set = numbered_set(1, 1, 1);
  set->level = -1;
  place(0, set, 1, 0);
  compose_all();
  EXPECT_EQ(pixel(32, 5), 10);       // transparent tile pixel: the sprite
  EXPECT_EQ(pixel(48, 5), 80);       // the tile covers it
  EXPECT_EQ(pixel(0, 5), kBlackIndex);  // graphics layer beside it
  // Level 0 draws over the map.
  set->level = 0;
  sprite(0).phase = 0;
  mark_area(sprite(0));
  display::compose();
  EXPECT_EQ(pixel(48, 5), 10);
}

TEST_F(Sprites, MovingSpritesLeaveNoTrace) {
  SpriteImages set = numbered_set(1, 1, 1, 20, 20);
  place(0, set, 1, 1);
  compose_all();
  EXPECT_EQ(pixel(40, 40), 10);
  move_to(0, 3, 1);
  ticks(20);
  display::compose();
  EXPECT_EQ(pixel(40, 40), 212);
  EXPECT_EQ(pixel(100, 40), 10);
  // Hiding it clears it at the next composing.
  set_visible(0, false);
  display::compose();
  EXPECT_EQ(pixel(100, 40), 212);
}

TEST_F(Sprites, StatusBarsFrameTheVisiblePart) {
  struct Case {
    double value;
    int bar;
    uint8_t colour;
  };
  // A 20 x 10 sprite: the bar takes nearest(value x 20) pixels.
  const Case cases[] = {{0.3, 6, kYellowIndex}, {0.5, 10, kGreenIndex}, {1.5, 20, kGreenIndex},
                        {0.2, 4, kRedIndex},    {0, 0, kRedIndex},      {0.225, 4, kRedIndex}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SpriteImages set = numbered_set(1, 1, 1, 20, 10);
    place(0, set, 1, 1);  // pixels 32..51 x 32..41
    set_status(0, c.value);
    compose_all();
    for (int x = 32; x < 52; ++x) {
      for (int y = 39; y < 42; ++y) ASSERT_EQ(pixel(x, y), x - 32 < c.bar ? c.colour : kBlackIndex) << x << "," << y;
      ASSERT_EQ(pixel(x, 32), kWhiteIndex);
    }
    for (int y = 33; y < 39; ++y) {
      EXPECT_EQ(pixel(32, y), kWhiteIndex);
      EXPECT_EQ(pixel(51, y), kWhiteIndex);
      EXPECT_EQ(pixel(40, y), 10);
    }
    set_status(0, -1);
    set_visible(0, false);
  }
  // Too small a visible part gets no bar.
  SpriteImages thin = numbered_set(1, 1, 1, 2, 10);
  place(1, thin, 1, 1);
  set_status(1, 1);
  compose_all();
  EXPECT_EQ(pixel(32, 41), 10);
}

TEST_F(Sprites, TheSpriteAreaClipsDrawing) {
  SpriteImages set = numbered_set(1, 1, 1);
  place(0, set, 1, 1);
  // Limits given in any order are put in order: x 40..50, y 35..60.
  set_area_limit(0, 50 / 32.0);
  set_area_limit(2, 40 / 32.0);
  set_area_limit(1, 35 / 32.0);
  set_area_limit(3, 60 / 32.0);
  compose_all();
  EXPECT_EQ(pixel(39, 40), 212);
  EXPECT_EQ(pixel(40, 40), 10);
  EXPECT_EQ(pixel(49, 59), 10);
  EXPECT_EQ(pixel(50, 40), 212);
  EXPECT_EQ(pixel(45, 34), 212);
  EXPECT_EQ(pixel(45, 60), 212);
}

TEST_F(Sprites, TheCellAheadFollowsTheSector) {
  struct Case {
    int directions, direction;
    int dx, dy;
  };
  const Case cases[] = {
      {8, 0, 1, 0},  {8, 1, 1, 1},   {8, 2, 0, 1},  {8, 3, -1, 1}, {8, 4, -1, 0}, {8, 5, -1, -1},
      {8, 6, 0, -1}, {8, 7, 1, -1},  {4, 1, 0, 1},  {4, 3, 0, -1}, {16, 13, 1, -1}, {16, 9, -1, -1},
      {3, 1, -1, 1}, {3, 2, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " of " << c.directions);
    set_images(0, numbered_set(1, c.directions, 1));
    move_to(0, 3.4, 2.6);  // on cell (3, 3)
    sprite(0).direction = c.direction;
    int32_t x = -9, y = -9;
    ASSERT_TRUE(cell_ahead(sprite(0), x, y));
    EXPECT_EQ(x, 3 + c.dx);
    EXPECT_EQ(y, 3 + c.dy);
  }
  // Outside the 8 x 6 background map there is no cell.
  move_to(0, 7, 5);
  sprite(0).direction = 0;
  int32_t x, y;
  EXPECT_FALSE(cell_ahead(sprite(0), x, y));
  EXPECT_TRUE(cell_under(sprite(0), x, y));
  move_to(0, -0.6, 0);
  EXPECT_FALSE(cell_under(sprite(0), x, y));
}

TEST_F(Sprites, EndedFramesTakeTheirSpritesOffTheLists) {
  SpriteImages set = numbered_set(3, 1, 2);
  place(2, set, 1, 1);
  place(3, set, 2, 1);
  move_to(3, 4, 1);
  compose_all();
  EXPECT_EQ(pixel(40, 40), 10);
  EXPECT_EQ(pixel(70, 40), 11);  // the moving one shows its first moving phase
  forget(2, 4);
  EXPECT_TRUE(table().visible.empty());
  EXPECT_TRUE(table().moving.empty());
  EXPECT_TRUE(table().animated.empty());
  display::compose();
  EXPECT_EQ(pixel(40, 40), 212);
  EXPECT_EQ(pixel(70, 40), 212);
  // A copy of a visible sprite is a sprite of its own, in no list.
  place(0, set, 1, 1);
  stores().sprites.push_copy(0);
  const SpriteRecord& copy = *record(stores().sprites.length() - 1);
  EXPECT_FALSE(copy.visible);
  EXPECT_EQ(copy.images, sprite(0).images);
  EXPECT_EQ(copy.pixel_x, 32);
  EXPECT_EQ(table().visible.size(), 1u);
}

// The runtime's tick with the pause state on (the Pause key): the sprites
// stand still, and the display countdown goes on, so the window is still
// repainted every fourth tick; released, the sprite moves on.
TEST_F(Sprites, APausedTickHoldsTheSpritesButNotTheDisplayCountdown) {
  SpriteImages set = numbered_set(1, 1, 1);
  set->steps_per_cell = 8;
  set->delay = 55;
  place(0, set, 0, 0);
  move_to(0, 1, 0);
  set_paused(true);
  interp::g.display_countdown = 2;
  zk::tick();
  EXPECT_EQ(interp::g.display_countdown, 1);
  zk::tick();
  EXPECT_EQ(interp::g.display_countdown, 4);  // reached 0: repainted
  EXPECT_EQ(sprite(0).pixel_x, 0);
  EXPECT_TRUE(sprite(0).moving);
  set_paused(false);
  zk::tick();
  EXPECT_EQ(sprite(0).pixel_x, 4);
  EXPECT_EQ(interp::g.display_countdown, 3);
}

}  // namespace
}  // namespace zk::sprites
