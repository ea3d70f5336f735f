/*
 * Keeps windows and controls as entries of one vector, numbered by index with the main window at
 * 0, and passes changes on to the platform's control view when there is one. Changes made by the
 * program alter the entry first and then the view, under Suppress, so that what the view reports
 * back is ignored. The user's actions arrive through control_events in the user_ functions, which
 * alter the entry and set clicked flags. Keyboard navigation, scripted input and recording work on
 * the same entries. prepare_controls has to run first, since it creates entry 0 and the view.
 */
#include "ui/window_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "display/main_window.h"
#include "display/painting.h"
#include "ui/dialogs.h"
#include "ui/field_edit.h"
#include "ui/input_script.h"
#include "frame/colour_tables.h"
#include "pictures/font_cache.h"
#include "pictures/icon_file.h"
#include "pictures/picture_codec.h"
#include "platform/backend.h"
#include "platform/codepage.h"
#include "ui/input.h"
#include "values/text_state.h"

namespace zk::ui {

namespace {

// The view in use, not owned through this pointer. It is null without a main window and after
// teardown_controls, so it is tested before calls; the entries are kept up to date either way.
platform::ControlView* g_view = nullptr;
// Owns the view that prepare_controls makes. g_view is cleared before this is reset, so that
// nothing reaches a view that is being destroyed.
std::unique_ptr<platform::ControlView> g_own_view;

// The frame the table counts around the client area of windows (kinds 0
// and 1), the same with and without a desktop.
constexpr platform::FrameMargins kWindowFrame{4, 23, 4, 4};

// The entries hold text in the program's code page and the view takes UTF-8. The conversion is
// made at this border, here and in from_utf8.
std::string utf8(const Text& t) { return platform::to_utf8(t.view(), text_state().code_page); }
Text from_utf8(const std::string& s) {
  return Text(std::string_view(platform::from_utf8(s, text_state().code_page)));
}

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. colour_of puts the bytes
// back in the same order.
platform::Rgb rgb_of(int32_t c) {
  return platform::Rgb{uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF)};
}
int32_t colour_of(platform::Rgb c) { return int32_t(c.r) | int32_t(c.g) << 8 | int32_t(c.b) << 16; }

bool is_window(int kind) { return kind == kWindow || kind == kDialog; }
// create_entry gives these kinds the window colours; the other controls get those of buttons.
bool edit_like(int kind) {
  return kind == kEdit || kind == kMemo || kind == kListBox || kind == kComboList ||
         kind == kComboBox || kind == kComboEdit || kind == kRichEdit || kind == kRichMemo ||
         kind == kTable;
}
// Disabling one of these makes it read-only in the view and not greyed, so focusable still lets
// the focus in.
bool read_only_kind(int kind) {
  return kind == kEdit || kind == kMemo || kind == kRichEdit || kind == kRichMemo;
}
bool button_like(int kind) {
  return kind == kButton || kind == kDefButton || kind == kIconButton || kind == kToggleButton;
}
// A kRadioGroup is a radio button too, the one that starts a new group.
bool radio(int kind) { return kind == kRadio || kind == kRadioGroup; }
// Kinds made of the system's button class.
bool button_class(int kind) { return (kind >= kButton && kind <= kRadioGroup) || kind == kGroupBox; }
// Tabs keep their labels in lines as well but are not counted here, so callers that mean both ask
// for kTabs separately.
bool list_kind(int kind) {
  return kind == kListBox || kind == kComboList || kind == kComboBox || kind == kComboEdit;
}

// While one of these lives, most user_ functions return at once, so the view's answer to a change
// by the program is not taken for the user's. The old value is put back and not false, so that an
// inner one, as when write_text calls show_contents, does not end the outer one.
struct Suppress {
  bool saved;
  Suppress() : saved(table().suppress) { table().suppress = true; }
  ~Suppress() { table().suppress = saved; }
};

// Outer sizes in pixels. For the combo kinds the 192 take in the list that drops down: combo_key
// counts its page from this height less the line at the top.
void default_size(int kind, int& w, int& h) {
  switch (kind) {
    case kButton: case kDefButton: case kToggleButton: w = 80; h = 24; return;
    case kIconButton: w = 40; h = 40; return;
    case kCheckBox: case kCheckBox3: case kRadio: case kRadioGroup: case kLabel: w = 128; h = 16; return;
    case kEdit: w = 128; h = 21; return;
    case kMemo: case kRichEdit: case kRichMemo: w = 160; h = 73; return;
    case kGroupBox: w = 192; h = 96; return;
    case kListBox: case kComboList: case kComboBox: case kComboEdit: w = 128; h = 192; return;
    case kIconStatic: case kImageBox: w = 32; h = 32; return;
    case kProgress: w = 202; h = 16; return;
    case kTrackbar: w = 128; h = 34; return;
    case kTrackbarVert: w = 42; h = 128; return;
    case kTable: w = 256; h = 128; return;
    case kScrollBar: w = 256; h = 18; return;
    case kScrollBarVert: w = 18; h = 256; return;
    case kTabs: w = 256; h = 192; return;
    default: w = 80; h = 24; return;
  }
}

// Plain radio buttons are left out: Tab enters a group at its kRadioGroup button, and the arrow
// keys move inside it.
bool starts_with_tab_stop(int kind) {
  // Push buttons (the default one too), radio groups, one-line edits,
  // tables and tab controls.
  return kind == kButton || kind == kDefButton || kind == kRadioGroup || kind == kEdit ||
         kind == kTable || kind == kTabs;
}

// These start with kEdgeClient, which takes 2 pixels on each side: a one-line edit of 128 by 21
// has a client area of 124 by 17.
bool client_edge(int kind) {
  return kind == kEdit || kind == kMemo || kind == kListBox || kind == kRichEdit || kind == kRichMemo;
}

// The client size of an entry from its outer size.
void update_client(WindowEntry& e) {
  if (is_window(e.kind)) {
    // A window of 320 by 200 keeps 320 - 4 - 4 = 312 by 200 - 23 - 4 = 173. The lower limit of 0
    // matters for windows smaller than their frame.
    e.client_width = std::max(0, e.width - kWindowFrame.left - kWindowFrame.right);
    e.client_height = std::max(0, e.height - kWindowFrame.top - kWindowFrame.bottom);
    return;
  }
  const int edge = edge_width(e.edges);
  e.client_width = std::max(0, e.width - 2 * edge);
  e.client_height = std::max(0, e.height - 2 * edge);
}

// The height that y is turned around in: that of the screen for windows, that of the parent's
// client area for controls, 0 when the parent is gone.
int parent_client_height(const WindowEntry& e) {
  if (is_window(e.kind)) return display::window_globals().screen_height;
  const WindowEntry* p = entry(e.parent);
  return p ? p->client_height : 0;
}

// What the view gets as an element's place. For a window it is the client area in screen
// coordinates, without the frame; for a control the outer rectangle inside its parent's client
// area.
platform::Rect rect_of(const WindowEntry& e) {
  if (is_window(e.kind))
    return platform::Rect{e.x + kWindowFrame.left, e.y + kWindowFrame.top,
                          e.x + kWindowFrame.left + e.client_width,
                          e.y + kWindowFrame.top + e.client_height};
  return platform::Rect{e.x, e.y, e.x + e.width, e.y + e.height};
}

void repaint_main_window() {
  if (display::paint_hooks().layout) display::paint_hooks().layout();
}

// The main window's client area around its controls is filled again when
// one of them moves, appears or goes.
void refill_main_window(const WindowEntry& e) {
  // Only controls directly on the main window, and only in dialog mode, leave an area there to
  // fill.
  if (e.parent != 0 || is_window(e.kind) || !display::window_globals().dialog_mode) return;
  if (display::paint_hooks().repaint_window) display::paint_hooks().repaint_window();
}

void show_geometry(int n) {
  WindowEntry* e = entry(n);
  // The main window is not placed through the view: move_entry and size_entry send it to
  // platform::MainWindow.
  if (!e || n == 0) return;
  if (g_view) g_view->set_geometry(n, rect_of(*e));
  refill_main_window(*e);
}

bool has_font(int kind) { return !is_window(kind) && kind != kIconStatic && kind != kImageBox; }

// The entry's font from the font cache for its settings; the old one is
// given back.
void remake_font(WindowEntry& e) {
  if (!has_font(e.kind)) return;
  FontKey k;
  k.bold = e.bold;
  k.italic = e.italic;
  k.underline = e.underline;
  k.strikeout = e.strikeout;
  k.serif = e.serif;
  k.courier = e.courier;
  k.height = e.font_height;
  k.width_factor = e.font_width;
  k.angle = e.font_angle;
  k.charset = text_charset();
  // The new font is fetched before the old one is given back, so that a key that did not change
  // does not first let go of the font it asks for again.
  platform::Font* old = e.font;
  e.font = get_font(k);
  release_font(old);
}

// The pointer is cleared because teardown_controls and a later reset_table both go over the
// entries; the same font must not be given back twice.
void drop_font(WindowEntry& e) {
  release_font(e.font);
  e.font = nullptr;
}

platform::ControlFont font_of(const WindowEntry& e) {
  platform::ControlFont f;
  if (e.font) {
    const platform::FontMetrics m = platform::font_metrics(e.font);
    f.family = m.family;
    f.em = m.em;
    f.x_scale = m.x_scale;
  }
  f.bold = e.bold;
  f.italic = e.italic;
  f.underline = e.underline;
  f.strikeout = e.strikeout;
  f.serif = e.serif;
  f.courier = e.courier;
  // A height of 0 or less means that none was chosen, and the view is then given 16 pixels.
  f.height = e.font_height > 0 ? e.font_height : 16;
  f.width_factor = e.font_width;
  f.angle = e.font_angle;
  f.user_face = utf8(table().user_face);
  return f;
}

std::vector<std::string> lines_utf8(const WindowEntry& e) {
  std::vector<std::string> v;
  v.reserve(e.lines.size());
  for (const Text& t : e.lines) v.push_back(utf8(t));
  return v;
}

// Sends the whole table, titles, cells and colours, however small the change was.
void show_table(int n) {
  WindowEntry* e = entry(n);
  if (!e || !g_view) return;
  platform::TableContents t;
  t.header = e->header;
  for (int c = 0; c < e->columns; ++c) {
    // A table keeps its column titles in lines. A column without one gets an empty title, so that
    // titles, widths and aligns stay equally long.
    t.titles.push_back(c < int(e->lines.size()) ? utf8(e->lines[size_t(c)]) : std::string());
    t.widths.push_back(e->widths[size_t(c)]);
    t.aligns.push_back(e->aligns[size_t(c)]);
  }
  for (int r = 0; r < e->rows; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < e->columns; ++c) row.push_back(utf8(cell(*e, r, c)));
    t.rows.push_back(std::move(row));
  }
  t.selected = e->selected_row;
  t.text = rgb_of(e->text_colour);
  t.background = rgb_of(e->background_colour);
  g_view->set_table(n, t);
}

// Makes one span from one run, in the same order. The font name is converted like the text, since
// both are in the program's code page.
std::vector<platform::RichSpan> spans_of(const RichText& t) {
  std::vector<platform::RichSpan> v;
  for (const RichRun& r : t.runs) {
    platform::RichSpan sp;
    sp.utf8 = platform::to_utf8(r.text, text_state().code_page);
    sp.bold = r.format.bold;
    sp.italic = r.format.italic;
    sp.underline = r.format.underline;
    sp.strikeout = r.format.strikeout;
    sp.script = r.format.script;
    sp.face = platform::to_utf8(r.format.face, text_state().code_page);
    sp.half_points = r.format.half_points;
    sp.has_colour = r.format.has_colour;
    sp.colour = platform::Rgb{r.format.r, r.format.g, r.format.b};
    v.push_back(std::move(sp));
  }
  return v;
}

// What an edit field shows, to the view.
void show_field_text(int n, const WindowEntry& e) {
  if (!g_view) return;
  // The text field of a kRichEdit can hold RTF source after write_text, so the runs are sent and
  // not that text.
  if (e.kind == kRichEdit) g_view->set_rich_text(n, spans_of(e.rich));
  else g_view->set_text(n, utf8(e.text));
}

// The value a view shows for a slider or bar.
void show_value(int n) {
  WindowEntry* e = entry(n);
  if (!e || !g_view) return;
  Suppress s;
  if (e->kind == kProgress || e->kind == kTrackbar || e->kind == kTrackbarVert) {
    g_view->set_value(n, e->value, 0, 100, 10);
  } else if (e->kind == kScrollBar || e->kind == kScrollBarVert) {
    // Range and page are in ten-thousandths of the whole. A new scroll bar has range 9000 and page
    // 0.1: position 0.5 is shown as 4500 in 0 to 9000 with a page of 1000.
    const int range = int(std::lround(e->range));
    g_view->set_value(n, int(std::lround(e->position * e->range)), 0, range,
                      int(std::lround(e->page * 10000)));
  }
}

void show_contents(int n) {
  WindowEntry* e = entry(n);
  if (!e || !g_view) return;
  Suppress s;
  switch (e->kind) {
    case kListBox: case kComboList: case kComboBox: case kComboEdit: case kTabs:
      g_view->set_lines(n, lines_utf8(*e));
      g_view->set_selection(n, e->selected);
      // The field's text goes after the selection, so that it has the last word where it differs
      // from the selected line.
      if (e->kind == kComboEdit || e->kind == kComboList) g_view->set_text(n, utf8(e->text));
      break;
    case kTable:
      show_table(n);
      break;
    case kCheckBox: case kCheckBox3: case kRadio: case kRadioGroup: case kIconButton:
    case kToggleButton:
      g_view->set_text(n, utf8(e->text));
      // 2 stands for indeterminate, 1 for checked and 0 for unchecked; indeterminate wins if both
      // fields are set.
      g_view->set_check(n, e->indeterminate ? 2 : e->checked ? 1 : 0);
      break;
    case kProgress: case kTrackbar: case kTrackbarVert: case kScrollBar: case kScrollBarVert:
      show_value(n);
      break;
    default:
      show_field_text(n, *e);
      if (e->kind == kEdit || e->kind == kMemo || e->kind == kRichEdit || e->kind == kRichMemo)
        g_view->set_caret(n, e->caret, e->caret_end);
      break;
  }
}

// The radio group of a radio button: from the kind-9 button that starts
// it to the last radio button before the next group or non-radio sibling.
std::vector<int> radio_group(int n) {
  std::vector<int> g;
  WindowEntry* e = entry(n);
  if (!e || !radio(e->kind)) return g;
  const WindowTable& t = table();
  int start = n;
  // With the siblings 3 (kRadioGroup), 4 and 5 (kRadio) and 6 (kRadioGroup), button 5 walks back
  // to 3; the loop below then collects 3, 4 and 5 and stops at 6. Reaching the parent means the
  // start of the child list, so a group without a kRadioGroup button starts at its first radio
  // button.
  while (t.entries[size_t(start)].kind != kRadioGroup) {
    const int p = t.entries[size_t(start)].prev;
    if (p == e->parent || !radio(t.entries[size_t(p)].kind)) break;
    start = p;
  }
  for (int i = start;;) {
    g.push_back(i);
    const int nx = t.entries[size_t(i)].next;
    if (nx == e->parent || t.entries[size_t(nx)].kind != kRadio) break;
    i = nx;
  }
  return g;
}

// Checks one radio button and clears the rest of its group, in the entries and in the view. It
// sets no clicked flag; where the user's choice is to be reported, user_check does that
// afterwards.
void check_radio(int n) {
  Suppress s;
  for (int r : radio_group(n)) {
    WindowEntry& o = table().entries[size_t(r)];
    o.checked = r == n;
    o.indeterminate = false;
    if (g_view) g_view->set_check(r, o.checked ? 1 : 0);
  }
}

// Takes the number freed last, or adds an entry. Adding can move the vector, so references and
// pointers to entries taken before this call must not be used after it.
WindowEntry& new_entry(int& n) {
  WindowTable& t = table();
  if (!t.free_list.empty()) {
    n = t.free_list.back();
    t.free_list.pop_back();
  } else {
    n = int(t.entries.size());
    t.entries.emplace_back();
  }
  WindowEntry& e = t.entries[size_t(n)];
  e = WindowEntry{};
  e.used = true;
  // An entry linked to itself is an empty ring: a window without children or a control not yet put
  // on a window.
  e.prev = e.next = n;
  return e;
}

// A window and its controls form a ring with the window as its head: its next is the first child,
// its prev the last. The new child goes in before the head and so becomes the last one, which is
// also last in Tab order.
void link_child(int parent, int n) {
  std::vector<WindowEntry>& es = table().entries;
  WindowEntry& head = es[size_t(parent)];
  WindowEntry& c = es[size_t(n)];
  c.prev = head.prev;
  c.next = parent;
  // For a first child head.prev is the parent itself, so this line also sets the parent's next.
  es[size_t(head.prev)].next = n;
  head.prev = n;
}

void unlink_child(int n) {
  std::vector<WindowEntry>& es = table().entries;
  WindowEntry& c = es[size_t(n)];
  es[size_t(c.prev)].next = c.next;
  es[size_t(c.next)].prev = c.prev;
  c.prev = c.next = n;
}

// Meant for windows. In a control next leads to a sibling or the parent, so the answer would say
// nothing about children.
bool has_children(int n) {
  const WindowEntry* e = entry(n);
  return e && e->next != n;
}

bool focusable(const WindowEntry& e) {
  return e.tab_stop && e.visible && (!e.disabled || read_only_kind(e.kind));
}

// The next (or previous) focusable control of the window's child list
// after `from` (the window itself: from the start), or -1.
int walk(int window, int from, bool forward) {
  const std::vector<WindowEntry>& es = table().entries;
  if (!entry(window)) return -1;
  int i = from;
  // The count limits the walk to one step more than there are entries, so that it ends even if the
  // links do not lead back to the start.
  for (size_t guard = 0; guard <= es.size(); ++guard) {
    i = forward ? es[size_t(i)].next : es[size_t(i)].prev;
    // The window is part of the ring. A walk that began at the window has now seen its children,
    // while one that began at a control goes on from the other end.
    if (i == window) {
      if (from == window) return -1;
      continue;
    }
    // Back at the start, nothing else can take the focus. The control keeps it if it still can, so
    // Tab on the only control of a window stays there.
    if (i == from) return focusable(es[size_t(i)]) ? i : -1;
    if (focusable(es[size_t(i)])) return i;
  }
  return -1;
}

void give_focus(int n) {
  WindowTable& t = table();
  // The control that had the focus learns that it lost it (a list box
  // reports that) on every backend alike; what the view then reports of
  // the move is the runtime's own change.
  const int old = t.focus;
  // This must come before the new focus is stored: for a combo box user_focus_lost writes the old
  // number into the focus, which the next line then overrides.
  if (old != n && old > 0) user_focus_lost(old);
  t.focus = n;
  if (g_view && n > 0) {
    Suppress s;
    g_view->set_focus(n);
  }
}

// If no control can take the focus, it stays where it was.
void focus_first_control(int window) {
  const int f = walk(window, window, true);
  if (f >= 0) give_focus(f);
}

// Dialog mode is on while the main window has controls: create_entry turns it on with the first
// and destroy_entry off with the last. The test keeps the layout hook from running when nothing
// changed.
void dialog_mode_changed(bool on) {
  display::WindowGlobals& g = display::window_globals();
  if (g.dialog_mode == on) return;
  g.dialog_mode = on;
  repaint_main_window();
}

// Halves go to the even neighbour in the default rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
double nearest(double v) { return std::nearbyint(v); }

// Line and column of a character position in a text with CR LF lines.
void line_col(const Text& t, int pos, int& line, int& col) {
  const std::string_view s = t.view();
  line = 0;
  int start = 0;
  for (int i = 0; i < pos && i < int(s.size()); ++i) {
    if (s[size_t(i)] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  col = pos - start;
}

// The way back from line_col. A line past the end means the last line, and a column past the end
// of its line means that end, before the CR LF.
int pos_of(const Text& t, int line, int col) {
  const std::string_view s = t.view();
  int start = 0;
  for (int l = 0; l < line; ++l) {
    const size_t nl = s.find('\n', size_t(start));
    if (nl == std::string_view::npos) break;
    start = int(nl) + 1;
  }
  size_t end = s.find("\r\n", size_t(start));
  if (end == std::string_view::npos) end = s.size();
  return start + std::clamp(col, 0, int(end) - start);
}

}  // namespace

WindowTable& table() {
  static WindowTable t;
  return t;
}

// Null for numbers out of range and for freed entries. The pointer holds until the vector grows,
// so it must not be kept across create_entry.
WindowEntry* entry(int n) {
  WindowTable& t = table();
  if (n < 0 || size_t(n) >= t.entries.size() || !t.entries[size_t(n)].used) return nullptr;
  return &t.entries[size_t(n)];
}

namespace {
bool g_screen_saver_held = false;  // as last asked of the platform
}  // namespace

void reset_table() {
  g_screen_saver_held = false;
  WindowTable& t = table();
  // The fonts go back before the entries are replaced, because the entries hold the pointers that
  // release_font needs.
  for (WindowEntry& e : t.entries) drop_font(e);
  t = WindowTable{};
  t.user_face = Text(std::string_view("Impact"));
  // The main window must be the first entry, as number 0 is tested for throughout. Its parent is
  // -1, for which entry gives null, so steps up to a parent end here.
  WindowEntry& e = t.entries.emplace_back();
  e.used = true;
  e.kind = kWindow;
  e.parent = -1;
  e.visible = e.frame = e.caption = e.sizeable = e.closable = true;
  const display::WindowGlobals& g = display::window_globals();
  e.text_colour = colour_of(g.colours.button_text);
  e.background_colour = colour_of(g.colours.button_face);
  attach_main_window();
}

// Copies the main window's title and geometry from the display globals into entry 0. Nothing is
// sent to the view, and the entry must already exist, so reset_table adds it before calling this.
void attach_main_window() {
  WindowEntry& e = table().entries[0];
  const display::WindowGlobals& g = display::window_globals();
  e.text = g.title;
  e.x = g.outer.left;
  e.y = g.outer.top;
  e.width = g.outer.width();
  e.height = g.outer.height();
  e.client_width = g.client_width;
  e.client_height = g.client_height;
}

// The view stays the caller's property and must live as long as it is set here. Its events are not
// connected by this call.
void set_view(platform::ControlView* v) { g_view = v; }

void table_changed(int n) { show_table(n); }
platform::ControlView* view() { return g_view; }

int create_entry(int kind, const Text& titles, int label_align) {
  WindowTable& t = table();
  // New elements go to the active window; if its entry is gone, to the main window.
  if (!entry(t.active)) t.active = 0;
  // The position and size of a new element are worked out from its owner's, so those of entry 0
  // are brought up to date first.
  attach_main_window();
  const int owner = t.active;
  int n;
  WindowEntry& e = new_entry(n);
  // Taken after new_entry, which may have moved the vector.
  WindowEntry& a = t.entries[size_t(owner)];
  e.kind = kind;
  const display::WindowGlobals& g = display::window_globals();
  if (is_window(kind)) {
    // A window names its owner but is not linked into the owner's ring, so Tab does not reach it,
    // and destroy_entry finds it by its parent field.
    e.parent = owner;
    e.owner = owner;
    e.x = a.x;
    e.y = a.y;
    e.width = a.width;
    e.height = a.height;
    // The window is set 16 pixels inside its owner on each side: an owner 640 wide at x 100 gives
    // 608 at 116. Below 64 pixels the owner's size is taken as it is.
    if (e.width >= 64) {
      e.x += 16;
      e.width -= 32;
    }
    if (e.height >= 64) {
      e.y += 16;
      e.height -= 32;
    }
    e.frame = e.caption = e.closable = true;
    e.text_colour = colour_of(g.colours.button_text);
    e.background_colour = colour_of(g.colours.button_face);
    update_client(e);
    // A window that cannot be made keeps its entry without one.
    if (g_view) g_view->create(n, kind, owner, rect_of(e), std::string(), 0);
    // The owner is blocked while the new window is open; destroy_entry undoes these settings.
    a.blocked = true;
    a.disabled = true;
    if (g_view) g_view->set_enabled(owner, false);
    t.active = n;
    // The new window takes the focus from the control that had it.
    if (t.focus > 0 && t.focus != n) user_focus_lost(t.focus);
    t.focus = n;
    t.current = n;
    // A close request noted before this window opened must not be taken for one of its own.
    display::window_globals().close_request = false;
    if (!display::window_globals().shown) display::show_main_window();
    return n;
  }
  e.parent = owner;
  default_size(kind, e.width, e.height);
  // Centres the control in the owner's client area. A control larger than that gets a negative
  // position and sticks out on both sides.
  e.x = (a.client_width - e.width) / 2;
  e.y = (a.client_height - e.height) / 2;
  const bool window_colours = edit_like(kind);
  e.text_colour = colour_of(window_colours ? g.colours.window_text : g.colours.button_text);
  e.background_colour = colour_of(window_colours ? g.colours.window : g.colours.button_face);
  e.tab_stop = starts_with_tab_stop(kind);
  e.frame = client_edge(kind);
  e.edges = e.frame ? kEdgeClient : 0;
  e.closable = true;
  e.label_align = kind == kLabel ? label_align : 0;
  switch (kind) {
    case kProgress:
    case kTrackbar:
      e.value = 0;
      break;
    case kTrackbarVert:
      // The vertical trackbar stores its value turned around, so 100 here is position 0 for
      // read_pos.
      e.value = 100;
      break;
    case kScrollBar:
    case kScrollBarVert:
      // Range and page belong together as in write_pos2: 10000 - 10000 * 0.1 = 9000.
      e.range = 9000;
      e.page = 0.1;
      e.position = 0;
      break;
    case kTable: {
      const int n_lines = titles.line_count();
      e.columns = std::max(1, n_lines);
      e.header = false;
      for (int c = 0; c < e.columns; ++c) {
        Text title = c < n_lines ? titles.line_at(c) : Text();
        // One title that is not empty is enough for the header to be shown; titles that are all
        // empty leave the table without one.
        if (!title.empty()) e.header = true;
        e.lines.push_back(title);
        e.widths.push_back(128);
        e.aligns.push_back(2);
      }
      e.rows = 1;
      // A new table has one row of empty cells, and this row is both the current and the selected
      // one.
      e.cells.assign(size_t(e.columns), Text());
      e.selected_row = 0;
      break;
    }
    default:
      break;
  }
  update_client(e);
  remake_font(e);
  // Asked before link_child, after which the main window would have a child in any case.
  const bool first_in_main = owner == 0 && !has_children(0);
  link_child(owner, n);
  t.current = n;
  if (g_view) {
    // If the view cannot make the control, its entry stays and goes on working without one, and
    // the font, colours and contents are not sent.
    if (g_view->create(n, kind, owner, rect_of(e), utf8(e.text), e.label_align)) {
      Suppress s;
      g_view->set_font(n, font_of(e));
      g_view->set_colours(n, rgb_of(e.text_colour), rgb_of(e.background_colour));
      show_contents(n);
    }
  }
  // While the window itself has the focus, a new control that can take it gets it. The control
  // must already be in the ring, as walk finds it there.
  if (t.focus == owner) focus_first_control(owner);
  if (first_in_main) dialog_mode_changed(true);
  return n;
}

void destroy_entry(int n) {
  WindowTable& t = table();
  WindowEntry* e = entry(n);
  // The main window cannot be destroyed through the table.
  if (!e || n == 0) return;
  // Later commands must not reach an element that is created again under this number, so the
  // fields that hold the number are cleared.
  if (t.current == n) t.current = -1;
  if (t.find_entry == n) t.find_entry = -1;
  if (!is_window(e->kind)) {
    const int parent = e->parent;
    if (t.focus == n) {
      // The successor is looked for while the control is still linked, since unlink_child makes
      // its links point to itself. If walk comes back to this control, there is no other.
      const int next = walk(parent, n, true);
      // The focus is moved on before give_focus is called, so that this does not report a loss of
      // focus for the control being destroyed.
      t.focus = next == n ? -1 : next;
      if (t.focus >= 0) give_focus(t.focus);
    }
    unlink_child(n);
    if (g_view) g_view->destroy(n);
    if (t.escape == n) t.escape = -1;
    drop_font(t.entries[size_t(n)]);
    // A copy, because refill_main_window still needs the kind and parent after the slot has been
    // cleared.
    const WindowEntry gone = t.entries[size_t(n)];
    t.entries[size_t(n)] = WindowEntry{};
    t.free_list.push_back(n);
    if (parent == 0 && !has_children(0)) dialog_mode_changed(false);
    else refill_main_window(gone);
  } else {
    // The controls and inner windows go first. They are found by their parent, as inner windows
    // are not in the ring; destroying clears slots but does not shorten the vector, so the index
    // stays valid.
    for (int i = int(t.entries.size()) - 1; i > 0; --i) {
      const WindowEntry* c = entry(i);
      if (c && i != n && c->parent == n) destroy_entry(i);
    }
    e = entry(n);
    const int owner = entry(e->owner) ? e->owner : 0;
    WindowEntry& o = t.entries[size_t(owner)];
    // The owner takes input again, which create_entry had stopped when this window opened.
    o.blocked = false;
    o.disabled = false;
    if (g_view) {
      g_view->set_enabled(owner, true);
      g_view->destroy(n);
    }
    t.active = owner;
    // The owner window itself takes the focus, not the control that had it
    // before the window opened: keys then reach the window, and Tab starts
    // from its first control.
    t.focus = owner;
    if (g_view) {
      Suppress s;
      g_view->set_focus(owner);
    }
    display::window_globals().close_request = false;
    if (t.escape == n) t.escape = -1;
    t.entries[size_t(n)] = WindowEntry{};
    t.free_list.push_back(n);
  }
  size_t used = 0;
  for (const WindowEntry& x : t.entries) used += x.used ? 1 : 0;
  // Only the main window is left. The focus may be -1 if the last control had it, so it goes back
  // to the window.
  if (used == 1) {
    t.focus = 0;
    t.active = 0;
  }
}

// With a parent height of 600, an entry at y 100 and 24 high gives 476. move_entry uses the same
// sum the other way: 600 - 24 - 476 = 100.
int y_from_bottom(const WindowEntry& e) { return parent_client_height(e) - e.y - e.height; }

void move_entry(int n, int x, int y_bottom) {
  WindowEntry* e = entry(n);
  if (!e) return;
  if (n == 0) {
    if (platform::MainWindow* w = platform::main_window()) {
      const int top = display::window_globals().screen_height - y_bottom - e->height;
      w->move(x, top);
      // Entry 0 takes the geometry as the platform reports it after the move, which need not be
      // what was asked for.
      display::read_geometry();
      attach_main_window();
    }
    return;
  }
  e->x = x;
  e->y = parent_client_height(*e) - e->height - y_bottom;
  show_geometry(n);
}

void size_entry(int n, int width, int height) {
  WindowEntry* e = entry(n);
  if (!e) return;
  width = std::max(0, width);
  height = std::max(0, height);
  if (n == 0) {
    if (platform::MainWindow* w = platform::main_window()) {
      platform::Rect r = w->outer_rect();
      r.right = r.left + width;
      // The main window is sized like the others: the lower edge stays and the upper one moves.
      r.top = r.bottom - height;
      w->set_outer_rect(r);
      display::read_geometry();
      attach_main_window();
    }
    return;
  }
  // The bottom edge stays where it was.
  const int bottom = e->y + e->height;
  // An entry at y 100 and 24 high has its lower edge at 124; a new height of 40 puts its y at 84.
  e->width = width;
  e->y = bottom - height;
  e->height = height;
  // The client size must be new before show_geometry, because rect_of builds a window's rectangle
  // from it.
  update_client(*e);
  show_geometry(n);
}

// What the edges take is kept as the difference between the two sizes: with width 128 and client
// width 124, a wanted client width of 200 gives 128 + 76 = 204.
void set_client_size(int n, int cw, int ch) {
  WindowEntry* e = entry(n);
  if (!e) return;
  size_entry(n, e->width + (cw - e->client_width), e->height + (ch - e->client_height));
}

void set_visible(int n, bool visible) {
  WindowEntry* e = entry(n);
  if (!e || n == 0) return;
  e->visible = visible;
  if (g_view) g_view->set_visible(n, visible);
  // A table's contents are sent again when it is shown.
  if (visible && e->kind == kTable) show_table(n);
  refill_main_window(*e);
}

void set_disabled(int n, bool disabled) {
  WindowEntry* e = entry(n);
  if (!e || is_window(e->kind)) return;
  e->disabled = disabled;
  if (e->kind == kTable) {
    // A disabled table is only marked with no_scroll; the view is not told.
    e->no_scroll = disabled;
    return;
  }
  if (!g_view) return;
  // Edit fields turn read-only, so their text can still be selected and read with the keyboard;
  // other controls are disabled in the view.
  if (read_only_kind(e->kind)) g_view->set_read_only(n, disabled);
  else g_view->set_enabled(n, !disabled);
}

void set_focus(int n) {
  // Asking for the focus shows the main window, even when the number turns out to name no control.
  if (!display::window_globals().shown) display::show_main_window();
  WindowEntry* e = entry(n);
  if (!e || is_window(e->kind)) return;
  give_focus(n);
}

void font_changed(int n) {
  WindowEntry* e = entry(n);
  if (!e || !has_font(e->kind)) return;
  remake_font(*e);
  if (g_view) g_view->set_font(n, font_of(*e));
}

void colours_changed(int n) {
  WindowEntry* e = entry(n);
  if (!e) return;
  if (e->kind == kTable) show_table(n);
  if (g_view && n != 0) g_view->set_colours(n, rgb_of(e->text_colour), rgb_of(e->background_colour));
  // The main window's colours are not the view's matter, so it is laid out and painted again
  // through the display hook.
  if (n == 0) repaint_main_window();
}

void set_icon(int n, const Picture& p) {
  WindowEntry* e = entry(n);
  // The same picture object as before changes nothing, so the view's icon is not made again.
  if (!e || e->icon.get() == p.get()) return;
  e->icon = p;
  // The icon is kept for the getter in any case, but only windows, icon buttons and icon statics
  // show one.
  if (!g_view || !(is_window(e->kind) || e->kind == kIconButton || e->kind == kIconStatic)) return;
  g_view->set_icon(n, system_icon(e->icon));
}

void set_image(int n, const Background& b) {
  WindowEntry* e = entry(n);
  if (!e) return;
  e->image = b;
  if (!g_view || e->kind != kImageBox) return;
  // The image in the standard palette, rows top first.
  BackgroundData* d = e->image.get();
  // The picture has to be decoded before its pixels are used, so the pointer is read after this
  // call.
  decode(d);
  const uint8_t* px = d->pixels;
  std::vector<uint8_t> rgb(size_t(d->width) * size_t(d->height) * 3);
  const auto& pal = colour_tables().palette;
  for (int y = 0; y < d->height; ++y) {
    // The stored rows run from the bottom up. With height 3, output row 0 reads stored row 2.
    const uint8_t* row = px + size_t(d->height - 1 - y) * size_t(d->width);
    for (int x = 0; x < d->width; ++x) {
      const Rgb c = pal[row[x]];
      uint8_t* o = &rgb[(size_t(y) * size_t(d->width) + size_t(x)) * 3];
      o[0] = c.r;
      o[1] = c.g;
      o[2] = c.b;
    }
  }
  g_view->set_image(n, rgb, d->width, d->height);
}

// Controls use the window flags to choose their edges. Frame alone gives border and client edge, 1
// + 2 = 3 pixels a side; with caption the modal edge replaces the border, 3 + 2 = 5; frame,
// caption and sizeable together give 1 + 1 + 2 = 4.
int edge_style(bool frame, bool caption, bool sizeable) {
  if (sizeable) {
    if (frame) return kEdgeBorder | kEdgeStatic | (caption ? kEdgeClient : 0);
    return caption ? kEdgeModal : kEdgeBorder;
  }
  if (frame) return kEdgeBorder | kEdgeClient | (caption ? kEdgeModal : 0);
  return caption ? kEdgeStatic : 0;
}

int edge_width(int edges) {
  // The dialog frame takes the place of the thin border.
  return ((edges & kEdgeModal) ? 3 : (edges & kEdgeBorder) ? 1 : 0) + ((edges & kEdgeStatic) ? 1 : 0) +
         ((edges & kEdgeClient) ? 2 : 0);
}

void flags_changed(int n) {
  WindowEntry* e = entry(n);
  if (!e) return;
  if (n == 0) {
    display::set_window_flags(e->frame, e->caption, e->sizeable, e->topmost);
    return;
  }
  if (!is_window(e->kind)) {
    // The edges change; the control keeps its place and outer size.
    e->edges = edge_style(e->frame, e->caption, e->sizeable);
    // As the outer size stays, wider edges make the client area smaller, so it has to be worked
    // out again.
    update_client(*e);
    if (g_view) g_view->set_edges(n, e->edges);
    return;
  }
  if (g_view) g_view->set_window_flags(n, e->caption, e->frame, e->sizeable, e->topmost);
}

// ---- Contents

Text& cell(WindowEntry& e, int row, int column) {
  // The cells lie row after row: with 3 columns, row 2 and column 1 are at 2 * 3 + 1 = 7. The
  // index is not checked, so callers test or grow the table first.
  return e.cells[size_t(row) * size_t(e.columns) + size_t(column)];
}

void grow_rows(WindowEntry& e, int rows) {
  if (rows <= e.rows) return;
  // As the number of columns does not change, resizing leaves the old cells where they are and
  // adds empty ones after them. Rows are not taken away here.
  e.cells.resize(size_t(rows) * size_t(e.columns));
  e.rows = rows;
}

// The characters the user sees, without formatting. Caret positions count in this text and not in
// the RTF that the text field of a kRichEdit may hold.
Text field_text(const WindowEntry& e) {
  if (e.kind == kRichEdit) return Text(std::string_view(e.rich.plain()));
  return e.text;
}

Text read_text(int n) {
  WindowEntry* e = entry(n);
  if (!e) return Text();
  if (n == 0) return display::window_globals().requested_title;
  // With text_current set, the stored text is returned as it is. Otherwise the kinds below build
  // it from their own data, and it is kept for the next call.
  if (!e->text_current) {
    switch (e->kind) {
      case kListBox:
      case kComboBox:
        e->text = e->selected >= 0 && e->selected < int(e->lines.size()) ? e->lines[size_t(e->selected)]
                                                                        : Text();
        break;
      case kTable:
        // The current row and column can lie outside the table, and such a place reads as an empty
        // text.
        e->text = e->current_row < e->rows && e->current_column < e->columns
                      ? cell(*e, e->current_row, e->current_column)
                      : Text();
        break;
      case kRichEdit:
        // The field's whole contents, formatting and all.
        e->text = Text(std::string_view(write_rtf(e->rich, text_state().code_page)));
        break;
      default:
        break;
    }
    e->text_current = true;
  }
  return e->text;
}

void write_text(int n, const Text& t) {
  WindowEntry* e = entry(n);
  if (!e) return;
  if (n == 0) {
    display::request_title(t);
    if (display::paint_hooks().repaint_window) display::paint_hooks().repaint_window();
    return;
  }
  if (e->kind == kTable) {
    // Writing below the last row adds rows, but writing beside the last column does nothing, since
    // the columns are fixed at creation.
    if (e->current_column >= e->columns) return;
    grow_rows(*e, e->current_row + 1);
    cell(*e, e->current_row, e->current_column) = t;
    e->text = t;
    show_table(n);
    return;
  }
  // The same text again changes nothing, so the caret and the view stay as they are.
  if (e->text_current && e->text.view() == t.view()) return;
  Suppress s;
  switch (e->kind) {
    case kListBox:
    case kComboBox:
    case kComboEdit:
    case kComboList: {
      // The loop does not stop at the first match: with the lines a, b, a the text a selects index
      // 2. Without a match the selection stays.
      for (size_t i = 0; i < e->lines.size(); ++i)
        if (e->lines[i].view() == t.view()) e->selected = int(i);
      // The combo boxes with an edit field keep the text even if it is no line of the list; the
      // other two kinds take theirs from the selected line when it is next read.
      if (e->kind == kComboEdit || e->kind == kComboList) {
        e->text = t;
        e->text_current = true;
      } else {
        e->text_current = false;
      }
      break;
    }
    case kEdit: case kMemo: case kRichEdit: case kRichMemo: {
      e->text = t;
      e->text_current = true;
      // A rich edit field reads a text that starts as RTF does as RTF.
      if (e->kind == kRichEdit)
        e->rich = is_rtf(t.view()) ? read_rtf(t.view(), text_state().code_page) : plain_rich_text(t.view());
      // The limit is the length of the visible text. RTF source is longer than what it shows and
      // would let the caret stand past the end.
      const int length = field_text(*e).length();
      e->caret = std::min(e->caret, length);
      e->caret_end = std::min(e->caret_end, length);
      break;
    }
    default:
      e->text = t;
      e->text_current = true;
      break;
  }
  show_contents(n);
}

void set_check(int n, bool checked) {
  WindowEntry* e = entry(n);
  // The range relies on the order of the kinds, in which the check boxes and toggle buttons lie
  // between kIconButton and kRadioGroup.
  if (!e || e->kind < kIconButton || e->kind > kRadioGroup) return;
  // Checking a radio button clears the others of its group. Unchecking one goes on below and can
  // leave the group without a checked button.
  if (radio(e->kind) && checked) {
    check_radio(n);
    return;
  }
  e->checked = checked;
  e->indeterminate = false;
  Suppress s;
  if (g_view) g_view->set_check(n, checked ? 1 : 0);
}

void set_check3(int n, bool indeterminate) {
  WindowEntry* e = entry(n);
  if (!e || e->kind < kIconButton || e->kind > kRadioGroup) return;
  e->indeterminate = indeterminate;
  // An entry is not both indeterminate and checked, so turning the first on drops the second.
  // Turning it off leaves the entry unchecked unless it was checked before.
  if (indeterminate) e->checked = false;
  Suppress s;
  if (g_view) g_view->set_check(n, indeterminate ? 2 : e->checked ? 1 : 0);
}

// Where an edit field's selection starts (the caret when none), inside its text.
int sel_start(const WindowEntry& e) {
  // Either end may be the smaller one, depending on the direction of the selection. The clamp is
  // needed because user_caret can store positions past the present text.
  return std::clamp(std::min(e.caret, e.caret_end), 0, field_text(e).length());
}

double read_pos(int n) {
  WindowEntry* e = entry(n);
  if (!e) return 0;
  int line, col;
  switch (e->kind) {
    case kEdit: return sel_start(*e);
    case kMemo: case kRichEdit: case kRichMemo:
      line_col(field_text(*e), sel_start(*e), line, col);
      return line;
    case kListBox: case kComboList: case kComboBox: case kComboEdit: case kTabs:
      return e->selected;
    case kProgress: case kTrackbar: return e->value / 100.0;
    // The vertical trackbar is turned around: a stored value of 30 reads as 0.7.
    case kTrackbarVert: return (100 - e->value) / 100.0;
    case kTable: return e->current_row;
    case kScrollBar: case kScrollBarVert: return e->position;
    default: return 0;
  }
}

void write_pos(int n, double v) {
  WindowEntry* e = entry(n);
  if (!e) return;
  Suppress s;
  int line, col;
  switch (e->kind) {
    case kEdit: {
      const int p = std::clamp(int(nearest(v)), 0, e->text.length());
      e->caret = e->caret_end = p;
      break;
    }
    case kMemo: case kRichEdit: case kRichMemo:
      line_col(field_text(*e), sel_start(*e), line, col);
      // The caret keeps its column on the new line as far as that line reaches: from column 10 it
      // goes to column 4 of a line with four characters.
      e->caret = e->caret_end = pos_of(field_text(*e), std::max(0, int(nearest(v))), col);
      break;
    case kListBox: case kComboList: case kComboBox: case kComboEdit: case kTabs: {
      const int i = int(nearest(v));
      // Choosing the line that is already selected leaves the field's text alone, even if it has
      // been edited since.
      if (i == e->selected) return;
      // An index outside the list selects nothing, which is stored as -1.
      e->selected = i >= 0 && i < int(e->lines.size()) ? i : -1;
      e->text_current = false;
      // Combo boxes with an edit field show the selected line in it.
      if ((e->kind == kComboEdit || e->kind == kComboList) && e->selected >= 0) {
        e->text = e->lines[size_t(e->selected)];
        e->text_current = true;
      }
      break;
    }
    case kProgress: case kTrackbar:
      // The fraction is rounded to whole hundredths: 0.456 is stored as 46 and reads back as 0.46.
      e->value = std::clamp(int(nearest(v * 100)), 0, 100);
      break;
    case kTrackbarVert:
      e->value = 100 - std::clamp(int(nearest(v * 100)), 0, 100);
      break;
    case kTable: {
      const int row = std::max(0, int(nearest(v)));
      // Going to a row that is not there creates it: row 5 makes a table of one row six rows long.
      grow_rows(*e, row + 1);
      e->current_row = row;
      e->selected_row = row;
      break;
    }
    case kScrollBar: case kScrollBarVert:
      e->position = std::clamp(v, 0.0, 1.0);
      break;
    default:
      return;
  }
  show_contents(n);
}

double read_pos2(int n) {
  WindowEntry* e = entry(n);
  if (!e) return 0;
  int line, col;
  switch (e->kind) {
    case kMemo: case kRichEdit: case kRichMemo:
      line_col(field_text(*e), sel_start(*e), line, col);
      return col;
    case kTable: return e->current_column;
    case kScrollBar: case kScrollBarVert: return e->page;
    default: return 0;
  }
}

void write_pos2(int n, double v) {
  WindowEntry* e = entry(n);
  if (!e) return;
  int line, col;
  switch (e->kind) {
    case kMemo: case kRichEdit: case kRichMemo:
      line_col(field_text(*e), sel_start(*e), line, col);
      e->caret = e->caret_end = pos_of(field_text(*e), line, std::max(0, int(nearest(v))));
      break;
    case kTable:
      // The column has no upper limit here, so the functions that use it compare it with the
      // number of columns. Nothing is shown again, as the view only marks the row.
      e->current_column = std::max(0, int(nearest(v)));
      return;
    case kScrollBar: case kScrollBarVert:
      e->page = std::clamp(v, 0.0001, 1.0);
      // Page and range together make 10000: a page of 0.25 leaves 7500, a page of 1 leaves 0. The
      // position is a fraction of the range and keeps its value.
      e->range = 10000 - 10000 * e->page;
      break;
    default:
      return;
  }
  show_contents(n);
}

void add_line(int n, const Text& t) {
  WindowEntry* e = entry(n);
  if (!e || !(list_kind(e->kind) || e->kind == kTabs)) return;
  e->lines.push_back(t);
  // The first tab added becomes the selected one; a list stays without a selection until one is
  // made.
  if (e->kind == kTabs && e->selected < 0) e->selected = 0;
  show_contents(n);
}

void clear_lines(int n) {
  WindowEntry* e = entry(n);
  if (!e) return;
  if (e->kind == kTable) {
    // A table goes back to one empty row. Its column titles are kept in lines, which this branch
    // does not touch.
    e->rows = 1;
    e->cells.assign(size_t(e->columns), Text());
    e->current_row = e->current_column = e->selected_row = 0;
  } else if (list_kind(e->kind) || e->kind == kTabs) {
    e->lines.clear();
    e->selected = -1;
  } else {
    return;
  }
  e->text_current = false;
  show_contents(n);
}

// ---- The user's actions

void report_click(int n) {
  WindowEntry* e = entry(n);
  if (!e) return;
  // A radio button that is not checked reports nothing, so user_check sets the state before it
  // calls this.
  if (radio(e->kind) && !e->checked) return;
  e->clicked = true;
  // The parent window is marked too, so a program can ask the window alone whether something
  // happened in it.
  if (WindowEntry* p = entry(e->parent)) p->clicked = true;
}

void user_click(int n) {
  WindowEntry* e = entry(n);
  if (!e || table().suppress || e->disabled) return;
  switch (e->kind) {
    case kButton: case kDefButton: case kIconButton: case kToggleButton:
    case kLabel: case kIconStatic: case kImageBox:
      report_click(n);
      break;
    case kCheckBox:
      user_check(n, e->checked ? 0 : 1);
      break;
    case kCheckBox3:
      // The three states follow one another: unchecked, checked, indeterminate and back to
      // unchecked.
      user_check(n, e->indeterminate ? 0 : e->checked ? 2 : 1);
      break;
    case kRadio: case kRadioGroup:
      user_check(n, 1);
      break;
    default:
      user_focus(n);
      break;
  }
}

void user_check(int n, int state) {
  WindowEntry* e = entry(n);
  if (!e || table().suppress) return;
  if (radio(e->kind)) {
    // A radio button cannot be switched off by the user, only by choosing another one, so state 0
    // changes nothing.
    if (state == 1) check_radio(n);
  } else {
    e->checked = state == 1;
    e->indeterminate = state == 2;
    Suppress s;
    if (g_view) g_view->set_check(n, state);
  }
  report_click(n);
}

void user_text(int n, const Text& t) {
  WindowEntry* e = entry(n);
  if (!e || table().suppress) return;
  e->text = t;
  // The view reports bare characters. replace_plain carries the formats of the old runs over to
  // the parts that did not change.
  if (e->kind == kRichEdit) e->rich.replace_plain(t.view());
  e->caret = e->caret_end = std::min(e->caret, t.length());
  // For a rich edit field this makes read_text write new RTF from the runs; the kinds that have no
  // case there keep the text stored above.
  e->text_current = false;
  report_click(n);
}

void user_select(int n, int index) {
  WindowEntry* e = entry(n);
  if (!e || table().suppress) return;
  if (e->kind == kTable) {
    if (index < 0 || index >= e->rows) return;
    if (e->current_column < e->columns) e->current_row = index;
    // Only a change of the selected row counts as a click, and only the table itself is marked,
    // not its window.
    if (index != e->selected_row) {
      e->selected_row = index;
      e->text_current = false;
      e->clicked = true;
    }
    return;
  }
  if (e->kind == kTabs) {
    e->selected = index;
    e->clicked = true;
    if (WindowEntry* p = entry(e->parent)) p->clicked = true;
    return;
  }
  e->selected = index;
  if (e->kind == kComboEdit && index >= 0 && index < int(e->lines.size())) e->text = e->lines[size_t(index)];
  e->text_current = false;
  report_click(n);
}

void user_value(int n, int value) {
  WindowEntry* e = entry(n);
  if (!e || table().suppress) return;
  e->value = std::clamp(value, 0, 100);
  e->clicked = true;
  // Sliders mark the active window, where report_click marks the control's parent.
  if (WindowEntry* a = entry(table().active)) a->clicked = true;
}

void user_scroll(int n, int action, int thumb) {
  WindowEntry* e = entry(n);
  if (!e || table().suppress || (e->kind != kScrollBar && e->kind != kScrollBarVert)) return;
  // The steps are in units of the range. With range 9000, page 0.1 and position 0.5 the bar stands
  // at 4500, a line is 100 and a page 1000.
  const double m = nearest(e->range * e->position);
  const double line = std::max(1.0, nearest(e->page * 1000));
  const double page_step = nearest(e->page * 10000);
  double v = m;
  switch (action) {
    case 0: v = m - line; break;
    case 1: v = m + line; break;
    case 2: v = m - page_step; break;
    case 3: v = m + page_step; break;
    case 4: case 5: v = thumb; break;
    case 6: v = 0; break;
    case 7: v = e->range; break;
    default: v = m; break;
  }
  // The target is kept between 0 and the range; a step that then leads nowhere, as at either end,
  // is not reported.
  v = std::max(std::min(v, e->range), 0.0);
  if (v == m) return;
  e->clicked = true;
  if (WindowEntry* a = entry(table().active)) a->clicked = true;
  // The divisor is at least 1, so a range of 0, which a page of 1 gives, is not divided by.
  e->position = v / std::max(e->range, 1.0);
  show_value(n);
}

namespace {

// Every control but the plain statics reports that it took the focus.
bool takes_focus(int kind) {
  return !is_window(kind) && kind != kLabel && kind != kIconStatic && kind != kImageBox && kind != kGroupBox;
}

}  // namespace

// Only notes where the focus is. The view has moved it already and reports the loss of the old
// control by itself through focus_out.
void user_focus(int n) {
  WindowEntry* e = entry(n);
  if (!e || table().suppress || !takes_focus(e->kind)) return;
  table().focus = n;
}

void user_focus_lost(int n) {
  WindowEntry* e = entry(n);
  if (!e || table().suppress) return;
  if (e->kind == kListBox) {
    // The list box's text is taken from its selected line again at the next read.
    e->text_current = false;
    report_click(n);
  } else if (e->kind == kComboList || e->kind == kComboBox || e->kind == kComboEdit) {
    // The combo box's kill-focus notification shares its code with a
    // focus notification.
    table().focus = n;
  }
}

void user_close(int n) {
  WindowEntry* e = entry(n);
  if (!e) return;
  if (n == 0) {
    // Closing the main window is left to the handler, if one is set; the table changes nothing.
    if (auto closed = display::window_events().close_requested) closed();
    return;
  }
  if (!is_window(e->kind)) return;
  // A window that may not be closed stays open, and the wish is only noted for the program to ask
  // about.
  if (e->closable) destroy_entry(n);
  else display::window_globals().close_request = true;
}

namespace {

bool field_kind(int kind) {
  return kind == kEdit || kind == kMemo || kind == kRichEdit || kind == kRichMemo || kind == kComboEdit ||
         kind == kComboList;
}

FieldState state_of(const WindowEntry& e) {
  FieldState f;
  f.text = std::string(field_text(e).view());
  // The entry's caret is the fixed end of the selection and its caret_end the moving one, which
  // FieldState calls anchor and caret. clamp_field then brings both inside the text.
  f.anchor = e.caret;
  f.caret = e.caret_end;
  clamp_field(f);
  return f;
}

FieldKind kind_of(const WindowEntry& e) {
  FieldKind k;
  k.multi_line = e.kind == kMemo || e.kind == kRichEdit || e.kind == kRichMemo;
  k.read_only = e.disabled;
  // Tab is text only in a kRichMemo, matching navigate, which leaves the key to an enabled field
  // of that kind.
  k.tabs = e.kind == kRichMemo;
  // A page is as many whole lines of the field's font as its inside holds.
  const int line = e.font ? platform::font_metrics(e.font).height : 0;
  // A memo of the default height 73 has 73 - 4 = 69 pixels inside, which hold four lines of 16.
  // Without a font 16 is assumed, and a page is at least one line.
  k.page_lines = std::max(1, e.client_height / (line > 0 ? line : 16));
  return k;
}

// A field takes a new state from the runtime's own editing: a changed
// text is the user's change (clicked flag), the caret and selection are
// shown.
void apply_state(int n, const FieldState& f) {
  WindowEntry* e = entry(n);
  if (!e) return;
  const bool changed = field_text(*e).view() != f.text;
  // This comes before the two caret lines, as user_text sets a caret of its own, and before
  // Suppress, under which user_text would do nothing.
  if (changed) user_text(n, Text(std::string_view(f.text)));
  e->caret = f.anchor;
  e->caret_end = f.caret;
  Suppress sup;
  if (!g_view) return;
  if (changed) show_field_text(n, *e);
  // Combo boxes keep the caret in the entry, but it is not sent to the view here.
  if (e->kind != kComboEdit && e->kind != kComboList) g_view->set_caret(n, e->caret, e->caret_end);
}

}  // namespace

// Typed text goes to the field with the focus. Unlike the keys in scripted_key, it has no effect
// on a read-only field, since typing could not even move the caret.
void user_type(const Text& t) {
  const int n = table().focus;
  WindowEntry* e = entry(n);
  if (!e || e->disabled || !field_kind(e->kind)) return;
  FieldState f = state_of(*e);
  type_into(f, kind_of(*e), t.view());
  apply_state(n, f);
}

void user_caret(int n, int anchor, int caret) {
  WindowEntry* e = entry(n);
  if (!e || table().suppress || !field_kind(e->kind)) return;
  // Not kept inside the text here: a view may report the caret of a new
  // text before the text itself.
  e->caret = std::max(0, anchor);
  e->caret_end = std::max(0, caret);
}

// ---- Rich edit search

bool find_in_field(int n, int from) {
  WindowEntry* e = entry(n);
  const WindowTable& t = table();
  if (!e || t.find_text.empty()) return false;
  Text hay = field_text(*e), needle = t.find_text;
  // Case is set aside by comparing upper-case copies. The positions found are used in the field
  // itself, so to_upper has to keep the length.
  if (!t.find_match_case) {
    hay.to_upper();
    needle.to_upper();
  }
  const std::string_view h = hay.view(), nd = needle.view();
  // Bytes from 0x80 up count as parts of words, so accented letters of the code page do not end a
  // word.
  auto word_char = [](char c) { return std::isalnum(uint8_t(c)) || c == '_' || uint8_t(c) >= 0x80; };
  for (size_t at = h.find(nd, size_t(std::max(0, from))); at != std::string_view::npos;
       at = h.find(nd, at + 1)) {
    const size_t end = at + nd.size();
    // Looking for cat as a whole word in "concat cat" passes over position 3, which follows an n,
    // and takes position 7; the selection then runs from 7 to 10.
    if (t.find_whole_word && ((at > 0 && word_char(h[at - 1])) || (end < h.size() && word_char(h[end]))))
      continue;
    e->caret = int(at);
    e->caret_end = int(end);
    Suppress s;
    if (g_view) g_view->set_caret(n, e->caret, e->caret_end);
    return true;
  }
  return false;
}

namespace {

bool combo_kind(int kind) { return kind == kComboList || kind == kComboBox || kind == kComboEdit; }

// The keys that choose a line of a combo box from the keyboard: Up and Down
// one line, Page Up and Page Down as many lines as its list shows, and in a
// drop-down list without an edit field Home and End the first and last line
// (with an edit field those move its caret). The chosen line is the user's
// choice, headless and on every desktop alike: an edit field shows it,
// wholly selected, and the box reports it. True when the key is taken.
bool combo_key(int n, int vk, bool alt) {
  WindowEntry* e = entry(n);
  if (!e || !combo_kind(e->kind) || e->disabled || alt) return false;
  const bool home_end = e->kind == kComboBox && (vk == 36 || vk == 35);
  if (vk != 38 && vk != 40 && vk != 33 && vk != 34 && !home_end) return false;
  const int last = int(e->lines.size()) - 1;
  // An empty list still takes the key, so that it does not go on to other handling.
  if (last < 0) return true;
  const int line = e->font ? platform::font_metrics(e->font).height : 0;
  // The list shows below the edit field (or the closed box's line).
  const int page = std::max(1, (e->client_height - 21) / (line > 0 ? line : 16));
  int to = e->selected;
  switch (vk) {
    case 38: to -= 1; break;
    case 40: to += 1; break;
    case 33: to -= page; break;
    case 34: to += page; break;
    case 36: to = 0; break;
    default: to = last; break;
  }
  // With nothing selected the index is -1: Down leads to 0, and Up to -2, which is brought up to 0
  // as well.
  to = std::clamp(to, 0, last);
  // At the end of the list the key is used up, but nothing is reported, since the choice did not
  // change.
  if (to == e->selected) return true;
  e->selected = to;
  e->text_current = false;
  if (e->kind == kComboEdit || e->kind == kComboList) {
    e->text = e->lines[size_t(to)];
    e->caret = 0;
    e->caret_end = e->text.length();
  }
  report_click(n);
  if (g_view) {
    Suppress s;
    g_view->set_selection(n, to);
    if (e->kind == kComboEdit || e->kind == kComboList) {
      g_view->set_text(n, utf8(e->text));
      g_view->set_caret(n, e->caret, e->caret_end);
    }
  }
  return true;
}

}  // namespace

namespace {

// The find button's text and options become the search's, and the field
// is searched from the start of its selection.
void find_from_dialog(const std::string& utf8_text, bool match_case, bool whole_word, int n) {
  WindowTable& t = table();
  Text text = from_utf8(utf8_text);
  // The search text is limited to its first 128 bytes.
  if (text.length() > 128) text = text.left(128);
  t.find_text = text;
  t.find_match_case = match_case;
  t.find_whole_word = whole_word;
  WindowEntry* e = entry(n);
  // The search starts at the selection itself, so a match that is already selected is found again.
  // F3 starts one further on.
  if (e) find_in_field(n, std::min(e->caret, e->caret_end));
}

// Ctrl+F: the find dialog for the field. A scripted run answers it at once;
// otherwise it stays open beside the program until its find button (the
// search then) or its closing.
void open_find_dialog(int n) {
  WindowTable& t = table();
  DialogAnswer a;
  // A prepared answer is used first and no dialog opens. It has no options of its own, so those of
  // the last search stay in force.
  if (take_dialog_answer(a)) {
    if (a.kind == "text") find_from_dialog(a.text, t.find_match_case, t.find_whole_word, n);
    return;
  }
  if (script_active()) return;
  platform::FindRequest r;
  r.text = utf8(t.find_text);
  r.match_case = t.find_match_case;
  r.whole_word = t.find_whole_word;
  platform::FindEvents ev;
  ev.found = [](const platform::FindRequest& f) {
    // The table is asked for find_entry when the button is pressed and not when the dialog opens.
    // If the field was destroyed meanwhile, it is -1: the text is kept, but nothing is searched.
    WindowTable& tt = table();
    tt.find_open = false;
    record_answer(DialogAnswer{"text", 0, f.text});
    find_from_dialog(f.text, f.match_case, f.whole_word, tt.find_entry);
  };
  ev.closed = [] { table().find_open = false; };
  // Set before the dialog opens, because its found event reads it.
  t.find_entry = n;
  t.find_open = platform::backend().open_find_dialog(r, 0, ev);
}

}  // namespace

// ---- Keyboard navigation

void screen_origin(int n, int& x, int& y) {
  // Gives the screen position of an entry's client area for windows, and of its upper left corner
  // for controls. A number without an entry gives 0, 0.
  x = y = 0;
  const WindowEntry* e = entry(n);
  if (!e) return;
  if (n == 0) {
    const platform::Rect outer = display::window_globals().outer;
    platform::FrameMargins m{};
    if (platform::MainWindow* w = platform::main_window()) m = w->frame_margins();
    x = outer.left + m.left;
    y = outer.top + m.top;
    return;
  }
  if (is_window(e->kind)) {
    const platform::Rect r = rect_of(*e);
    x = r.left;
    y = r.top;
    return;
  }
  // Goes up to the window, then adds the control's own place in it.
  screen_origin(e->parent, x, y);
  x += e->x;
  y += e->y;
}

void map_to_active(int from, int& x, int& y) {
  const int active = table().active;
  if (from == active) return;
  int fx, fy;
  // The way leads through the screen, so it works between two windows too. For a control at 10, 20
  // in the active window the point 5, 5 becomes 15, 25.
  screen_origin(from, fx, fy);
  x += fx;
  y += fy;
  screen_to_active(x, y);
}

void screen_to_active(int& x, int& y) {
  int ax, ay;
  screen_origin(table().active, ax, ay);
  x -= ax;
  y -= ay;
}

bool dialog_navigation_active() {
  const WindowTable& t = table();
  const WindowEntry* a = entry(t.active);
  if (!a) return false;
  // A further window has keyboard navigation from the start; the main window has it only in dialog
  // mode, that is while it has controls.
  if (t.active != 0) return is_window(a->kind);
  return display::window_globals().dialog_mode;
}

// Handles a key for the active window. True means that it is used up; false leaves it to the
// control with the focus or to the program.
bool navigate(const platform::InputEvent& ev, int vk) {
  WindowTable& t = table();
  const int window = t.active;
  WindowEntry* f = entry(t.focus);
  // A focus outside the active window counts as none, and the walks below then start from the
  // window itself.
  if (f && f->parent != window) f = nullptr;
  const int focus = f ? t.focus : window;
  const InputState& in = input();
  const bool shift = in.keys[16] || in.keys[161];
  const bool ctrl = in.keys[17] || in.keys[163];
  switch (vk) {
    case 9: {
      // An enabled kRichMemo takes Tab as text. Shift+Tab still leaves it, so the keyboard is not
      // caught there.
      if (!shift && f && f->kind == kRichMemo && !f->disabled) return false;
      int from = focus;
      // Going back starts from the first button of the group. From a later one the walk would stop
      // at that first button and not leave the group.
      if (shift && f && radio(f->kind)) from = radio_group(focus).front();
      int to = walk(window, from, !shift);
      if (to < 0) return true;
      if (t.entries[size_t(to)].kind == kRadioGroup) {
        // Tab into a radio group goes to its checked button, if that one is enabled, and otherwise
        // to the button that starts the group.
        int checked = -1;
        for (int r : radio_group(to)) {
          const WindowEntry& re = t.entries[size_t(r)];
          if (re.checked && !re.disabled) checked = r;
        }
        if (checked >= 0) to = checked;
      }
      give_focus(to);
      return true;
    }
    case 13:
    case 173: {
      if (f && button_like(f->kind)) {
        user_click(focus);
        return true;
      }
      // An enabled multi-line field takes Enter as a new line. In a read-only one the key goes on
      // to the default button.
      if (f && (f->kind == kMemo || f->kind == kRichEdit || f->kind == kRichMemo) && !f->disabled)
        return false;
      // Goes through the window's children in the order of the ring and presses the first default
      // button that is enabled.
      for (int i = t.entries[size_t(window)].next; i != window; i = t.entries[size_t(i)].next) {
        const WindowEntry& c = t.entries[size_t(i)];
        if (c.kind == kDefButton && !c.disabled) {
          give_focus(i);
          user_click(i);
          break;
        }
      }
      return true;
    }
    case 27: {
      // Escape marks the chosen element itself and not its window. The key is used up even when no
      // element is set.
      WindowEntry* e = entry(t.escape);
      if (e && !e->disabled &&
          (is_window(e->kind) || button_like(e->kind) || e->kind == kLabel ||
           e->kind == kIconStatic || e->kind == kImageBox))
        e->clicked = true;
      return true;
    }
    case 33: case 34: case 35: case 36:
      return f && combo_key(focus, vk, in.keys[18] || in.keys[165] || ev.system);
    case 37: case 38: case 39: case 40: {
      if (!f) return false;
      if (combo_key(focus, vk, in.keys[18] || in.keys[165] || ev.system)) return true;
      const bool back = vk == 37 || vk == 38;
      // A one-line edit has no lines to move between, so Up and Down are used up here, while Left
      // and Right go to the field.
      if (f->kind == kEdit) return vk == 38 || vk == 40;
      std::vector<int> run;
      if (radio(f->kind)) {
        run = radio_group(focus);
      } else if (button_like(f->kind)) {
        int s = focus;
        // Walks back over the buttons that follow one another without another control between
        // them, and stops at the window, which is the head of the ring.
        while (s != window && button_like(t.entries[size_t(t.entries[size_t(s)].prev)].kind) &&
               t.entries[size_t(s)].prev != window)
          s = t.entries[size_t(s)].prev;
        for (int i = s; i != window && button_like(t.entries[size_t(i)].kind); i = t.entries[size_t(i)].next)
          run.push_back(i);
      } else {
        return false;
      }
      const auto at = std::find(run.begin(), run.end(), focus);
      if (at == run.end() || run.size() < 2) return true;
      size_t k = size_t(at - run.begin());
      for (size_t step = 1; step < run.size(); ++step) {
        // The search goes round in a circle and leaves out disabled buttons: from index 0 of
        // three, a step back gives (0 + 3 - 1) % 3 = 2.
        const size_t j = back ? (k + run.size() - step) % run.size() : (k + step) % run.size();
        if (t.entries[size_t(run[j])].disabled) continue;
        give_focus(run[j]);
        // In a radio group the check moves along with the focus.
        if (radio(f->kind)) check_radio(run[j]);
        break;
      }
      return true;
    }
    case 70:   // Ctrl+F
    case 114: {  // F3
      const bool alt = in.keys[18] || in.keys[165] || ev.system;
      if (!f || (f->kind != kRichEdit && f->kind != kRichMemo) || f->disabled) return false;
      if (vk == 70) {
        // One find dialog at a time: while it is open the key is left alone.
        if (!ctrl || alt || t.find_open) return false;
        open_find_dialog(focus);
        return true;
      }
      if (ctrl || shift || alt) return false;
      // Starting one position past the selection's start finds the next match and not the selected
      // one: a match at 7 makes the search start at 8.
      find_in_field(focus, std::min(f->caret, f->caret_end) + 1);
      return true;
    }
    default:
      return false;
  }
}

void scripted_key(int vk) {
  const int n = table().focus;
  WindowEntry* e = entry(n);
  if (!e || !field_kind(e->kind)) return;
  // Disabled combo boxes take no keys; read-only edit fields only move.
  if (e->disabled && (e->kind == kComboEdit || e->kind == kComboList)) return;
  const InputState& in = input();
  FieldState f = state_of(*e);
  // Keys that are no editing keys end here and leave the entry as it is.
  if (!edit_key(f, kind_of(*e), vk, in.keys[16] || in.keys[161], in.keys[17] || in.keys[163])) return;
  apply_state(n, f);
}

// Unlike user_focus this moves the focus in the view too, and the control that had it reports the
// loss, as both are done by give_focus.
void scripted_focus(int n) {
  WindowEntry* e = entry(n);
  if (!e || !takes_focus(e->kind) || table().suppress) return;
  give_focus(n);
}

void scripted_caret(int n, int anchor, int caret) {
  WindowEntry* e = entry(n);
  if (!e || !field_kind(e->kind)) return;
  FieldState f = state_of(*e);
  f.anchor = anchor;
  f.caret = caret;
  // A script may name positions outside the text, so they are brought inside it before they are
  // stored.
  clamp_field(f);
  apply_state(n, f);
}

// Goes through apply_state like the user's own editing, so a text that differs sets the clicked
// flag and an equal one does not.
void scripted_field_text(int n, const Text& t) {
  WindowEntry* e = entry(n);
  if (!e || !field_kind(e->kind)) return;
  FieldState f = state_of(*e);
  f.text = std::string(t.view());
  clamp_field(f);
  apply_state(n, f);
}

// ---- Recording the edit fields

namespace {

// What a replay of the recording so far holds in the fields that changed
// since the last check.
std::map<int, FieldState> g_expected;

// The first change the desktop reports in a field since the last check:
// a replay still has the field as it was.
void expect_unchanged(int n) {
  // Only the first call for a field since the last check stores its state; a later one would store
  // text that the desktop has already changed.
  if (!recording() || g_expected.count(n)) return;
  if (const WindowEntry* e = entry(n); e && field_kind(e->kind)) g_expected[n] = state_of(*e);
}

// The usual UTF-8 form in one to four bytes: U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
std::string utf8_of(char32_t c) {
  std::string u;
  if (c < 0x80) {
    u.push_back(char(c));
  } else if (c < 0x800) {
    u.push_back(char(0xC0 | (c >> 6)));
    u.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    u.push_back(char(0xE0 | (c >> 12)));
    u.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    u.push_back(char(0x80 | (c & 0x3F)));
  } else {
    u.push_back(char(0xF0 | (c >> 18)));
    u.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    u.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    u.push_back(char(0x80 | (c & 0x3F)));
  }
  return u;
}

}  // namespace

void check_fields() {
  if (!recording()) {
    // Expectations from a recording that has ended must not be compared in the next one.
    g_expected.clear();
    return;
  }
  for (const auto& [n, want] : g_expected) {
    const WindowEntry* e = entry(n);
    if (!e || !field_kind(e->kind)) continue;
    const FieldState now = state_of(*e);
    // Only what the predicted editing did not produce is recorded, so ordinary typing is not
    // recorded twice. The text goes before the caret, since a replay limits the caret to the text
    // it then has.
    if (now.text != want.text) record_field_text(n, utf8(Text(std::string_view(now.text))));
    if (now.text != want.text || now.anchor != want.anchor || now.caret != want.caret)
      record_caret(n, now.anchor, now.caret);
  }
  g_expected.clear();
}

void predict_fields(const platform::InputEvent& ev, bool swallowed) {
  if (!recording()) return;
  const int n = table().focus;
  const WindowEntry* e = entry(n);
  if (!e || !field_kind(e->kind)) return;
  // The replay's own editing, as scripted_key and user_type do it.
  FieldState f = g_expected.count(n) ? g_expected[n] : state_of(*e);
  const InputState& in = input();
  if (ev.kind == platform::InputEvent::KeyDown) {
    // A key that was used up elsewhere does not edit the field, and a disabled combo box takes
    // none, just as in scripted_key.
    if (!swallowed && !(e->disabled && (e->kind == kComboEdit || e->kind == kComboList)))
      edit_key(f, kind_of(*e), ev.key, in.keys[16] || in.keys[161], in.keys[17] || in.keys[163]);
  } else if (ev.kind == platform::InputEvent::Char) {
    // Enter, Tab, Escape and Backspace type by their keys.
    if (ev.key != 13 && ev.key != 9 && ev.key != 27 && ev.key != 8 && !e->disabled) {
      // type_into works on bytes of the program's code page, so the character goes there by way of
      // UTF-8.
      const std::string cp = platform::from_utf8(utf8_of(char32_t(ev.key)), text_state().code_page);
      type_into(f, kind_of(*e), cp);
    }
  } else {
    return;
  }
  // The prediction is kept until check_fields compares it with what the field really holds.
  g_expected[n] = f;
}

void visible_control_rects(std::vector<platform::Rect>& out, bool group_boxes_only) {
  const std::vector<WindowEntry>& es = table().entries;
  if (es.empty()) return;
  // Follows the main window's ring, so controls of other windows are not included. The tests on i
  // end the walk at the window and keep it inside the vector.
  for (int i = es[0].next; i != 0 && i > 0 && size_t(i) < es.size(); i = es[size_t(i)].next) {
    const WindowEntry& e = es[size_t(i)];
    if (!e.visible) continue;
    // Selects either the group boxes alone or everything but them; prepare_controls uses one call
    // for each of its two painting hooks.
    if (group_boxes_only != (e.kind == kGroupBox)) continue;
    out.push_back(rect_of(e));
  }
}

platform::ControlEvents control_events() {
  platform::ControlEvents ev;
  // Here and in the events below the action is recorded before it is applied, so that a recording
  // has it ahead of whatever follows from it.
  ev.clicked = [](int id) {
    record_click_window(id);
    user_click(id);
  };
  ev.check_changed = [](int id, int state) {
    record_click_window(id);
    user_check(id, state);
  };
  ev.text_edited = [](int id, const std::string& s) {
    // Must come before user_text, because it stores the field as a replay would still have it.
    expect_unchanged(id);
    user_text(id, from_utf8(s));
  };
  ev.caret_moved = [](int id, int anchor, int caret) {
    expect_unchanged(id);
    user_caret(id, anchor, caret);
  };
  ev.selection_changed = [](int id, int index) {
    record_select(id, index);
    user_select(id, index);
  };
  ev.value_changed = [](int id, int value) {
    record_slide(id, value);
    user_value(id, value);
  };
  ev.scrolled = [](int id, int action, int pos) {
    record_scroll(id, action, pos);
    user_scroll(id, action, pos);
  };
  ev.focus_in = [](int id) {
    // The user put the focus into a control (the runtime's own focus
    // moves are suppressed).
    const WindowEntry* e = entry(id);
    // Recorded only when the focus really changes, so it is compared before user_focus stores the
    // new number.
    if (e && takes_focus(e->kind) && table().focus != id && !table().suppress) record_focus(id);
    user_focus(id);
  };
  ev.focus_out = [](int id) { user_focus_lost(id); };
  ev.close_requested = [](int id) { user_close(id); };
  ev.input = [](int id, const platform::InputEvent& e) {
    // The event comes as const, and its position and kind may have to change, so a copy is passed
    // on.
    platform::InputEvent m = e;
    if (m.kind >= platform::InputEvent::MouseMove && !m.non_client) {
      // Mouse positions count in the active window's client area, through
      // the screen from wherever the control is (the filter converts
      // those on frames from the screen).
      map_to_active(id, m.x, m.y);
      // In dialogs a left double click on a button is one more press.
      const WindowEntry* c = entry(id);
      if (c && m.kind == platform::InputEvent::DoubleClick && m.left && button_class(c->kind) &&
          dialog_navigation_active())
        m.kind = platform::InputEvent::ButtonDown;
    }
    return table_input(m);
  };
  return ev;
}

void prepare_controls() {
  // The old view goes before the table is reset, and the new one comes after, so no view refers to
  // entries of the earlier table.
  g_view = nullptr;
  g_own_view.reset();
  reset_table();
  if (platform::MainWindow* w = platform::main_window()) {
    g_own_view = platform::backend().make_control_view(w);
    g_view = g_own_view.get();
    // From here on the user's actions reach the table. Without a main window there is no view, and
    // the table works by itself.
    if (g_view) g_view->set_events(control_events());
  }
  display::PaintEnvironment& env = display::paint_environment();
  // Painting gets the group boxes through a hook of their own, so this one leaves them out.
  env.avoid = [](std::vector<display::WindowRect>& out) {
    std::vector<platform::Rect> rs;
    visible_control_rects(rs, false);
    for (const platform::Rect& r : rs) out.push_back({r.left, r.top, r.width(), r.height()});
  };
  env.window_repaint_blocked = window_paint_blocked_by_dialog;
  env.group_boxes = [](std::vector<display::WindowRect>& out) {
    std::vector<platform::Rect> rs;
    visible_control_rects(rs, true);
    for (const platform::Rect& r : rs) out.push_back({r.left, r.top, r.width(), r.height()});
  };
}

bool screen_saver_held() {
  const display::WindowGlobals& g = display::window_globals();
  // The screen saver is held off only while the program is active: in full screen, or when the
  // active window is topmost and has neither frame nor caption.
  if (!g.app_active) return false;
  if (g.full_screen) return true;
  const WindowEntry* e = entry(table().active);
  return e && is_window(e->kind) && e->topmost && !e->frame && !e->caption;
}

void update_screen_saver() {
  const bool held = screen_saver_held();
  // The backend is called only when the answer changes, so this function may be called as often as
  // wanted.
  if (held == g_screen_saver_held) return;
  g_screen_saver_held = held;
  platform::backend().inhibit_screen_saver(held);
}

// Lets the screen saver go whatever screen_saver_held would say. Without a hold it does nothing.
void release_screen_saver() {
  if (!g_screen_saver_held) return;
  g_screen_saver_held = false;
  platform::backend().inhibit_screen_saver(false);
}

void teardown_controls() {
  // The find dialog goes first, as its events work on the table and the view.
  if (table().find_open) platform::backend().close_find_dialog();
  table().find_open = false;
  g_view = nullptr;
  g_own_view.reset();
  // The fonts go back to the cache before it is emptied.
  for (WindowEntry& e : table().entries) drop_font(e);
}

}  // namespace zk::ui
