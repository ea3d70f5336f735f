// Map elements: new maps, block copies, the size, picture, numbers and flags
// of a map's cells, and the numbers and flags of the cells under the two
// walkers on the background map.
#include <cmath>
#include <limits>

#include "compiler/routines.h"
#include "display/scene.h"
#include "interp/exec.h"
#include "interp/stores.h"
#include "pictures/map.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_hold;
using interp::run_num;
using interp::to_int_operand;

// The map slot: a missing map (the empty value) means the background map.
Map operand_map() {
  Map m;
  // run_hold evaluates the next operand into `m`, so a call also moves the program on by one
  // operand.
  run_hold(&m);
  if (m.is_empty_value()) m = display::background_map();
  return m;
}

int32_t operand_int() { return to_int_operand(run_num()); }

// A map, then x and y.
struct CellOperands {
  // Holding the map here keeps its cells alive while a routine uses the pointer it got from
  // map_cell.
  Map map;
  int32_t x, y;
};
// Each read takes the next operand of the running program, so the three statements must stay in
// this order.
CellOperands cell_operands() {
  Map m = operand_map();
  const int32_t x = operand_int();
  const int32_t y = operand_int();
  return {m, x, y};
}

// Drops the fraction of a size: 3.7 gives 3, while NaN and anything below 1 give 0, which
// map_new_routine takes as "not given". Large values are capped first, because converting a number
// out of range to int32_t is undefined.
int32_t truncated_size(long double v) {
  if (std::isnan(v) || v < 1) return 0;
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

void map_new_routine(void* holder) {
  const int32_t w = truncated_size(run_num());
  const int32_t h = truncated_size(run_num());
  const MapData* bg = display::background_map().get();
  // Width and height fall back separately: sizes 0 and 20 on a background map of 100 x 80 give 100
  // x 20.
  Map m = new_map(w < 1 ? bg->width : w, h < 1 ? bg->height : h);
  fill_with_first_picture(m);
  *static_cast<Map*>(holder) = m;
}

void map_copy_routine(void* holder) {
  Map dest = operand_map();
  const int32_t x = operand_int();
  const int32_t y = operand_int();
  // Unlike the destination, an empty source is not replaced by the background map; it stays the 1
  // x 1 empty map.
  Map source;
  run_hold(&source);
  const int32_t sx = operand_int();
  const int32_t sy = operand_int();
  const int32_t w = operand_int();
  const int32_t h = operand_int();
  // `dest` is a further reference to the operand's map, so copy_map_block changes a copy of its
  // own and the result is handed back through the holder. If clipping leaves nothing to copy, the
  // result is the unchanged map.
  copy_map_block(dest, x, y, source, sx, sy, w, h);
  *static_cast<Map*>(holder) = dest;
}

void map_picture_routine(void* holder) {
  CellOperands c = cell_operands();
  const MapCell* cell = map_cell(c.map.get(), c.x, c.y);
  *static_cast<Picture*>(holder) = cell ? cell->picture : Picture();
}

long double map_width_routine() { return operand_map()->width; }
long double map_height_routine() { return operand_map()->height; }

// N picks the field: 0 and 1 hold 0 ... 1023, 2 holds 0 ... 127. A cell value of 0x00300805 reads
// as 5, 2 and 3. Outside the map the result is 0.
template <int N>
long double map_num_routine() {
  CellOperands c = cell_operands();
  const MapCell* cell = map_cell(c.map.get(), c.x, c.y);
  return cell ? cell_number(cell->value, N) : 0;
}

// Outside the map every flag reads as false.
template <int N>
bool map_flag_routine() {
  CellOperands c = cell_operands();
  const MapCell* cell = map_cell(c.map.get(), c.x, c.y);
  return cell && (cell->value & kCellFlag[N]) != 0;
}

// The cell of the background map under walker w (sprite 0 or 1), or null
// when the walker stands outside the map.
MapCell* walker_cell(int w, bool for_change) {
  const SpriteRecord* s = stores().sprites.slot(w);
  if (!s) return nullptr;
  const int32_t x = to_int_operand(s->position_x);
  const int32_t y = to_int_operand(s->position_y);
  Map& bg = display::background_map();
  // Tested before make_unique, so that a walker outside the map does not cause the map to be
  // copied.
  if (!map_cell(bg.get(), x, y)) return nullptr;
  MapData* m = for_change ? bg.make_unique() : bg.get();
  // Looked up again because make_unique may have put a new record in place, and a cell of the old
  // one must not be written.
  return map_cell(m, x, y);
}

// W is the walker and N the number field. The operand is read first, so it is consumed even when
// the walker stands outside the map and nothing is stored. Only the low bits fit: 1025 in field 0
// is stored as 1, and -1 as 1023.
template <int W, int N>
void set_cell_num_routine() {
  const int32_t v = to_int_operand(run_num());
  if (MapCell* c = walker_cell(W, true)) c->value = with_cell_number(c->value, N, v);
}
// Reading passes false, so a shared background map is not copied just to be looked at.
template <int W, int N>
long double cell_num_routine() {
  const MapCell* c = walker_cell(W, false);
  return c ? cell_number(c->value, N) : 0;
}
// Changes the one flag bit and leaves the numbers and the other flags of the cell as they are.
template <int W, int N>
void set_cell_flag_routine() {
  const bool v = run_flag();
  if (MapCell* c = walker_cell(W, true)) c->value = v ? (c->value | kCellFlag[N]) : (c->value & ~kCellFlag[N]);
}
template <int W, int N>
bool cell_flag_routine() {
  const MapCell* c = walker_cell(W, false);
  return c && (c->value & kCellFlag[N]) != 0;
}

using namespace routines;

// Ties each element's code to its routines. Template arguments count from 0 while the names count
// from 1, so cell2_num3 is walker 1, field 2. A set_get entry takes the setter first; swapped
// walker or field numbers would still compile.
const RoutineEntry kMaps[] = {
    map(code::map_new, map_new_routine),
    map(code::map_copy, map_copy_routine),
    picture(code::map_picture, map_picture_routine),
    number(code::map_width, map_width_routine),
    number(code::map_height, map_height_routine),
    number(code::map_num1, map_num_routine<0>),
    number(code::map_num2, map_num_routine<1>),
    number(code::map_num3, map_num_routine<2>),
    flag(code::map_flag1, map_flag_routine<0>),
    flag(code::map_flag2, map_flag_routine<1>),
    flag(code::map_flag3, map_flag_routine<2>),
    flag(code::map_flag4, map_flag_routine<3>),
    flag(code::map_flag5, map_flag_routine<4>),
    // Even codes for walker 1, odd for walker 2.
    set_get(code::cell_num1, set_cell_num_routine<0, 0>, cell_num_routine<0, 0>),
    set_get(code::cell2_num1, set_cell_num_routine<1, 0>, cell_num_routine<1, 0>),
    set_get(code::cell_num2, set_cell_num_routine<0, 1>, cell_num_routine<0, 1>),
    set_get(code::cell2_num2, set_cell_num_routine<1, 1>, cell_num_routine<1, 1>),
    set_get(code::cell_num3, set_cell_num_routine<0, 2>, cell_num_routine<0, 2>),
    set_get(code::cell2_num3, set_cell_num_routine<1, 2>, cell_num_routine<1, 2>),
    set_get(code::cell_flag1, set_cell_flag_routine<0, 0>, cell_flag_routine<0, 0>),
    set_get(code::cell2_flag1, set_cell_flag_routine<1, 0>, cell_flag_routine<1, 0>),
    set_get(code::cell_flag2, set_cell_flag_routine<0, 1>, cell_flag_routine<0, 1>),
    set_get(code::cell2_flag2, set_cell_flag_routine<1, 1>, cell_flag_routine<1, 1>),
    set_get(code::cell_flag3, set_cell_flag_routine<0, 2>, cell_flag_routine<0, 2>),
    set_get(code::cell2_flag3, set_cell_flag_routine<1, 2>, cell_flag_routine<1, 2>),
    set_get(code::cell_flag4, set_cell_flag_routine<0, 3>, cell_flag_routine<0, 3>),
    set_get(code::cell2_flag4, set_cell_flag_routine<1, 3>, cell_flag_routine<1, 3>),
    set_get(code::cell_flag5, set_cell_flag_routine<0, 4>, cell_flag_routine<0, 4>),
    set_get(code::cell2_flag5, set_cell_flag_routine<1, 4>, cell_flag_routine<1, 4>),
};

}  // namespace

// The span points into a static table and stays valid for the whole run.
std::span<const RoutineEntry> map_routines() { return kMaps; }

}  // namespace zk
