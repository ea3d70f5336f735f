// The editing keys of edit fields as the runtime applies them.
#include <gtest/gtest.h>

#include "ui/field_edit.h"

namespace zk::ui {
namespace {

// Windows virtual-key codes in decimal, the numbers edit_key() takes. A letter's code is its
// capital, so the calls further down can pass 'A' itself.
constexpr int kLeft = 37, kRight = 39, kUp = 38, kDown = 40, kHome = 36, kEnd = 35, kDelete = 46,
              kBack = 8, kEnter = 13, kTab = 9, kPageUp = 33, kPageDown = 34;

// Positions count characters from 0 and a line break counts as two, so in "abc\r\nde\r\nfgh" the
// second line starts at 5. Down from 1 (column 1) gives 5 + 1 = 6; from 3 it gives 7, since "de"
// ends there.
TEST(FieldEdit, KeysMoveSelectAndEdit) {
  // The values stand, in this order, for several lines, read-only, tabs typed as text, and the
  // lines in a page. With a page of 2, Page Down from position 2 of "abc\r\nd\r\nefg\r\nh" goes to
  // the line that starts at 8 and keeps column 2, which gives 10.
  const FieldKind one{}, memo{true, false, false}, locked{true, true, false}, tabs{true, false, true},
      paged{true, false, false, 2};
  struct Case {
    const char* what;
    FieldKind kind;
    const char* text;
    // The anchor is the end of a selection that stays and the caret the end that moves, so the
    // caret may come first, as in 3, 1. Equal values mean that nothing is selected.
    int anchor, caret;
    int vk;
    bool shift, ctrl;
    const char* want_text;
    int want_anchor, want_caret;
  } cases[] = {
      {"a line break is one step left", memo, "ab\r\ncd", 4, 4, kLeft, false, false, "ab\r\ncd", 2, 2},
      {"and one step right", memo, "ab\r\ncd", 2, 2, kRight, false, false, "ab\r\ncd", 4, 4},
      {"Left at the start stays", one, "ab", 0, 0, kLeft, false, false, "ab", 0, 0},
      {"Right collapses a selection to its end", one, "abcd", 3, 1, kRight, false, false, "abcd", 3, 3},
      {"Left collapses it to its start", one, "abcd", 3, 1, kLeft, false, false, "abcd", 1, 1},
      {"Shift extends from the anchor", one, "abcd", 3, 1, kLeft, true, false, "abcd", 3, 0},
      {"Ctrl+Left goes to the word's start", one, "ab  cd", 6, 6, kLeft, false, true, "ab  cd", 4, 4},
      {"over the blanks before it", one, "ab  cd", 4, 4, kLeft, false, true, "ab  cd", 0, 0},
      {"Ctrl+Right to the next word's start", one, "ab  cd", 0, 0, kRight, false, true, "ab  cd", 4, 4},
      {"Home in a memo: the line's start", memo, "ab\r\ncd", 5, 5, kHome, false, false, "ab\r\ncd", 4, 4},
      {"Home in one line: the start", one, "abcd", 3, 3, kHome, false, false, "abcd", 0, 0},
      {"Ctrl+End: the text's end", memo, "ab\r\ncd", 0, 0, kEnd, false, true, "ab\r\ncd", 6, 6},
      {"Shift+End selects to the line's end", memo, "ab\r\ncd", 0, 0, kEnd, true, false, "ab\r\ncd", 0, 2},
      {"Down keeps the column", memo, "abc\r\nde\r\nfgh", 1, 1, kDown, false, false, "abc\r\nde\r\nfgh", 6, 6},
      {"on a shorter line at its end", memo, "abc\r\nde\r\nfgh", 3, 3, kDown, false, false, "abc\r\nde\r\nfgh", 7, 7},
      {"Down on the last line stays", memo, "ab\r\ncd", 5, 5, kDown, false, false, "ab\r\ncd", 5, 5},
      {"Up on the first line stays", memo, "ab\r\ncd", 1, 1, kUp, false, false, "ab\r\ncd", 1, 1},
      {"Up in a one-line field does nothing", one, "ab\r\ncd", 5, 5, kUp, false, false, "ab\r\ncd", 5, 5},
      {"Delete takes the next character", one, "abc", 1, 1, kDelete, false, false, "ac", 1, 1},
      {"or a whole line break", memo, "ab\r\ncd", 2, 2, kDelete, false, false, "abcd", 2, 2},
      {"Delete at the end does nothing", one, "abc", 3, 3, kDelete, false, false, "abc", 3, 3},
      {"Delete takes a selection", one, "abcd", 3, 1, kDelete, false, false, "ad", 1, 1},
      {"Backspace takes a line break", memo, "ab\r\ncd", 4, 4, kBack, false, false, "abcd", 2, 2},
      {"Backspace at the start does nothing", one, "ab", 0, 0, kBack, false, false, "ab", 0, 0},
      {"Enter breaks a memo's line", memo, "abcd", 1, 3, kEnter, false, false, "a\r\nd", 3, 3},
      {"a read-only memo only moves", locked, "ab\r\ncd", 2, 2, kDelete, false, false, "ab\r\ncd", 2, 2},
      {"Enter there types nothing", locked, "ab", 1, 1, kEnter, false, false, "ab", 1, 1},
      {"Tab types a tab where tabs are taken", tabs, "ab", 1, 1, kTab, false, false, "a\tb", 2, 2},
      {"Page Down: a page of lines, the column kept past a short line", paged, "abc\r\nd\r\nefg\r\nh", 2, 2,
       kPageDown, false, false, "abc\r\nd\r\nefg\r\nh", 10, 10},
      {"Page Up with fewer lines above: the first line", paged, "abc\r\nd\r\nefg", 6, 6, kPageUp, false, false,
       "abc\r\nd\r\nefg", 1, 1},
      {"Shift+Page Down selects", paged, "ab\r\ncd", 1, 1, kPageDown, true, false, "ab\r\ncd", 1, 5},
      {"Page Down in one line does nothing", one, "ab\r\ncd", 1, 1, kPageDown, false, false, "ab\r\ncd", 1, 1},
      {"a caret inside a line break", memo, "ab\r\ncd", 3, 3, kRight, false, false, "ab\r\ncd", 4, 4},
  };
  for (const Case& c : cases) {
    FieldState f{c.text, c.anchor, c.caret};
    // The result is dropped here because the rows are about the state the key leaves behind; the
    // calls after the loop check the result.
    edit_key(f, c.kind, c.vk, c.shift, c.ctrl);
    EXPECT_EQ(f.text, c.want_text) << c.what;
    EXPECT_EQ(f.anchor, c.want_anchor) << c.what;
    EXPECT_EQ(f.caret, c.want_caret) << c.what;
  }
  // Keys that are no field's editing keys leave it alone.
  FieldState f{"ab", 1, 1};
  // False means the key was not used. That depends on the kind of field: Tab and Enter do edit in
  // the `tabs` and `memo` rows.
  EXPECT_FALSE(edit_key(f, one, kTab, false, false));
  EXPECT_FALSE(edit_key(f, one, kEnter, false, false));
  // A plain letter is not an editing key; text enters a field through type_into().
  EXPECT_FALSE(edit_key(f, one, 'A', false, false));
  EXPECT_TRUE(edit_key(f, one, 'A', false, true));  // Ctrl+A selects everything
  EXPECT_EQ(f.anchor, 0);
  EXPECT_EQ(f.caret, 2);
}

TEST(FieldEdit, TypingReplacesTheSelection) {
  // The caret lies before the anchor, yet the selection is still "bc". Without its line break the
  // typed text is "xy", so the result is "a" + "xy" + "d" with both positions at 1 + 2 = 3.
  FieldState f{"abcd", 3, 1};
  type_into(f, FieldKind{}, "x\r\ny");  // one line: the line break goes
  EXPECT_EQ(f.text, "axyd");
  EXPECT_EQ(f.caret, 3);
  EXPECT_EQ(f.anchor, 3);
  FieldState m{"ab", 1, 1};
  // A field of several lines keeps the break, and the caret moves past both of its characters,
  // from 1 to 3.
  type_into(m, FieldKind{true, false, false}, "\r\n");
  EXPECT_EQ(m.text, "a\r\nb");
  EXPECT_EQ(m.caret, 3);
  type_into(m, FieldKind{true, true, false}, "zz");  // read-only
  EXPECT_EQ(m.text, "a\r\nb");
  // Positions from outside are kept in the text and off a line break's middle.
  FieldState c{"a\r\nb", 9, 2};
  // The text has 4 characters, so 9 comes down to 4. Position 2 lies between \r and \n and moves
  // back to 1, before the break.
  clamp_field(c);
  EXPECT_EQ(c.anchor, 4);
  EXPECT_EQ(c.caret, 1);
}

}  // namespace
}  // namespace zk::ui
