// Scripted input: a file of timed events (keys, characters, the mouse,
// clicks on controls, answers to dialogs, closing) delivered at ticks of
// the virtual clock as if a person had made them, and the recording of a
// real session's input in the same format. docs/scripted-input.md
// describes the format.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/window.h"

namespace zk::ui {

struct ScriptEvent {
  enum Kind {
    KeyDown, KeyUp, Key, Type, Mouse, Down, Up, Click, DoubleClick, ClickWindow, Select, Slide, Scroll,
    Answer, Close, Focus, Caret, FieldText,
  } kind = KeyDown;
  uint64_t tick = 0;
  int line = 0;
  int key = 0, scan = 0;  // keys: virtual-key code and scan code
  bool extended = false, alt = false;
  bool right = false;     // mouse buttons: the right one
  double x = 0, y = 0;    // mouse: scene position in cells
  int window = 0;         // click_window, select
  int index = 0;          // select; scroll: the action (0 line up ... 8 end)
  double value = 0;       // slide: the trackbar's position 0 ... 1
  int thumb = 0;          // scroll: the thumb's position for thumb and track
  int anchor = 0, caret = 0;  // caret: the selection from anchor to caret
  // answer: "button", "text", "file" or "cancel", and its value
  std::string answer_kind, text;
  int button = 0;
};

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The events of a script; a line that is not understood throws
// ScriptError with "NAME:LINE: what is wrong".
std::vector<ScriptEvent> parse_script(const std::string& text, const std::string& name);
// Reads and parses a script file (its size is checked first).
std::vector<ScriptEvent> load_script(const std::string& path);

// The script of this run (replaces any earlier one).
void set_script(std::vector<ScriptEvent> events);
bool script_active();
// Delivers the events stamped with this tick, in file order.
void deliver_script_events(uint64_t tick);
// A key, a character or the closing is still to come.
bool script_keys_left();

// The answer of the next dialog: false when the script has none.
struct DialogAnswer {
  std::string kind;  // "button", "text", "file", "cancel"
  int button = 0;
  std::string text;  // UTF-8
};
bool take_dialog_answer(DialogAnswer& out);

// Recording: every input message of the window from now on is written to
// the file, stamped with its tick. False when the file cannot be made.
bool start_recording(const std::string& path);
void stop_recording();
void record_input(const platform::InputEvent& event);
// A click on a control and an answer to a dialog, for the recording.
void record_click_window(int entry);
void record_select(int entry, int index);
// A trackbar moved by the user (its value as the table keeps it, 0 ... 100)
// and a scroll-bar action.
void record_slide(int entry, int value);
void record_scroll(int entry, int action, int thumb);
void record_answer(const DialogAnswer& answer);
// Edit fields: the focus put into one, and a field's caret and selection
// or its text where the keys recorded do not tell them.
void record_focus(int entry);
void record_caret(int entry, int anchor, int caret);
void record_field_text(int entry, const std::string& utf8);
bool recording();

// The virtual-key code of a key name ("enter", "vk_enter", "a", "num5");
// -1 when there is no such name.
int key_of_name(const std::string& name);

}  // namespace zk::ui
