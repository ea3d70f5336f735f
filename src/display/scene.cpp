/*
 * Keeps the process's single scene and turns marked tiles into composite pixels. Marking sets a
 * byte per tile and raises any_dirty; compose() spreads the marks through the sprite layer until
 * no new tile turns up, then layers graphics, low sprites, map pictures and the other sprites.
 * set_up_scene has to run first, as it sets the dimensions that marking, clipping and buffer
 * offsets rely on. Tile rows and buffers count upward from the bottom, while the changed rectangle
 * is measured from the top.
 */
#include "display/scene.h"

#include <algorithm>
#include <cstring>

#include "frame/colour_tables.h"
#include "interp/stores.h"
#include "pictures/picture_codec.h"

namespace zk::display {

namespace {

Scene g_scene;
SpriteLayer g_sprites;
// The tiles marked while spreading, still to be processed.
std::vector<int> g_spread;
// True only during the spreading loop of compose(); a tile marked at another time must not be left
// on g_spread.
bool g_spreading = false;

// Replaces the contents instead of extending them: after growth every byte is 0 and the old data
// is gone. A vector that is already large enough keeps its old bytes.
void grow(std::vector<uint8_t>& v, size_t n) {
  if (v.size() < n) {
    v.clear();
    v.shrink_to_fit();
    v.assign(n, 0);
  }
}

// Extends the changed rectangle by tile t and queues the sprites over it.
void spread_one(int t) {
  Scene& s = g_scene;
  const int tx = t % s.tiles_w, ty = t / s.tiles_w;
  extend_changed(tx * kTile, ty * kTile, kTile, kTile);
  g_sprites.queue_over_tile(tx, ty);
}

}  // namespace

Scene& scene() { return g_scene; }

uint8_t* graphics_pixels() {
  Scene& s = g_scene;
  if (s.graphics_blank) {
    const size_t bytes = size_t(s.stride) * size_t(s.height);
    if (s.graphics.size() < bytes) {
      s.graphics.clear();
      s.graphics.shrink_to_fit();
      s.graphics.assign(bytes, kBlackIndex);
    } else {
      std::memset(s.graphics.data(), kBlackIndex, bytes);
    }
    s.graphics_blank = false;
  }
  return s.graphics.data();
}

void ensure_composite() {
  Scene& s = g_scene;
  grow(s.composite, size_t(s.stride) * size_t(s.height));
}

// The static fallback keeps the returned reference valid when slot 0 yields no map.
Map& background_map() {
  static Map fallback;
  Map* m = stores().maps.slot(0);
  return m ? *m : fallback;
}

SpriteLayer& sprite_layer() { return g_sprites; }

void reset_scene() {
  g_scene = Scene{};
  g_sprites = SpriteLayer{};
}

bool set_up_scene() {
  Scene& s = g_scene;
  const MapData* m = background_map().get();
  const int w = kTile * m->width, h = kTile * m->height;
  const int stride = (w + 3) / 4 * 4;
  const size_t bytes = size_t(stride) * size_t(h);
  // mark_all_dirty fills without checking the vector's size, so the bytes must exist before it
  // runs.
  grow(s.dirty, size_t(m->width) * size_t(m->height));
  // Compared before the fields are overwritten, and by side, not by bytes: going from 10 x 20
  // cells to 20 x 10 needs the same memory but still counts as a change. At an unchanged size the
  // graphics layer keeps its drawing.
  const bool changed = w != s.width || h != s.height;
  s.tiles_w = m->width;
  s.tiles_h = m->height;
  s.width = w;
  s.height = h;
  s.stride = stride;
  // A new size clears the layer; its pixels are made at their first use.
  if (changed) s.graphics_blank = true;
  s.offset_x = s.offset_y = 0;
  mark_all_dirty();
  return changed;
}

void mark_all_dirty() {
  Scene& s = g_scene;
  std::fill_n(s.dirty.begin(), size_t(s.tiles_w) * size_t(s.tiles_h), uint8_t(1));
  s.any_dirty = true;
}

void mark_tiles_dirty(int tx1, int ty1, int tx2, int ty2) {
  Scene& s = g_scene;
  tx1 = std::max(tx1, 0);
  ty1 = std::max(ty1, 0);
  tx2 = std::min(tx2, s.tiles_w - 1);
  ty2 = std::min(ty2, s.tiles_h - 1);
  if (tx1 > tx2 || ty1 > ty2) return;
  s.any_dirty = true;
  for (int ty = ty1; ty <= ty2; ++ty)
    std::fill_n(s.dirty.begin() + ptrdiff_t(ty) * s.tiles_w + tx1, tx2 - tx1 + 1, uint8_t(1));
}

void mark_pixels_dirty(int x1, int y1, int x2, int y2) {
  // Division toward minus infinity so that negative pixels stay outside.
  auto tile = [](int v) { return v >= 0 ? v / kTile : -1; };
  mark_tiles_dirty(tile(x1), tile(y1), tile(x2), tile(y2));
}

// Returning on a tile that is already dirty is what ends the spreading: each tile is pushed at
// most once, however the sprites overlap.
void mark_tile_for_spread(int tx, int ty) {
  Scene& s = g_scene;
  if (tx < 0 || ty < 0 || tx >= s.tiles_w || ty >= s.tiles_h) return;
  const int t = ty * s.tiles_w + tx;
  if (s.dirty[size_t(t)]) return;
  s.dirty[size_t(t)] = 1;
  s.any_dirty = true;
  if (g_spreading) g_spread.push_back(t);
}

void changed_whole() {
  Scene& s = g_scene;
  s.changed = {0, s.width, 0, s.height};
}

void changed_empty() {
  Scene& s = g_scene;
  s.changed = {s.width, 0, s.height, 0};
}

// Turns y up into distances from the top: in a scene 320 high, y = 0 and h = 32 give top 288 and
// bottom 320.
void extend_changed(int x, int y, int w, int h) {
  Scene& s = g_scene;
  const int left = std::max(x, 0), right = std::min(x + w, s.width);
  const int top = std::max(s.height - (y + h), 0), bottom = std::min(s.height - y, s.height);
  if (left >= right || top >= bottom) return;
  ChangedRect& c = s.changed;
  // An empty rectangle is replaced, not merged, because the default of four zeros would pull left
  // and top to 0.
  if (c.empty()) {
    c = {left, right, top, bottom};
    return;
  }
  c.left = std::min(c.left, left);
  c.right = std::max(c.right, right);
  c.top = std::min(c.top, top);
  c.bottom = std::max(c.bottom, bottom);
}

bool put_cell_picture(int x, int y, const Picture& p) {
  Map& bg = background_map();
  if (!map_cell(bg.get(), x, y)) return false;
  if (map_cell(bg.get(), x, y)->picture == p) return true;
  // Reached only when the picture differs. The cell is looked up again in the map that make_unique
  // returns, not written through the earlier pointer.
  map_cell(bg.make_unique(), x, y)->picture = p;
  mark_tiles_dirty(x, y, x, y);
  return true;
}

void draw_over_composite(const uint8_t* px, int w, int h, int32_t& kind, int x, int y,
                         const ClipRect& clip) {
  Scene& s = g_scene;
  if (kind == kTransparencyUnknown) kind = transparency_of(px, size_t(w) * size_t(h));
  if (kind == kFullyTransparent || kind == kCompressed) return;
  // The limits are scene pixels; the source offset makes up for what is cut off. At x = -10 and w
  // = 32, x0 is 0 and each row starts at source column 10 with 22 pixels left.
  const int x0 = std::max({x, clip.x, 0});
  const int y0 = std::max({y, clip.y, 0});
  const int x1 = std::min({x + w, clip.x + clip.w, s.width});
  const int y1 = std::min({y + h, clip.y + clip.h, s.height});
  if (x0 >= x1 || y0 >= y1) return;
  const size_t n = size_t(x1 - x0);
  const auto& shade = colour_tables().shade;
  for (int yy = y0; yy < y1; ++yy) {
    const uint8_t* src = px + size_t(yy - y) * size_t(w) + size_t(x0 - x);
    uint8_t* dst = s.composite.data() + size_t(yy) * size_t(s.stride) + size_t(x0);
    if (kind == kOpaque) {
      std::memcpy(dst, src, n);
      continue;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint8_t v = src[i];
      if (v == kTransparentIndex) continue;
      // The shade depends on the pixel already there, so shadows add up: white 212 becomes 214,
      // and a second shadow makes it 216.
      dst[i] = v == kShadowIndex ? shade[dst[i]] : v;
    }
  }
}

void compose() {
  Scene& s = g_scene;
  // No tile marked since the last composing: nothing to spread or draw (the
  // sprite queue is only filled from dirty tiles).
  if (!s.any_dirty) return;
  const int tiles = s.tiles_w * s.tiles_h;
  MapData* map = background_map().get();
  // The map may have changed size without a set-up yet; compose what both share.
  if (map->width != s.tiles_w || map->height != s.tiles_h) return;
  ensure_composite();

  g_spreading = true;
  for (int t = tiles - 1; t >= 0; --t) {
    if (!s.dirty[size_t(t)]) continue;
    spread_one(t);
    while (!g_spread.empty()) {
      const int u = g_spread.back();
      g_spread.pop_back();
      spread_one(u);
    }
  }
  g_spreading = false;

  for (int t = 0; t < tiles; ++t) {
    if (!s.dirty[size_t(t)]) continue;
    PictureData* p = map->cells[t].picture.get();
    // An opaque picture overwrites its whole tile further down, so nothing is needed beneath it.
    // If every dirty tile is opaque, graphics_pixels() is not called here and a blank layer stays
    // unmade.
    if (settle_kind(p) == kOpaque) continue;
    const int tx = t % s.tiles_w, ty = t / s.tiles_w;
    const uint8_t* graphics = graphics_pixels();
    for (int row = 0; row < kTile; ++row) {
      const size_t at = size_t(ty * kTile + row) * size_t(s.stride) + size_t(tx * kTile);
      std::memcpy(s.composite.data() + at, graphics + at, kTile);
    }
  }
  // Has to come after the graphics copy, which would erase these sprites, and before the map
  // pictures, which cover them.
  g_sprites.draw_queued(true);
  const ClipRect all{0, 0, s.width, s.height};
  // Every dirty byte is cleared below; tiles marked after that (by the
  // sprites above the map) set the flag again.
  s.any_dirty = false;
  for (int t = tiles - 1; t >= 0; --t) {
    if (!s.dirty[size_t(t)]) continue;
    s.dirty[size_t(t)] = 0;
    PictureData* p = map->cells[t].picture.get();
    settle_kind(p);
    const int tx = t % s.tiles_w, ty = t / s.tiles_w;
    draw_over_composite(p->pixels, kTile, kTile, p->kind, tx * kTile, ty * kTile, all);
  }
  g_sprites.draw_queued(false);
  g_sprites.clear_queue();
}

}  // namespace zk::display
