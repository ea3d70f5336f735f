// The calls of a frame of number parameters and number variables (the
// frame's shape: number_calls.h).
#include "interp/number_calls.h"

namespace zk::interp {

long double call_number_one(const ExecItem* self) {
  const ExecItem* next;
  run_one_number_frame(self, exec_num(self + 3, next));
  Store<double>& s = stores().numbers;
  const double v = s.get(s.length() - self->op2);
  s.pop(self[1].op1 + 1);
  return v;
}

void call_command_one(const ExecItem* self) {
  const ExecItem* next;
  run_one_number_frame(self, exec_num(self + 3, next));
  stores().numbers.pop(self[1].op1 + 1);
}

namespace {

// The frame of several number parameters given by the caller: each
// parameter's operand runs with the parameters before it pushed, as the
// general call runs them; the copies follow in one step.
[[gnu::always_inline]] inline void run_number_parameters_frame(const ExecItem* self) {
  const ExecItem* const frame = self + 1;
  Store<double>& s = stores().numbers;
  const ExecItem* c = frame + 1;
  int32_t left = frame->op1 + 1;
  // A push of a value has its operand after it; a copy is a single item.
  for (; c->extent > 1; --left) {
    const ExecItem* next;
    const long double v = exec_num(c + 1, next);
    s.push(static_cast<double>(v));
    c = next;
  }
  const int32_t base = s.length();
  double* const f = s.append(left);
  const double* const buf = f - base;
  for (int32_t k = 0; k < left; ++k) {
    // A copy reads the store as it stands with the slots pushed before it.
    const int32_t i = c[k].op1;
    f[k] = (i >= 0 && i < base + k) ? buf[i] : 0.0;
  }
  const int32_t body = self->op1;
  // Every call inside the body leaves the depth count as it found it.
  const int depth = call_depth;
  call_depth = depth - 1;
  if (depth > 0 && body >= 0) run_block_at(g.items.data() + body);
  call_depth = depth;
  if (g.stop & (kStopReturn | kStopBreak)) g.stop &= ~(kStopReturn | kStopBreak);
}

}  // namespace

long double call_number_parameters(const ExecItem* self) {
  run_number_parameters_frame(self);
  Store<double>& s = stores().numbers;
  const double v = s.get(s.length() - self->op2);
  s.pop(self[1].op1 + 1);
  return v;
}

void call_command_parameters(const ExecItem* self) {
  run_number_parameters_frame(self);
  stores().numbers.pop(self[1].op1 + 1);
}

int32_t number_parameters(const std::vector<ExecItem>& items, size_t call) {
  const VariableRoutines* num = variable_routines(Kind::Number);
  const size_t n = items.size();
  if (call >= n) return 0;
  const ExecItem& it = items[call];
  if (it.routine.own_cmd != call_command_plain && it.routine.raw != num->call_value_plain) return 0;
  const size_t frame = call + 1;
  if (frame + 1 >= n || items[frame].routine.own_cmd != frame_block || items[frame].op1 < 0) return 0;
  const int64_t count = int64_t(items[frame].op1) + 1;
  int32_t values = 0;
  size_t c = frame + 1;
  for (int64_t k = 0; k < count; ++k) {
    if (c >= n) return 0;
    const ExecItem& p = items[c];
    if (p.routine.own_cmd == num->push_value && p.extent >= 2 && values == k) {
      ++values;
    } else if (p.routine.own_cmd != num->push_copy || p.extent != 1) {
      return 0;  // a copy before a value, or not a number
    }
    c += size_t(p.extent);
  }
  if (values == 0 || int64_t(c) != int64_t(frame) + items[frame].extent || c + 1 >= n) return 0;
  const ExecItem& release = items[c];
  const ExecItem& pop = items[c + 1];
  const bool ok = release.routine.own_cmd == frame_block && release.op1 == 0 && release.extent == 2 &&
                  pop.routine.own_cmd == num->pop && int64_t(pop.op1) == count;
  return ok ? values : 0;
}

std::vector<std::pair<void*, std::string>> number_call_routine_names() {
  return {
      {routine_ptr(call_number_one), "call_value (number) (one number parameter)"},
      {routine_ptr(call_command_one), "call_command (one number parameter)"},
      {routine_ptr(call_number_parameters), "call_value (number) (number parameters)"},
      {routine_ptr(call_command_parameters), "call_command (number parameters)"},
  };
}

}  // namespace zk::interp
