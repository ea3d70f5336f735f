// Where a program keeps its settings: the current INI file, section and
// key, and the current registry root, key and value name. The defaults are
// named after the program, so a program that sets nothing still has a
// place of its own; they are made when the run starts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "values/text.h"

namespace zk {

struct IniRegistryState {
  Text program_name;
  Text ini_file;
  Text ini_section;
  Text ini_key;
  int32_t reg_root = 1;
  Text reg_key;
  Text reg_value;
};
IniRegistryState& ini_registry_state();

// The program's name from the path of its file: the file name without its
// folder and its extension, in lower case with the first letter upper-case.
Text program_name_of(std::string_view file_path);

// Makes the defaults from the program's file and the current folder.
void prepare_ini_registry_state();
// Back to a fresh process: no settings place yet.
void reset_ini_registry_state();

// A file name as the program gives it (Windows form), as a path of this
// system; empty when no drive holds it.
std::string host_path(const Text& name);

}  // namespace zk
