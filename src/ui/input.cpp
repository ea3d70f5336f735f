#include "ui/input.h"

#include <algorithm>
#include <cmath>

#include "display/full_screen.h"
#include "display/main_window.h"
#include "display/painting.h"
#include "display/scene.h"
#include "frame/run_loop.h"
#include "pictures/icon_file.h"
#include "platform/codepage.h"
#include "ui/input_script.h"
#include "ui/window_table.h"
#include "values/text_state.h"

namespace zk::ui {

namespace {

constexpr int kLockCode[kLockKeys] = {144, 20, 145, 45};

bool (*g_key_source)() = nullptr;

platform::MainWindow* win() { return platform::main_window(); }

void set_shown_cursor(uintptr_t c) {
  InputState& s = input();
  if (c == s.shown_cursor) return;
  s.shown_cursor = c;
  if (win()) win()->set_cursor(c);
}

// Re-reads a lock key's state from the keyboard when the platform tells
// it; a key press of it otherwise toggles the state the runtime keeps.
void read_lock(int which, bool pressed) {
  Lock& l = input().locks[which];
  if (l.pending) return;
  bool on = false;
  if (win() && win()->read_lock(kLockCode[which], on)) {
    l.on = on;
  } else if (pressed) {
    l.on = !l.on;
  }
}

int lock_of(int vk) {
  for (int i = 0; i < kLockKeys; ++i)
    if (kLockCode[i] == vk) return i;
  return -1;
}

void mark_down(int vk) {
  InputState& s = input();
  if (!s.keys[vk]) ++s.keys_down;
  s.keys[vk] = 1;
}

void mark_up(int vk) {
  InputState& s = input();
  if (s.keys[vk]) --s.keys_down;
  s.keys[vk] = 0;
}

// What became of a key-down message: ended the pause (nothing else
// happens), swallowed, or passed on.
enum class KeyDown { EndedPause, Swallow, Pass };

KeyDown key_down_message(const platform::InputEvent& e, int vk) {
  InputState& s = input();
  if (s.paused) {
    s.paused = false;
    set_paused(false);
    return KeyDown::EndedPause;
  }
  if (vk == 17) s.ctrl_was_down = s.keys[17] != 0;
  if (vk == 19) {
    s.paused = true;
    set_paused(true);
    return KeyDown::Pass;
  }
  if (const int lock = lock_of(vk); lock >= 0) read_lock(lock, true);
  if (vk == 165 && s.key_ring.last() == 17) {
    // The AltGr pair: the left Ctrl that came with it was no key of the user's.
    s.key_ring.unput();
    if (!s.ctrl_was_down) mark_up(17);
  }
  mark_down(vk);
  s.key_ring.put(vk);
  return vk == 18 || vk == 121 ? KeyDown::Swallow : KeyDown::Pass;
}

bool key_up_message(const platform::InputEvent& e) {
  const int vk = translate_key(e.key, e.scan_code, e.extended) & 0xFF;
  mark_up(vk);
  // The two Shift codes go up together once no Shift key is held.
  if (vk == 16 || vk == 161) mark_up(vk == 16 ? 161 : 16);
  return vk == 18 || vk == 121;
}

void char_message(const platform::InputEvent& e) {
  // Characters arrive as Unicode and are kept in the program's code page.
  std::string utf8;
  const char32_t c = char32_t(e.key);
  if (c < 0x80) {
    utf8.push_back(char(c));
  } else if (c < 0x800) {
    utf8.push_back(char(0xC0 | (c >> 6)));
    utf8.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    utf8.push_back(char(0xE0 | (c >> 12)));
    utf8.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    utf8.push_back(char(0x80 | (c & 0x3F)));
  } else {
    utf8.push_back(char(0xF0 | (c >> 18)));
    utf8.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    utf8.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    utf8.push_back(char(0x80 | (c & 0x3F)));
  }
  const std::string bytes = c < 0x80 ? utf8 : platform::from_utf8(utf8, text_state().code_page);
  if (bytes.size() != 1) return;
  input().char_ring.put(uint8_t(bytes[0]));
}

void mouse_message(const platform::InputEvent& e) {
  InputState& s = input();
  if (e.non_client) {
    // The frame and caption: releasing a button there releases it; every
    // such message moves the position, from the screen.
    if (e.kind == platform::InputEvent::ButtonUp) {
      if (e.left) s.left = false;
      if (e.right) s.right = false;
    }
    int x = e.x, y = e.y;
    screen_to_active(x, y);
    s.client_x = x;
    s.client_y = y;
    s.position_valid = true;
    return;
  }
  switch (e.kind) {
    case platform::InputEvent::MouseMove:
      s.left = e.left;
      s.right = e.right;
      break;
    case platform::InputEvent::ButtonDown:
      if (e.left) s.left = s.click = true;
      if (e.right) s.right = s.rclick = true;
      break;
    case platform::InputEvent::DoubleClick:
      if (e.left) s.left = s.click = s.dclick = true;
      if (e.right) s.right = s.rclick = s.rdclick = true;
      break;
    case platform::InputEvent::ButtonUp:
      if (e.left) s.left = false;
      if (e.right) s.right = false;
      break;
    default:
      break;
  }
  s.client_x = e.x;
  s.client_y = e.y;
  s.position_valid = true;
  // The set-cursor message that follows every mouse message.
  set_shown_cursor(cursor_for_position());
}

// The scene's zoom and placement in the client area, or none (dialog mode
// without the graphic, a dialog window active): cells of 32 pixels from
// the bottom left of the client area.
bool scene_mapping(double& zoom, int& off_x, int& off_y, int& scaled_h, int& client_h) {
  const display::WindowGlobals& g = display::window_globals();
  client_h = g.client_height;
  if (g.dialog_mode && !g.dialog_graphic) return false;
  const display::Layout& l = display::layout_state();
  zoom = l.zoom > 0 ? l.zoom : 1.0;
  off_x = display::scene().offset_x;
  off_y = display::scene().offset_y;
  scaled_h = l.scaled_h;
  return true;
}

}  // namespace

void Ring::put(int v) {
  slot[write] = v;
  write = (write + 1) % kSlots;
  if (write == read) read = (read + 1) % kSlots;
}

int Ring::take() {
  if (empty()) return 0;
  const int v = slot[read];
  read = (read + 1) % kSlots;
  return v;
}

void Ring::unput() {
  if (empty()) return;
  write = (write + kSlots - 1) % kSlots;
}

int Ring::last() const { return empty() ? -1 : slot[(write + kSlots - 1) % kSlots]; }

InputState& input() {
  static InputState s;
  return s;
}

void reset_input() {
  input() = InputState{};
  set_paused(false);
}

int translate_key(int vk, int scan_code, bool extended) {
  if (extended) {
    switch (vk) {
      case 13: return 173;
      case 17: return 163;
      case 18: return 165;
      default: return vk;
    }
  }
  switch (vk) {
    case 12: return 101;
    case 33: return 105;
    case 34: return 99;
    case 35: return 97;
    case 36: return 103;
    case 37: return 100;
    case 38: return 104;
    case 39: return 102;
    case 40: return 98;
    case 45: return 96;
    case 46: return 110;
    case 16: return scan_code == 0x36 ? 161 : 16;
    default: return vk;
  }
}

bool filter(const platform::InputEvent& e) {
  switch (e.kind) {
    case platform::InputEvent::KeyDown: {
      // Alt+Enter belongs to the display modes and never reaches the window.
      if (e.system && e.key == 13 && !e.extended) {
        display::request_full_screen_toggle();
        return true;
      }
      const int vk = translate_key(e.key, e.scan_code, e.extended) & 0xFF;
      const KeyDown k = key_down_message(e, vk);
      if (k == KeyDown::EndedPause) return false;
      // In dialogs the navigation alone decides, by the message's own key
      // code; Alt and F10 are the scene's only while it is painted there.
      if (dialog_navigation_active() && e.key >= 9 && e.key <= 114) return navigate(e, e.key);
      if (dialog_navigation_active() && (vk == 18 || vk == 121 || vk == 165))
        return e.system && display::window_globals().dialog_graphic;
      return k == KeyDown::Swallow;
    }
    case platform::InputEvent::KeyUp:
      return key_up_message(e);
    case platform::InputEvent::Char:
      char_message(e);
      return false;
    default:
      mouse_message(e);
      return false;
  }
}

void focus_gained() {
  InputState& s = input();
  std::fill(std::begin(s.keys), std::end(s.keys), uint8_t(0));
  s.keys_down = 0;
  for (int i = 0; i < kLockKeys; ++i) read_lock(i, false);
}

void release_buttons() {
  input().left = false;
  input().right = false;
}

void update_mouse_position() {
  InputState& s = input();
  if (!s.position_valid) {
    int x, y;
    if (win() && win()->cursor_position(x, y)) {
      s.client_x = x;
      s.client_y = y;
    }
    s.position_valid = true;
  }
  double zoom;
  int off_x, off_y, scaled_h, client_h;
  if (!scene_mapping(zoom, off_x, off_y, scaled_h, client_h)) {
    s.cell_x = s.client_x / 32.0;
    s.cell_y = (client_h - s.client_y - 1) / 32.0;
    return;
  }
  s.cell_x = (s.client_x - off_x) / zoom / 32.0;
  s.cell_y = (off_y + scaled_h - s.client_y - 1) / zoom / 32.0;
}

void client_of_cells(double x, double y, int& cx, int& cy) {
  double zoom;
  int off_x, off_y, scaled_h, client_h;
  if (!scene_mapping(zoom, off_x, off_y, scaled_h, client_h)) {
    cx = int(std::lround(x * 32.0));
    cy = int(std::lround(client_h - 1 - y * 32.0));
    return;
  }
  cx = int(std::lround(off_x + x * 32.0 * zoom));
  cy = int(std::lround(off_y + scaled_h - 1 - y * 32.0 * zoom));
}

uintptr_t cursor_for_position() {
  const InputState& s = input();
  if (s.areas.empty()) return 0;
  double zoom;
  int off_x, off_y, scaled_h, client_h;
  if (!scene_mapping(zoom, off_x, off_y, scaled_h, client_h)) return 0;
  const display::Layout& l = display::layout_state();
  int cx = s.client_x, cy = s.client_y;
  if (cx < off_x || cx >= off_x + l.scaled_w || cy < off_y || cy >= off_y + scaled_h) {
    // Outside the shown scene the window's own cursor stays; in full screen
    // the bands around the scene take the cursor of the scene's nearest edge.
    if (!display::window_globals().full_screen || l.scaled_w < 1 || scaled_h < 1) return 0;
    cx = std::clamp(cx, off_x, off_x + l.scaled_w - 1);
    cy = std::clamp(cy, off_y, off_y + scaled_h - 1);
  }
  const int px = int(std::lround((cx - off_x) / zoom));
  const int py = int(std::lround((scaled_h + off_y - cy) / zoom));
  for (auto a = s.areas.rbegin(); a != s.areas.rend(); ++a)
    if (px >= a->left && px < a->right && py >= a->bottom && py < a->top) return a->cursor;
  return 0;
}

void add_cursor_area(const Picture& picture, double x, double y, double w, double h) {
  const int left = int(std::lround(x * 32.0));
  const int bottom = int(std::lround(y * 32.0));
  const int right = left + int(std::lround(w * 32.0));
  const int top = bottom + int(std::lround(h * 32.0));
  if (right <= left || top <= bottom) return;
  InputState& s = input();
  std::erase_if(s.areas, [&](const CursorArea& a) {
    return a.left >= left && a.right <= right && a.bottom >= bottom && a.top <= top;
  });
  if (s.areas.capacity() == s.areas.size()) s.areas.reserve(s.areas.size() + 64);
  Picture p = picture;
  const uintptr_t cursor = system_cursor(p);
  s.areas.push_back(CursorArea{left, bottom, right, top, p, cursor});
  set_shown_cursor(cursor_for_position());
}

void apply_lock_keys() {
  for (int i = 0; i < kLockKeys; ++i) {
    Lock& l = input().locks[i];
    if (!l.pending) continue;
    l.pending = false;
    // Where the keyboard's own state cannot be set, the runtime keeps it.
    if (win()) win()->set_lock(kLockCode[i], l.wanted);
    l.on = l.wanted;
  }
}

bool key_can_come() {
  if (g_key_source) return g_key_source();
  // A scripted run is the script's alone: nobody else types.
  if (script_active()) return script_keys_left();
  return win() && win()->interactive();
}

void set_key_source(bool (*can_come)()) { g_key_source = can_come; }

void prepare() {
  prepare_controls();
  reset_input();
  for (int i = 0; i < kLockKeys; ++i) read_lock(i, false);
  deliver_script_events(0);
}

void tick() {
  input().position_valid = false;
  deliver_script_events(tick_count());
}

void pump() {
  apply_lock_keys();
  update_screen_saver();
}

void queue_empty() {
  check_fields();
  update_mouse_position();
}

void window_focus(bool gained) {
  if (gained) focus_gained();
}

void window_activated(bool) { release_buttons(); }

bool table_input(const platform::InputEvent& e) {
  // A character belongs to the key message before it, which the field has
  // not seen yet.
  if (e.kind != platform::InputEvent::Char) check_fields();
  record_input(e);
  const bool swallowed = filter(e);
  predict_fields(e, swallowed);
  return swallowed;
}

bool window_input(const platform::InputEvent& e) {
  // The main window's mouse positions count in the active window's client
  // area (a dialog window's, while one is open).
  platform::InputEvent m = e;
  if (m.kind >= platform::InputEvent::MouseMove && !m.non_client) map_to_active(0, m.x, m.y);
  return table_input(m);
}

void teardown() {
  release_screen_saver();
  check_fields();
  teardown_controls();
}

void reset() {
  reset_input();
  reset_table();
}

}  // namespace zk::ui
