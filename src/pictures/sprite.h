// Sprites: the shared image set (phase images per direction with their
// timing) and the per-sprite record that refers to one.
#pragma once

#include <cmath>
#include <cstdint>

#include "pictures/picture.h"
#include "values/shared_ref.h"

namespace zk {

struct SpriteImageSet {
  int32_t refs;
  int32_t phases;       // at least 1
  int32_t directions;   // at least 1
  int32_t still_phases; // phases 0 .. still - 1 are shown standing
  int32_t delay;        // ms between animation steps
  int32_t level;        // drawing level
  double steps_per_cell;
  // phases * directions; image of phase p, direction d at p + phases * d.
  Background* images;

  Background& image(int32_t phase, int32_t direction) { return images[phase + phases * direction]; }
};

template <>
struct SharedTraits<SpriteImageSet> {
  static SpriteImageSet* empty();  // one phase, one direction, the empty background
  static void destroy(SpriteImageSet* s);
  static SpriteImageSet* clone(SpriteImageSet* s);  // the copy shares the images
};

using SpriteImages = Ref<SpriteImageSet>;

inline constexpr int32_t kDefaultSpriteDelay = 55;
inline constexpr int32_t kDefaultSpriteLevel = 1000;
inline constexpr double kDefaultStepsPerCell = 8.0;

// Positions are kept within this many cells of the origin, so that every
// pixel position (cells x 32) and every sum of one with an image's size fit
// a 32-bit integer.
inline constexpr double kSpritePositionLimit = 1000000.0;

// A position in cells held within the limit; NaN gives 0.
inline double held_position(double cells) {
  if (!(cells == cells)) return 0;
  return cells < -kSpritePositionLimit ? -kSpritePositionLimit
         : cells > kSpritePositionLimit ? kSpritePositionLimit
                                        : cells;
}
// The scene pixel of a position in cells: nearest(cells x 32), halves to
// the even neighbour, for a position held within the limit.
inline int32_t scene_pixel(double cells) { return int32_t(std::nearbyint(held_position(cells) * 32.0)); }

// A new image set of phases x directions (each at least 1) with empty
// background pictures and the default timing.
SpriteImages new_sprite_images(int32_t phases, int32_t directions);

// One sprite: its image set and its own state. The default record is the
// empty value of the sprite store: the shared empty image set, state reset.
//
// The flags visible, moving, queued and animated say that the sprite is in
// the visible, moving, drawing and standing-animation lists of the sprite
// table (pictures/sprites.h). A copy is a new sprite that is in none of
// them: it keeps the image set, the position and the phase, but stands
// hidden at its position (so a local variable made from a global one does
// not claim the lists' places of the original).
struct SpriteRecord {
  SpriteRecord() = default;
  SpriteRecord(const SpriteRecord& o);
  SpriteRecord(SpriteRecord&&) = default;
  SpriteRecord& operator=(const SpriteRecord&) = delete;
  SpriteRecord& operator=(SpriteRecord&&) = delete;

  SpriteImages images;
  uint8_t visible = 0;
  uint8_t moving = 0;
  uint8_t queued = 0;
  uint8_t animated = 0;  // 1 in the standing-animation list, 2 just joined
  int32_t pixel_x = 0;
  int32_t pixel_y = 0;
  int32_t countdown = 0;
  int32_t steps_left = -1;
  int32_t phase = 0;
  int32_t direction = 0;
  double target_x = 0;
  double target_y = 0;
  double position_x = 0;
  double position_y = 0;
  double step_x = 0;
  double step_y = 0;
  double angle = 0;
  int32_t next_phase = -1;
  uint8_t status_shown = 0;
  double status_value = -1;

  int32_t target_pixel_x() const { return scene_pixel(target_x); }
  int32_t target_pixel_y() const { return scene_pixel(target_y); }
};

}  // namespace zk
