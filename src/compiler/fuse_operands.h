// A peephole pass over the compiled exec array: a two-operand arithmetic
// or comparison whose operands are both single items (a constant, a number
// variable or a number list element) gets a routine that reads them in
// place, and so does an assignment to a number variable or list element
// whose value is such an item or such an arithmetic, and the setting of a
// list's index from a single item. The operand items stay
// where they are, so every skip distance keeps its meaning.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "interp/exec.h"

namespace zk {

void fuse_operands(std::vector<ExecItem>& items);

// Every fused routine with a name saying what it does ("fused add (global,
// const)", "assign local = mul (const, local_list)", ...), for listings.
std::vector<std::pair<void*, std::string>> fused_routine_names();

}  // namespace zk
