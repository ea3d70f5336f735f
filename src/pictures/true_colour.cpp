/*
 * Turns palette indices into true-colour pixels and back, with transparent and shadow handled
 * apart from the colour lookup. When dithering, convert reads the errors earlier pixels left and
 * stores its own. Columns must therefore come left to right, with next_row between rows.
 */
#include "pictures/true_colour.h"

#include <algorithm>
#include <utility>

#include "frame/colour_tables.h"

namespace zk {

TrueColour to_true_colour(uint8_t index) {
  if (index == kTransparentIndex) return {0, 0, 0, 255, 0};
  if (index == kShadowIndex) return {0, 0, 0, 0, 255};
  const Rgb& c = colour_tables().palette[index];
  return {c.b, c.g, c.r, 0, 0};
}

TrueColourConverter::TrueColourConverter(int32_t width, bool dither)
    : width_(width < 1 ? 1 : width), dither_(dither) {
  if (dither_) {
    above_.assign(size_t(width_ + 1) * 3, 0);
    current_.assign(size_t(width_ + 1) * 3, 0);
  }
}

void TrueColourConverter::next_row() {
  if (!dither_) return;
  std::swap(above_, current_);
  // After the swap this buffer holds errors from two rows back, which skipped columns would
  // otherwise keep.
  std::fill(current_.begin(), current_.end(), 0);
}

uint8_t TrueColourConverter::convert(int32_t x, const TrueColour& c) {
  int* err = dither_ && x >= 0 && x < width_ ? &current_[size_t(x) * 3] : nullptr;
  // Transparency 100 with shadow 60 sums to 160 and gives shadow, as transparency alone stays
  // within 128.
  if (c.transparency > 128 || int(c.transparency) + int(c.shadow) > 128) {
    if (err) err[0] = err[1] = err[2] = 0;
    return c.transparency > 128 ? kTransparentIndex : kShadowIndex;
  }
  if (!err) return nearest_colour(c.r, c.g, c.b);
  const uint8_t channel[3] = {c.b, c.g, c.r};
  int corrected[3];
  for (int k = 0; k < 3; ++k) {
    const int left = x > 0 ? current_[size_t(x - 1) * 3 + k] : 0;
    const int up = above_[size_t(x) * 3 + k];
    const int up_right = above_[size_t(x + 1) * 3 + k];
    // Errors of 8 in all three neighbours lower a channel of 100 by 15, to 85.
    corrected[k] = std::clamp(int(channel[k]) - (5 * (left + up + up_right)) / 8, 0, 255);
  }
  const uint8_t index = nearest_colour(uint8_t(corrected[2]), uint8_t(corrected[1]), uint8_t(corrected[0]));
  const Rgb& p = colour_tables().palette[index];
  // The error is measured from the input channel, not the corrected one.
  err[0] = int(p.b) - int(channel[0]);
  err[1] = int(p.g) - int(channel[1]);
  err[2] = int(p.r) - int(channel[2]);
  return index;
}

}  // namespace zk
