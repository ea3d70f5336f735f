// Fonts for text drawn by the runtime itself: faces found through
// fontconfig and drawn by FreeType without antialiasing, so that every
// backend (a window or none) draws the same pixels.
//
// Face names of the usual Windows fonts map to their metric-compatible
// faces (Arial and Helvetica to Liberation Sans, Times New Roman to
// Liberation Serif, Courier New to Liberation Mono); any other name goes to
// fontconfig's matching. Sizes are meant as Windows means them at 96 dpi:
// a positive height is the cell height (ascent + descent) in pixels, a
// negative one the character height (the em); a width above 0 is the
// average character width, which scales the font horizontally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk::platform {

struct FontRequest {
  std::string face;
  int height = 0;        // see above; 0: 16 pixels
  int width = 0;         // 0: the face's own proportions
  int escapement = 0;    // tenths of a degree, counter-clockwise
  int weight = 400;      // 700 and above: bold
  bool italic = false, underline = false, strikeout = false;
  int charset = 1;
};

class Font;

// nullptr when no face can be found or loaded.
Font* make_font(const FontRequest& request);
void delete_font(Font* font);

struct FontMetrics {
  int height = 0;   // ascent + descent: the line height
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
  int average_width = 0;
  std::string family;  // the face actually used
  double em = 0;       // the em in pixels
  double x_scale = 1;  // the horizontal scale the width asked for
};
FontMetrics font_metrics(const Font* font);

// The advance of a line of text (Unicode) along its baseline, in pixels.
int text_advance(Font* font, std::u32string_view text);

// A one-byte-per-pixel mask, rows from the top, `stride` bytes apart
// (negative for a bottom-up buffer given by its top row).
struct Mask {
  uint8_t* top_row;
  int width, height;
  std::ptrdiff_t stride;
  // The box of the pixels set (empty while x0 > x1).
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void set(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    top_row[std::ptrdiff_t(y) * stride + x] = 1;
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  }
};

// Draws one line with the top left of its cell at (x, y) (pixels from the
// top left of the mask), along the font's escapement, setting every pixel
// the glyphs, the underline and the strike-out cover to 1.
void draw_text(Font* font, std::u32string_view text, double x, double y, Mask& mask);

// The font families fontconfig knows, sorted, without duplicates.
std::vector<std::string> font_families();

}  // namespace zk::platform
