// `run_program` and `run_program_wait`: the command text is started as a
// program; a "cd" or drive change that is no program changes the current
// folder instead, and anything else runs through the shell.
#include <span>
#include <string>
#include <vector>

#include "compiler/routines.h"
#include "platform/codepage.h"
#include "platform/win_paths.h"
#include "system/command_line.h"
#include "system/console.h"
#include "system/files.h"
#include "system/programs.h"
#include "values/text.h"
#include "values/text_state.h"
#include "values/text_operands.h"

namespace zk {

namespace {

std::string utf8_of(std::string_view bytes) { return platform::to_utf8(bytes, text_state().code_page); }

void set_file_error() { files::set_error(); }

// A program named by a Windows path ("C:\\Games\\x", "..\\tool") is looked
// up through the drives; a bare name is searched on PATH.
std::string program_path(const std::string& word) {
  if (word.find('\\') == std::string::npos && !(word.size() >= 2 && word[1] == ':')) return word;
  return platform::linux_path(word).value_or(word);
}

// "cd" in either case followed by a blank, a full stop or a backslash.
bool is_cd(const Text& t) {
  if (t.length() <= 2) return false;
  const uint8_t c = t.char_at(0), d = t.char_at(1), sep = t.char_at(2);
  return (c == 'c' || c == 'C') && (d == 'd' || d == 'D') &&
         (sep == '\t' || sep == ' ' || sep == '.' || sep == '\\');
}

// A drive or folder change; 0 when it worked, 1 (and the file error flag)
// when not.
long double change_folder(const Text& t) {
  Text folder = t;
  if (t.length() != 2) {
    folder.remove(0, 2);
    folder.trim_left();
    folder.trim_right();
  }
  if (platform::set_current_folder(utf8_of(folder.view()))) return 0;
  set_file_error();
  return 1;
}

long double run(const Text& command, bool wait) {
  Text t = command;
  t.trim_left();
  if (t.empty()) return 0;
  const bool drive = t.length() == 2 && t.char_at(1) == ':';
  std::optional<int> r;
  // No program can change the runtime's own folder, so a "cd" is never
  // started as one even where a program of that name exists.
  if (!is_cd(t) && !drive) {
    std::vector<std::string> words = command_words(t.view());
    for (std::string& w : words) w = utf8_of(w);
    if (!words.empty()) {
      words[0] = program_path(words[0]);
      r = start_program(words, wait);
    }
  }
  if (!r && (drive || is_cd(t))) return change_folder(t);
  if (!r) r = start_shell_command(utf8_of(t.view()), wait);
  retitle_console();
  if (!r) {
    set_file_error();
    return 1;
  }
  return wait ? static_cast<long double>(static_cast<uint32_t>(*r)) : 0;
}

void run_program_routine() { (void)run(values::run_text(), false); }
void run_program_wait_routine() { (void)run(values::run_text(), true); }
long double run_program_wait_number() { return run(values::run_text(), true); }

using namespace routines;

const RoutineEntry kPrograms[] = {
    command(code::run_program, run_program_routine),
    command(code::run_program_wait, run_program_wait_routine),
    number(code::run_program_wait, run_program_wait_number),
};

}  // namespace

std::span<const RoutineEntry> program_routines() { return kPrograms; }

}  // namespace zk
