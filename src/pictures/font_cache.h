// The font cache: 64 entries of fonts made for text output and window
// controls. Entries 0 ... 3 hold the fixed fonts made at start (Arial,
// Courier New, bold Arial, bold Courier New) and are never replaced; new
// fonts go round-robin into entries 4 ... 63, skipping entries in use.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fonts.h"

namespace zk {

struct FontKey {
  bool bold = false, italic = false, underline = false, strikeout = false, serif = false, courier = false;
  int height = 0;            // pixels; 0 the default
  double width_factor = 0;
  double angle = 0;          // radians
  int charset = 1;
  friend bool operator==(const FontKey&, const FontKey&) = default;
};

inline constexpr int kFontEntries = 64;
inline constexpr int kFixedFonts = 4;
inline constexpr int32_t kFixedUse = 0x40000000;

// Makes the fixed fonts (at the start of the run).
void prepare_fonts();
// Deletes every font (at the end of the run).
void release_fonts();
// Back to the state of a fresh process: no fonts, the drawing state as at
// start.
void reset_drawing();

// A font for the key: a cached one when an entry matches (its use count
// grows), else a new one. Give it back with release_font. Null only when no
// face at all can be loaded.
platform::Font* get_font(const FontKey& key);
void release_font(platform::Font* font);

// Makes a font for a key by the text rules (face by serif and courier,
// character width from the width factor, escapement from the angle),
// falling back to the default character set and then to the fallback font.
// `owned` tells whether the caller got a new font.
platform::Font* make_font_for(const FontKey& key, bool& owned);

// What the cache holds, for inspection.
struct FontEntryView {
  FontKey key;
  std::string face;
  const platform::Font* font;
  int32_t uses;
};
FontEntryView font_entry(int i);

// The character set text uses: the current language's, or the default (1)
// when that is the system's.
int text_charset();

}  // namespace zk
