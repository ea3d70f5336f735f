/*
 * Builds the fixed colour tables on first use and converts outside colours to palette indices
 * through them. The palette is computed first, because the true-colour table, the header template
 * and the colour cube are derived from it. The cube is built separately, at the first
 * nearest-colour lookup. The mapping buffer and the header template are single shared arrays, so
 * each successful map_colour_table or set_dib_size call overwrites the previous result.
 */
#include "frame/colour_tables.h"

#include <cstdlib>

namespace zk {

// The order fixes the palette indices: entry 9, yellow, lands at 2 + 6 * 9 = 56, which is
// kYellowIndex. Moving an entry would break the named indices.
const std::array<Rgb, kHueCount> kBaseColours = {{
    {255, 0, 0},     {255, 72, 72},   {255, 116, 116}, {255, 166, 158}, {255, 220, 210},
    {255, 114, 0},   {255, 198, 150}, {255, 182, 0},   {255, 192, 96},  {255, 255, 0},
    {255, 255, 128}, {255, 255, 192}, {178, 255, 0},   {0, 255, 0},     {128, 255, 128},
    {192, 255, 192}, {0, 255, 146},   {138, 255, 222}, {0, 255, 255},   {0, 186, 255},
    {124, 222, 255}, {0, 128, 255},   {0, 0, 255},     {72, 80, 255},   {128, 144, 255},
    {154, 192, 255}, {210, 238, 255}, {114, 0, 255},   {174, 0, 255},   {198, 162, 255},
    {255, 0, 255},   {255, 128, 255}, {255, 0, 138},   {255, 128, 192}, {255, 186, 210},
}};

// A candidate's key: distance in the high bits, palette index in the low
// byte, so that the smaller key is the nearer colour and, at equal
// distance, the lower index.
static constexpr uint32_t key(uint32_t distance, uint32_t index) { return distance << 8 | index; }

// For every row of red cells (fixed green and blue) the cube needs
// min over candidates of (|g - g_k| + |b - b_k|) + |r - r_k|. Gathering the
// candidates' green-blue distances by their red value and sweeping once up
// and once down the red axis turns that into a one-dimensional distance
// transform per row, which gives exactly the nearest-then-lowest rule.
void compute_colour_cube(const std::array<Rgb, 256>& palette, std::array<uint8_t, kCubeSize>& cube) {
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t by_red[256];
  for (int bc = 0; bc < kCubeSide; ++bc) {
    // Stretches cell numbers 0..63 over the full 0..255: cell 15 stands for 60, cell 16 for 65 and
    // cell 63 for 255.
    int b = 4 * bc + bc / 16;
    for (int gc = 0; gc < kCubeSide; ++gc) {
      int g = 4 * gc + gc / 16;
      for (uint32_t& k : by_red) k = kNone;
      // Starting at 2 keeps the transparent and shadow entries from being chosen as a nearest
      // colour.
      for (uint32_t i = 2; i < kPaletteUsed; ++i) {
        const Rgb& p = palette[i];
        uint32_t d = static_cast<uint32_t>(std::abs(g - p.g) + std::abs(b - p.b));
        uint32_t k = key(d, i);
        if (k < by_red[p.r]) by_red[p.r] = k;
      }
      // One step along red adds 1 to the distance: key + 256.
      uint32_t up[256];
      uint32_t best = kNone;
      for (int r = 0; r < 256; ++r) {
        // Without the test, kNone + 256 would wrap round to 255, a key of distance 0 that beats
        // every real candidate.
        if (best != kNone) best += 256;
        if (by_red[r] < best) best = by_red[r];
        up[r] = best;
      }
      // The upward sweep knows only candidates whose red is at or below r; this one brings in
      // those above and keeps the smaller key.
      best = kNone;
      for (int r = 255; r >= 0; --r) {
        if (best != kNone) best += 256;
        if (by_red[r] < best) best = by_red[r];
        if (best < up[r]) up[r] = best;
      }
      uint8_t* row = &cube[static_cast<std::size_t>(bc) * 4096 + static_cast<std::size_t>(gc) * 64];
      // The sweeps cover all 256 reds because a candidate's red may fall between cells; only the
      // 64 cell values are kept.
      for (int rc = 0; rc < kCubeSide; ++rc) row[rc] = static_cast<uint8_t>(up[4 * rc + rc / 16]);
    }
  }
}

namespace {

constexpr int kShadeFactors[kShadesPerHue] = {256, 216, 176, 132, 88, 44};
constexpr int kFirstGrey = 212;

void build_palette(std::array<Rgb, 256>& palette) {
  palette.fill(Rgb{0, 0, 0});
  palette[kTransparentIndex] = kTransparentShown;
  palette[kShadowIndex] = kShadowShown;
  for (int k = 0; k < kHueCount; ++k) {
    const Rgb& base = kBaseColours[k];
    for (int s = 0; s < kShadesPerHue; ++s) {
      int f = kShadeFactors[s];
      // Factor 256 leaves the base colour exact; the others round down, so 72 at factor 216 gives
      // 60.
      palette[2 + kShadesPerHue * k + s] = Rgb{static_cast<uint8_t>(base.r * f / 256),
                                               static_cast<uint8_t>(base.g * f / 256),
                                               static_cast<uint8_t>(base.b * f / 256)};
    }
  }
  for (int k = 0; k < 12; ++k) {
    // Twelve even steps from white at 212 to black at 223; the second is 10 * 255 / 11 = 231.
    auto v = static_cast<uint8_t>((11 - k) * 255 / 11);
    palette[kFirstGrey + k] = Rgb{v, v, v};
  }
}

void build_shade(std::array<uint8_t, 256>& shade) {
  shade.fill(kBlackIndex);
  for (int i = 2; i < kFirstGrey; ++i) {
    // The last shade of a hue goes to black, since i + 1 would be the brightest shade of the next
    // hue: 6 becomes 7, but 7 becomes 223.
    bool darkest = (i - 2) % kShadesPerHue == kShadesPerHue - 1;
    shade[i] = darkest ? kBlackIndex : static_cast<uint8_t>(i + 1);
  }
  // Greys darken by two steps. The loop stops at 221, which reaches 223; 222 would run past the
  // greys, so it keeps the black from the fill.
  for (int i = kFirstGrey; i <= 221; ++i) shade[i] = static_cast<uint8_t>(i + 2);
}

void build_true_colour(const std::array<Rgb, 256>& palette, std::array<uint32_t, 256>& table) {
  table.fill(0);
  table[kTransparentIndex] = 0xFF000000u;
  table[kShadowIndex] = 0x70000000u;
  for (int i = 2; i < kPaletteUsed; ++i) {
    const Rgb& p = palette[i];
    table[i] = p.r | uint32_t{p.g} << 8 | uint32_t{p.b} << 16;
  }
}

// Writes the low byte first whatever the machine's own byte order, as the bitmap header requires.
void put32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

std::array<uint8_t, kDibTemplateSize> make_dib_template() {
  std::array<uint8_t, kDibTemplateSize> t{};
  put32(&t[0], kDibHeaderSize);
  put32(&t[4], 32);   // width
  put32(&t[8], 32);   // height
  put16(&t[12], 1);   // planes
  put16(&t[14], 8);   // bits per pixel
  // compression, image size, resolutions and colours used stay 0
  put32(&t[36], kPaletteUsed);  // colours important
  const auto& palette = colour_tables().palette;
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = &t[kDibHeaderSize + 4 * static_cast<std::size_t>(i)];
    e[0] = palette[i].b;
    e[1] = palette[i].g;
    e[2] = palette[i].r;
    e[3] = 0;
  }
  return t;
}

// The tables are never freed, so references to them stay valid until the process ends.
ColourTables* make_tables() {
  auto* t = new ColourTables();
  build_palette(t->palette);
  build_shade(t->shade);
  build_true_colour(t->palette, t->true_colour);
  return t;
}

std::array<uint8_t, 256>& mapping_buffer() {
  static std::array<uint8_t, 256> buffer{};
  return buffer;
}

}  // namespace

const std::array<uint8_t, kCubeSize>& colour_cube() {
  static const auto* cube = [] {
    auto* c = new std::array<uint8_t, kCubeSize>();
    compute_colour_cube(colour_tables().palette, *c);
    return c;
  }();
  return *cube;
}

const ColourTables& colour_tables() {
  static const ColourTables* tables = make_tables();
  return *tables;
}

std::array<uint8_t, kDibTemplateSize>& dib_header_template() {
  static std::array<uint8_t, kDibTemplateSize> t = make_dib_template();
  return t;
}

void set_dib_size(int32_t width, int32_t height) {
  auto& t = dib_header_template();
  put32(&t[4], static_cast<uint32_t>(width));
  put32(&t[8], static_cast<uint32_t>(height));
}

bool map_colour_table(std::span<const uint8_t> table, int count) {
  if (count < 1 || count > 256) return false;
  // Counts whole entries only: 10 bytes hold 2. Both checks come before the first write, which is
  // why a refused table leaves the buffer alone.
  if (table.size() / 4 < static_cast<std::size_t>(count)) return false;
  const ColourTables& t = colour_tables();
  auto& out = mapping_buffer();
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = &table[4 * static_cast<std::size_t>(i)];
    Rgb c{e[2], e[1], e[0]};
    // Only an exact match gives 0 or 1. These tests must come before the cube, which has no such
    // results and would turn both colours into ordinary ones.
    if (c == t.palette[kTransparentIndex]) out[i] = kTransparentIndex;
    else if (c == t.palette[kShadowIndex]) out[i] = kShadowIndex;
    else out[i] = nearest_colour(c.r, c.g, c.b);
  }
  // The buffer still holds the previous picture's mapping, so the unused tail has to be
  // overwritten too.
  for (int i = count; i < 256; ++i) out[i] = kBlackIndex;
  return true;
}

const std::array<uint8_t, 256>& colour_mapping() { return mapping_buffer(); }

}  // namespace zk
