// Icon files (a picture read from and written as a 32 x 32, 256-colour icon)
// and the system icon and cursor of a picture. The system objects are made
// by the backend's system-image group; the core only prepares their pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/picture.h"
#include "platform/backend.h"

namespace zk {

inline constexpr size_t kIconFileSize = 2238;

// Reads the icon file at the start of `data`. On failure `out` is the empty
// picture. `consumed` is the end of the largest entry.
bool read_icon(std::span<const uint8_t> data, Picture& out, size_t* consumed = nullptr);

// The 2,238 bytes of the icon file of a picture.
std::vector<uint8_t> write_icon(PictureData* p);

// The two planes of a 32 x 32 cursor and its hot spot.
using platform::CursorImage;
CursorImage cursor_image(PictureData* p);

// The picture as 32 x 32 pixels 0xAARRGGBB, rows top first: transparent
// pixels (0) have alpha 0, every other pixel its palette colour, opaque.
void icon_argb(PictureData* p, uint32_t out[kPicturePixels]);

// Drops the picture's system icon and cursor: when it is freed, and when its
// pixels are about to change.
void release_system_images(PictureData* p);

// Made on first use and kept in the record; 0 when the backend makes none.
uintptr_t system_icon(Picture& p);
uintptr_t system_cursor(Picture& p);

}  // namespace zk
