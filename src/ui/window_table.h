// The window table: one entry per window and control, entry 0 the main
// window. Creation, destruction, geometry (y counted from the bottom of
// the parent), visibility, enabling, fonts, colours, icons and images;
// what controls hold (texts, selections, list lines, table cells, check
// states, positions), the clicked flag and the user actions that set it,
// scroll-bar arithmetic and keyboard navigation in dialogs.
//
// The table is the state; the platform's control view (when there is a
// desktop) only shows it and reports the user's actions, which come back
// here through the same handlers as scripted actions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "ui/rich_text.h"
#include "values/text.h"

namespace zk::ui {

enum EntryKind : int {
  kWindow = 0, kDialog = 1, kButton = 2, kDefButton = 3, kIconButton = 4, kCheckBox = 5,
  kToggleButton = 6, kCheckBox3 = 7, kRadio = 8, kRadioGroup = 9, kEdit = 10, kMemo = 11,
  kGroupBox = 12, kListBox = 13, kComboList = 14, kComboBox = 15, kComboEdit = 16, kLabel = 17,
  kIconStatic = 18, kImageBox = 19, kRichEdit = 20, kRichMemo = 21, kProgress = 22,
  kTrackbar = 23, kTrackbarVert = 24, kTable = 25, kScrollBar = 26, kScrollBarVert = 27,
  kTabs = 28,
};

// The edges a control is drawn with.
enum EdgeStyle : int { kEdgeBorder = 1, kEdgeStatic = 2, kEdgeClient = 4, kEdgeModal = 8 };
// The edge style of a control's frame, caption and sizeable flags.
int edge_style(bool frame, bool caption, bool sizeable);
// Pixels the edges take on each side.
int edge_width(int edges);

struct WindowEntry {
  bool used = false;
  int parent = -1;
  int kind = 0;
  int prev = 0, next = 0;  // circular child list; a window is its list's head
  Text text;
  Picture icon;
  Background image;
  int x = 0, y = 0, width = 0, height = 0;  // outer, in the parent's client area (windows: screen)
  int client_width = 0, client_height = 0;
  bool caption = false, frame = false, sizeable = false, topmost = false, closable = true;
  int edges = 0;  // controls: the edge style (kEdge... bits)
  bool tab_stop = false, visible = true, disabled = false;
  bool clicked = false, text_current = true;
  bool checked = false, indeterminate = false;
  bool bold = false, italic = false, underline = false, strikeout = false, serif = false,
       courier = false;
  int font_height = 0;  // pixels, 0 the default
  double font_width = 0, font_angle = 0;
  platform::Font* font = nullptr;  // from the font cache (controls but icon statics and image boxes)
  int32_t text_colour = 0, background_colour = 0;  // colour numbers
  int label_align = 0;   // labels: 0 left, 1 centre, 2 right
  bool blocked = false;  // windows: an open modal window of theirs
  int owner = -1;        // windows: the window that was active at creation

  // Contents.
  RichText rich;            // rich edit fields (kind 20): what the field shows
  std::vector<Text> lines;  // list and combo lines, tabs
  int selected = -1;        // lists, combo boxes, tabs
  // Edit fields: where the selection started and where it ends (the
  // caret), in characters; equal when nothing is selected.
  int caret = 0, caret_end = 0;
  int value = 0;                 // progress and trackbar positions 0 ... 100
  // Table data.
  int columns = 0, rows = 0;
  int current_column = 0, current_row = 0, selected_row = 0;
  std::vector<Text> cells;       // rows x columns
  std::vector<int> aligns, widths;
  bool header = true;
  bool no_scroll = false;
  // Scroll data.
  double range = 9000, page = 0.1, position = 0;
};

// The table's globals.
struct WindowTable {
  std::vector<WindowEntry> entries;
  std::vector<int> free_list;  // most recently freed last
  int current = 0;             // -1 when its entry was destroyed
  int active = 0;
  int focus = -1;
  int escape = -1;
  Text user_face;
  // The find state of rich edit fields, kept between searches.
  Text find_text;
  bool find_match_case = false, find_whole_word = false;
  bool find_open = false;  // the find dialog is open (modeless)
  int find_entry = -1;     // the field it searches
  bool suppress = false;  // the runtime changes a control: its notifications are ignored
};
WindowTable& table();

// A used entry, or null.
WindowEntry* entry(int n);
inline int active_window() { return table().active; }

// Back to a table with only the main window (start of a run, tests).
void reset_table();
// Entry 0 from the main window's state (after it was made).
void attach_main_window();
// The platform's view (null: none).
void set_view(platform::ControlView* view);
platform::ControlView* view();

// Creation: the new entry's number (the current window).
// Labels take their alignment (0 left, 1 centre, 2 right), tables the
// text of their column titles.
int create_entry(int kind, const Text& titles = Text(), int label_align = 0);
// A table's columns or cells changed: its rows are drawn again.
void table_changed(int n);
// Destroys entry n (never 0).
void destroy_entry(int n);

// Geometry in the parent's client area with y from the bottom.
int y_from_bottom(const WindowEntry& e);
void move_entry(int n, int x, int y_bottom);
void size_entry(int n, int width, int height);
void set_client_size(int n, int cw, int ch);
void set_visible(int n, bool visible);
void set_disabled(int n, bool disabled);
void set_focus(int n);
void font_changed(int n);
void colours_changed(int n);
void set_icon(int n, const Picture& p);
void set_image(int n, const Background& b);
void flags_changed(int n);

// Contents.
// What an edit field shows: the text of the formatted text of a rich edit
// field (kind 20), the stored text of the others.
Text field_text(const WindowEntry& e);
Text read_text(int n);
void write_text(int n, const Text& t);
void set_check(int n, bool checked);
void set_check3(int n, bool indeterminate);
double read_pos(int n);
void write_pos(int n, double v);
double read_pos2(int n);
void write_pos2(int n, double v);
void add_line(int n, const Text& t);
void clear_lines(int n);
// Table cells.
Text& cell(WindowEntry& e, int row, int column);
void grow_rows(WindowEntry& e, int rows);

// The user's actions, from the view or from a script. Each sets the
// clicked flag as the notifications of its control do.
void user_click(int n);
void user_check(int n, int state);
void user_text(int n, const Text& t);
void user_select(int n, int index);
void user_value(int n, int value);
void user_scroll(int n, int action, int thumb);
void user_focus(int n);
void user_focus_lost(int n);
void user_close(int n);
// Typing into the focused control (scripts).
void user_type(const Text& t);
// The user moved the caret or the selection of an edit field (anchor: where
// the selection started, caret: where it ends).
void user_caret(int n, int anchor, int caret);

// Sets the clicked flag as the control's click notification does.
void report_click(int n);

// Searches rich edit field n for the find text from character `from`: a
// match is selected; false (nothing changes) when there is none.
bool find_in_field(int n, int from);

// The top left of an entry's client area on the screen.
void screen_origin(int n, int& x, int& y);
// A position in entry `from`'s client area, or on the screen, to the
// active window's client area.
void map_to_active(int from, int& x, int& y);
void screen_to_active(int& x, int& y);

// Keyboard navigation in dialog mode.
bool dialog_navigation_active();
// A key-down message: true when it is not to be dispatched.
bool navigate(const platform::InputEvent& e, int vk);
// A key that was dispatched while a script drives the run: what the
// focused control does with it (the editing keys of edit fields).
void scripted_key(int vk);
// A script's focus, caret and selection, and text of an edit field, as the
// user left them.
void scripted_focus(int n);
void scripted_caret(int n, int anchor, int caret);
void scripted_field_text(int n, const Text& t);

// Recording: what the edit fields hold on the screen and what replaying
// the recorded keys would give are compared at every input message and
// whenever the queue is empty; where they differ (the desktop's own
// editing: word moves, wrapped lines, mouse selections, pasting, undo),
// the field's state is recorded. `predict_fields` follows a message that
// was just recorded and filtered.
void check_fields();
void predict_fields(const platform::InputEvent& e, bool swallowed);

// Client rectangles of the main window's visible controls (the scene is
// not painted over them) and of its group boxes.
void visible_control_rects(std::vector<platform::Rect>& out, bool group_boxes_only);

// The run's start: the table with only the main window, the platform's
// view over the main window, the scene kept off the main window's
// controls. The teardown drops the view before the main window closes.
void prepare_controls();
void teardown_controls();

// The screen saver stays off while the program is in the foreground and
// either full screen or in a topmost window with neither frame nor
// caption (the active window: the main window or an open dialog window).
bool screen_saver_held();
// Asks the platform to hold the screen saver off, or to let it run, when
// that changed (the pump, at every pass); the teardown lets it run.
void update_screen_saver();
void release_screen_saver();
// What the view reports goes to the user-action handlers above.
platform::ControlEvents control_events();

}  // namespace zk::ui
