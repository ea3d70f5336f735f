// Plain loops over fused items: a `while (plain)` whose condition is a
// fused comparison, or a `repeat (plain)`, whose body is made only of fused
// assignments and index settings, is run by one routine. At the start of
// the loop it finds the slots and list records of every operand once, and
// then runs each round's items over them with the same reads, arithmetic,
// stores and list steps, in the same order, as the items themselves. What
// the loop cannot find (a missing list record, a frame slot outside the
// store) sends it down the plain loop's path, item by item.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "interp/exec.h"

namespace zk {

// A plain loop the compiler emitted: its item and its body's header.
struct PlainLoop {
  int32_t loop;
  int32_t body;
};

// Gives the plain loops in `loops` whose items allow it their routine over
// fused items (run after fuse_operands). The loops' op1 and op2 then name
// their operations in a table that lives until the next compile.
void fuse_loops(std::vector<ExecItem>& items, const std::vector<PlainLoop>& loops);

// The loop routines with their names, for listings.
std::vector<std::pair<void*, std::string>> fused_loop_names();

// True for the routines fuse_loops gives.
bool is_fused_loop(const void* routine);

// The comparison a loop's condition makes (0 equal, 1 not_equal,
// 2 greater_equal, 3 less_equal, 4 greater, 5 less), for tests.
bool loop_compare(int cmp, double a, double b);

}  // namespace zk
