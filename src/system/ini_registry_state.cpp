/*
 * Holds the one shared state of the INI and registry elements and fills in its defaults from the
 * program's name and the current folder. Preparing reads the startup texts and the text code page,
 * so those must be set up first.
 */
#include "system/ini_registry_state.h"

#include "frame/run_loop.h"
#include "frame/startup.h"
#include "platform/codepage.h"
#include "platform/win_paths.h"
#include "system/files.h"
#include "values/text_state.h"

namespace zk {

IniRegistryState& ini_registry_state() {
  static IniRegistryState s;
  return s;
}

// "C:\Apps\MYTOOL.v2.EXE" gives "Mytool.v2". A name whose only full stop comes first, such as
// ".tool", stays whole instead of becoming empty. Only a first letter from a to z is raised.
Text program_name_of(std::string_view file_path) {
  const size_t slash = file_path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? file_path : file_path.substr(slash + 1);
  // Files on this system need not have an extension, so the extension is
  // what follows the last full stop rather than a fixed four characters.
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  Text t(std::string_view(platform::from_utf8(name, text_state().code_page)));
  t.to_lower();
  const uint8_t first = t.char_at(0);
  if (first >= 'a' && first <= 'z') t.set_char(0, char(first - 'a' + 'A'));
  return t;
}

void prepare_ini_registry_state() {
  IniRegistryState& s = ini_registry_state();
  // Comes first because the INI path and the registry key are built from it.
  s.program_name = program_name_of(startup_texts().exe_path);
  s.ini_file = files::program_name(platform::current_folder());
  // A folder such as "C:\" already ends in a backslash.
  if (s.ini_file.last_char() != '\\') s.ini_file.append_char('\\');
  s.ini_file.append(s.program_name);
  s.ini_file.append_chars(".ini");
  s.ini_section = Text("Main");
  s.ini_key = Text("Config");
  s.reg_root = 1;
  s.reg_key = concat(Text("Software\\"), s.program_name);
  s.reg_value = Text("Config");
}

void reset_ini_registry_state() { ini_registry_state() = IniRegistryState{}; }

// Works on a copy, so the caller's text keeps what follows a zero byte. A name that cannot be
// converted gives an empty path.
std::string host_path(const Text& name) {
  Text n = name;
  n.cut_at_zero();
  return files::host_path(n).value_or(std::string());
}

}  // namespace zk
