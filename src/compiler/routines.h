// The exec routines of the element families, by function code and result
// kind. Each family lists its routines in a table of its own; the compiler
// looks them up once while compiling, never at run time.
#pragma once

#include <cstdint>
#include <span>

#include "compiler/element_table.h"
#include "interp/exec.h"

namespace zk {

// How the compiler lays out an element (see compiler.cpp, compile_element):
// the routine's item, then its value operand (the first child) when its form
// has one, then one operand per parameter slot in the table's order. For an
// optional value operand op1 is 1 when the operand follows and 0 when not.
// An n-ary element is a block: op1 = operands - 1, every operand's first
// item holding the distance to the end of the block in its skip field.
struct RoutineEntry {
  int32_t code;
  Kind kind;  // the kind compiler that accepts the code with this routine
  void* routine;
};

// The routine of (code, kind), or nullptr when no family provides one.
void* find_routine(int32_t code, Kind kind);

// Every family's table; the list of families is in routines.cpp.
std::span<const RoutineEntry> number_routines();
std::span<const RoutineEntry> logic_routines();
std::span<const RoutineEntry> text_routines();
std::span<const RoutineEntry> return_code_routines();
std::span<const RoutineEntry> console_routines();
std::span<const RoutineEntry> command_line_routines();
std::span<const RoutineEntry> program_routines();
std::span<const RoutineEntry> ini_routines();
std::span<const RoutineEntry> registry_routines();
std::span<const RoutineEntry> time_routines();
std::span<const RoutineEntry> language_routines();
std::span<const RoutineEntry> file_routines();
std::span<const RoutineEntry> folder_routines();
std::span<const RoutineEntry> main_window_routines();
std::span<const RoutineEntry> picture_routines();
std::span<const RoutineEntry> map_routines();
std::span<const RoutineEntry> background_op_routines();
std::span<const RoutineEntry> drawing_routines();

}  // namespace zk
