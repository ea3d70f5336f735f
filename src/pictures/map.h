// Maps: grids of cells, each a picture reference and a 32-bit cell value.
// Cell (x, y) is entry x + y * width; row 0 is the bottom row of the scene.
#pragma once

#include <cstdint>

#include "pictures/picture.h"
#include "values/shared_ref.h"

namespace zk {

struct MapCell {
  Picture picture;
  uint32_t value = 0;
};

struct MapData {
  int32_t refs;
  int32_t width;   // at least 1
  int32_t height;  // at least 1
  MapCell* cells;  // width * height entries
};

template <>
struct SharedTraits<MapData> {
  static MapData* empty();  // 1 x 1 cell of the empty picture
  static void destroy(MapData* m);
  static MapData* clone(MapData* m);  // the copy shares the pictures
};

using Map = Ref<MapData>;

// A new map, sizes below 1 made 1, every cell the empty picture and value 0.
Map new_map(int32_t width, int32_t height);

// Every cell gets picture 0 of the picture table and value 0.
void fill_with_first_picture(Map& m);

// The cell (x, y), or null outside the map.
MapCell* map_cell(MapData* m, int32_t x, int32_t y);

// Copies the w x h block of `source` at (sx, sy) onto `dest` at (x, y),
// pictures and values, clipped to both maps; `dest` is made unique only when
// something is copied.
void copy_map_block(Map& dest, int32_t x, int32_t y, const Map& source, int32_t sx, int32_t sy,
                    int32_t w, int32_t h);

// A background picture of 32 width x 32 height pixels with every cell's
// picture at (32x, 32y).
Background background_from_map(MapData* m);
// A 32 x 32 background picture copied from a picture.
Background background_from_picture(PictureData* p);

// The fields of a cell value.
struct CellField {
  uint32_t mask;
  int shift;
};
inline constexpr CellField kCellNumber[3] = {{0x000003FF, 0}, {0x000FFC00, 10}, {0x07F00000, 20}};
inline constexpr uint32_t kCellFlag[5] = {0x08000000, 0x10000000, 0x20000000, 0x40000000, 0x80000000};

inline uint32_t cell_number(uint32_t value, int n) {
  return (value & kCellNumber[n].mask) >> kCellNumber[n].shift;
}
// Only the low bits of `number` that fit the field remain.
inline uint32_t with_cell_number(uint32_t value, int n, int32_t number) {
  const CellField f = kCellNumber[n];
  return (value & ~f.mask) | ((uint32_t(number) << f.shift) & f.mask);
}

}  // namespace zk
