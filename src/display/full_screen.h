// Full screen: entering and leaving it, the mode the program asked for and
// the one in force, Alt+Enter, and what happens when the user switches to
// another application and back. The display's real mode is never changed:
// the main window covers the screen without a frame and shows the scene as
// the chosen mode would (its client area has the mode's size, zoomed in
// steps of 1/4), stretched over the screen by the platform window.
#pragma once

#include <vector>

#include "display/display_modes.h"

namespace zk::display {

struct FullScreenState {
  bool was_maximised = false;   // the window was maximised when full screen began
  DisplayMode requested;        // the last display_mode request (0: any)
  DisplayMode applied;          // the mode in force; set again on re-activation
  std::vector<DisplayMode> modes;
  bool modes_built = false;
  bool toggle_pending = false;  // Alt+Enter, acted on at the next pump pass
};
FullScreenState& full_screen_state();

// The mode list, built on first use from the screen's size.
const std::vector<DisplayMode>& display_modes();

// Enters full screen with a request (leaving it first when it is on); when
// no mode can be shown the window stays (or returns to) windowed.
void enter_full_screen(DisplayMode request);
// Leaves full screen and gives the window its windowed place back.
void leave_full_screen();
// Enters with the stored request, or leaves; nothing when already so.
void set_full_screen(bool on);
void toggle_full_screen();

// The display_mode command: stores the request and enters full screen with
// it, unless full screen is on with exactly that request already.
void request_display_mode(DisplayMode request);
// The display_mode text: one "W*H/D" line per mode, "<" on the line of the
// screen's present mode, lines ending in CR LF.
std::string display_mode_lines();

// Alt+Enter (from the keyboard filter): toggles at the next pump pass, out
// of the window's own event handling.
void request_full_screen_toggle();

// The user switched to another application (false) or back (true): a
// full-screen window is minimised, and shown full screen again.
void full_screen_activated(bool active);
// Shows a full-screen window over the screen again in the mode in force
// (after it was minimised); false when it is not full screen.
bool show_full_screen_again();

void reset_full_screen();

}  // namespace zk::display
