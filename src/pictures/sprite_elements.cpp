// Sprite elements: the position, direction, visibility, phase and status of
// one sprite (whose store index the element runs first), sprite files, the
// shift of all sprites, the sprite area, and the turtle elements of the two
// walkers, sprite 0 and sprite 1.
#include <numbers>
#include <vector>

#include "compiler/routines.h"
#include "display/scene.h"
#include "interp/exec.h"
#include "pictures/file_bytes.h"
#include "pictures/map.h"
#include "pictures/sprite_file.h"
#include "pictures/sprites.h"
#include "system/files.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_hold;
using interp::run_num;

constexpr double kPi = std::numbers::pi;

int32_t sprite_operand() { return int32_t(run_num()); }

// Lets the reading routines go without a null test: an index without a record reads as a default
// sprite, hidden, at 0, 0 and with status -1. The setters look the record up themselves and do
// nothing instead.
const SpriteRecord& sprite_or_empty(int32_t i) {
  static const SpriteRecord none;
  const SpriteRecord* s = sprites::record(i);
  return s ? *s : none;
}

// ---- one sprite

template <bool X>
void set_coordinate_routine() {
  // The index operand has to run before the value. It gets a statement of its own because C++
  // leaves the order of evaluation inside one argument list open.
  const int32_t i = sprite_operand();
  const double v = double(run_num());
  // Looked up only after both operands have run, so that no record pointer is held while
  // interpreter code executes.
  const SpriteRecord* s = sprites::record(i);
  if (!s) return;
  // The other coordinate is taken from the target, not from the present position. Setting x to 5
  // and then y to 3 on a sprite at 0, 0 thus heads for 5, 3; with the position, the second call
  // would replace the x target by wherever the sprite had got to.
  if (X) sprites::move_to(i, v, s->target_y);
  else sprites::move_to(i, s->target_x, v);
}
template <bool X>
long double coordinate_routine() {
  const SpriteRecord& s = sprite_or_empty(sprite_operand());
  // The position, unlike the target, gives the values in between while the sprite is under way.
  return X ? s.position_x : s.position_y;
}

void set_direction_routine() {
  const int32_t i = sprite_operand();
  sprites::set_angle(i, double(run_num()));
}
long double direction_routine() { return sprite_or_empty(sprite_operand()).angle; }

// steps_left is -1 at rest and reaches 0 with the last step, so the sprite already counts as
// standing during the short wait before sprites::tick settles it on its target.
bool moving_routine() { return sprite_or_empty(sprite_operand()).steps_left > 0; }

void set_visible_routine() {
  const int32_t i = sprite_operand();
  sprites::set_visible(i, run_flag());
}
bool visible_routine() { return sprite_or_empty(sprite_operand()).visible != 0; }

void set_phase_routine() {
  const int32_t i = sprite_operand();
  sprites::set_next_phase(i, double(run_num()));
}
// Gives the phase that the next animation step will show, not the one on the screen now.
long double phase_routine() { return sprites::next_phase(sprite_or_empty(sprite_operand())); }

void set_status_routine() {
  const int32_t i = sprite_operand();
  sprites::set_status(i, double(run_num()));
}
long double status_routine() { return sprite_or_empty(sprite_operand()).status_value; }

// ---- sprite files

void sprite_load_routine(void* holder) {
  // Stays the empty set unless the file can be read, so a failed load still gives the element a
  // valid value.
  SpriteImages set;
  std::vector<uint8_t> bytes;
  int64_t start = 0;
  if (rest_of_read_file(bytes, start)) {
    size_t used = 0;
    // Moves the read position just past this sprite, so that a following read goes on with
    // whatever comes after it in the file.
    if (read_sprite_file(bytes, set, &used)) files::state().read_pos = start + int64_t(used);
    else files::set_error();
  }
  // Only the image set is replaced; position, visibility and the rest of the holder's record keep
  // their values.
  static_cast<SpriteRecord*>(holder)->images = set;
}

void sprite_save_routine() {
  SpriteRecord s;
  run_hold(&s);
  const std::vector<uint8_t> bytes = write_sprite_file(s.images.get());
  files::write_block(bytes.data(), int64_t(bytes.size()));
}

// ---- all sprites

void shift_x_routine() { sprites::shift_x(double(run_num())); }
void shift_y_routine() { sprites::shift_y(double(run_num())); }

// Which counts the limits as sprites::set_area_limit does: 0 is x1, 1 is y1, 2 is x2 and 3 is y2.
template <int Which>
void set_area_routine() {
  sprites::set_area_limit(Which, double(run_num()));
}
template <int Which>
long double area_routine() {
  return sprites::area_limit(Which);
}

// ---- walkers

template <int W>
void walker_step_routine() {
  // The first wait lets an earlier move end, so that the cell ahead is counted from where the
  // walker comes to stand. The second makes the command return only after the step is done. At the
  // edge of the map cell_ahead fails and the walker stays.
  sprites::wait_for(W);
  const SpriteRecord* s = sprites::record(W);
  int32_t x, y;
  if (s && sprites::cell_ahead(*s, x, y)) sprites::move_to(W, x, y);
  sprites::wait_for(W);
}

// Turns by `by` radians after the walker stands.
template <int W, int Quarter>
void walker_turn_routine() {
  sprites::wait_for(W);
  // The stored angle is already snapped to a direction, so repeated turns do not add up rounding
  // errors. A right turn from angle 0 asks for -pi/2, which with 4 directions becomes direction 3.
  // With 2 directions a quarter turn is half a direction, which rounds to the even neighbour: from
  // direction 0 the walker does not turn.
  if (const SpriteRecord* s = sprites::record(W)) sprites::set_angle(W, s->angle + Quarter * kPi / 2);
}

template <int W>
void set_walker_visible_routine() {
  // The operand runs before the wait, so its value is that of the moment the element was reached.
  const bool v = run_flag();
  sprites::wait_for(W);
  sprites::set_visible(W, v);
}
template <int W>
bool walker_visible_routine() {
  return sprite_or_empty(W).visible != 0;
}

template <int W>
void set_walker_direction_routine() {
  const double v = double(run_num());
  sprites::wait_for(W);
  sprites::set_angle(W, v);
}
template <int W>
long double walker_direction_routine() {
  return sprite_or_empty(W).angle;
}

template <int W, bool X>
void set_walker_coordinate_routine() {
  const double v = double(run_num());
  // Unlike the step and turn routines this one does not wait: a walker under way is sent to the
  // new target from where it is.
  const SpriteRecord* s = sprites::record(W);
  if (!s) return;
  if (X) sprites::move_to(W, v, s->target_y);
  else sprites::move_to(W, s->target_x, v);
}
template <int W, bool X>
long double walker_coordinate_routine() {
  const SpriteRecord& s = sprite_or_empty(W);
  return X ? s.position_x : s.position_y;
}

// The cell ahead of the walker, or the cell under it.
template <bool Ahead>
bool walker_cell(int w, int32_t& x, int32_t& y) {
  // x and y are set only when the result is true, so callers must test it before using them.
  const SpriteRecord* s = sprites::record(w);
  if (!s) return false;
  return Ahead ? sprites::cell_ahead(*s, x, y) : sprites::cell_under(*s, x, y);
}

// A different picture waits for the walker to stand, then goes into the
// cell it then has ahead (or under it).
template <int W, bool Ahead>
void walker_put_routine() {
  Picture p;
  run_hold(&p);
  // Putting the empty picture is no operation; it does not clear the cell.
  if (p.is_empty_value()) return;
  int32_t x, y;
  if (!walker_cell<Ahead>(W, x, y)) return;
  // The cell already shows this picture, so the program is not held up by a wait for the walker.
  if (map_cell(display::background_map().get(), x, y)->picture == p) return;
  sprites::wait_for(W);
  if (walker_cell<Ahead>(W, x, y)) display::put_cell_picture(x, y, p);
}
template <int W, bool Ahead>
void walker_picture_routine(void* holder) {
  int32_t x, y;
  Picture p;
  // Outside the map, or without the sprite, the result is the empty picture.
  if (walker_cell<Ahead>(W, x, y)) p = map_cell(display::background_map().get(), x, y)->picture;
  *static_cast<Picture*>(holder) = p;
}

using namespace routines;

// Ties each element code to its routines; the template arguments choose the walker and the
// variant. Turns are counted in quarters, positive to the left, so left is 1, right is -1 and back
// is 2.
const RoutineEntry kSprites[] = {
    set_get(code::sprite_x, set_coordinate_routine<true>, coordinate_routine<true>),
    set_get(code::sprite_y, set_coordinate_routine<false>, coordinate_routine<false>),
    set_get(code::sprite_direction, set_direction_routine, direction_routine),
    flag(code::sprite_moving, moving_routine),
    set_get(code::sprite_visible, set_visible_routine, visible_routine),
    set_get(code::sprite_phase, set_phase_routine, phase_routine),
    set_get(code::sprite_status, set_status_routine, status_routine),
    set_get(code::sprite_load, Kind::Sprite, sprite_save_routine, sprite_load_routine),
    command(code::sprites_shift_x, shift_x_routine),
    command(code::sprites_shift_y, shift_y_routine),
    set_get(code::sprite_area_x1, set_area_routine<0>, area_routine<0>),
    set_get(code::sprite_area_y1, set_area_routine<1>, area_routine<1>),
    set_get(code::sprite_area_x2, set_area_routine<2>, area_routine<2>),
    set_get(code::sprite_area_y2, set_area_routine<3>, area_routine<3>),
    // Walker 1 is sprite 0, walker 2 sprite 1.
    command(code::walker_step, walker_step_routine<0>),
    command(code::walker2_step, walker_step_routine<1>),
    command(code::walker_left, walker_turn_routine<0, 1>),
    command(code::walker2_left, walker_turn_routine<1, 1>),
    command(code::walker_right, walker_turn_routine<0, -1>),
    command(code::walker2_right, walker_turn_routine<1, -1>),
    command(code::walker_back, walker_turn_routine<0, 2>),
    command(code::walker2_back, walker_turn_routine<1, 2>),
    set_get(code::walker_visible, set_walker_visible_routine<0>, walker_visible_routine<0>),
    set_get(code::walker2_visible, set_walker_visible_routine<1>, walker_visible_routine<1>),
    set_get(code::walker_direction, set_walker_direction_routine<0>, walker_direction_routine<0>),
    set_get(code::walker2_direction, set_walker_direction_routine<1>, walker_direction_routine<1>),
    set_get(code::walker_x, set_walker_coordinate_routine<0, true>, walker_coordinate_routine<0, true>),
    set_get(code::walker2_x, set_walker_coordinate_routine<1, true>, walker_coordinate_routine<1, true>),
    set_get(code::walker_y, set_walker_coordinate_routine<0, false>, walker_coordinate_routine<0, false>),
    set_get(code::walker2_y, set_walker_coordinate_routine<1, false>, walker_coordinate_routine<1, false>),
    set_get(code::walker_put, Kind::Picture, walker_put_routine<0, true>, walker_picture_routine<0, true>),
    set_get(code::walker2_put, Kind::Picture, walker_put_routine<1, true>, walker_picture_routine<1, true>),
    set_get(code::walker_put_here, Kind::Picture, walker_put_routine<0, false>, walker_picture_routine<0, false>),
    set_get(code::walker2_put_here, Kind::Picture, walker_put_routine<1, false>,
            walker_picture_routine<1, false>),
};

}  // namespace

std::span<const RoutineEntry> sprite_routines() { return kSprites; }

}  // namespace zk
