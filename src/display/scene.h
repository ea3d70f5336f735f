// The scene: the background map drawn at 32 pixels a cell, the graphics
// layer the drawing elements paint on, the composite buffer that is shown,
// the tiles that must be composed again and the rectangle changed since the
// last copy to the window. Buffers are bottom-up (row 0 is the bottom row)
// and only grow.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/map.h"
#include "pictures/picture.h"

namespace zk::display {

inline constexpr int kTile = 32;

// Left, right, top, bottom in scene pixels measured from the top.
struct ChangedRect {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool empty() const { return left >= right || top >= bottom; }
};

struct Scene {
  int tiles_w = 0, tiles_h = 0;  // the background map's size
  int width = 0, height = 0;     // W, H in pixels
  int stride = 0;                // bytes a row (equals W)
  std::vector<uint8_t> graphics;   // the drawing elements' layer: read it through graphics_pixels()
  // The layer is all black and its pixels are not made yet: a run that
  // never draws never touches them.
  bool graphics_blank = false;
  std::vector<uint8_t> composite;  // what is shown; sized by ensure_composite
  std::vector<uint8_t> text_scratch;  // text masks; made at the first text (pictures/text_output.cpp)
  std::vector<uint8_t> dirty;      // one byte a tile; set through the mark functions
  // Some tile may be dirty: set by every mark, cleared by composing, so that
  // a repaint of an unchanged scene does not look at every tile.
  bool any_dirty = false;
  ChangedRect changed;
  int offset_x = 0, offset_y = 0;  // the scaled scene in the client area
};

Scene& scene();

// The graphics layer's pixels (stride x height bytes, bottom-up), made
// black at the first use after a set-up.
uint8_t* graphics_pixels();

// Sizes the composite buffer for the scene (new bytes are 0). Composing
// does it first, so that a run whose window pixels go unread, and which
// therefore never composes, never has one.
void ensure_composite();

// The background map (map variable 0) as the scene shows it.
Map& background_map();

// Sizes and clears the graphics layer and marks every tile dirty after the
// background map changed (and at start). Returns true when the scene size
// in pixels changed.
bool set_up_scene();

void mark_all_dirty();
// Pixel rectangle, y up, both corners inclusive; limited to the scene.
void mark_pixels_dirty(int x1, int y1, int x2, int y2);
// Tile columns and rows, inclusive; limited to the scene.
void mark_tiles_dirty(int tx1, int ty1, int tx2, int ty2);

void changed_whole();
void changed_empty();
// Extends the changed rectangle by a pixel rectangle given y up
// (x, y = bottom left, w x h), limited to the scene.
void extend_changed(int x, int y, int w, int h);

// Draws an 8-bit image with transparency over the composite buffer with its
// bottom-left corner at (x, y) (y up), clipped to the scene and to `clip`
// (x, y, w, h, y up): kind 0 copies rows, 2 draws nothing, 1 and 3 draw
// pixel by pixel (0 leaves the pixel, 1 shades it). Kind 3 is settled
// first and stored in `kind`.
struct ClipRect {
  int x, y, w, h;
};
void draw_over_composite(const uint8_t* pixels, int w, int h, int32_t& kind, int x, int y,
                         const ClipRect& clip);

// Composes the dirty tiles: spreads dirtiness to the sprites over them,
// copies the graphics layer under tiles that are not opaque, draws sprites
// below the map, the map pictures, then the other sprites.
void compose();

// Puts a picture into cell (x, y) of the background map and marks its tile
// when the cell held another picture (the walker elements wait for their
// walker first). Returns false, changing nothing, outside the map.
bool put_cell_picture(int x, int y, const Picture& p);

// What the sprites contribute to composing. The defaults draw no sprites;
// the sprites' row of the subsystem table puts in its own at `open`.
struct SpriteLayer {
  // Queues every visible sprite over tile (tx, ty) that is not yet queued
  // and marks the tiles it covers with mark_tile_for_spread.
  void (*queue_over_tile)(int tx, int ty) = [](int, int) {};
  // Draws the queued sprites with a negative level (below = true) or the
  // others, in queue order, each extending the changed rectangle.
  void (*draw_queued)(bool below) = [](bool) {};
  void (*clear_queue)() = [] {};
};
SpriteLayer& sprite_layer();
// Back to a fresh process: no scene buffers, no sprite layer.
void reset_scene();
// Marks a tile while dirtiness is being spread; a newly marked tile is
// processed at once.
void mark_tile_for_spread(int tx, int ty);

}  // namespace zk::display
