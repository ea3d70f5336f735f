// Background picture elements: mirror, flip, size, brightness, rotation,
// masks, colour swaps and replacements, background pictures of maps and
// pictures, and the size of a background picture in cells.
#include <cmath>

#include "compiler/routines.h"
#include "display/scene.h"
#include "interp/exec.h"
#include "pictures/background_ops.h"
#include "pictures/colour_number.h"
#include "pictures/map.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_hold;
using interp::run_num;

// Reads the next background operand of the running routine. Two calls in a row read two operands,
// as mask_routine does, so the order of calls in a routine is the order of its operands.
Background operand() {
  Background b;
  run_hold(&b);
  return b;
}

// The holder must point to a live Background, since the result is move-assigned into it and not
// constructed there.
void give(void* holder, Background b) { *static_cast<Background*>(holder) = std::move(b); }

// Cells to pixels; NaN stays NaN (an automatic size).
double pixels_of_cells(long double cells) { return std::nearbyint(32 * double(cells)); }

void mirror_routine(void* holder) { give(holder, background_mirrored(operand())); }
void flip_routine(void* holder) { give(holder, background_flipped(operand())); }

// Each operand is read in its own statement because C++ leaves the order of function arguments
// open. With the run_num() calls inside the argument list, width and height could change places.
void size_routine(void* holder) {
  Background b = operand();
  const double w = pixels_of_cells(run_num());
  const double h = pixels_of_cells(run_num());
  const bool smooth = run_flag();
  const bool dither = run_flag();
  give(holder, background_resized(std::move(b), w, h, smooth, dither));
}

void bright_routine(void* holder) {
  Background b = operand();
  const double factor = double(run_num());
  const bool smooth = run_flag();
  give(holder, background_brightened(std::move(b), factor, smooth));
}

void rotate_routine(void* holder) {
  Background b = operand();
  const double angle = double(run_num());
  const bool smooth = run_flag();
  const bool dither = run_flag();
  give(holder, background_rotated(std::move(b), angle, smooth, dither));
}

// An empty map operand stands for the map from display::background_map().
void map_routine(void* holder) {
  Map m;
  run_hold(&m);
  if (m.is_empty_value()) m = display::background_map();
  give(holder, background_from_map(m.get()));
}

void picture_routine(void* holder) {
  Picture p;
  run_hold(&p);
  give(holder, background_from_picture(p.get()));
}

// The picture to cut is read first, the mask second.
void mask_routine(void* holder) {
  Background b = operand();
  Background mask = operand();
  give(holder, background_masked(std::move(b), mask));
}

// One body serves two table rows: with Both the two colours change places, without it pixels of
// the first colour take the second and the rest stay.
template <bool Both>
void swap_routine(void* holder) {
  Background b = operand();
  const uint8_t a = colour_index(run_num());
  const uint8_t c = colour_index(run_num());
  give(holder, background_colours_swapped(std::move(b), a, c, Both));
}

// The division is in long double and is not rounded, so a picture 48 pixels wide gives 1.5 cells.
long double width_routine() { return operand()->width / 32.0L; }
long double height_routine() { return operand()->height / 32.0L; }

using namespace routines;

// Rows made with background() take a routine that writes its result through a holder; rows made
// with number() take one that returns it.
const RoutineEntry kBackgroundOps[] = {
    background(code::background_mirror, mirror_routine),
    background(code::background_flip, flip_routine),
    background(code::background_size, size_routine),
    background(code::background_bright, bright_routine),
    background(code::background_rotate, rotate_routine),
    background(code::background_map, map_routine),
    background(code::background_picture, picture_routine),
    background(code::background_mask, mask_routine),
    background(code::background_swap, swap_routine<true>),
    background(code::background_replace, swap_routine<false>),
    number(code::background_width, width_routine),
    number(code::background_height, height_routine),
};

}  // namespace

// The span points at a static table, so it stays valid for the whole run.
std::span<const RoutineEntry> background_op_routines() { return kBackgroundOps; }

}  // namespace zk
