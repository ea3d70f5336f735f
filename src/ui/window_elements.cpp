// The elements of the window table: creating windows and controls, their
// geometry, visibility, enabling, focus, fonts, colours, icons, images and
// flags, and what the controls hold.
#include <cmath>
#include <span>

#include "compiler/element_codes.h"
#include "compiler/routines.h"
#include "ui/input.h"
#include "ui/window_table.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_hold;
using interp::run_num;
using interp::self;
using interp::to_int_operand;
using ui::entry;
using ui::table;
using ui::WindowEntry;

// Null when the current number has no entry: destroy_entry sets it to -1, and set_window_id keeps
// a number without checking it. The setters and getters below test the result before they use it.
WindowEntry* current() { return entry(table().current); }
// One cell is 32 pixels, so 2.5 cells become 80. The getters divide by 32.0L and not by 32, so
// that 80 pixels read back as 2.5 and not as 2.
int cells_to_px(long double v) { return to_int_operand(v * 32); }

// Kind is a template argument so that a kind gets a function without parameters, which a row of
// kWindows can name. The result is the number of the new entry, which create_entry has also made
// the current one.
template <int Kind>
long double create() {
  return ui::create_entry(Kind);
}

// Align is 0, 1 or 2 for the plain, centred and right-aligned label, as the rows of kWindows pair
// them; create_entry keeps it in label_align.
template <int Align>
long double create_label() {
  return ui::create_entry(ui::kLabel, Text(), Align);
}

// The operand holds the column titles, one to a line: three lines make three columns. A table has
// at least one column, whatever the text.
long double create_table() {
  Text titles;
  run_hold(&titles);
  return ui::create_entry(ui::kTable, titles);
}

// A number without an entry is accepted here. Commands for the current entry then do nothing, and
// their getters give 0, false or an empty value.
void set_window_id() { table().current = to_int_operand(run_num()); }
long double get_window_id() { return table().current; }

void window_del() { ui::destroy_entry(to_int_operand(run_num())); }

// Geometry, in cells of 32 pixels; y counts upward from the bottom.
void set_x() {
  // The operand is run before the entry is looked up. An operand that creates an element can make
  // the vector of entries grow and move, which would leave a pointer taken earlier dangling.
  const int x = cells_to_px(run_num());
  // move_entry sets both coordinates, so the present y is handed back to it. It reverses the sum
  // of y_from_bottom, so y comes out as it was.
  if (WindowEntry* e = current()) ui::move_entry(table().current, x, ui::y_from_bottom(*e));
}
long double get_x() {
  const WindowEntry* e = current();
  return e ? e->x / 32.0L : 0;
}
void set_y() {
  const int y = cells_to_px(run_num());
  if (WindowEntry* e = current()) ui::move_entry(table().current, e->x, y);
}
// The distance from the parent's lower edge to the entry's lower edge. In a client area 480 high,
// an entry at y 100 and 24 high has 480 - 100 - 24 = 356 pixels below it, which is 11.125 cells.
long double get_y() {
  const WindowEntry* e = current();
  return e ? ui::y_from_bottom(*e) / 32.0L : 0;
}
void set_w() {
  const int w = cells_to_px(run_num());
  if (WindowEntry* e = current()) ui::size_entry(table().current, w, e->height);
}
long double get_w() {
  const WindowEntry* e = current();
  return e ? e->width / 32.0L : 0;
}
// size_entry keeps the lower edge in place and moves the upper one. As y is measured to the lower
// edge, a new height does not change what get_y gives.
void set_h() {
  const int h = cells_to_px(run_num());
  if (WindowEntry* e = current()) ui::size_entry(table().current, e->width, h);
}
long double get_h() {
  const WindowEntry* e = current();
  return e ? e->height / 32.0L : 0;
}
// The client height goes along unchanged; set_client_size turns the wanted client size into an
// outer size by adding what the edges take.
void set_client_w() {
  const int w = cells_to_px(run_num());
  if (WindowEntry* e = current()) ui::set_client_size(table().current, w, e->client_height);
}
long double get_client_w() {
  const WindowEntry* e = current();
  return e ? e->client_width / 32.0L : 0;
}
void set_client_h() {
  const int h = cells_to_px(run_num());
  if (WindowEntry* e = current()) ui::set_client_size(table().current, e->client_width, h);
}
long double get_client_h() {
  const WindowEntry* e = current();
  return e ? e->client_height / 32.0L : 0;
}

// Switches: with an operand they set, without one they toggle.
bool switch_value(bool now) { return self().op1 ? run_flag() : !now; }

// The state is read before switch_value because a toggle needs it. Without an entry it counts as
// false, and an operand that is there is still run.
void set_visible() {
  const WindowEntry* e = current();
  const bool v = switch_value(e && e->visible);
  if (e) ui::set_visible(table().current, v);
}
bool get_visible() {
  const WindowEntry* e = current();
  return e && e->visible;
}
// Windows are left alone by ui::set_disabled: their disabled field belongs to create_entry and
// destroy_entry, which block and free the owner of an open window.
void set_disabled() {
  const WindowEntry* e = current();
  const bool v = switch_value(e && e->disabled);
  if (e) ui::set_disabled(table().current, v);
}
bool get_disabled() {
  const WindowEntry* e = current();
  return e && e->disabled;
}

// The operand is itself the number of the control to focus; the current entry plays no part and
// stays as it is.
void set_focus() { ui::set_focus(to_int_operand(run_num())); }
long double get_focus() { return table().focus; }

void set_escape() {
  const int n = to_int_operand(run_num());
  // A number without an entry is stored as -1, so that it cannot come to mean an element that is
  // created later under the same number.
  table().escape = entry(n) ? n : -1;
}
long double get_escape() { return table().escape; }

// The member pointer lets one body serve bold, italic and the other font flags. The field must be
// set before font_changed, which builds the new font from the entry's fields.
template <bool WindowEntry::*Flag>
void set_font_flag() {
  const bool v = run_flag();
  WindowEntry* e = current();
  if (!e) return;
  e->*Flag = v;
  ui::font_changed(table().current);
}
template <bool WindowEntry::*Flag>
bool get_font_flag() {
  const WindowEntry* e = current();
  return e && e->*Flag;
}

// The height is given in cells: 0.5 makes a font 16 pixels high. The width below is a factor and
// the angle a plain number, so neither goes through cells_to_px.
void set_font_height() {
  const int h = cells_to_px(run_num());
  if (WindowEntry* e = current()) {
    e->font_height = h;
    ui::font_changed(table().current);
  }
}
long double get_font_height() {
  const WindowEntry* e = current();
  return e ? e->font_height / 32.0L : 0;
}
void set_font_width() {
  const double v = double(run_num());
  if (WindowEntry* e = current()) {
    e->font_width = v;
    ui::font_changed(table().current);
  }
}
long double get_font_width() {
  const WindowEntry* e = current();
  return e ? e->font_width : 0;
}
void set_font_angle() {
  const double v = double(run_num());
  if (WindowEntry* e = current()) {
    e->font_angle = v;
    ui::font_changed(table().current);
  }
}
long double get_font_angle() {
  const WindowEntry* e = current();
  return e ? e->font_angle : 0;
}

// The colour is one number with red in its lowest byte, then green, then blue: 255 is pure red and
// 65280 pure green. rgb_of takes it apart for the view.
void set_colour() {
  const int32_t c = to_int_operand(run_num());
  if (WindowEntry* e = current()) {
    e->text_colour = c;
    ui::colours_changed(table().current);
  }
}
long double get_colour() {
  const WindowEntry* e = current();
  return e ? e->text_colour : 0;
}
void set_background() {
  const int32_t c = to_int_operand(run_num());
  if (WindowEntry* e = current()) {
    e->background_colour = c;
    ui::colours_changed(table().current);
  }
}
long double get_background() {
  const WindowEntry* e = current();
  return e ? e->background_colour : 0;
}

void set_icon() {
  Picture p;
  run_hold(&p);
  if (current()) ui::set_icon(table().current, p);
}
// The holder must point to a Picture, which the Kind::Picture in this getter's row of kWindows
// promises. Without an entry it receives an empty one, so that no earlier value stays in it.
void get_icon(void* holder) {
  const WindowEntry* e = current();
  *static_cast<Picture*>(holder) = e ? e->icon : Picture();
}
void set_image() {
  Background b;
  run_hold(&b);
  if (current()) ui::set_image(table().current, b);
}
void get_image(void* holder) {
  const WindowEntry* e = current();
  *static_cast<Background*>(holder) = e ? e->image : Background();
}

template <bool WindowEntry::*Flag>
void set_window_flag() {
  const bool v = run_flag();
  WindowEntry* e = current();
  if (!e) return;
  // Only windows go to and from the topmost band.
  if (Flag == &WindowEntry::topmost && e->kind > ui::kDialog) return;
  // A flag that already has the value ends here, so that the view is not asked to set the same
  // frame again.
  if (e->*Flag == v) return;
  e->*Flag = v;
  ui::flags_changed(table().current);
}
template <bool WindowEntry::*Flag>
bool get_window_flag() {
  const WindowEntry* e = current();
  return e && e->*Flag;
}

// True while the mouse is over the entry with the given number. A negative number counts as a hit,
// a number from 0 up without an entry as a miss.
bool mouse_window() {
  const int n = to_int_operand(run_num());
  const WindowEntry* e = entry(n);
  if (!e) return n < 0;
  const ui::InputState& s = ui::input();
  // The comparison is made in cells. The left and lower edges belong to the entry, the right and
  // upper ones do not: x 64 and width 80 cover the cells from 2.0 up to but not including 4.5.
  const double x = e->x / 32.0, y = ui::y_from_bottom(*e) / 32.0;
  return s.cell_x >= x && s.cell_x < x + e->width / 32.0 && s.cell_y >= y &&
         s.cell_y < y + e->height / 32.0;
}

// ---- Contents

void set_text() {
  Text t;
  run_hold(&t);
  if (entry(table().current)) ui::write_text(table().current, t);
}
void get_text(void* holder) { values::text_result(holder) = ui::read_text(table().current); }

// Reading the flag clears it, so a click is reported once, and several clicks between two calls
// count as one. The window's own flag, which report_click sets as well, is not touched by asking
// its control.
bool button_click() {
  WindowEntry* e = current();
  if (!e) return false;
  const bool c = e->clicked;
  e->clicked = false;
  return c;
}

void set_check() {
  const WindowEntry* e = current();
  const bool v = switch_value(e && e->checked);
  if (e) ui::set_check(table().current, v);
}
bool get_check() {
  const WindowEntry* e = current();
  return e && e->checked;
}
// This one does not toggle: it takes its operand through run_flag and not through switch_value.
void set_check3() {
  const bool v = run_flag();
  if (current()) ui::set_check3(table().current, v);
}
bool get_check3() {
  const WindowEntry* e = current();
  return e && e->indeterminate;
}

// What the number means depends on the kind: a fraction from 0 to 1 for bars, an index for lists
// and tabs, a line for multi-line fields, a row for tables. The functions called look the entry up
// themselves.
void set_pos() { const double v = double(run_num()); ui::write_pos(table().current, v); }
long double get_pos() { return ui::read_pos(table().current); }
void set_pos2() { const double v = double(run_num()); ui::write_pos2(table().current, v); }
long double get_pos2() { return ui::read_pos2(table().current); }

void listbox_add() {
  Text t;
  run_hold(&t);
  ui::add_line(table().current, t);
}
void listbox_clear() { ui::clear_lines(table().current); }

void set_table_width() {
  const long double v = run_num();
  WindowEntry* e = current();
  // The column is the one last chosen with write_pos2, which does not limit it to the columns
  // there are. The test keeps the index inside widths.
  if (!e || e->kind != ui::kTable || e->current_column >= e->columns) return;
  e->widths[size_t(e->current_column)] = std::max(0, cells_to_px(v));
  ui::table_changed(table().current);
}
long double get_table_width() {
  const WindowEntry* e = current();
  if (!e || e->kind != ui::kTable || e->current_column >= e->columns) return 0;
  return e->widths[size_t(e->current_column)] / 32.0L;
}
void set_table_align() {
  const int v = to_int_operand(run_num());
  WindowEntry* e = current();
  if (!e || e->kind != ui::kTable || e->current_column >= e->columns) return;
  // The lowest two bits are kept, so the stored value is from 0 to 3: an operand of 5 is stored as
  // 1. New columns start with 2.
  e->aligns[size_t(e->current_column)] = v & 3;
  ui::table_changed(table().current);
}
long double get_table_align() {
  const WindowEntry* e = current();
  if (!e || e->kind != ui::kTable || e->current_column >= e->columns) return 0;
  return e->aligns[size_t(e->current_column)];
}

using namespace routines;

// Ties the routine codes to the functions above. A row with a Kind has a getter that writes into a
// holder, and that Kind must agree with the type the getter casts the holder to.
const RoutineEntry kWindows[] = {
    number(code::window_new, create<ui::kWindow>),
    number(code::dialog_new, create<ui::kDialog>),
    number(code::button_new, create<ui::kButton>),
    number(code::defbutton_new, create<ui::kDefButton>),
    number(code::iconbutton_new, create<ui::kIconButton>),
    number(code::checkbox_new, create<ui::kCheckBox>),
    number(code::togglebutton_new, create<ui::kToggleButton>),
    number(code::checkbox3_new, create<ui::kCheckBox3>),
    number(code::radio_new, create<ui::kRadio>),
    number(code::radiogroup_new, create<ui::kRadioGroup>),
    number(code::edit_new, create<ui::kEdit>),
    number(code::memo_new, create<ui::kMemo>),
    number(code::groupbox_new, create<ui::kGroupBox>),
    number(code::listbox_new, create<ui::kListBox>),
    number(code::combolist_new, create<ui::kComboList>),
    number(code::combobox_new, create<ui::kComboBox>),
    number(code::comboedit_new, create<ui::kComboEdit>),
    number(code::label_new, create_label<0>),
    number(code::label_center_new, create_label<1>),
    number(code::label_right_new, create_label<2>),
    number(code::iconstatic_new, create<ui::kIconStatic>),
    number(code::imagebox_new, create<ui::kImageBox>),
    number(code::richedit_new, create<ui::kRichEdit>),
    number(code::richmemo_new, create<ui::kRichMemo>),
    number(code::progress_new, create<ui::kProgress>),
    number(code::trackbar_new, create<ui::kTrackbar>),
    number(code::trackbar_vert_new, create<ui::kTrackbarVert>),
    number(code::table_new, create_table),
    number(code::scrollbar_new, create<ui::kScrollBar>),
    number(code::scrollbar_vert_new, create<ui::kScrollBarVert>),
    number(code::tabs_new, create<ui::kTabs>),

    set_get(code::window_id, set_window_id, get_window_id),
    command(code::window_del, window_del),
    set_get(code::window_x, set_x, get_x),
    set_get(code::window_y, set_y, get_y),
    set_get(code::window_w, set_w, get_w),
    set_get(code::window_h, set_h, get_h),
    set_get(code::window_client_w, set_client_w, get_client_w),
    set_get(code::window_client_h, set_client_h, get_client_h),
    set_get(code::window_visible, set_visible, get_visible),
    set_get(code::window_disabled, set_disabled, get_disabled),
    set_get(code::focus, set_focus, get_focus),
    set_get(code::escape_button, set_escape, get_escape),
    set_get(code::font_bold, set_font_flag<&WindowEntry::bold>, get_font_flag<&WindowEntry::bold>),
    set_get(code::font_italic, set_font_flag<&WindowEntry::italic>, get_font_flag<&WindowEntry::italic>),
    set_get(code::font_underline, set_font_flag<&WindowEntry::underline>, get_font_flag<&WindowEntry::underline>),
    set_get(code::font_strikeout, set_font_flag<&WindowEntry::strikeout>, get_font_flag<&WindowEntry::strikeout>),
    set_get(code::font_serif, set_font_flag<&WindowEntry::serif>, get_font_flag<&WindowEntry::serif>),
    set_get(code::font_courier, set_font_flag<&WindowEntry::courier>, get_font_flag<&WindowEntry::courier>),
    set_get(code::font_height, set_font_height, get_font_height),
    set_get(code::font_width, set_font_width, get_font_width),
    set_get(code::font_angle, set_font_angle, get_font_angle),
    set_get(code::window_color, set_colour, get_colour),
    set_get(code::window_background, set_background, get_background),
    set_get(code::window_icon, Kind::Picture, set_icon, get_icon),
    set_get(code::window_image, Kind::Background, set_image, get_image),
    set_get(code::window_frame, set_window_flag<&WindowEntry::frame>, get_window_flag<&WindowEntry::frame>),
    set_get(code::window_caption, set_window_flag<&WindowEntry::caption>, get_window_flag<&WindowEntry::caption>),
    set_get(code::window_sizeable, set_window_flag<&WindowEntry::sizeable>, get_window_flag<&WindowEntry::sizeable>),
    set_get(code::window_topmost, set_window_flag<&WindowEntry::topmost>, get_window_flag<&WindowEntry::topmost>),
    flag(code::mouse_window, mouse_window),

    set_get(code::window_text, Kind::Text, set_text, get_text),
    flag(code::button_click, button_click),
    set_get(code::window_check, set_check, get_check),
    set_get(code::window_check3, set_check3, get_check3),
    set_get(code::window_pos, set_pos, get_pos),
    set_get(code::window_pos2, set_pos2, get_pos2),
    command(code::listbox_add, listbox_add),
    command(code::listbox_clear, listbox_clear),
    set_get(code::table_width, set_table_width, get_table_width),
    set_get(code::table_align, set_table_align, get_table_align),
};

}  // namespace

// kWindows has static storage, so the span stays valid as long as the program runs.
std::span<const RoutineEntry> window_routines() { return kWindows; }

}  // namespace zk
