// Text output into the graphics layer.
#pragma once

#include <cstdint>
#include <string_view>

#include "pictures/font_cache.h"

namespace zk {

struct TextOut {
  std::string_view text;  // bytes of the current code page, lines end with CR LF
  uint8_t colour = 212;
  double x = 0, y = 0;    // cells: the first line's bottom left
  double angle = 0;       // radians, counter-clockwise
  double height = 0;      // cells; 0 the default font
  double width = 0;       // width factor; 0 the face's own
  FontKey key;            // the flags (bold ... courier); the rest is filled in
};

void text_out(const TextOut& t);

}  // namespace zk
