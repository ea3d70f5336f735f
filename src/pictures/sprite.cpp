/*
 * Creates, copies and destroys the shared image sets, and copies sprite records. A set and its
 * picture array are two raw blocks from the memory manager, so the pictures are constructed and
 * destroyed by hand, and each set has an array of its own even when the pictures in it are shared.
 */
#include "pictures/sprite.h"

#include <new>

#include "frame/memory.h"

namespace zk {

namespace {

size_t image_count(const SpriteImageSet* s) { return size_t(s->phases) * size_t(s->directions); }

Background* new_images(size_t n) {
  auto* images = static_cast<Background*>(mem::allocate(std::ptrdiff_t(n * sizeof(Background))));
  // The block is raw memory: assigning to a Background that was never constructed would work on a
  // garbage handle.
  for (size_t i = 0; i < n; ++i) new (&images[i]) Background();
  return images;
}

}  // namespace

SpriteImageSet* SharedTraits<SpriteImageSet>::empty() {
  static SpriteImageSet* s = [] {
    static Background image;
    static SpriteImageSet set{1, 1, 1, 1, kDefaultSpriteDelay, kDefaultSpriteLevel,
                              kDefaultStepsPerCell, &image};
    return &set;
  }();
  return s;
}

void SharedTraits<SpriteImageSet>::destroy(SpriteImageSet* s) {
  // The empty set is static storage, not a block of the memory manager, so it must not be freed.
  if (s == empty()) return;
  const size_t n = image_count(s);
  for (size_t i = 0; i < n; ++i) s->images[i].~Background();
  mem::free(s->images);
  mem::free(s);
}

SpriteImageSet* SharedTraits<SpriteImageSet>::clone(SpriteImageSet* s) {
  auto* c = static_cast<SpriteImageSet*>(mem::allocate(sizeof(SpriteImageSet)));
  *c = *s;
  // The structure copy also took over the source's count and array pointer. Both are replaced, or
  // two sets would free the same array.
  c->refs = 1;
  const size_t n = image_count(s);
  c->images = new_images(n);
  for (size_t i = 0; i < n; ++i) c->images[i] = s->images[i];
  return c;
}

// Position and pixels come from the target, so the copy of a moving sprite stands where the
// original was heading. A moving phase is folded into the standing ones: with 4 still phases,
// phase 6 becomes 2.
SpriteRecord::SpriteRecord(const SpriteRecord& o)
    : images(o.images),
      pixel_x(o.target_pixel_x()),
      pixel_y(o.target_pixel_y()),
      phase(o.images->still_phases > 0 && o.phase >= o.images->still_phases
                ? o.phase % o.images->still_phases
                : o.phase),
      direction(o.direction),
      target_x(o.target_x),
      target_y(o.target_y),
      position_x(o.target_x),
      position_y(o.target_y),
      angle(o.angle),
      next_phase(o.next_phase),
      status_shown(o.status_shown),
      status_value(o.status_value) {}

SpriteImages new_sprite_images(int32_t phases, int32_t directions) {
  auto* s = static_cast<SpriteImageSet*>(mem::allocate(sizeof(SpriteImageSet)));
  s->refs = 1;
  s->phases = phases < 1 ? 1 : phases;
  s->directions = directions < 1 ? 1 : directions;
  s->still_phases = 1;
  s->delay = kDefaultSpriteDelay;
  s->level = kDefaultSpriteLevel;
  s->steps_per_cell = kDefaultStepsPerCell;
  s->images = new_images(image_count(s));
  return SpriteImages::adopt(s);
}

}  // namespace zk
