// The display subsystem's entries in the subsystem table: the main window
// and the painting of the scene, from start-up to the teardown.
#pragma once

namespace zk::display {

// Start-up: wires painting into the main window and into map variable 0.
void open();
// After compiling: makes the main window; a platform that cannot ends the
// process with the window exit code.
void start();
// Before the timer starts: the first picture.
void prepare();
// Every tick: counts the display countdown down and repaints at 0.
void tick();
// Every pass of the message pump: a full-screen toggle asked for by
// Alt+Enter.
void pump();
// The repaint of the run loop and of the elements: the scene when the
// display is open, else only the countdown starts again.
void repaint();
// The teardown: the main window is closed (with the screenshot asked for).
void teardown();
// The language switch re-translated the program's title.
void title_translated();
// Back to a fresh process: no main window, default window state, an empty
// scene, painting not wired.
void reset();

}  // namespace zk::display
