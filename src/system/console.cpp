#include "system/console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "frame/run_loop.h"
#include "platform/codepage.h"
#include "platform/window.h"
#include "values/text_state.h"

namespace zk {

namespace {

bool g_mode = false;

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed stream drops the text, unseen by the program
    done += size_t(n);
  }
}

// Only a terminal understands a title; a pipe or file gets none.
void set_title(const Text& caption) {
  if (!::isatty(STDOUT_FILENO)) return;
  std::string t = platform::to_utf8(caption.view(), text_state().code_page);
  for (char& c : t) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  write_all(STDOUT_FILENO, "\033]0;" + t + "\007");
}

}  // namespace

void hide_platform_main_window() {
  if (platform::MainWindow* w = platform::main_window(); w && w->visible()) w->hide();
}

void show_platform_main_window() {
  if (platform::MainWindow* w = platform::main_window()) {
    w->show();
    w->raise_and_activate();
  }
}

namespace {

// The longest input one call gives, as the console's one read of 8191 bytes.
constexpr size_t kInputMax = 8191;

// Bytes read from the standard input beyond the line a call gave.
std::string& pending_input() {
  static std::string bytes;
  return bytes;
}

}  // namespace

// A terminal's line mode gives one typed line per read, a pipe or file
// whatever is there: reading goes on until a line feed, the end of the
// input or kInputMax bytes.
std::string read_input_line() {
  std::string& pending = pending_input();
  for (;;) {
    const size_t lf = pending.find('\n');
    if (lf != std::string::npos || pending.size() >= kInputMax) {
      const size_t take = lf != std::string::npos ? std::min(lf + 1, kInputMax) : kInputMax;
      std::string line = pending.substr(0, take);
      pending.erase(0, take);
      return line;
    }
    char buf[kInputMax];
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, buf, kInputMax - pending.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return std::exchange(pending, std::string());
    pending.append(buf, size_t(n));
  }
}

ConsoleWindowHooks& console_window_hooks() {
  static ConsoleWindowHooks hooks;
  return hooks;
}

bool console_mode() { return g_mode; }

void retitle_console() {
  if (g_mode) set_title(console_window_hooks().caption());
}

void toggle_console() {
  const ConsoleWindowHooks& w = console_window_hooks();
  g_mode = !g_mode;
  if (g_mode) {
    w.hide();
    retitle_console();
  } else {
    w.show_and_focus();
  }
}

void console_caption_changed(const Text& caption) {
  if (g_mode) set_title(caption);
}

void free_console() { g_mode = false; }

void reset_console() {
  g_mode = false;
  pending_input().clear();
  console_window_hooks() = ConsoleWindowHooks{};
}

}  // namespace zk
