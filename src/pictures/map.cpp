#include "pictures/map.h"

#include <new>

#include "frame/memory.h"

namespace zk {

namespace {

MapCell* new_cells(size_t n) {
  auto* cells = static_cast<MapCell*>(mem::allocate(std::ptrdiff_t(n * sizeof(MapCell))));
  for (size_t i = 0; i < n; ++i) new (&cells[i]) MapCell();
  return cells;
}

size_t cell_count(const MapData* m) { return size_t(m->width) * size_t(m->height); }

}  // namespace

MapData* SharedTraits<MapData>::empty() {
  // Built on first use: its cell holds a count of the empty picture.
  static MapData* m = [] {
    static MapCell cell;
    static MapData data{1, 1, 1, &cell};
    return &data;
  }();
  return m;
}

void SharedTraits<MapData>::destroy(MapData* m) {
  if (m == empty()) return;
  const size_t n = cell_count(m);
  for (size_t i = 0; i < n; ++i) m->cells[i].~MapCell();
  mem::free(m->cells);
  mem::free(m);
}

MapData* SharedTraits<MapData>::clone(MapData* m) {
  auto* c = static_cast<MapData*>(mem::allocate(sizeof(MapData)));
  c->refs = 1;
  c->width = m->width;
  c->height = m->height;
  const size_t n = cell_count(m);
  c->cells = new_cells(n);
  for (size_t i = 0; i < n; ++i) c->cells[i] = m->cells[i];
  return c;
}

Map new_map(int32_t width, int32_t height) {
  auto* m = static_cast<MapData*>(mem::allocate(sizeof(MapData)));
  m->refs = 1;
  m->width = width < 1 ? 1 : width;
  m->height = height < 1 ? 1 : height;
  m->cells = new_cells(cell_count(m));
  return Map::adopt(m);
}

}  // namespace zk
