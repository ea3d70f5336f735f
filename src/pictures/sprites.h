// The sprite table at work: sprites that move toward their targets in steps
// and animate their phases on the timer tick, the lists that say which are
// shown, moving and animated, the drawing queue that composing fills and
// draws, the sprite area, status bars and the walkers' cells.
//
// Sprites are the records of the sprite store (global, local and list
// variables alike); the lists hold store indices. A record's flags mirror
// its membership, so a record in no list has all of them clear.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/sprite.h"

namespace zk::sprites {

// The sprite area in scene pixels (y up); drawing keeps sprites inside.
inline constexpr int32_t kAreaLimit = 32000000;
struct Area {
  int32_t x1 = 0, y1 = 0, x2 = kAreaLimit, y2 = kAreaLimit;
};

struct Table {
  std::vector<int32_t> visible;   // every visible sprite
  std::vector<int32_t> moving;    // sprites with steps to go
  std::vector<int32_t> animated;  // standing sprites that animate their still phases
  // The drawing queue of the current repaint in the order of queueing, as
  // three parallel arrays; drawing sorts it (see draw_queued).
  std::vector<int32_t> queue_level;
  std::vector<double> queue_y;
  std::vector<int32_t> queue_sprite;
  Area area;
};
Table& table();

// Empties every list and restores the sprite area (tests: a fresh
// process). The records themselves are the store's.
void reset();

// The record of store index i, or null.
SpriteRecord* record(int32_t i);

// Ticks between two steps of an image set: (delay + 22) / 55.
int32_t step_ticks(const SpriteImageSet& set);

// The current phase image of a sprite.
BackgroundData* current_image(const SpriteRecord& s);

// ---- what the elements do to one sprite (store index i)

// Moves toward (x, y) in cells: an invisible sprite is placed at once, a
// visible one walks there in steps, or jumps with 0 steps per cell. NaN
// leaves the sprite alone; positions are held within the position limit.
void move_to(int32_t i, double x, double y);
void set_visible(int32_t i, bool visible);
// Sets the direction from an angle in radians (only a changed direction
// stores the angle, rounded to the direction's own).
void set_angle(int32_t i, double angle);
// The change of image set: keeps the phase within the new set's phases and
// the direction by the angle.
void set_images(int32_t i, const SpriteImages& images);
// The phase shown at the next step (rounded); marks the sprite's area.
void set_next_phase(int32_t i, double phase);
// What the phase element reads.
int32_t next_phase(const SpriteRecord& s);
// The status bar value; above -1 the bar is shown. NaN counts as -1.
void set_status(int32_t i, double value);

// Adds d cells to every sprite's target and position.
void shift_x(double d);
void shift_y(double d);

// Sprite area limits 0..3 = x1, y1, x2, y2, given in cells.
void set_area_limit(int which, double cells);
double area_limit(int which);

// The tiles under the sprite's current image become dirty.
void mark_area(const SpriteRecord& s);

// One timer tick: every moving sprite advances, every standing animated one
// animates.
void tick();

// A local sprite's frame ends: store indices from..to-1 leave every list
// (their areas are marked, so they disappear from the scene).
void forget(int32_t from, int32_t to);

// ---- composing (the scene's sprite hooks)

// Queues the visible sprites over tile (tx, ty) that are not yet queued and
// marks the tiles each of them covers.
void queue_over_tile(int tx, int ty);
// Draws the queued sprites of a negative level (below) or the others.
// Drawing order: increasing level; within a level decreasing position y
// (lower sprites in front); among equals the one queued first last.
void draw_queued(bool below);
void clear_queue();
// Draws one sprite over the composite buffer: its phase image clipped to
// the scene and the sprite area, and its status bar.
void draw_sprite(const SpriteRecord& s);

// Start-up: hangs the sprites into composing, into the end of call frames
// and into the assignment of sprite variables (the tick is the subsystem
// table's).
void open();

// ---- walkers (sprite 0 and sprite 1)

// The cell ahead of a sprite by its direction, when inside the background
// map.
bool cell_ahead(const SpriteRecord& s, int32_t& x, int32_t& y);
// The cell under a sprite (its position rounded), when inside the map.
bool cell_under(const SpriteRecord& s, int32_t& x, int32_t& y);
// Processes ticks while the sprite still has steps left (not when the
// program is ending or no run loop is there).
void wait_for(int32_t i);

}  // namespace zk::sprites
