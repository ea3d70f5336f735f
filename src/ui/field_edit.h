// What the editing keys do to the text, caret and selection of an edit
// field, as the runtime itself applies them where it edits a field (a
// scripted run, a recorded session played again): moving the caret by
// characters, words, lines, pages and the whole text, selecting with Shift,
// deleting, line breaks and tabs. Texts have CR LF lines; a line break is
// one step for the caret. Positions count characters of the program's
// text (a line break two).
#pragma once

#include <string>
#include <string_view>

namespace zk::ui {

struct FieldState {
  std::string text;
  int anchor = 0;  // where the selection started
  int caret = 0;   // where it ends: the caret (== anchor: no selection)
  int start() const { return anchor < caret ? anchor : caret; }
  int end() const { return anchor < caret ? caret : anchor; }
};

struct FieldKind {
  bool multi_line = false;  // memos and rich edits
  bool read_only = false;
  bool tabs = false;        // Tab types a tab (a plain-text rich memo)
  int page_lines = 1;       // the lines Page Up and Page Down move by
};

// Applies the key with virtual-key code `vk` (as the keyboard gave it) to
// the field; keys that do nothing in a field leave it as it is. True when
// the key is one of the field's editing keys.
bool edit_key(FieldState& f, const FieldKind& kind, int vk, bool shift, bool ctrl);
// Typed text replaces the selection (one-line fields drop line breaks);
// nothing in a read-only field.
void type_into(FieldState& f, const FieldKind& kind, std::string_view text);
// Keeps anchor and caret inside the text and off the middle of a line break.
void clamp_field(FieldState& f);

}  // namespace zk::ui
