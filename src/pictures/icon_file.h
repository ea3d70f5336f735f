// Icon files (a picture read from and written as a 32 x 32, 256-colour icon)
// and the system icon and cursor of a picture. The system objects are made
// by the window backend through SystemImageMaker; the core only prepares
// their pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/picture.h"

namespace zk {

inline constexpr size_t kIconFileSize = 2238;

// Reads the icon file at the start of `data`. On failure `out` is the empty
// picture. `consumed` is the end of the largest entry.
bool read_icon(std::span<const uint8_t> data, Picture& out, size_t* consumed = nullptr);

// The 2,238 bytes of the icon file of a picture.
std::vector<uint8_t> write_icon(PictureData* p);

// The two planes of a 32 x 32 cursor, rows top first, 4 bytes a row, the
// leftmost pixel in the most significant bit, and its hot spot.
struct CursorImage {
  uint8_t and_plane[128];
  uint8_t xor_plane[128];
  int hot_x;
  int hot_y;
};
CursorImage cursor_image(PictureData* p);

// The picture as 32 x 32 pixels 0xAARRGGBB, rows top first: transparent
// pixels (0) have alpha 0, every other pixel its palette colour, opaque.
void icon_argb(PictureData* p, uint32_t out[kPicturePixels]);

// What a window backend provides to turn pictures into system objects.
struct SystemImageMaker {
  virtual ~SystemImageMaker() = default;
  // From the icon file of the picture (as written by write_icon) and the
  // same pixels as icon_argb gives them; 0 or 1 when that fails.
  virtual uintptr_t make_icon(std::span<const uint8_t> icon_file, const uint32_t* argb) = 0;
  virtual uintptr_t make_cursor(const CursorImage& cursor) = 0;
  virtual uintptr_t arrow_cursor() = 0;
  // Frees what make_icon and make_cursor made (0 for none).
  virtual void release(uintptr_t icon, uintptr_t cursor) = 0;
};
void set_system_image_maker(SystemImageMaker* maker);

// Drops the picture's system icon and cursor: when it is freed, and when its
// pixels are about to change.
void release_system_images(PictureData* p);

// Made on first use and kept in the record; 0 without a backend.
uintptr_t system_icon(Picture& p);
uintptr_t system_cursor(Picture& p);

}  // namespace zk
