// The command line elements: the whole command line, its words, and the
// path of the program's own file.
#include <span>
#include <string>

#include "compiler/routines.h"
#include "frame/startup.h"
#include "platform/codepage.h"
#include "platform/win_paths.h"
#include "system/command_line.h"
#include "values/text.h"
#include "values/text_state.h"
#include "values/text_operands.h"

namespace zk {

namespace {

Text program_text(const std::string& utf8) {
  return Text(std::string_view(platform::from_utf8(utf8, text_state().code_page)));
}

void command_line_routine(void* holder) { values::text_result(holder) = program_text(startup_texts().command_line); }

void command_param_routine(void* holder) {
  const int32_t n = interp::to_int_operand(interp::run_num());
  const Text line = program_text(startup_texts().command_line);
  values::text_result(holder) = Text(std::string_view(command_word(line.view(), n)));
}

void program_file_routine(void* holder) {
  // A file that no drive holds keeps its own path.
  const std::string& exe = startup_texts().exe_path;
  Text t = program_text(platform::windows_path(exe).value_or(exe));
  values::text_result(holder) = t.length() > 260 ? t.left(260) : t;
}

using namespace routines;

const RoutineEntry kCommandLine[] = {
    text(code::command_line, command_line_routine),
    text(code::command_param, command_param_routine),
    text(code::program_file, program_file_routine),
};

}  // namespace

std::span<const RoutineEntry> command_line_routines() { return kCommandLine; }

}  // namespace zk
