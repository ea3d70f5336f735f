// Pictures for program images from ordinary picture files: a bitmap (any
// form the bitmap reader takes, JPEG and AVI included) or a PNG file is
// converted to the standard palette (exact transparent and shadow colours
// become 0 and 1, other true colours go through the colour cube with error
// diffusion) and stored in the compressed form of the image's records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/picture.h"

namespace zk {

// True when the bytes start like a file picture_record_from_file reads.
bool looks_like_picture_file(std::span<const uint8_t> bytes);

// A background picture read from the picture file at `path` (any form the
// bitmap reader takes, or PNG), in the standard palette; false when the
// file cannot be read as a picture.
bool background_from_file(const std::string& path, Background& out);

// The stored record of the picture in the file at `path`: for a picture
// (background = false) [size][compressed 32 x 32 pixels], which needs a
// 32 x 32 file; for a background picture [width][height][size][compressed].
// False with a message in `error` otherwise.
bool picture_record_from_file(const std::string& path, bool background, std::vector<uint8_t>& record,
                              std::string& error);

// A map made from a picture file whose sizes are multiples of 32: the file
// is cut into 32 x 32 cells, equal cells share one picture. `pictures` gets
// the stored picture records of the distinct cells, in the order they first
// occur (bottom row first, left to right); `map` the MAP record whose cells
// name them as first_picture, first_picture + 1, ... with value 0.
struct MapImport {
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<uint8_t> map;
};
bool map_from_picture_file(const std::string& path, uint32_t first_picture, MapImport& out,
                           std::string& error);

// A SPRITE record from a picture file holding its phase images side by side:
// `phases` columns (left to right) of `directions` rows (top to bottom),
// each frame one phase image; the sizes must divide evenly. The header gets
// one still phase and the runtime's default delay, level and steps per cell.
bool sprite_record_from_file(const std::string& path, uint32_t phases, uint32_t directions,
                             std::vector<uint8_t>& record, std::string& error);

}  // namespace zk
