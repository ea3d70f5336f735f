// The runtime's start-up: the fixed order in which it prepares its
// environment (OS version, code page, language, memory, colour and numeric
// tables), finds and checks the program image, loads and compiles it and
// runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/system_info.h"

namespace zk {

// What start-up records about the process.
struct ProcessInfo {
  platform::OsVersion os;
  int system_code_page = 1252;
  bool has_disk_free_space_64 = false;
  int tick_interval = 60;  // ms of the program timer
};
ProcessInfo& process_info();

// The start-up texts: the program's own executable file (the image file
// when the image was named on the command line) and its command line as the
// program sees it.
struct StartupTexts {
  std::string exe_path;
  std::vector<std::string> arguments;  // arguments[0] names the program
  std::string command_line;            // the arguments joined, quoted where needed
};
StartupTexts& startup_texts();

// Joins arguments into one command line, quoting those with blanks or
// quotes the way the program's command-line parsing expects.
std::string join_command_line(const std::vector<std::string>& arguments);

// The system character set of an ANSI code page.
int system_charset_of(int code_page);

// The inputs of the language choice.
struct LanguageInputs {
  int system_code_page = 1252;
  uint32_t setting = 0;           // the per-machine "Language" value, 0 when none
  uint32_t user_language_id = 0;  // the user's default language id
};
// What the system and the settings store give.
LanguageInputs language_inputs_of_system();

// Steps 2 to 4 over the given inputs: system character set, the English
// row's code page, the language id and its selection. Returns the selected
// row. Repeatable: the English row is first put back to 1252/0.
int start_language(const LanguageInputs& in);

struct StartOptions {
  bool virtual_time = false;  // the run's clock advances only by ticks
  bool dump = false;          // print the globals to stdout after the run
  bool dump_exact = false;    // numbers in the dump also as exact hexadecimal bits
  uint64_t quit_at_tick = 0;  // scripted closing of the window (0: never)
  // Print the compiled exec array after compiling and end instead of
  // running (exit 0).
  bool list_exec = false;
  // The random generator's first seed; without one it comes from the local
  // time, or under the virtual clock from a fixed moment (the first of the
  // month at 00:00:00.000) so that every run draws the same numbers.
  std::optional<uint32_t> random_seed;
};

// Finds the image at step 17; it may throw DamagedImage, ImageFileError or a
// source error, and sets the start-up texts' exe path and arguments.
using ImageFinder = std::function<std::vector<uint8_t>()>;

// Runs the whole start-up sequence and the program; ends the process with
// the program's return code or a fatal exit code.
[[noreturn]] void run_startup(const ImageFinder& find_image, const StartOptions& options);

}  // namespace zk
