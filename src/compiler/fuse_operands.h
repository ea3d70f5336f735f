// A peephole pass over the compiled exec array: a two-operand arithmetic
// or comparison whose operands are both single items (a constant, a global
// or a local number) gets a routine that reads them in place. The operand
// items stay where they are, so every skip distance keeps its meaning.
#pragma once

#include <vector>

#include "interp/exec.h"

namespace zk {

void fuse_operands(std::vector<ExecItem>& items);

}  // namespace zk
