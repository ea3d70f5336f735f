/*
 * Converts between a program's colour numbers and palette indices. Numbers come in through
 * colour_index; colour_shade uses it to find a colour's shade group, then goes back through
 * colour_number. colour_rgb composes a number straight from channels, without consulting the
 * palette.
 */
#include "pictures/colour_number.h"

#include <algorithm>
#include <cmath>

#include "frame/colour_tables.h"

namespace zk {

namespace {

constexpr int kGreyFirst = 2 + kHueCount * kShadesPerHue;  // 212, white
constexpr int kGreyCount = 12;

// NaN is caught first because clamp would pass it on and converting it to an integer is undefined.
uint8_t channel(long double v) {
  if (std::isnan(v)) return 0;
  return uint8_t(std::clamp(std::nearbyint(double(v) * 255), 0.0, 255.0));
}

}  // namespace

uint8_t colour_index(long double number) {
  const double r = std::nearbyint(double(number));
  // Outside the 32-bit range (and NaN) the value is the one of -2^31:
  // transparent.
  uint32_t v = 0x80000000u;
  if (r >= -2147483648.0 && r < 4294967296.0) v = uint32_t(int64_t(r));
  if (v >= 0x80000000u) return kTransparentIndex;
  if (v > 0x5FFFFFFFu) return kShadowIndex;
  return nearest_colour(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
}

double colour_number(uint8_t index) {
  if (index == kTransparentIndex) return double(0xFF000000u);
  if (index == kShadowIndex) return double(0x70000000u);
  const Rgb& c = colour_tables().palette[index];
  return c.r + 256.0 * c.g + 65536.0 * c.b;
}

double colour_shade(long double number, long double brightness) {
  int c = colour_index(number);
  if (c < 2 || c >= kPaletteUsed) c = kBlackIndex;
  const double b = std::isnan(brightness) ? 0 : double(brightness);
  if (c < kGreyFirst) {
    // The group's six shades, brightest first, then black.
    const int base = 2 + (c - 2) / kShadesPerHue * kShadesPerHue;
    // Brightness 0.5 gives step 3 and index base + 3; 1 gives step 6, the base itself.
    const double step = std::nearbyint(std::clamp(b * 6, -1.0, 7.0));
    if (step <= 0) return 0;
    return colour_number(uint8_t(base + 6 - int(std::min(step, 6.0))));
  }
  const double step = std::nearbyint(std::clamp(b * (kGreyCount - 1), -1.0, 12.0));
  if (step <= 0) return 0;
  return colour_number(uint8_t(kGreyFirst + kGreyCount - 1 - int(std::min(step, 11.0))));
}

double colour_rgb(long double r, long double g, long double b, long double opacity) {
  // Opacity 0.5 becomes 128, so the top byte is 127 and colour_index reads the number as the
  // shadow; opacity 0 reads as transparent.
  return channel(r) + 256.0 * channel(g) + 65536.0 * channel(b) + 16777216.0 * (255 - channel(opacity));
}

}  // namespace zk
