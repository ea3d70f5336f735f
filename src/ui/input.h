// Keyboard, mouse and cursor as the program reads them: the key table, the
// rings of the last keys and characters, the pause state, the lock keys,
// the mouse buttons, clicks and position in scene cells, and the cursor
// areas of the scene. The state is kept up to date by the input filter,
// which sees every keyboard and mouse message of the window before it is
// dispatched, and by the window procedure (focus, activation).
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/picture.h"
#include "platform/window.h"

namespace zk::ui {

// A ring of 20 slots holding at most 19 entries: writing into a full ring
// drops the oldest entry.
struct Ring {
  static constexpr int kSlots = 20;
  int slot[kSlots] = {};
  int read = 0, write = 0;

  bool empty() const { return read == write; }
  void put(int v);
  int take();  // 0 when empty
  // Takes back the entry written last (nothing when empty).
  void unput();
  int last() const;  // the entry written last; -1 when empty
  void clear() { read = write = 0; }
};

enum LockKey { kNumLock, kCapsLock, kScrollLock, kInsertLock, kLockKeys };

struct Lock {
  bool on = false;
  bool pending = false;  // a set requested by the program, applied by the pump
  bool wanted = false;
};

struct CursorArea {
  int left, bottom, right, top;  // scene pixels, y upward
  Picture picture;               // keeps the cursor made from it alive
  uintptr_t cursor;
};

struct InputState {
  uint8_t keys[256] = {};
  int keys_down = 0;
  Ring key_ring, char_ring;
  bool paused = false;
  Lock locks[kLockKeys];
  bool ctrl_was_down = false;
  bool left = false, right = false;
  bool click = false, rclick = false, dclick = false, rdclick = false;
  // The mouse in the active window's client area (pixels from the top
  // left) and in scene cells (y upward).
  int client_x = 0, client_y = 0;
  double cell_x = 0, cell_y = 0;
  bool position_valid = false;
  std::vector<CursorArea> areas;
  uintptr_t shown_cursor = 0;  // the cursor last set over the client area (0: default)
};
InputState& input();

// Clears everything (start of a run, tests).
void reset_input();

// The virtual-key code a key message stands for, after the changes made
// on arrival: extended Enter, Ctrl and Alt become their right-hand and
// keypad codes, keypad keys arriving as navigation keys become keypad
// digits, and the right Shift (scan code 0x36) becomes 161.
int translate_key(int vk, int scan_code, bool extended);

// The input filter: true when the message is not to be dispatched.
bool filter(const platform::InputEvent& event);

// The window procedure's part: the main window got the focus (key table
// cleared, lock keys read), the application lost the activation (buttons
// released).
void focus_gained();
void release_buttons();

// Recomputes the mouse position in cells from the client position (the
// message pump does so whenever it has emptied the queue).
void update_mouse_position();
// The client pixel of a scene position in cells: the inverse of the above.
void client_of_cells(double x, double y, int& cx, int& cy);

// Adds a cursor area: picture, rectangle in cells (x, y the bottom left).
void add_cursor_area(const Picture& picture, double x, double y, double w, double h);
// The cursor for the current mouse position: that of the last added area
// containing it, 0 when none does or the mouse is outside the scene.
uintptr_t cursor_for_position();

// Applies the lock-key sets the program requested (the pump, before it
// reads messages).
void apply_lock_keys();

// Whether a key or a character can still arrive: a window on a desktop, a
// script with keys still to come. Waits for keys return at once otherwise.
bool key_can_come();
void set_key_source(bool (*can_come)());

// The entries of the ui row of the subsystem table: the run's preparation
// (state cleared, lock keys read, the script's events of tick 0), every
// tick (position-valid cleared, the script's events of the tick), every
// pass of the pump (lock keys set), the emptied queue (mouse position),
// the main window's focus, activation and input, and the reset of tests.
void prepare();
void tick();
void pump();
void queue_empty();
void window_focus(bool gained);
void window_activated(bool active);
bool window_input(const platform::InputEvent& event);
// A message of a control or window of the window table, its mouse
// position already in the active window's client area.
bool table_input(const platform::InputEvent& event);
void teardown();
void reset();

}  // namespace zk::ui
