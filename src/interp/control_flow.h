// Exec routines of blocks and control flow.
#pragma once

#include "interp/exec.h"

namespace zk::interp {

void block_single();    // header of a block of one command
void block_several();   // header of a block of op1 + 1 commands
void do_nothing();      // an empty block, a missing command slot
void if_routine();
void while_routine();
void repeat_routine();
void break_routine();
void return_routine();
void wait_tick_routine();  // `wait` without a value: one tick
void wait_routine();       // `wait` with a number of seconds
void case_number_routine();
void case_flag_routine();
// The case routine over texts or objects of kind k (compiler/element_table.h).
void* case_object_routine(int kind);

long double number_constant();  // the double in op1/op2
bool flag_true();
bool flag_false();

}  // namespace zk::interp
