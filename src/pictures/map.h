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

}  // namespace zk
