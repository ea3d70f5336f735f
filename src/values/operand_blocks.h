// Helpers for routines whose operands form an expression block: the header
// item's op1 is the number of operands - 1, and every operand's first item
// holds the distance to the end of the block in its skip field.
#pragma once

#include "interp/exec.h"

namespace zk::values {

// Operands after the first.
inline int32_t further_operands() { return interp::self().op1; }

// Skips the operands that follow, from the exec pointer to the block's end.
inline void skip_rest(int32_t remaining) {
  if (remaining > 0) {
    ExecItem* c = interp::g.ep;
    interp::g.ep = c + c->skip;
  }
}

}  // namespace zk::values
