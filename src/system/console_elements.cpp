// The console elements: console mode, writing to the output and error
// streams and reading one input. Outside console mode output is dropped
// and input is the empty text.
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "compiler/routines.h"
#include "platform/codepage.h"
#include "system/console.h"
#include "values/text.h"
#include "values/text_state.h"
#include "values/text_operands.h"

namespace zk {

namespace {

using interp::run_hold;

void console_routine() { toggle_console(); }
bool console_flag() { return console_mode(); }

// The operand is fetched before the mode is tested, so it is evaluated even when the text is then
// dropped. A partial write goes on from `done`, an interrupted one is retried, and another failure
// silently drops the rest.
void write_stream(int fd) {
  Text t;
  run_hold(&t);
  if (!console_mode()) return;
  const std::string utf8 = platform::to_utf8(t.view(), text_state().code_page);
  size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t n = ::write(fd, utf8.data() + done, utf8.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

void console_out() { write_stream(STDOUT_FILENO); }
void console_err() { write_stream(STDERR_FILENO); }

void console_in(void* holder) {
  Text& r = values::text_result(holder);
  // Cleared first, so each early return below leaves the empty text as the result.
  r.clear();
  if (!console_mode()) return;
  const std::string line = read_input_line();
  if (line.empty()) return;
  const std::string bytes = platform::from_utf8(line, text_state().code_page);
  // Drops the whole run of line break bytes at the end: "ab\r\n" gives "ab". An empty typed line
  // therefore gives the same empty text as the end of the input.
  size_t len = bytes.size();
  while (len > 0 && (bytes[len - 1] == '\r' || bytes[len - 1] == '\n')) --len;
  r = Text(std::string_view(bytes).substr(0, len));
}

using namespace routines;

// code::console stands here twice: as a command it toggles the mode, as a flag it reads it.
const RoutineEntry kConsole[] = {
    command(code::console, console_routine),
    flag(code::console, console_flag),
    command(code::console_out, console_out),
    text(code::console_in, console_in),
    command(code::console_err, console_err),
};

}  // namespace

std::span<const RoutineEntry> console_routines() { return kConsole; }

}  // namespace zk
