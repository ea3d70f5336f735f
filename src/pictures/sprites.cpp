/*
 * Keeps the state of all sprites and brings them to the screen. Setters such as move_to,
 * set_visible and set_images change a record and mark its area dirty; tick then advances moving
 * and standing sprites. While the scene is composed, queue_over_tile collects the sprites over
 * each tile, draw_queued draws them in level order, and clear_queue ends the pass. The flags in a
 * record mirror membership in the lists of g_table, so flag and list have to change together. open
 * connects all this with the display and the interpreter.
 */
#include "pictures/sprites.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "display/scene.h"
#include "frame/colour_tables.h"
#include "interp/exec.h"
#include "interp/stores.h"
#include "interp/variables.h"
#include "pictures/map.h"
#include "pictures/picture_codec.h"

namespace zk::sprites {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Holds sprite numbers, not pointers, so each use looks the record up again and tests for null.
Table g_table;

// Which visible sprites lie over each tile, built once per composing from
// the visible list (the sprites stand still while the scene is composed)
// and dropped whenever a sprite changes: offsets of tiles_w * tiles_h + 1
// into the sprite numbers.
struct Buckets {
  bool valid = false;
  int tiles_w = 0, tiles_h = 0;
  std::vector<int32_t> start;
  std::vector<int32_t> sprites;
};
Buckets g_buckets;

// The drawing order of the queue, sorted when drawing begins.
std::vector<int32_t> g_order;
bool g_sorted = false;

// Searches from the back and removes the last match only; the order of the others stays, and a
// missing number is no error. std::next(it).base() turns the reverse iterator into the forward one
// for the same element.
void remove_from(std::vector<int32_t>& list, int32_t i) {
  auto it = std::find(list.rbegin(), list.rend(), i);
  if (it != list.rend()) list.erase(std::next(it).base());
}

// Tile range covered by a pixel span [p, p + n), clipped to 0..limit-1;
// false when it lies outside.
bool tile_span(int64_t p, int64_t n, int limit, int& t0, int& t1) {
  if (n <= 0 || limit <= 0) return false;
  // A negative start becomes tile -1, because division rounds towards zero and would give tile 0.
  // With p = -5 and n = 3 the last pixel is -3, so the span lies outside; with n = 10 it ends at
  // pixel 4 and t0 is clipped to 0.
  const int64_t a = p >= 0 ? p / display::kTile : -1;
  const int64_t last = p + n - 1;
  const int64_t b = last >= 0 ? last / display::kTile : -1;
  if (b < 0 || a >= limit) return false;
  t0 = int(std::max<int64_t>(a, 0));
  t1 = int(std::min<int64_t>(b, limit - 1));
  return true;
}

// The tiles of the scene that a sprite's current image covers.
bool covered_tiles(const SpriteRecord& s, int& tx0, int& ty0, int& tx1, int& ty1) {
  const display::Scene& sc = display::scene();
  const BackgroundData* b = current_image(s);
  return tile_span(s.pixel_x, b->width, sc.tiles_w, tx0, tx1) &&
         tile_span(s.pixel_y, b->height, sc.tiles_h, ty0, ty1);
}

void build_buckets() {
  const display::Scene& sc = display::scene();
  Buckets& k = g_buckets;
  k.tiles_w = sc.tiles_w;
  k.tiles_h = sc.tiles_h;
  const size_t tiles = size_t(sc.tiles_w) * size_t(sc.tiles_h);
  // Counts go one slot higher than their tile, so that the running sum below leaves the offset of
  // tile t in start[t].
  k.start.assign(tiles + 1, 0);
  int tx0, ty0, tx1, ty1;
  for (int32_t i : g_table.visible) {
    const SpriteRecord* s = record(i);
    if (!s || !covered_tiles(*s, tx0, ty0, tx1, ty1)) continue;
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx) ++k.start[size_t(ty) * size_t(sc.tiles_w) + size_t(tx) + 1];
  }
  // Three tiles with 2, 0 and 1 sprites hold 0, 2, 0, 1 before the sum and 0, 2, 2, 3 after it:
  // tile 1 is the empty range 2..2 and tile 2 the range 2..3.
  for (size_t t = 0; t < tiles; ++t) k.start[t + 1] += k.start[t];
  k.sprites.resize(size_t(k.start[tiles]));
  // The next free place of each tile. The second pass has to skip the same sprites as the first,
  // or a tile would run into its neighbour's range.
  std::vector<int32_t> fill(k.start.begin(), k.start.end() - 1);
  for (int32_t i : g_table.visible) {
    const SpriteRecord* s = record(i);
    if (!s || !covered_tiles(*s, tx0, ty0, tx1, ty1)) continue;
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx)
        k.sprites[size_t(fill[size_t(ty) * size_t(sc.tiles_w) + size_t(tx)]++)] = i;
  }
  k.valid = true;
}

bool valid_phase(const SpriteImageSet& set, int32_t p) { return p >= 0 && p < set.phases; }

// The next phase if it is set and valid (then cleared), else `otherwise`.
int32_t take_next_phase(SpriteRecord& s, int32_t otherwise) {
  // A requested phase that the set does not have is ignored but not cleared, so it can still take
  // effect after a change to a larger set.
  if (valid_phase(*s.images, s.next_phase)) {
    const int32_t p = s.next_phase;
    s.next_phase = -1;
    return p;
  }
  return otherwise;
}

void set_pixels_from_position(SpriteRecord& s) {
  s.pixel_x = scene_pixel(s.position_x);
  s.pixel_y = scene_pixel(s.position_y);
}

// A moving sprite starts it when it arrives (a new image set while it moves
// must not animate its still phases over its moving ones).
void start_standing_animation(int32_t i, SpriteRecord& s) {
  // Needs at least two still phases to have anything to change between. The test of animated keeps
  // a sprite from being listed twice.
  if (!s.visible || s.moving || s.animated || s.images->still_phases < 2) return;
  g_table.animated.push_back(i);
  s.animated = 1;
  if (s.countdown <= 0) s.countdown = step_ticks(*s.images);
}

void leave_animation(int32_t i, SpriteRecord& s) {
  if (!s.animated) return;
  remove_from(g_table.animated, i);
  s.animated = 0;
}

void stop_moving(int32_t i, SpriteRecord& s) {
  // Reset even when the sprite is not in the moving list, as wait_for and the moving element look
  // at steps_left alone.
  s.steps_left = -1;
  if (!s.moving) return;
  s.moving = 0;
  remove_from(g_table.moving, i);
}

// Direction index of an angle for `directions` directions; false for an
// angle that names none (NaN, infinite).
bool direction_of(double angle, int32_t directions, int32_t& index) {
  // Rounds to the nearest direction and wraps. With 4 directions an angle of -pi/2 gives q = -1,
  // the remainder is -1, and adding 4 makes it 3.
  const double q = std::nearbyint(angle / (kTwoPi / directions));
  if (!std::isfinite(q)) return false;
  double r = std::fmod(q, double(directions));
  if (r < 0) r += directions;
  index = int32_t(r);
  if (index < 0 || index >= directions) index = 0;
  return true;
}

void direction_from_angle(SpriteRecord& s, double angle) {
  const int32_t dirs = s.images->directions;
  int32_t index;
  if (!direction_of(angle, dirs, index) || index == s.direction) return;
  // Marked before and after the change because the images of two directions can differ in size:
  // the first call covers what is to vanish, the second what appears.
  mark_area(s);
  s.direction = index;
  // The angle is snapped to the direction: with 4 directions, 1.2 is nearest to direction 1 and is
  // stored as pi/2. An angle that leads to the same direction returned above and leaves the old
  // angle as it was.
  s.angle = index * (kTwoPi / dirs);
  mark_area(s);
}

// A visible sprite arrives at its target at once (the target's pixels are
// its pixels already, or it jumps).
void stand_at_target(int32_t i, SpriteRecord& s) {
  mark_area(s);
  s.position_x = s.target_x;
  s.position_y = s.target_y;
  set_pixels_from_position(s);
  // Has to come before start_standing_animation, which refuses a sprite that is still moving.
  stop_moving(i, s);
  if (s.images->still_phases == 1) s.phase = 0;
  mark_area(s);
  start_standing_animation(i, s);
}

int32_t clamp_to_scene(int32_t v, int32_t limit) { return std::clamp(v, 0, std::max(limit, 0)); }

// The sprite area within the scene, pairs ordered.
display::ClipRect area_in_scene() {
  const display::Scene& sc = display::scene();
  const Area& a = g_table.area;
  int32_t x1 = clamp_to_scene(a.x1, sc.width), x2 = clamp_to_scene(a.x2, sc.width);
  int32_t y1 = clamp_to_scene(a.y1, sc.height), y2 = clamp_to_scene(a.y2, sc.height);
  // The limits may have been set in either order; swapping keeps width and height from being
  // negative.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return {x1, y1, x2 - x1, y2 - y1};
}

// The frame and bar of a status over the visible part (x, y, w, h) of a
// sprite in the composite buffer.
void draw_status(double value, int x, int y, int w, int h) {
  display::Scene& sc = display::scene();
  auto row = [&](int yy) { return sc.composite.data() + size_t(yy) * size_t(sc.stride); };
  // Draws a white frame and, over its three rows of highest y, the bar. A value of 0.3 on a width
  // of 20 gives 6 yellow pixels followed by 14 black ones. The caller makes sure that w is over 2
  // and h over 4.
  std::fill_n(row(y) + x, w, kWhiteIndex);
  for (int yy = y + 1; yy < y + h; ++yy) {
    row(yy)[x] = kWhiteIndex;
    row(yy)[x + w - 1] = kWhiteIndex;
  }
  int bar = 0;
  if (value >= 1) bar = w;
  else if (value > 0) bar = std::clamp(int(std::nearbyint(value * w)), 0, w);
  const uint8_t colour = value >= 0.5 ? kGreenIndex : value >= 0.25 ? kYellowIndex : kRedIndex;
  for (int yy = y + h - 3; yy < y + h; ++yy) {
    std::fill_n(row(yy) + x, bar, colour);
    std::fill_n(row(yy) + x + bar, w - bar, kBlackIndex);
  }
}

void shift(double d, bool along_x) {
  if (!(d != 0) || std::isnan(d)) return;
  auto& store = stores().sprites;
  for (int32_t i = 0; i < store.length(); ++i) {
    SpriteRecord& s = *store.slot(i);
    double& target = along_x ? s.target_x : s.target_y;
    double& position = along_x ? s.position_x : s.position_y;
    // Target and position move by the same distance, so step_x, step_y and steps_left of a sprite
    // under way stay right and its path is merely displaced.
    target = held_position(target + d);
    position = held_position(position + d);
    set_pixels_from_position(s);
  }
  // mark_area is not called for the single sprites here, so the buckets have to be dropped
  // separately.
  g_buckets.valid = false;
  display::mark_all_dirty();
}

}  // namespace

Table& table() { return g_table; }

void reset() {
  g_table = Table{};
  g_buckets.valid = false;
  g_order.clear();
  g_sorted = false;
  auto& store = stores().sprites;
  for (int32_t i = 0; i < store.length(); ++i) {
    SpriteRecord& s = *store.slot(i);
    // The table was emptied above; flags left at 1 would claim places in lists that no longer
    // contain the sprite, and it could not be entered again.
    s.visible = s.moving = s.queued = s.animated = 0;
    s.steps_left = -1;
  }
}

SpriteRecord* record(int32_t i) { return stores().sprites.slot(i); }

// Turns milliseconds into ticks of 55: a delay of 55 gives 1, 100 gives 122 / 55 = 2, and 32 gives
// 0. A countdown of 0 acts like 1 in tick, so very short delays step on every tick.
int32_t step_ticks(const SpriteImageSet& set) { return int32_t((int64_t(set.delay) + 22) / 55); }

// Phase and direction are held within the set, so a record whose numbers do not fit, such as the
// direction -1 used in set_images, still gives an image.
BackgroundData* current_image(const SpriteRecord& s) {
  SpriteImageSet& set = *s.images;
  const int32_t p = std::clamp(s.phase, 0, set.phases - 1);
  const int32_t d = std::clamp(s.direction, 0, set.directions - 1);
  return set.image(p, d).get();
}

// Call this before a change that alters place, size or visibility and again after it: it uses the
// record as it is now. Hidden sprites mark no pixels, but the buckets are dropped in any case.
void mark_area(const SpriteRecord& s) {
  g_buckets.valid = false;
  if (!s.visible) return;
  const BackgroundData* b = current_image(s);
  display::mark_pixels_dirty(s.pixel_x, s.pixel_y, s.pixel_x + b->width - 1, s.pixel_y + b->height - 1);
}

void move_to(int32_t i, double x, double y) {
  SpriteRecord* sp = record(i);
  if (!sp || std::isnan(x) || std::isnan(y)) return;
  SpriteRecord& s = *sp;
  s.target_x = held_position(x);
  s.target_y = held_position(y);
  const int32_t tx = s.target_pixel_x(), ty = s.target_pixel_y();
  // A hidden sprite does not travel; it jumps to the target without being marked or listed.
  if (!s.visible) {
    s.position_x = s.target_x;
    s.position_y = s.target_y;
    s.pixel_x = tx;
    s.pixel_y = ty;
    return;
  }
  // Compared in pixels, so a move too small to be seen ends at once instead of running through
  // steps.
  if (tx == s.pixel_x && ty == s.pixel_y) {
    stand_at_target(i, s);
    return;
  }
  leave_animation(i, s);
  // Counted from the present position, so a sprite that gets a new target on its way turns from
  // where it is.
  const double dx = s.target_x - s.position_x, dy = s.target_y - s.position_y;
  direction_from_angle(s, std::atan2(dy, dx));
  if (!s.moving) {
    s.moving = 1;
    // Makes the first step happen on the next tick. A sprite already moving keeps its countdown,
    // so frequent new targets do not hold it up.
    s.countdown = 1;
    g_table.moving.push_back(i);
  }
  const SpriteImageSet& set = *s.images;
  // Puts the sprite just before its first moving phase, as tick adds one. With 4 still phases of
  // 12 the phase becomes 3 and the first step shows 4.
  if (s.phase < set.still_phases && set.still_phases < set.phases) s.phase = set.still_phases - 1;
  const double spc = set.steps_per_cell;
  // At 8 steps per cell, a way of 3 cells across and 4 along y is 5 cells long: 40 steps of 0.075
  // and 0.1.
  double steps = spc * std::hypot(dx, dy);
  if (!(steps >= 0)) steps = 0;
  steps = std::nearbyint(std::min(steps, double(INT32_MAX)));
  if (steps == 0) {
    // No speed means a jump to the target. With a positive speed the way was only too short, for
    // example 8 * 0.05 = 0.4 rounded to 0, and is done in one step.
    if (!(spc > 0)) {
      stand_at_target(i, s);
      return;
    }
    steps = 1;
  }
  s.steps_left = int32_t(steps);
  s.step_x = dx / steps;
  s.step_y = dy / steps;
}

void set_visible(int32_t i, bool visible) {
  SpriteRecord* sp = record(i);
  if (!sp) return;
  SpriteRecord& s = *sp;
  if (visible) {
    if (s.visible) return;
    // Set first, because start_standing_animation and mark_area both pass over a hidden sprite.
    s.visible = 1;
    g_table.visible.push_back(i);
    start_standing_animation(i, s);
    mark_area(s);
    return;
  }
  if (!s.visible) return;
  // Must come before the flag is cleared, or the place the sprite leaves would not be redrawn.
  mark_area(s);
  remove_from(g_table.visible, i);
  s.visible = 0;
  leave_animation(i, s);
  // Hiding ends a move at its target, so the sprite does not reappear halfway.
  if (s.moving) {
    s.position_x = s.target_x;
    s.position_y = s.target_y;
    set_pixels_from_position(s);
    stop_moving(i, s);
  }
  const int32_t still = s.images->still_phases;
  // A moving phase is folded into the standing ones: with 4 still phases, phase 6 becomes 2.
  if (s.phase >= still) s.phase %= still;
}

void set_angle(int32_t i, double angle) {
  if (SpriteRecord* s = record(i)) direction_from_angle(*s, angle);
}

void set_images(int32_t i, const SpriteImages& images) {
  SpriteRecord* sp = record(i);
  if (!sp) return;
  SpriteRecord& s = *sp;
  const SpriteImageSet& old_set = *s.images;
  const SpriteImageSet& new_set = *images;
  if (s.visible && old_set.still_phases > 1 && new_set.still_phases == 1) leave_animation(i, s);
  mark_area(s);
  // Copied to locals because assigning s.images further down may release the old set; old_set must
  // not be used after that.
  const int32_t old_still = old_set.still_phases, new_still = new_set.still_phases;
  int32_t p = s.phase;
  if (p >= old_still) {
    // Keeps the place within the moving phases: with 4 still phases before and 2 now, phase 6, the
    // third moving one, becomes 4, again the third. If the new set has fewer moving phases it
    // starts with the first of them, or with 0 when there are none.
    p += new_still - old_still;
    if (p >= new_set.phases) p = new_still;
  } else if (p >= new_still) {
    p = 0;
  }
  if (p >= new_set.phases || p < 0) p = 0;
  s.phase = p;
  s.images = images;
  // A direction the new set does not have is taken from the angle anew.
  if (s.direction >= new_set.directions) s.direction = -1;
  // A direction of -1 differs from every index, so the angle is always evaluated in that case and
  // snapped to the new number of directions.
  direction_from_angle(s, s.angle);
  if (s.direction < 0) s.direction = 0;
  mark_area(s);
  if (s.visible) start_standing_animation(i, s);
}

void set_next_phase(int32_t i, double phase) {
  SpriteRecord* s = record(i);
  if (!s) return;
  // Any number is accepted here; take_next_phase and next_phase ignore one that the set does not
  // have.
  s->next_phase = interp::to_int_operand(phase);
  mark_area(*s);
}

// Foretells what tick will show without using up a requested phase, so its cases have to stay in
// step with those in tick. With 4 still phases of 12, a sprite moving in phase 11 goes on with 4;
// if it has no steps left it comes to stand in (11 - 4 + 1) % 4 = 0.
int32_t next_phase(const SpriteRecord& s) {
  const SpriteImageSet& set = *s.images;
  const int32_t still = set.still_phases, phases = set.phases, p = s.phase;
  if (valid_phase(set, s.next_phase)) return s.next_phase;
  if (!s.moving) return still > 1 ? (p + 1) % still : p;
  if (s.steps_left == 0) return (p < still ? p + 1 : p - still + 1) % still;
  if (p + 1 < phases) return p + 1;
  return still < phases ? still : 0;
}

void set_status(int32_t i, double value) {
  SpriteRecord* s = record(i);
  if (!s) return;
  // NaN is treated as -1, and values up to -1 mean that no status is shown. Without this a NaN
  // would differ from itself and mark the area on each call.
  if (std::isnan(value)) value = -1;
  if (value == s->status_value) return;
  s->status_value = value;
  s->status_shown = value > -1;
  mark_area(*s);
}

void shift_x(double d) { shift(d, true); }
void shift_y(double d) { shift(d, false); }

void set_area_limit(int which, double cells) {
  if (std::isnan(cells) || which < 0 || which > 3) return;
  // The inner clamp keeps an infinite or huge value manageable before it is multiplied, the outer
  // one holds the resulting pixels within the limit. 2.5 cells become 80 pixels, which area_limit
  // gives back as 80 / 32 = 2.5.
  const double px = std::clamp(std::nearbyint(std::clamp(cells, -2.0 * kAreaLimit, 2.0 * kAreaLimit) * 32.0),
                               -double(kAreaLimit), double(kAreaLimit));
  Area& a = g_table.area;
  int32_t* limits[] = {&a.x1, &a.y1, &a.x2, &a.y2};
  *limits[which] = int32_t(px);
  display::mark_all_dirty();
}

double area_limit(int which) {
  const Area& a = g_table.area;
  const int32_t limits[] = {a.x1, a.y1, a.x2, a.y2};
  return which >= 0 && which <= 3 ? limits[which] / 32.0 : 0;
}

void tick() {
  auto& moving = g_table.moving;
  // Walked from the back, so that erasing entry k moves only entries that were already handled.
  for (size_t k = moving.size(); k-- > 0;) {
    const int32_t i = moving[k];
    SpriteRecord* sp = record(i);
    if (!sp || !sp->moving) {
      moving.erase(moving.begin() + ptrdiff_t(k));
      continue;
    }
    SpriteRecord& s = *sp;
    if (s.countdown-- > 1) continue;
    mark_area(s);
    const SpriteImageSet& set = *s.images;
    const int32_t still = set.still_phases;
    // Arrival has a turn of its own, one step time after the last step. It sets the target
    // exactly, which removes the rounding errors summed up over the steps.
    if (s.steps_left <= 0) {
      s.position_x = s.target_x;
      s.position_y = s.target_y;
      set_pixels_from_position(s);
      s.phase = take_next_phase(s, ((s.phase >= still ? s.phase - still : s.phase) + 1) % still);
      if (still > 1 && !s.animated) {
        g_table.animated.push_back(i);
        // The value 2 tells the loop below, which runs in this same tick, to start the countdown
        // only; otherwise the phase just chosen would advance at once.
        s.animated = 2;
      }
      moving.erase(moving.begin() + ptrdiff_t(k));
      s.moving = 0;
      s.steps_left = -1;
    } else {
      --s.steps_left;
      s.position_x = held_position(s.position_x + s.step_x);
      s.position_y = held_position(s.position_y + s.step_y);
      set_pixels_from_position(s);
      s.countdown = step_ticks(set);
      int32_t p = s.phase + 1;
      // After the last phase the moving ones start over; a set without any goes through its still
      // phases instead.
      if (p >= set.phases) p = still < set.phases ? still : 0;
      s.phase = take_next_phase(s, p);
    }
    mark_area(s);
  }
  auto& animated = g_table.animated;
  for (size_t k = animated.size(); k-- > 0;) {
    const int32_t i = animated[k];
    SpriteRecord* sp = record(i);
    if (!sp || !sp->animated) {
      animated.erase(animated.begin() + ptrdiff_t(k));
      continue;
    }
    SpriteRecord& s = *sp;
    if (s.animated == 2) {
      s.animated = 1;
      s.countdown = step_ticks(*s.images);
      continue;
    }
    // The same countdown field serves both loops. That works because move_to takes a sprite out of
    // the standing animation before it enters the moving list.
    if (s.countdown-- > 1) continue;
    mark_area(s);
    const int32_t still = s.images->still_phases;
    s.phase = take_next_phase(s, (s.phase + 1) % still);
    s.countdown = step_ticks(*s.images);
    mark_area(s);
  }
}

// Takes the sprites from..to - 1 out of the lists, so that a later sprite with the same number
// does not inherit their places. The records have to exist still, as their flags tell which lists
// to search.
void forget(int32_t from, int32_t to) {
  for (int32_t i = std::max(from, 0); i < to; ++i) {
    SpriteRecord* s = record(i);
    if (!s) continue;
    if (s->visible) {
      mark_area(*s);
      remove_from(g_table.visible, i);
    }
    if (s->moving) remove_from(g_table.moving, i);
    if (s->animated) remove_from(g_table.animated, i);
    s->visible = s->moving = s->animated = 0;
  }
  g_buckets.valid = false;
}

void queue_over_tile(int tx, int ty) {
  const display::Scene& sc = display::scene();
  // A changed number of tiles makes the old offsets meaningless, so the buckets are built anew
  // even when no sprite has changed.
  if (!g_buckets.valid || g_buckets.tiles_w != sc.tiles_w || g_buckets.tiles_h != sc.tiles_h) build_buckets();
  if (tx < 0 || ty < 0 || tx >= sc.tiles_w || ty >= sc.tiles_h) return;
  const size_t t = size_t(ty) * size_t(sc.tiles_w) + size_t(tx);
  for (int32_t k = g_buckets.start[t]; k < g_buckets.start[t + 1]; ++k) {
    const int32_t i = g_buckets.sprites[size_t(k)];
    SpriteRecord* s = record(i);
    // A sprite usually lies over several tiles; the flag lets it into the queue once per pass.
    if (!s || !s->visible || s->queued) continue;
    s->queued = 1;
    g_table.queue_level.push_back(s->images->level);
    g_table.queue_y.push_back(s->position_y);
    g_table.queue_sprite.push_back(i);
    g_sorted = false;
    int tx0, ty0, tx1, ty1;
    if (!covered_tiles(*s, tx0, ty0, tx1, ty1)) continue;
    // A queued sprite is drawn whole and not just over the tile asked for, so all the tiles it
    // covers are passed on.
    for (int y = ty0; y <= ty1; ++y)
      for (int x = tx0; x <= tx1; ++x) display::mark_tile_for_spread(x, y);
  }
}

void draw_queued(bool below) {
  const Table& q = g_table;
  if (!g_sorted) {
    g_order.resize(q.queue_sprite.size());
    std::iota(g_order.begin(), g_order.end(), 0);
    // Lower levels come first and are covered by higher ones. Within a level the larger y is drawn
    // first, so sprites with a smaller y lie in front. The last comparison is between queue
    // places, which are never equal, so the order is always definite.
    std::sort(g_order.begin(), g_order.end(), [&](int32_t a, int32_t b) {
      if (q.queue_level[size_t(a)] != q.queue_level[size_t(b)])
        return q.queue_level[size_t(a)] < q.queue_level[size_t(b)];
      if (q.queue_y[size_t(a)] != q.queue_y[size_t(b)]) return q.queue_y[size_t(a)] > q.queue_y[size_t(b)];
      return a > b;
    });
    g_sorted = true;
  }
  for (int32_t k : g_order) {
    // The queue is drawn in two calls, negative levels with below set and the others without; both
    // use the same sorted order.
    if ((q.queue_level[size_t(k)] < 0) != below) continue;
    if (const SpriteRecord* s = record(q.queue_sprite[size_t(k)])) draw_sprite(*s);
  }
}

void clear_queue() {
  // Without this the flag would keep the sprites out of the queue in the next pass.
  for (int32_t i : g_table.queue_sprite)
    if (SpriteRecord* s = record(i)) s->queued = 0;
  g_table.queue_level.clear();
  g_table.queue_y.clear();
  g_table.queue_sprite.clear();
  g_order.clear();
  g_sorted = false;
  g_buckets.valid = false;
}

void draw_sprite(const SpriteRecord& s) {
  const display::Scene& sc = display::scene();
  BackgroundData* b = current_image(s);
  // Has to come before b->kind is read for the drawing call.
  settle_kind(b);
  const display::ClipRect area = area_in_scene();
  display::draw_over_composite(b->pixels, b->width, b->height, b->kind, s.pixel_x, s.pixel_y, area);
  // The rest concerns only the part that lies in the image, the sprite area and the scene at once.
  // Sums are formed in 64 bits.
  const int64_t x0 = std::max<int64_t>({s.pixel_x, area.x, 0});
  const int64_t y0 = std::max<int64_t>({s.pixel_y, area.y, 0});
  const int64_t x1 = std::min<int64_t>({int64_t(s.pixel_x) + b->width, area.x + area.w, sc.width});
  const int64_t y1 = std::min<int64_t>({int64_t(s.pixel_y) + b->height, area.y + area.h, sc.height});
  if (x0 >= x1 || y0 >= y1) return;
  const int x = int(x0), y = int(y0), w = int(x1 - x0), h = int(y1 - y0);
  display::extend_changed(x, y, w, h);
  // Smaller parts have no room for the frame with its three-row bar, so they show no status.
  if (s.status_shown && w > 2 && h > 4) draw_status(s.status_value, x, y, w, h);
}

bool cell_ahead(const SpriteRecord& s, int32_t& x, int32_t& y) {
  static constexpr int8_t kDx[16] = {1, 1, 1, 1, 0, -1, -1, -1, -1, -1, -1, -1, 0, 1, 1, 1};
  static constexpr int8_t kDy[16] = {0, 1, 1, 1, 1, 1, 1, 1, 0, -1, -1, -1, -1, -1, -1, -1};
  const int32_t dirs = s.images->directions;
  const int32_t d = std::clamp(s.direction, 0, dirs - 1);
  // Maps the direction to one of 16 sectors: direction 1 of 4 is sector 4, a step of 0, 1, and
  // direction 1 of 8 is sector 2, the diagonal 1, 1.
  const int sector = int((int64_t(d) * 16) / dirs) & 15;
  const int64_t cx = int64_t(std::nearbyint(held_position(s.position_x))) + kDx[sector];
  const int64_t cy = int64_t(std::nearbyint(held_position(s.position_y))) + kDy[sector];
  const MapData* m = display::background_map().get();
  if (cx < 0 || cy < 0 || cx >= m->width || cy >= m->height) return false;
  x = int32_t(cx);
  y = int32_t(cy);
  return true;
}

bool cell_under(const SpriteRecord& s, int32_t& x, int32_t& y) {
  // The nearest cell counts, halves going to the even one: 2.5 gives cell 2 and 3.5 gives cell 4.
  const int64_t cx = int64_t(std::nearbyint(held_position(s.position_x)));
  const int64_t cy = int64_t(std::nearbyint(held_position(s.position_y)));
  const MapData* m = display::background_map().get();
  if (cx < 0 || cy < 0 || cx >= m->width || cy >= m->height) return false;
  x = int32_t(cx);
  y = int32_t(cy);
  return true;
}

void wait_for(int32_t i) {
  for (;;) {
    // Looked up again in every round, because the sprite may be gone or have a new target after a
    // tick. A stop request or a missing wait service ends the loop, which otherwise could not
    // finish.
    const SpriteRecord* s = record(i);
    if (!s || s->steps_left <= 0 || interp::g.stop || !interp::services.wait_ticks) return;
    interp::services.wait_ticks(1);
  }
}

// Until this has run, the display and the interpreter do not reach the functions here through
// these hooks.
void open() {
  display::SpriteLayer& h = display::sprite_layer();
  h.queue_over_tile = queue_over_tile;
  h.draw_queued = draw_queued;
  h.clear_queue = clear_queue;
  interp::sprites_released = forget;
  interp::sprite_images_assigned = set_images;
}

}  // namespace zk::sprites
