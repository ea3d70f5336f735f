#include "ui/window_table.h"

#include <gtest/gtest.h>

#include "display/main_window.h"
#include "pictures/font_cache.h"
#include "ui/input.h"
#include "ui/input_script.h"

namespace zk::ui {
namespace {

Text T(const char* s) { return Text(std::string_view(s)); }

// A main window of 640 x 480 client pixels at (100, 50) on the screen,
// without a platform window: the table alone holds the state.
class WindowTableTest : public ::testing::Test {
 protected:
  void SetUp() override { open(640, 480); }
  void TearDown() override {
    display::window_globals() = display::WindowGlobals{};
    reset_input();
    reset_table();
  }
  void open(int cw, int ch) {
    display::WindowGlobals& g = display::window_globals();
    g = display::WindowGlobals{};
    g.shown = true;
    g.screen_width = 1280;
    g.screen_height = 1024;
    g.client_width = cw;
    g.client_height = ch;
    g.outer = platform::Rect{100, 50, 100 + cw + 8, 50 + ch + 27};
    reset_input();
    reset_table();
  }
  WindowEntry& e(int n) { return *entry(n); }
  void key(int vk) {
    platform::InputEvent m;
    m.kind = platform::InputEvent::KeyDown;
    m.key = vk;
    if (!filter(m)) scripted_key(vk);
    m.kind = platform::InputEvent::KeyUp;
    filter(m);
  }
};

TEST_F(WindowTableTest, FirstControlSwitchesDialogModeOnAndItsDeletionOff) {
  EXPECT_FALSE(display::window_globals().dialog_mode);
  const int b = create_entry(kButton);
  EXPECT_TRUE(display::window_globals().dialog_mode);
  const int c = create_entry(kCheckBox);
  destroy_entry(b);
  EXPECT_TRUE(display::window_globals().dialog_mode);
  destroy_entry(c);
  EXPECT_FALSE(display::window_globals().dialog_mode);
}

TEST_F(WindowTableTest, NewControlsAreCentredAndYCountsFromTheBottom) {
  const int b = create_entry(kButton);
  EXPECT_EQ(table().current, b);
  EXPECT_EQ(e(b).x, (640 - 80) / 2);
  EXPECT_EQ(e(b).y, (480 - 24) / 2);
  move_entry(b, 10, 0);
  EXPECT_EQ(e(b).y, 480 - 24);
  EXPECT_EQ(y_from_bottom(e(b)), 0);
  // The height changes upward: the bottom edge stays.
  size_entry(b, 80, 40);
  EXPECT_EQ(e(b).y, 480 - 40);
  EXPECT_EQ(y_from_bottom(e(b)), 0);
  // Client sizes follow the outer size; an edit field's edge counts.
  const int ed = create_entry(kEdit);
  EXPECT_EQ(e(ed).client_width, 128 - 4);
  set_client_size(ed, 200, 30);
  EXPECT_EQ(e(ed).width, 204);
  EXPECT_EQ(e(ed).height, 34);
}

TEST_F(WindowTableTest, FreedNumbersAreGivenAgainMostRecentFirst) {
  const int a = create_entry(kButton);
  const int b = create_entry(kButton);
  const int c = create_entry(kButton);
  destroy_entry(a);
  destroy_entry(c);
  EXPECT_EQ(create_entry(kLabel), c);
  EXPECT_EQ(create_entry(kLabel), a);
  EXPECT_EQ(create_entry(kLabel), c + 1);
  EXPECT_TRUE(entry(b));
  // The current window's entry destroyed: no current window.
  table().current = b;
  destroy_entry(b);
  EXPECT_EQ(table().current, -1);
  EXPECT_EQ(entry(b), nullptr);
}

TEST_F(WindowTableTest, WindowsAreInsetInTheActiveWindowAndModal) {
  open(100, 50 - 27);
  const WindowEntry main = e(0);
  ASSERT_EQ(main.height, 50);
  const int w = create_entry(kWindow);
  EXPECT_EQ(e(w).x, main.x + 16);
  EXPECT_EQ(e(w).width, main.width - 32);
  EXPECT_EQ(e(w).y, main.y);
  EXPECT_EQ(e(w).height, 50);
  EXPECT_EQ(table().active, w);
  EXPECT_TRUE(e(0).disabled);
  const int b = create_entry(kButton);
  const int l = create_entry(kListBox);
  EXPECT_EQ(e(b).parent, w);
  EXPECT_FALSE(display::window_globals().dialog_mode);
  destroy_entry(w);
  EXPECT_EQ(entry(b), nullptr);
  EXPECT_EQ(entry(l), nullptr);
  EXPECT_FALSE(e(0).disabled);
  EXPECT_FALSE(e(0).blocked);
  EXPECT_EQ(table().active, 0);
  EXPECT_EQ(table().focus, 0);
}

TEST_F(WindowTableTest, ClosingAWindowDestroysItOnlyWhenClosable) {
  const int w = create_entry(kDialog);
  e(w).closable = false;
  user_close(w);
  EXPECT_TRUE(entry(w));
  EXPECT_TRUE(display::window_globals().close_request);
  e(w).closable = true;
  user_close(w);
  EXPECT_EQ(entry(w), nullptr);
}

TEST_F(WindowTableTest, TablesFromTheirTitles) {
  struct Case {
    const char* titles;
    int columns;
    bool header;
  } cases[] = {{"\r\n\r\n", 2, false}, {"", 1, false}, {"Name\r\nScore", 2, true}, {"\r\nB", 2, true}};
  for (const Case& c : cases) {
    const int t = create_entry(kTable, T(c.titles));
    EXPECT_EQ(e(t).columns, c.columns) << c.titles;
    EXPECT_EQ(e(t).header, c.header) << c.titles;
    EXPECT_EQ(e(t).rows, 1);
    for (int a : e(t).aligns) EXPECT_EQ(a, 2);
  }
}

TEST_F(WindowTableTest, TableCellsRowsAndClear) {
  const int t = create_entry(kTable, T("A\r\nB"));
  write_pos(t, 3);  // row 3: rows up to it are added
  EXPECT_EQ(e(t).rows, 4);
  write_pos2(t, 1);
  write_text(t, T("x"));
  EXPECT_EQ(cell(e(t), 3, 1).view(), "x");
  write_pos2(t, 5);  // outside the columns: no text
  write_text(t, T("y"));
  EXPECT_EQ(read_text(t).view(), "x");
  // The user selecting another row sets the table's clicked flag only.
  write_pos2(t, 0);
  user_select(t, 1);
  EXPECT_TRUE(e(t).clicked);
  EXPECT_FALSE(e(0).clicked);
  EXPECT_EQ(read_pos(t), 1);
  e(t).clicked = false;
  user_select(t, 1);
  EXPECT_FALSE(e(t).clicked);
  clear_lines(t);
  EXPECT_EQ(e(t).rows, 1);
  EXPECT_EQ(read_pos(t), 0);
  EXPECT_EQ(read_pos2(t), 0);
}

TEST_F(WindowTableTest, PositionsOfBarsAndSliders) {
  const int v = create_entry(kTrackbarVert);
  EXPECT_EQ(read_pos(v), 0);  // at the bottom
  write_pos(v, 0.25);
  EXPECT_DOUBLE_EQ(read_pos(v), 0.25);
  EXPECT_EQ(e(v).value, 75);
  const int h = create_entry(kTrackbar);
  EXPECT_EQ(read_pos(h), 0);
  const int p = create_entry(kProgress);
  write_pos(p, 2);
  EXPECT_EQ(read_pos(p), 1);
  user_value(h, 40);
  EXPECT_TRUE(e(h).clicked);
  EXPECT_TRUE(e(0).clicked);
}

TEST_F(WindowTableTest, ScrollBarArithmetic) {
  const int s = create_entry(kScrollBar);
  EXPECT_DOUBLE_EQ(read_pos2(s), 0.1);
  struct Step {
    int action, thumb;
    double position;
    bool clicked;
  } steps[] = {
      {1, 0, 100.0 / 9000, true},   // line down: 100 of 9000
      {3, 0, 1100.0 / 9000, true},  // page down: 1000 more
      {0, 0, 1000.0 / 9000, true},  // line up
      {2, 0, 0, true},              // page up
      {2, 0, 0, false},             // at the top already: no change, no click
      {7, 0, 1, true},              // bottom
      {1, 0, 1, false},             // past the bottom: limited
      {4, 4500, 0.5, true},         // thumb position
      {8, 0, 0.5, false},           // end of scrolling
      {6, 0, 0, true},              // top
  };
  for (const Step& st : steps) {
    e(s).clicked = false;
    user_scroll(s, st.action, st.thumb);
    EXPECT_DOUBLE_EQ(read_pos(s), st.position) << st.action;
    EXPECT_EQ(e(s).clicked, st.clicked) << st.action;
  }
  // A new page keeps the position and changes the range.
  write_pos(s, 0.5);
  write_pos2(s, 0.5);
  EXPECT_DOUBLE_EQ(e(s).range, 5000);
  EXPECT_DOUBLE_EQ(read_pos(s), 0.5);
  write_pos2(s, 0);
  EXPECT_DOUBLE_EQ(read_pos2(s), 0.0001);
}

TEST_F(WindowTableTest, ListsSelectionAndClickedFlag) {
  const int l = create_entry(kListBox);
  add_line(l, T("red"));
  add_line(l, T("green"));
  EXPECT_EQ(read_pos(l), -1);
  user_select(l, 1);
  EXPECT_TRUE(e(l).clicked);
  EXPECT_EQ(read_text(l).view(), "green");
  e(l).clicked = e(0).clicked = false;
  // The program selecting the selected line sets nothing.
  write_pos(l, 1);
  EXPECT_FALSE(e(l).clicked);
  write_text(l, T("red"));
  EXPECT_EQ(read_pos(l), 0);
  EXPECT_EQ(read_text(l).view(), "red");
  EXPECT_FALSE(e(l).clicked);
  // Losing the focus reports a click.
  user_focus(l);
  EXPECT_EQ(table().focus, l);
  user_focus_lost(l);
  EXPECT_TRUE(e(l).clicked);
  EXPECT_TRUE(e(0).clicked);
  clear_lines(l);
  EXPECT_EQ(read_text(l).view(), "");
}

TEST_F(WindowTableTest, ChecksAndRadioGroups) {
  const int g1 = create_entry(kRadioGroup);
  const int r2 = create_entry(kRadio);
  const int r3 = create_entry(kRadio);
  const int g2 = create_entry(kRadioGroup);
  set_check(r2, true);
  EXPECT_TRUE(e(r2).checked);
  set_check(r3, true);
  EXPECT_FALSE(e(r2).checked);
  EXPECT_TRUE(e(r3).checked);
  EXPECT_FALSE(e(g2).checked);  // another group
  // The program unchecking a radio button reports nothing.
  set_check(r3, false);
  EXPECT_FALSE(e(r3).clicked);
  // Clicking one, even one already checked, reports.
  user_click(g1);
  EXPECT_TRUE(e(g1).checked);
  EXPECT_TRUE(e(g1).clicked);
  e(g1).clicked = false;
  user_click(g1);
  EXPECT_TRUE(e(g1).clicked);
  // Check boxes: the automatic ones change on clicks, three-state cycles.
  const int c = create_entry(kCheckBox3);
  user_click(c);
  EXPECT_TRUE(e(c).checked);
  user_click(c);
  EXPECT_TRUE(e(c).indeterminate);
  user_click(c);
  EXPECT_FALSE(e(c).checked || e(c).indeterminate);
  EXPECT_TRUE(e(c).clicked);
}

TEST_F(WindowTableTest, TabSkipsHiddenAndDisabledButStopsAtReadOnlyFields) {
  const int e1 = create_entry(kEdit);
  const int hidden = create_entry(kButton);
  const int disabled = create_entry(kButton);
  const int read_only = create_entry(kEdit);
  const int label = create_entry(kLabel);
  const int b = create_entry(kButton);
  set_visible(hidden, false);
  set_disabled(disabled, true);
  set_disabled(read_only, true);
  (void)label;
  set_focus(e1);
  key(9);
  EXPECT_EQ(table().focus, read_only);
  key(9);
  EXPECT_EQ(table().focus, b);
  key(9);
  EXPECT_EQ(table().focus, e1);  // around
  input().keys[16] = 1;          // Shift held
  platform::InputEvent m;
  m.kind = platform::InputEvent::KeyDown;
  m.key = 9;
  filter(m);
  EXPECT_EQ(table().focus, b);
}

TEST_F(WindowTableTest, EnterAndEscape) {
  const int memo = create_entry(kMemo);
  const int def = create_entry(kDefButton);
  const int cancel = create_entry(kButton);
  table().escape = cancel;
  set_focus(memo);
  write_text(memo, T("ab"));
  write_pos(memo, 0);
  write_pos2(memo, 2);
  key(13);  // an editable memo takes the line break
  EXPECT_EQ(read_text(memo).view(), "ab\r\n");
  EXPECT_FALSE(e(def).clicked);
  set_disabled(memo, true);  // read-only: Enter chooses the default button
  key(13);
  EXPECT_TRUE(e(def).clicked);
  EXPECT_EQ(table().focus, def);
  EXPECT_EQ(read_text(memo).view(), "ab\r\n");
  key(27);
  EXPECT_TRUE(e(cancel).clicked);
  // A disabled escape entry is not clicked.
  e(cancel).clicked = false;
  set_disabled(cancel, true);
  key(27);
  EXPECT_FALSE(e(cancel).clicked);
}

TEST_F(WindowTableTest, ArrowsMoveThroughButtonsAndRadioGroups) {
  const int b1 = create_entry(kButton);
  const int b2 = create_entry(kButton);
  const int b3 = create_entry(kButton);
  const int g = create_entry(kRadioGroup);
  const int r = create_entry(kRadio);
  set_disabled(b2, true);
  set_focus(b1);
  key(39);
  EXPECT_EQ(table().focus, b3);  // the disabled one skipped
  key(39);
  EXPECT_EQ(table().focus, b1);  // wraps within the run
  set_focus(g);
  key(40);
  EXPECT_EQ(table().focus, r);
  EXPECT_TRUE(e(r).checked);
  EXPECT_FALSE(e(r).clicked);  // checked with notifications off
  key(40);
  EXPECT_EQ(table().focus, g);
  EXPECT_TRUE(e(g).checked);
  EXPECT_FALSE(e(r).checked);
}

TEST_F(WindowTableTest, TypingGoesToTheFocusedField) {
  const int ed = create_entry(kEdit);
  set_focus(ed);
  user_type(T("ab\r\ncd"));
  EXPECT_EQ(read_text(ed).view(), "abcd");  // one line
  EXPECT_TRUE(e(ed).clicked);
  EXPECT_EQ(read_pos(ed), 4);
  write_pos(ed, 2);
  user_type(T("X"));
  EXPECT_EQ(read_text(ed).view(), "abXcd");
  key(8);
  EXPECT_EQ(read_text(ed).view(), "abcd");
}

TEST_F(WindowTableTest, MemoCaretByLineAndColumn) {
  const int m = create_entry(kMemo);
  write_text(m, T("one\r\ntwo\r\nthree"));
  write_pos(m, 2);
  EXPECT_EQ(read_pos(m), 2);
  EXPECT_EQ(read_pos2(m), 0);
  write_pos2(m, 3);
  write_pos(m, 1);  // keeps the column
  EXPECT_EQ(read_pos(m), 1);
  EXPECT_EQ(read_pos2(m), 3);
  write_pos2(m, 9);  // limited to the line
  EXPECT_EQ(read_pos2(m), 3);
}

TEST_F(WindowTableTest, RichEditSearchWithTheFindDialogAndF3) {
  const int r = create_entry(kRichEdit);
  write_text(r, T("one two one Two twos"));
  set_focus(r);
  // F3 with no search text does nothing.
  key(114);
  EXPECT_EQ(e(r).caret, 0);
  EXPECT_EQ(e(r).caret_end, 0);
  set_script(parse_script("1 answer text \"one\"\n", "s"));
  input().keys[17] = 1;
  key(70);  // Ctrl+F: the find button searches from the start of the selection
  input().keys[17] = 0;
  set_script({});
  EXPECT_EQ(e(r).caret, 0);
  EXPECT_EQ(e(r).caret_end, 3);
  key(114);  // F3: the next one
  EXPECT_EQ(e(r).caret, 8);
  EXPECT_EQ(e(r).caret_end, 11);
  key(114);  // none after it: nothing changes
  EXPECT_EQ(e(r).caret, 8);
  struct Case {
    bool match_case, whole_word;
    std::vector<int> starts;
  } cases[] = {{false, false, {4, 12, 16}}, {true, false, {4, 16}}, {false, true, {4, 12}}};
  for (const Case& c : cases) {
    table().find_text = T("two");
    table().find_match_case = c.match_case;
    table().find_whole_word = c.whole_word;
    std::vector<int> starts;
    for (int from = 0; find_in_field(r, from); from = e(r).caret + 1) starts.push_back(e(r).caret);
    EXPECT_EQ(starts, c.starts) << c.match_case << c.whole_word;
  }
  // Not in a plain memo, nor in a disabled field.
  const int m = create_entry(kMemo);
  set_focus(m);
  write_text(m, T("two"));
  key(114);
  EXPECT_EQ(e(m).caret_end, 0);
}

TEST_F(WindowTableTest, RichEditShowsRtfFormattedAndReadsBackRtfAfterEdits) {
  const int r = create_entry(kRichEdit);
  const Text rtf = T("{\\rtf1\\ansi Hello \\b world\\b0\\par line\\par}");
  write_text(r, rtf);
  // The field shows the text, not the markup; positions and searches are
  // in what it shows.
  EXPECT_EQ(field_text(e(r)).view(), "Hello world\r\nline");
  ASSERT_EQ(e(r).rich.runs.size(), 3u);
  EXPECT_TRUE(e(r).rich.runs[1].format.bold);
  EXPECT_EQ(read_text(r).view(), rtf.view());  // what was set, while current
  write_pos(r, 1);
  EXPECT_EQ(e(r).caret, 13);
  table().find_text = T("line");
  EXPECT_TRUE(find_in_field(r, 0));
  EXPECT_EQ(e(r).caret, 13);
  EXPECT_EQ(e(r).caret_end, 17);

  // Typing after the bold word continues it; the field then reads as RTF
  // of what it holds.
  set_focus(r);
  e(r).caret = e(r).caret_end = 11;
  user_type(T("!"));
  EXPECT_TRUE(e(r).clicked);
  const Text out = read_text(r);
  EXPECT_TRUE(is_rtf(out.view())) << out.view();
  const RichText back = read_rtf(out.view(), 1252);
  EXPECT_EQ(back.plain(), "Hello world!\r\nline");
  ASSERT_EQ(back.runs.size(), 3u);
  EXPECT_EQ(back.runs[1].text, "world!");
  EXPECT_TRUE(back.runs[1].format.bold);

  // Text that does not start as RTF is plain text, markup and all.
  write_text(r, T(" {\\rtf1 \\b x}"));
  EXPECT_EQ(field_text(e(r)).view(), " {\\rtf1 \\b x}");
  // The plain rich memo never reads RTF.
  const int m = create_entry(kRichMemo);
  write_text(m, rtf);
  EXPECT_EQ(field_text(e(m)).view(), rtf.view());
  set_focus(m);
  e(m).caret = e(m).caret_end = 0;
  user_type(T("x"));
  EXPECT_EQ(read_text(m).view(), "x" + std::string(rtf.view()));
}

TEST_F(WindowTableTest, ControlFontsComeFromTheDrawingFontCache) {
  // The default settings find the fixed Arial font, bold the bold one.
  const int l = create_entry(kLabel);
  EXPECT_EQ(e(l).font, font_entry(0).font);
  e(l).bold = true;
  font_changed(l);
  EXPECT_EQ(e(l).font, font_entry(2).font);
  // Other settings make a cache entry, in use while the control has it.
  e(l).font_height = 40;
  e(l).font_angle = 1.0;
  font_changed(l);
  int at = -1;
  for (int i = kFixedFonts; i < kFontEntries; ++i)
    if (font_entry(i).font && font_entry(i).font == e(l).font) at = i;
  ASSERT_GE(at, 0);
  EXPECT_EQ(font_entry(at).key.height, 40);
  EXPECT_DOUBLE_EQ(font_entry(at).key.angle, 1.0);
  EXPECT_EQ(font_entry(at).uses, 1);
  destroy_entry(l);
  EXPECT_EQ(font_entry(at).uses, 0);
  // Icon statics, image boxes and windows have no font.
  EXPECT_EQ(e(create_entry(kIconStatic)).font, nullptr);
  EXPECT_EQ(e(create_entry(kImageBox)).font, nullptr);
  EXPECT_EQ(e(create_entry(kDialog)).font, nullptr);
}

TEST_F(WindowTableTest, EdgeStylesFollowFrameCaptionAndSizeable) {
  struct Case {
    bool frame, caption, sizeable;
    int edges, width;
  } cases[] = {
      {false, false, false, 0, 0},
      {false, true, false, kEdgeStatic, 1},
      {true, false, false, kEdgeBorder | kEdgeClient, 3},
      {true, true, false, kEdgeBorder | kEdgeClient | kEdgeModal, 5},
      {false, false, true, kEdgeBorder, 1},
      {false, true, true, kEdgeModal, 3},
      {true, false, true, kEdgeBorder | kEdgeStatic, 2},
      {true, true, true, kEdgeBorder | kEdgeStatic | kEdgeClient, 4},
  };
  for (const Case& c : cases) {
    const int l = create_entry(kLabel);  // 128 x 16, no edges
    EXPECT_EQ(e(l).edges, 0);
    e(l).frame = c.frame;
    e(l).caption = c.caption;
    e(l).sizeable = c.sizeable;
    const int x = e(l).x, y = e(l).y;
    flags_changed(l);
    EXPECT_EQ(e(l).edges, c.edges) << c.frame << c.caption << c.sizeable;
    EXPECT_EQ(edge_width(e(l).edges), c.width);
    // The control stays where it is; its client area is inside the edges.
    EXPECT_EQ(e(l).x, x);
    EXPECT_EQ(e(l).y, y);
    EXPECT_EQ(e(l).width, 128);
    EXPECT_EQ(e(l).client_width, 128 - 2 * c.width);
    EXPECT_EQ(e(l).client_height, 16 - 2 * c.width);
    destroy_entry(l);
  }
  // An edit field starts with its client edge.
  EXPECT_EQ(e(create_entry(kEdit)).edges, kEdgeClient);
}

TEST_F(WindowTableTest, MouseMessagesOfControlsCountInTheActiveWindowThroughTheScreen) {
  const platform::ControlEvents ev = control_events();
  auto mouse = [&](int id, platform::InputEvent::Kind kind, int x, int y, bool non_client = false) {
    platform::InputEvent m;
    m.kind = kind;
    m.x = x;
    m.y = y;
    m.left = kind != platform::InputEvent::MouseMove;
    m.non_client = non_client;
    ev.input(id, m);
  };
  // In dialog mode a left double click on a button is a plain press; on a
  // label it stays a double click.
  const int b = create_entry(kButton);  // at 280, 228 in the main window
  const int l = create_entry(kLabel);
  mouse(b, platform::InputEvent::DoubleClick, 5, 5);
  EXPECT_TRUE(input().click);
  EXPECT_FALSE(input().dclick);
  EXPECT_TRUE(input().left);
  EXPECT_EQ(input().client_x, 285);
  EXPECT_EQ(input().client_y, 233);
  mouse(l, platform::InputEvent::DoubleClick, 0, 0);
  EXPECT_TRUE(input().dclick);

  // With a window open, positions count in its client area (at 120, 89 on
  // the screen; the main window's is at 100, 50).
  const int w = create_entry(kWindow);
  const int d = create_entry(kButton);
  mouse(d, platform::InputEvent::MouseMove, 5, 5);
  EXPECT_EQ(input().client_x, e(d).x + 5);
  EXPECT_EQ(input().client_y, e(d).y + 5);
  mouse(b, platform::InputEvent::MouseMove, 5, 5);
  EXPECT_EQ(input().client_x, 100 + 285 - 120);
  EXPECT_EQ(input().client_y, 50 + 233 - 89);
  mouse(w, platform::InputEvent::MouseMove, 7, 8);
  EXPECT_EQ(input().client_x, 7);
  EXPECT_EQ(input().client_y, 8);

  // Frame and caption: a release there releases; a press is no click.
  input().click = false;
  mouse(w, platform::InputEvent::ButtonDown, 300, 80, true);
  EXPECT_FALSE(input().click);
  EXPECT_EQ(input().client_x, 300 - 120);
  EXPECT_EQ(input().client_y, 80 - 89);
  EXPECT_FALSE(input().left);
  mouse(w, platform::InputEvent::ButtonDown, 1, 1);
  EXPECT_TRUE(input().left);
  platform::InputEvent up;
  up.kind = platform::InputEvent::ButtonUp;
  up.left = true;
  up.non_client = true;
  up.x = 130;
  up.y = 70;
  filter(up);
  EXPECT_FALSE(input().left);
  EXPECT_EQ(input().client_x, 10);
  EXPECT_EQ(input().client_y, -19);
}

}  // namespace
}  // namespace zk::ui
