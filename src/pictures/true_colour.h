// The true-colour form of palette pixels (blue, green, red, transparency,
// shadow) and the conversion back to palette indices, optionally with error
// diffusion over the previous row.
#pragma once

#include <cstdint>
#include <vector>

namespace zk {

struct TrueColour {
  uint8_t b, g, r, transparency, shadow;
};

TrueColour to_true_colour(uint8_t index);

// Converts pixels row by row, in input order. With dithering, every colour is
// corrected by the errors of its left neighbour and of the same and the right
// column in the row above before the cube lookup.
class TrueColourConverter {
 public:
  TrueColourConverter(int32_t width, bool dither);
  // Call at the start of every row after the first.
  void next_row();
  uint8_t convert(int32_t x, const TrueColour& c);

 private:
  int32_t width_;
  bool dither_;
  // Three errors (blue, green, red) per column, with one spare column on the
  // right so that the right neighbour of the last column reads 0.
  std::vector<int> above_, current_;
};

}  // namespace zk
