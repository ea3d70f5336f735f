// The exec routines of the element families, by function code and result
// kind. Each family lists its routines in a table of its own; the compiler
// looks them up once while compiling, never at run time.
#pragma once

#include <cstdint>
#include <span>

#include "compiler/element_table.h"
#include "interp/exec.h"

namespace zk {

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
std::span<const RoutineEntry> return_code_routines();

}  // namespace zk
