// The keyboard, mouse and cursor elements, and the key-name constants.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <span>
#include <utility>

#include <array>

#include "compiler/element_codes.h"
#include "compiler/routines.h"
#include "platform/window.h"
#include "system/console.h"
#include "ui/input.h"
#include "ui/key_names.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using interp::run_flag;
using interp::run_hold;
using interp::run_num;
using ui::input;

// Code 19 answers with the pause state, because the filter returns on that key before marking it
// in the key table. Code 0 asks whether nothing is held: keys_down must be 0 and the program not
// paused. Codes outside 0 to 255 give false and do not index the table of 256 entries.
bool key_down_routine() {
  const long double v = run_num();
  const int32_t code = interp::to_int_operand(v);
  const ui::InputState& s = input();
  if (code == 19) return s.paused;
  if (code == 0) return s.keys_down == 0 && !s.paused;
  if (code >= 1 && code <= 255) return s.keys[code] != 0;
  return false;
}

// Does not wait: an empty ring gives 0, and a key taken here is gone for a later wait.
long double key_vkey_routine() { return input().key_ring.take(); }

void key_char_routine(void* holder) {
  Text& r = values::text_result(holder);
  const int c = input().char_ring.take();
  // A stored 0 byte and an empty ring both give an empty text, since take() returns 0 for either.
  r = c ? Text(char(c)) : Text();
}

// The key code a byte typed on the terminal stands for.
int key_of_console_byte(int b) {
  // Letters become their upper-case codes, since virtual-key codes know no case: 'a' (97) gives
  // 65. A byte with no key gives 0, which the caller keeps out of the key ring.
  if (b >= 'a' && b <= 'z') return b - 'a' + 'A';
  if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == ' ') return b;
  switch (b) {
    case '\n': case '\r': return 13;
    case '\t': return 9;
    case 27: return 27;
    case 8: case 127: return 8;
    default: return 0;
  }
}

// In console mode the waits read the terminal: one byte goes to both
// rings. False when no byte can come (end of input, no input at all).
bool console_byte_arrived() {
  const bool tty = ::isatty(STDIN_FILENO);
  termios saved{};
  const bool raw = tty && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  // With line mode off, a byte arrives before Enter is pressed. The saved settings are needed
  // again at the end of the wait.
  if (raw) {
    termios t = saved;
    t.c_lflag &= ~tcflag_t(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  bool got = false, ended = false;
  while (!got && !ended && !interp::g.stop) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A tick's worth of real time at most, so that the program's ticks go on.
    const int r = ::poll(&p, 1, 55);
    if (r < 0 && errno != EINTR) ended = true;
    // At the end of input poll reports the descriptor ready too; read then returns 0 and the wait
    // ends instead of spinning.
    if (r > 0) {
      unsigned char b;
      const ssize_t n = ::read(STDIN_FILENO, &b, 1);
      if (n == 1) {
        // A line feed is stored as a carriage return, so that Enter gives 13 in both rings.
        input().char_ring.put(b == '\n' ? '\r' : b);
        if (const int k = key_of_console_byte(b)) input().key_ring.put(k);
        got = true;
      } else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        ended = true;
      }
    }
    if (!got && !ended && interp::services.wait_ticks) interp::services.wait_ticks(1);
  }
  if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return got;
}

// Waits a tick at a time until the ring holds an entry; returns at once
// when none can come.
void wait_for(const ui::Ring& ring) {
  // The ring is a reference into the live input state and is filled by the calls in this loop. In
  // console mode a byte without a key code goes to the character ring alone, so a wait for a key
  // goes round again.
  while (ring.empty() && !interp::g.stop) {
    if (console_mode()) {
      if (!console_byte_arrived()) return;
      continue;
    }
    if (!ui::key_can_come()) return;
    if (interp::services.wait_ticks) interp::services.wait_ticks(1);
    else return;
  }
}

void key_wait_cmd() {
  wait_for(input().key_ring);
  input().key_ring.take();
}
// Gives 0 when the wait ended without a key. On a terminal the character of the same key stays in
// its own ring, so a character wait right after returns at once with it.
long double key_wait_num() {
  wait_for(input().key_ring);
  return input().key_ring.take();
}
void char_wait_cmd() {
  wait_for(input().char_ring);
  input().char_ring.take();
}
void char_wait_text(void* holder) {
  wait_for(input().char_ring);
  const int c = input().char_ring.take();
  values::text_result(holder) = c ? Text(char(c)) : Text();
}

// Keys still held down stay marked in the key table; the pause state stays as well.
void key_flush_routine() {
  input().key_ring.clear();
  input().char_ring.clear();
}

template <int L>
void set_lock() {
  // The request waits for the pump. Until then get_lock gives the old state, and read_lock skips
  // the pending lock, so a focus change cannot overwrite it.
  const bool v = run_flag();
  ui::Lock& l = input().locks[L];
  l.pending = true;
  l.wanted = v;
}
template <int L>
bool get_lock() {
  return input().locks[L].on;
}

bool mouse_left_routine() { return input().left; }
bool mouse_right_routine() { return input().right; }
// Reading a click clears it: two clicks between two reads count as one. A double click sets both
// click and dclick, which are cleared separately.
bool take(bool& flag) { return std::exchange(flag, false); }
bool mouse_click_routine() { return take(input().click); }
bool mouse_rclick_routine() { return take(input().rclick); }
bool mouse_dclick_routine() { return take(input().dclick); }
bool mouse_rdclick_routine() { return take(input().rdclick); }

bool mouse_region_routine() {
  const double x = double(run_num());
  const double y = double(run_num());
  const double w = double(run_num());
  const double h = double(run_num());
  const ui::InputState& s = input();
  // Left and bottom edges belong to the region, right and top do not: x 2 and w 3 cover 2 up to
  // just under 5. Regions side by side therefore share no point.
  return s.cell_x >= x && s.cell_x < x + w && s.cell_y >= y && s.cell_y < y + h;
}

// Moves the system cursor by the difference between the wanted and the
// recorded position.
void move_mouse(double want_x, double want_y) {
  ui::InputState& s = input();
  int cx0, cy0, cx1, cy1;
  ui::client_of_cells(s.cell_x, s.cell_y, cx0, cy0);
  ui::client_of_cells(want_x, want_y, cx1, cy1);
  // Screen y runs down and cell y up: at zoom 1, one cell higher makes cy1 - cy0 equal to -32. The
  // cell position is then recomputed from the whole pixel reached, so it can differ slightly from
  // the wanted one.
  s.client_x += cx1 - cx0;
  s.client_y += cy1 - cy0;
  if (platform::MainWindow* w = platform::main_window()) w->set_cursor_position(s.client_x, s.client_y);
  s.position_valid = true;
  ui::update_mouse_position();
}

void set_mouse_x() {
  const double v = double(run_num());
  if (v != input().cell_x) move_mouse(v, input().cell_y);
}
void set_mouse_y() {
  const double v = double(run_num());
  if (v != input().cell_y) move_mouse(input().cell_x, v);
}
long double get_mouse_x() { return input().cell_x; }
long double get_mouse_y() { return input().cell_y; }

void cursor_area_routine() {
  Picture p;
  // Operands are read in separate statements because C++ leaves the order of evaluating call
  // arguments open.
  run_hold(&p);
  const double x = double(run_num());
  const double y = double(run_num());
  const double w = double(run_num());
  const double h = double(run_num());
  ui::add_cursor_area(p, x, y, w, h);
}

// Makes a separate function for each value, as the row takes a function without parameters.
template <int V>
long double key_constant() {
  return V;
}

template <size_t... I>
constexpr auto key_constant_rows(std::index_sequence<I...>) {
  return std::array<RoutineEntry, sizeof...(I)>{
      routines::number(ui::kKeyNames[I].code, key_constant<ui::kKeyNames[I].value>)...};
}

const auto kKeyConstants =
    key_constant_rows(std::make_index_sequence<std::size(ui::kKeyNames)>{});

using namespace routines;

const RoutineEntry kInput[] = {
    flag(code::key_down, key_down_routine),
    number(code::key_vkey, key_vkey_routine),
    text(code::key_char, key_char_routine),
    set_get(code::key_wait, key_wait_cmd, key_wait_num),
    set_get(code::char_wait, Kind::Text, char_wait_cmd, char_wait_text),
    command(code::key_flush, key_flush_routine),
    set_get(code::num_lock, set_lock<ui::kNumLock>, get_lock<ui::kNumLock>),
    set_get(code::caps_lock, set_lock<ui::kCapsLock>, get_lock<ui::kCapsLock>),
    set_get(code::scroll_lock, set_lock<ui::kScrollLock>, get_lock<ui::kScrollLock>),
    set_get(code::insert_lock, set_lock<ui::kInsertLock>, get_lock<ui::kInsertLock>),
    flag(code::mouse_left, mouse_left_routine),
    flag(code::mouse_right, mouse_right_routine),
    flag(code::mouse_click, mouse_click_routine),
    flag(code::mouse_rclick, mouse_rclick_routine),
    flag(code::mouse_dclick, mouse_dclick_routine),
    flag(code::mouse_rdclick, mouse_rdclick_routine),
    flag(code::mouse_region, mouse_region_routine),
    set_get(code::mouse_x, set_mouse_x, get_mouse_x),
    set_get(code::mouse_y, set_mouse_y, get_mouse_y),
    command(code::cursor_area, cursor_area_routine),
};
const std::vector<RoutineEntry>& all_input_rows() {
  // Built on the first call and kept until the program ends, so the span handed out stays valid.
  static const std::vector<RoutineEntry> rows = [] {
    std::vector<RoutineEntry> v(std::begin(kInput), std::end(kInput));
    v.insert(v.end(), kKeyConstants.begin(), kKeyConstants.end());
    return v;
  }();
  return rows;
}

}  // namespace

std::span<const RoutineEntry> input_routines() { return all_input_rows(); }

}  // namespace zk
