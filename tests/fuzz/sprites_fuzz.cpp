// Sprite files from anywhere. The reader either refuses the bytes or gives
// an image set within the format's limits that can be written and read back
// to the same fields and pixels. Every memory or undefined-behaviour fault
// is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "frame/colour_tables.h"
#include "frame/memory.h"
#include "pictures/picture_codec.h"
#include "pictures/sprite_file.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool prepare() {
  if (!zk::mem::initialise()) std::abort();
  (void)zk::colour_tables();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static runs prepare() once per process, on the first input, so the memory and colour
  // tables are ready before the reader is called and later inputs skip the cost.
  static const bool ready = prepare();
  (void)ready;
  const std::span<const uint8_t> in(data, size);
  zk::SpriteImages set;
  size_t used = 0;
  if (!zk::read_sprite_file(in, set, &used)) {
    // A refusal must also leave the caller's set as it was, which here means still the empty
    // value.
    check(set.is_empty_value(), "a refused sprite file changed the image set");
    return 0;
  }
  check(used <= size, "a sprite file said it used more bytes than it had");
  zk::SpriteImageSet* s = set.get();
  // These bounds must hold before the product and images[0] below are used: with both counts at
  // least 1 there is a first image, and the product is at most 2048 * 1024 = 2,097,152.
  check(s->phases >= 1 && s->phases <= 2048 && s->directions >= 1 && s->directions <= 1024,
        "a sprite file gave phases or directions out of range");
  check(s->still_phases >= 1 && s->still_phases <= s->phases, "a sprite file gave bad still phases");
  const size_t images = size_t(s->phases) * size_t(s->directions);
  // The first image's size is the yardstick for the others, and it gives the pixel count for the
  // comparison at the end.
  const int32_t w = s->images[0]->width, h = s->images[0]->height;
  for (size_t k = 0; k < images; ++k) {
    check(s->images[k]->width == w && s->images[k]->height == h, "phase images of different sizes");
    (void)zk::settle_kind(s->images[k].get());
  }
  const std::vector<uint8_t> file = zk::write_sprite_file(s);
  zk::SpriteImages again;
  size_t again_used = 0;
  check(zk::read_sprite_file(file, again, &again_used), "a written sprite file does not read back");
  check(again_used == file.size(), "a written sprite file reads back to another length");
  zk::SpriteImageSet* a = again.get();
  check(a->phases == s->phases && a->directions == s->directions && a->still_phases == s->still_phases &&
            a->delay == s->delay && a->level == s->level && a->steps_per_cell == s->steps_per_cell,
        "a written sprite file reads back with other fields");
  const auto& pal = zk::colour_tables().palette;
  for (size_t k = 0; k < images; ++k) {
    const uint8_t* p = s->images[k]->pixels;
    const uint8_t* q = a->images[k]->pixels;
    // Indices 0 and 1 must come back unchanged, but a higher index may come back as another one
    // whose palette entry is the same colour. Comparing the raw bytes would report a difference
    // where the picture looks the same.
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
      check(p[i] < 2 ? q[i] == p[i] : pal[q[i]] == pal[p[i]], "a written sprite file reads back other pixels");
  }
  return 0;
}
