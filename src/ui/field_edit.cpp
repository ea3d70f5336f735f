/*
 * Applies keys and typed text to an edit field's text, caret and selection, without drawing
 * anything. Positions are byte offsets; the selection lies between anchor and caret and is empty
 * when they are equal. edit_key and type_into call clamp_field before they use the positions, so
 * the helpers can count on offsets inside the text and not between a CR and its LF. Changes to the
 * text go through replace_selection.
 */
#include "ui/field_edit.h"

#include <algorithm>
#include <cctype>

namespace zk::ui {

namespace {

int size_of(const std::string& s) { return int(s.size()); }

// Takes a negative p as no break, which lets step_left ask about p - 2 near the start.
bool break_at(const std::string& s, int p) {
  return p >= 0 && p + 1 < size_of(s) && s[size_t(p)] == '\r' && s[size_t(p) + 1] == '\n';
}

int step_left(const std::string& s, int p) {
  if (p <= 0) return 0;
  // In "a\r\nb" a caret at 3 goes to 1, over the whole break.
  return break_at(s, p - 2) ? p - 2 : p - 1;
}

int step_right(const std::string& s, int p) {
  if (p >= size_of(s)) return size_of(s);
  return break_at(s, p) ? p + 2 : p + 1;
}

int line_start(const std::string& s, int p) {
  while (p > 0 && s[size_t(p) - 1] != '\n') --p;
  return p;
}

int line_end(const std::string& s, int p) {
  while (p < size_of(s) && s[size_t(p)] != '\r' && s[size_t(p)] != '\n') ++p;
  return p;
}

// The cast matters because isalnum is undefined for negative values. Bytes from 80 up count as
// letters, so accented words are not split.
bool word_char(char c) { return std::isalnum(uint8_t(c)) || c == '_' || uint8_t(c) >= 0x80; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ctrl+Left: to the start of the word before (blanks skipped first).
int word_left(const std::string& s, int p) {
  while (p > 0 && blank(s[size_t(p) - 1])) --p;
  // A run of punctuation is a word of its own: in "ab ++" the caret goes from 5 to 3.
  if (p > 0 && word_char(s[size_t(p) - 1])) {
    while (p > 0 && word_char(s[size_t(p) - 1])) --p;
  } else if (p > 0) {
    while (p > 0 && !word_char(s[size_t(p) - 1]) && !blank(s[size_t(p) - 1])) --p;
  }
  return p;
}

// Ctrl+Right: to the start of the next word (the rest of this one and the
// blanks after it skipped).
int word_right(const std::string& s, int p) {
  const int n = size_of(s);
  if (p < n && word_char(s[size_t(p)])) {
    while (p < n && word_char(s[size_t(p)])) ++p;
  } else if (p < n && !blank(s[size_t(p)])) {
    while (p < n && !word_char(s[size_t(p)]) && !blank(s[size_t(p)])) ++p;
  }
  while (p < n && blank(s[size_t(p)])) ++p;
  return p;
}

// The same column (in characters, at most the line's length) of the line
// `count` lines before or after the caret's, or of the first or last line
// when there are fewer; on the first or last line itself the caret stays.
int line_move(const std::string& s, int p, bool down, int count = 1) {
  // target is kept at a line's start and the column is added only at the end. In "abcd\r\nx", down
  // from 3 reaches the line at 6, and min(6 + 3, 7) puts the caret at 7.
  const int start = line_start(s, p), column = p - start;
  int target = start;
  for (int i = 0; i < count; ++i) {
    if (down) {
      const int end = line_end(s, target);
      if (end >= size_of(s)) break;
      target = step_right(s, end);
    } else {
      if (target == 0) break;
      target = line_start(s, step_left(s, target));
    }
  }
  if (target == start) return p;
  return std::min(target + column, line_end(s, target));
}

void replace_selection(FieldState& f, std::string_view with) {
  // With nothing selected a equals b, and the replacement is a plain insertion.
  const int a = f.start(), b = f.end();
  f.text.replace(size_t(a), size_t(b - a), with);
  f.anchor = f.caret = a + int(with.size());
}

void move_to(FieldState& f, int p, bool shift) {
  f.caret = p;
  // With Shift the anchor stays behind, which starts or extends the selection.
  if (!shift) f.anchor = p;
}

}  // namespace

void clamp_field(FieldState& f) {
  const int n = size_of(f.text);
  for (int* p : {&f.anchor, &f.caret}) {
    *p = std::clamp(*p, 0, n);
    // A position between CR and LF moves back before the CR.
    if (break_at(f.text, *p - 1)) --*p;
  }
}

// Returns whether the field took the key, not whether anything changed: Delete in a read-only
// field is taken and does nothing, while Tab is left to the caller when the field does not take
// tabs.
bool edit_key(FieldState& f, const FieldKind& kind, int vk, bool shift, bool ctrl) {
  clamp_field(f);
  const std::string& s = f.text;
  const bool selected = f.anchor != f.caret;
  switch (vk) {
    case 37:  // Left
      if (ctrl) move_to(f, word_left(s, f.caret), shift);
      else if (selected && !shift) move_to(f, f.start(), false);
      else move_to(f, step_left(s, f.caret), shift);
      return true;
    case 39:  // Right
      if (ctrl) move_to(f, word_right(s, f.caret), shift);
      else if (selected && !shift) move_to(f, f.end(), false);
      else move_to(f, step_right(s, f.caret), shift);
      return true;
    case 36:  // Home
      move_to(f, ctrl || !kind.multi_line ? 0 : line_start(s, f.caret), shift);
      return true;
    case 35:  // End
      move_to(f, ctrl || !kind.multi_line ? size_of(s) : line_end(s, f.caret), shift);
      return true;
    case 38:  // Up
    case 40:  // Down
      if (!kind.multi_line) return true;
      move_to(f, line_move(s, f.caret, vk == 40), shift);
      return true;
    case 33:  // Page Up
    case 34:  // Page Down
      if (!kind.multi_line) return true;
      move_to(f, line_move(s, f.caret, vk == 34, std::max(1, kind.page_lines)), shift);
      return true;
    case 46:  // Delete
    case 8: {  // Backspace
      if (kind.read_only || ctrl) return true;
      // With nothing selected, moving the caret alone selects the neighbouring character, a CR LF
      // pair as one, for replace_selection to remove. At the end of the text Delete selects
      // nothing.
      if (!selected) {
        if (vk == 46) f.caret = step_right(s, f.caret);
        else f.caret = step_left(s, f.caret);
      }
      replace_selection(f, "");
      return true;
    }
    case 13:  // Enter
      if (kind.multi_line && !kind.read_only) replace_selection(f, "\r\n");
      // A read-only multi-line field takes Enter without inserting; a single-line one leaves it to
      // the caller.
      return kind.multi_line;
    case 9:  // Tab
      if (!kind.tabs) return false;
      if (!kind.read_only) replace_selection(f, "\t");
      return true;
    case 'A':
      if (!ctrl) return false;
      f.anchor = 0;
      f.caret = size_of(s);
      return true;
    default:
      return false;
  }
}

void type_into(FieldState& f, const FieldKind& kind, std::string_view text) {
  if (kind.read_only) return;
  clamp_field(f);
  std::string in(text);
  // A single-line field joins pasted lines: "a\r\nb" goes in as ab.
  if (!kind.multi_line) {
    std::erase(in, '\r');
    std::erase(in, '\n');
  }
  replace_selection(f, in);
}

}  // namespace zk::ui
