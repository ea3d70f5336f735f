// Exec routines of blocks and control flow.
#pragma once

#include "interp/exec.h"

namespace zk::interp {

// These are the interpreter's own routines (see exec.h): each takes its
// item, and the compiler sets the item's extent.
void block_single(const ExecItem* self);    // header of a block of one command
void block_several(const ExecItem* self);   // header of a block of op1 + 1 commands
void do_nothing(const ExecItem* self);      // an empty block, a missing command slot
// A block of op1 + 1 commands none of which can set a stop flag (no calls,
// break, return, waits, loops, or elements that reach the window): the stop
// flags are tested once, before the first.
void block_plain(const ExecItem* self);
void if_routine(const ExecItem* self);
void while_routine(const ExecItem* self);
void repeat_routine(const ExecItem* self);
// Loops whose condition, count and body are all plain in that sense.
void while_plain(const ExecItem* self);
void repeat_plain(const ExecItem* self);
// The rounds of a plain loop from a given state of its loop service, for
// loops that run their rounds some other way until they can no longer: the
// rounds of `while` from its next condition, those of `repeat` from round
// `from` (b: the body's header).
void while_plain_rounds(const ExecItem* self, LoopWatch& w, int countdown);
void repeat_plain_rounds(const ExecItem* b, int64_t from, int64_t rounds, LoopWatch& w, int countdown);
// The timer check of a plain loop once its countdown has run out: the new
// countdown, or 0 when a stop flag is set (the loop then ends as the
// general loop ends at its next round).
int plain_service(int countdown, LoopWatch& w);
void break_routine(const ExecItem* self);
void return_routine(const ExecItem* self);
void wait_tick_routine(const ExecItem* self);  // `wait` without a value: one tick
void wait_routine(const ExecItem* self);       // `wait` with a number of seconds
void case_number_routine(const ExecItem* self);
void case_flag_routine(const ExecItem* self);
// The case routine over texts or objects of kind k (compiler/element_table.h).
void* case_object_routine(int kind);

// Runs the block whose header is b (then and else blocks, function
// bodies): a block of one command runs in place, a call fewer.
[[gnu::always_inline]] inline void run_block_at(const ExecItem* b) {
  if (b->routine.own_cmd == block_single) {
    spend_budget();
    if (!g.stop) exec_cmd(b + 1);
  } else {
    exec_cmd(b);
  }
}

long double number_constant(const ExecItem* self);  // the double in op1/op2
bool flag_true(const ExecItem* self);
bool flag_false(const ExecItem* self);

}  // namespace zk::interp
