// Colour numbers: red + 256 green + 65536 blue as a program's number.
// Values from 0x60000000 up to 0x7FFFFFFF stand for the shadow, 0x80000000
// and above (negative numbers too) for transparent; other colours take the
// nearest palette index.
#pragma once

#include <cstdint>

namespace zk {

uint8_t colour_index(long double number);
// The colour number of a palette index: 0xFF000000 for transparent,
// 0x70000000 for the shadow.
double colour_number(uint8_t index);

// The colour of the same hue at `brightness` (0 black ... 1 the brightest
// shade of its group).
double colour_shade(long double number, long double brightness);
// From channels 0 ... 1; opacity goes into the top byte as 255 - opacity.
double colour_rgb(long double r, long double g, long double b, long double opacity);

}  // namespace zk
