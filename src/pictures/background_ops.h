// Operations on background pictures: mirror, flip, resizing (nearest
// neighbour or smooth resampling), brightness, rotation, masks and colour
// swaps. Each takes the picture to work on and gives the result; the
// operand itself is only changed through copy on write, so a shared picture
// is never changed under its other holders.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/picture.h"

namespace zk {

// The largest side of a picture these operations make.
inline constexpr int32_t kMaxBackgroundSide = 32768;

Background background_mirrored(Background b);  // every row reversed
Background background_flipped(Background b);    // the order of the rows reversed

// New size a x b pixels. A magnitude above 32,768 (or NaN) is automatic
// (keeps the proportion from the other size; both automatic: unchanged); a
// size of 0 gives the empty background picture; a negative width mirrors
// and a negative height flips.
Background background_resized(Background b, double width, double height, bool smooth, bool dither);

// Brightness times |factor| (at most 1000); smooth works in true colour and
// diffuses the error.
Background background_brightened(Background b, double factor, bool smooth);

// Rotation counter-clockwise by `angle` radians (y upward). Quarter turns
// move pixels exactly; other angles give the bounding size and transparent
// corners. NaN and infinities change nothing.
Background background_rotated(Background b, double angle, bool smooth, bool dither);

// Pixels whose mask pixel is 0, or that lie outside the mask, become 0.
Background background_masked(Background b, const Background& mask);

// Pixels of index a become b and, with `both`, those of b become a.
Background background_colours_swapped(Background b, uint8_t a, uint8_t c, bool both);

// The pixel helpers behind the operations, on bottom-up 8-bit rows.
std::vector<uint8_t> resize_nearest(const uint8_t* px, int32_t w, int32_t h, int32_t nw, int32_t nh);
// Mitchell-Netravali resampling in true colour, converted back to indices
// (with error diffusion when `dither`).
std::vector<uint8_t> resample(const uint8_t* px, int32_t w, int32_t h, int32_t nw, int32_t nh, bool dither);
// The new size of a w x h picture rotated by m (0 <= m < 2 pi).
void rotated_size(int32_t w, int32_t h, double m, int32_t& nw, int32_t& nh);

}  // namespace zk
