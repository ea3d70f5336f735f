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

// What a fused routine does, for passes that run such items some other
// way. Leaves (a, b): 0 constant, 1 global, 2 local, 3 global list element,
// 4 local list element. Destinations of assignments: 0 global, 1 local,
// 2 global list element, 3 local list element; of index settings: 0 a
// global list, 1 a local list. Operators: 0 add, 1 sub, 2 mul, 3 div;
// comparisons: 0 equal, 1 not_equal, 2 greater_equal, 3 less_equal,
// 4 greater, 5 less.
struct FusedShape {
  enum Form { None, AssignLeaf, AssignBinop, SetIndex, Compare };
  Form form = None;
  int dest = -1;
  int op = -1;
  int a = -1;
  int b = -1;
};
// The shape of a fused comparison, assignment or index setting (form None
// for any other routine). It searches the tables: for a few items only.
FusedShape fused_shape(const void* routine);

// A call whose frame is one number parameter and number variables
// (interp/number_calls.h) gets the routine of that shape, over its
// parameter's operand read in place when that is a single item or a fused
// operator. Runs once the operands are fused and the call's body is known.
void choose_number_call(std::vector<ExecItem>& items, size_t call);

// Every fused routine with a name saying what it does ("fused add (global,
// const)", "assign local = mul (const, local_list)", ...), for listings.
std::vector<std::pair<void*, std::string>> fused_routine_names();

}  // namespace zk
