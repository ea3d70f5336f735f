// Console mode: the program's text console is the process's own terminal
// (its standard streams). Texts pass between the program's code page and
// the terminal's UTF-8.
#pragma once

#include <string>

#include "values/text.h"

namespace zk {

// What console mode needs of the main window. Hiding and showing go to
// the platform's main window when it exists, and there is no caption,
// until the display opens and installs its own.
void hide_platform_main_window();
void show_platform_main_window();  // shows it with the focus
struct ConsoleWindowHooks {
  void (*hide)() = hide_platform_main_window;  // hide the main window when it is visible
  void (*show_and_focus)() = show_platform_main_window;
  Text (*caption)() = [] { return Text(); };   // the main window's caption
};
ConsoleWindowHooks& console_window_hooks();

bool console_mode();
// Switches console mode over: on hides the main window and titles the
// terminal after it; off shows the window again.
void toggle_console();
// The main window's caption changed (sets the terminal's title in console
// mode).
void console_caption_changed(const Text& caption);
// Sets the terminal's title to the main window's caption in console mode.
void retitle_console();
// One line of the standard input with its line break, however its bytes
// arrive, at most 8191 bytes; what was read beyond it waits for the next
// call. Empty at the end of the input.
std::string read_input_line();
// End of the run: console mode is off again.
void free_console();
// Back to a fresh process: console mode off, the window hooks as at start.
void reset_console();

}  // namespace zk
