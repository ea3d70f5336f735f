// The event source of the program thread: the program timer, the quit
// request and (with a window backend) window messages. The run loop asks
// it for one event at a time; window messages are dispatched inside take().
#pragma once

#include <cstdint>
#include <memory>

namespace zk::platform {

enum class Event {
  None,   // nothing waiting (only when not blocking)
  Timer,  // one program-timer message: one tick
  Quit,   // the application's quit message (window closed, SIGINT/SIGTERM/SIGHUP)
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual void start_timer() = 0;
  virtual void stop_timer() = 0;
  // Takes the next event; with block, sleeps until one arrives.
  virtual Event take(bool block) = 0;
  // True when a program-timer message is waiting (the loop service's peek).
  virtual bool timer_pending() = 0;
  // Asks for the quit message (closing the window, a signal).
  virtual void post_quit() = 0;
};

// The nominal rate of the program timer.
inline constexpr double kTicksPerSecond = 18.20648;

// Without a window: a real timer at the nominal rate, or the virtual clock
// of deterministic runs, in which waiting costs no real time and a busy
// loop sees one tick each time it looks for one.
std::unique_ptr<EventLoop> make_headless_event_loop(bool virtual_time);

// SIGINT, SIGTERM and SIGHUP post the quit message to every headless event
// loop; SIGPIPE is ignored, so writes to a closed pipe simply fail.
void install_quit_signals();

// What every quit-signal handler does besides posting the quit message: a
// program that has not ended kQuitGraceSeconds after the first signal (one
// that never looks at its messages, or goes on after its window closed), or
// a second signal, ends the process at once with 128 + the first signal's
// number, as the signal itself would. Async-signal-safe.
inline constexpr unsigned kQuitGraceSeconds = 5;
void quit_signal_arrived(int signal_number);

}  // namespace zk::platform
