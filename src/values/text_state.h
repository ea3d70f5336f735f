// The code-page state shared by the text layer and the language selection:
// the current ANSI code page, the font character set that goes with it and
// the decimal separator of number texts.
#pragma once

namespace zk {

struct TextState {
  int code_page = 1252;
  int font_charset = 0;
  char decimal_separator = '.';
};

// The one global instance, read by text conversions and number formatting,
// written by the language selection and the `code_page` element.
TextState& text_state();

}  // namespace zk
