// The fixed colour tables every picture operation uses: the standard
// palette of 224 colours, the colour cube (nearest palette index of any RGB
// colour), the shade table, the true-colour table, the 8-bit bitmap header
// template and the colour mapping buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zk {

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr int kPaletteUsed = 224;
inline constexpr int kHueCount = 35;
inline constexpr int kShadesPerHue = 6;
inline constexpr int kCubeSide = 64;
inline constexpr std::size_t kCubeSize = 64 * 64 * 64;

// Named palette indices.
inline constexpr uint8_t kTransparentIndex = 0;
inline constexpr uint8_t kShadowIndex = 1;
inline constexpr uint8_t kRedIndex = 2;
inline constexpr uint8_t kYellowIndex = 56;
inline constexpr uint8_t kGreenIndex = 80;
inline constexpr uint8_t kBlueIndex = 134;
inline constexpr uint8_t kWhiteIndex = 212;
inline constexpr uint8_t kBlackIndex = 223;

// The colours that stand for transparent and shadow where one must be shown;
// palette entries 0 and 1 hold them.
inline constexpr Rgb kTransparentShown{149, 34, 140};
inline constexpr Rgb kShadowShown{97, 30, 111};

// Base colour k of hue group k (palette index 2 + 6k).
extern const std::array<Rgb, kHueCount> kBaseColours;

// Bytes of the bitmap header template: the 40-byte information header and
// 256 colour entries (blue, green, red, 0).
inline constexpr std::size_t kDibHeaderSize = 40;
inline constexpr std::size_t kDibTemplateSize = kDibHeaderSize + 256 * 4;

struct ColourTables {
  std::array<Rgb, 256> palette;          // entries 224..255 black
  std::array<uint8_t, 256> shade;        // index under a shadow pixel
  // red + 256 green + 65536 blue + 16777216 alpha: alpha 255 at 0 (black,
  // transparent), 0x70 at 1 (black, shadow), 0 elsewhere; 224..255 are 0.
  std::array<uint32_t, 256> true_colour;
};

// Built on first use (the start-up builds them before anything draws) and
// read-only afterwards.
const ColourTables& colour_tables();

// The colour cube of the standard palette: (b/4)*4096 + (g/4)*64 + r/4 ->
// the nearest index 2..223. Computed on first use, so that programs that
// never convert a colour do not pay for it at start.
const std::array<uint8_t, kCubeSize>& colour_cube();

// The nearest palette index (2..223) of an 8-bit colour, in one lookup.
inline uint8_t nearest_colour(uint8_t r, uint8_t g, uint8_t b) {
  return colour_cube()[(b >> 2) * 4096 + (g >> 2) * 64 + (r >> 2)];
}

// Computes the cube for `palette` (candidates 2..223) by its rule; the
// tables above hold it for the standard palette.
void compute_colour_cube(const std::array<Rgb, 256>& palette, std::array<uint8_t, kCubeSize>& cube);

// The header template, whose width and height are rewritten before each copy
// of a picture to a device. Starts as 32 x 32, 8 bits, 224 colours important.
std::array<uint8_t, kDibTemplateSize>& dib_header_template();
void set_dib_size(int32_t width, int32_t height);

// Fills the colour mapping buffer for a picture's own colour table of
// `count` entries (blue, green, red, reserved): the transparent and shadow
// colours map to 0 and 1, every other colour through the cube, entries
// count..255 to black. Returns false, leaving the buffer as it was, when
// count is outside 1..256 or the table holds fewer than count entries.
bool map_colour_table(std::span<const uint8_t> table, int count);
const std::array<uint8_t, 256>& colour_mapping();

}  // namespace zk
