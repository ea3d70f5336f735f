// The state the drawing elements keep between commands.
#pragma once

#include <string>

namespace zk {

struct DrawingState {
  // Pixels; when at least 1, textout centres every line in a field this wide.
  int text_width = 0;
  // The face of text that asks for both serif and courier (and of controls
  // that do).
  std::string font_face = "Impact";
};

DrawingState& drawing_state();

}  // namespace zk
