// Calls of functions whose frame is one or more number parameters, which
// the caller gives, and number variables that start from their declared
// values (the commonest frame of a number function). The general call of
// a frame of numbers and flags (variables.cpp) runs the frame's items one
// by one; here the shape is known when the program is compiled, so the
// copies are written and the frame released in one step each and the
// body's block runs in place:
//
//   call                     op1 body, op2 result offset (value calls)
//   frame_block              op1 = its items - 1
//   push_value (number)      one per parameter, each followed by its operand
//   push_copy (number)       one per variable, op1 the declared value's store index
//   frame_block              op1 = 0
//   pop (number)             op1 = the pushes of the frame
//
// Everything that can see the frame sees it as the general call leaves
// it: each parameter's operand runs with the parameters before it pushed,
// each copy reads the store as it stands with the slots before it, the
// depth limit, the budget's count of the body's block and the stop flags
// after the body are the same, and the release pops the same count. A
// frame with a parameter left out (a copy before a value), a flag, or a
// value of another kind takes the general call.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "interp/control_flow.h"
#include "interp/exec.h"
#include "interp/stores.h"
#include "interp/variables.h"

namespace zk::interp {

// The number of parameters when the item at `call` is a call of a frame
// of numbers and flags (`call_command_plain` or the number kind's
// `call_value_plain`) whose frame has the shape above with one or more
// `push_value (number)` before the copies; 0 otherwise.
int32_t number_parameters(const std::vector<ExecItem>& items, size_t call);

// The call routines for one parameter whose operand runs through its own
// routine (any operand), and for two or more parameters.
long double call_number_one(const ExecItem* self);
void call_command_one(const ExecItem* self);
long double call_number_parameters(const ExecItem* self);
void call_command_parameters(const ExecItem* self);

// Their names for the exec listing.
std::vector<std::pair<void*, std::string>> number_call_routine_names();

// Writes the frame over the parameter's value, runs the body in place and
// clears the stops it leaves (return, break).
// The parameter arrives as its operand gave it and is stored as a double.
[[gnu::always_inline]] inline void run_one_number_frame(const ExecItem* self, long double parameter) {
  const ExecItem* const frame = self + 1;
  const int32_t copies = frame->op1;
  Store<double>& s = stores().numbers;
  const int32_t base = s.length();
  double* const f = s.append(1 + copies);
  f[0] = static_cast<double>(parameter);
  const double* const buf = f - base;
  const ExecItem* const c = frame + 1 + frame[1].extent;
  for (int32_t k = 0; k < copies; ++k) {
    // A copy reads the store as it stands with the slots pushed before it.
    const int32_t i = c[k].op1;
    f[k + 1] = (i >= 0 && i <= base + k) ? buf[i] : 0.0;
  }
  const int32_t body = self->op1;
  // Every call inside the body leaves the depth count as it found it.
  const int depth = call_depth;
  call_depth = depth - 1;
  if (depth > 0 && body >= 0) run_block_at(g.items.data() + body);
  call_depth = depth;
  if (g.stop & (kStopReturn | kStopBreak)) g.stop &= ~(kStopReturn | kStopBreak);
}

// The same calls with the parameter's operand evaluated in place: Value
// gives it from the operand's first item (a single item or a fused
// operator, whose routine the compiler matched).
template <long double (*Value)(const ExecItem*)>
long double call_number_over(const ExecItem* self) {
  run_one_number_frame(self, Value(self + 3));
  Store<double>& s = stores().numbers;
  const double v = s.get(s.length() - self->op2);
  s.pop(self[1].op1 + 1);
  return v;
}

template <long double (*Value)(const ExecItem*)>
void call_command_over(const ExecItem* self) {
  run_one_number_frame(self, Value(self + 3));
  stores().numbers.pop(self[1].op1 + 1);
}

}  // namespace zk::interp
