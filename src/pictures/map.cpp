#include "pictures/map.h"

#include <algorithm>

#include <cstdint>
#include <new>

#include "frame/memory.h"

namespace zk {

namespace {

MapCell* new_cells(size_t n) {
  // A size past what can be addressed goes to the allocator as the largest
  // request, which ends the run through the out-of-memory path.
  const std::ptrdiff_t bytes = n > size_t(PTRDIFF_MAX) / sizeof(MapCell) ? PTRDIFF_MAX
                                                                           : std::ptrdiff_t(n * sizeof(MapCell));
  auto* cells = static_cast<MapCell*>(mem::allocate(bytes));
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

#include <cstring>
#include <vector>

#include "interp/stores.h"
#include "pictures/picture_codec.h"

namespace zk {

void fill_with_first_picture(Map& m) {
  MapData* d = m.make_unique();
  const Picture first = stores().pictures.get(0);
  for (size_t i = 0; i < cell_count(d); ++i) d->cells[i] = MapCell{first, 0};
}

MapCell* map_cell(MapData* m, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= m->width || y >= m->height) return nullptr;
  return &m->cells[size_t(x) + size_t(y) * size_t(m->width)];
}

void copy_map_block(Map& dest, int32_t x, int32_t y, const Map& source, int32_t sx, int32_t sy,
                    int32_t w, int32_t h) {
  // 64-bit so that sizes near the 32-bit limits cannot wrap.
  int64_t dx = x, dy = y, srx = sx, sry = sy, bw = w, bh = h;
  auto clip = [](int64_t& pos, int64_t& other, int64_t& len, int64_t limit) {
    if (pos < 0) {
      len += pos;
      other -= pos;
      pos = 0;
    }
    if (pos + len > limit) len = limit - pos;
  };
  clip(dx, srx, bw, dest->width);
  clip(dy, sry, bh, dest->height);
  clip(srx, dx, bw, source->width);
  clip(sry, dy, bh, source->height);
  if (bw <= 0 || bh <= 0) return;
  const Map src = source;  // keeps the source alive if it is the destination
  MapData* d = dest.make_unique();
  const MapData* s = src.get();
  // Row by row; when both are one record, the order keeps overlapping rows intact.
  std::vector<MapCell> row(static_cast<size_t>(bw));
  for (int64_t r = 0; r < bh; ++r) {
    for (int64_t c = 0; c < bw; ++c)
      row[size_t(c)] = s->cells[size_t(srx + c) + size_t(sry + r) * size_t(s->width)];
    for (int64_t c = 0; c < bw; ++c)
      d->cells[size_t(dx + c) + size_t(dy + r) * size_t(d->width)] = row[size_t(c)];
  }
}

Background background_from_map(MapData* m) {
  // At most 1,024 cells a side (32,768 pixels, the largest background
  // picture), so that the size in pixels cannot wrap.
  const int32_t cw = std::min(m->width, 1024), ch = std::min(m->height, 1024);
  Background b = new_background(32 * cw, 32 * ch);
  uint8_t* px = writable_pixels(b);
  const size_t stride = size_t(b->width);
  for (int32_t y = 0; y < ch; ++y)
    for (int32_t x = 0; x < cw; ++x) {
      PictureData* p = m->cells[size_t(x) + size_t(y) * size_t(m->width)].picture.get();
      decode(p);
      for (int r = 0; r < 32; ++r)
        std::memcpy(px + (size_t(y) * 32 + size_t(r)) * stride + size_t(x) * 32, p->pixels + r * 32, 32);
    }
  return b;
}

Background background_from_picture(PictureData* p) {
  decode(p);
  Background b = new_background(32, 32);
  std::memcpy(writable_pixels(b), p->pixels, kPicturePixels);
  return b;
}

}  // namespace zk
