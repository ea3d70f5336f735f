// A peephole pass after the operand fusion: the one-operand number
// functions (sin, sqrt, abs, ...) over a single item (a constant, a number
// variable, a number list element) or over one of the interpreter's own
// routines, and `mod`, `pow` and the bit operations (`bit_and`, `bit_not`,
// ...), become the interpreter's own routines that read such operands in
// place. The operand items stay where they are, so
// every skip distance keeps its meaning, and each result is computed by the
// same steps as the element's routine. The operand fusion also asks here
// for the assignments that run an arithmetic operator over operands of any
// kind in place.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "interp/exec.h"

namespace zk {

void fuse_functions(std::vector<ExecItem>& items);

// The assignments to a number variable or list element (global, local,
// global list, local list) that run the own add, sub, mul or div routine
// over any operands (of more operands, of two) in place; of more operands
// the first of which is a single item (constant, global, local, global
// list element, local list element), read in place.
struct AssignOperators {
  void* nary[4][4];
  void* binary[4][4];
  void* nary_leaf[4][4][5];
};
const AssignOperators& assign_operator_routines();

// Every routine of the pass with a name saying what it does ("fused sin
// (global)", "fused mod (global, const)", "assign global = add (number)").
std::vector<std::pair<void*, std::string>> fused_function_names();

}  // namespace zk
