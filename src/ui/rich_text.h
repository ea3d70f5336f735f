// Formatted text of rich edit fields and our reader and writer of the
// rich text format (RTF) for it. The subset: plain text, paragraphs, tabs
// and line breaks, bold, italic, underline and strike-out, raised and
// lowered text (superscript, subscript), font size, the font table and the
// text's font, the colour table and text colour, \uN escapes and \'hh
// bytes of the document's code page (through the code-page layer).
// Everything else is skipped.
//
// RTF text comes from programs and files: the reader takes any bytes,
// never allocates more than a small multiple of its input, keeps its group
// nesting bounded and never fails; what it cannot read is left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk::ui {

struct RichFormat {
  bool bold = false, italic = false, underline = false, strikeout = false;
  int script = 0;           // 1 superscript, -1 subscript, 0 neither
  int half_points = 0;      // font size in half points; 0: the field's own
  std::string face;         // the font's name (program's code page); empty: the field's own
  bool has_colour = false;  // false: the field's text colour
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const RichFormat&) const = default;
};

struct RichRun {
  RichFormat format;
  std::string text;  // bytes of the program's code page; paragraphs end with CR LF
  bool operator==(const RichRun&) const = default;
};

struct RichText {
  std::vector<RichRun> runs;  // adjacent runs differ in format; none is empty

  // The text without its formatting.
  std::string plain() const;
  // Appends text in a format (merged into the last run when it has the same).
  void append(std::string_view text, const RichFormat& format);
  // The text becomes `text`: what it shares at its start and end with the
  // old text keeps its format; what is new takes the format of the
  // character before it (of the first character at the start).
  void replace_plain(std::string_view text);
  bool operator==(const RichText&) const = default;
};

// True when the text is to be read as RTF: it starts with "{\rtf"
// (compared without case).
bool is_rtf(std::string_view text);

// Reads RTF into formatted text in code page `code_page` (the program's):
// \'hh bytes are in the document's code page (\ansicpgN, else 1252) and
// are converted, \uN characters likewise; characters the program's code
// page cannot show become '?'.
RichText read_rtf(std::string_view rtf, int code_page);

// Writes formatted text (in code page `code_page`) as an RTF document that
// read_rtf reads back to the same runs.
std::string write_rtf(const RichText& text, int code_page);

// Plain text as formatted text in the field's own format.
RichText plain_rich_text(std::string_view text);

}  // namespace zk::ui
