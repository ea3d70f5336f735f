// The calls of a frame of one number parameter and number variables (the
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

bool has_one_number_parameter(const std::vector<ExecItem>& items, size_t call) {
  const VariableRoutines* num = variable_routines(Kind::Number);
  const size_t n = items.size();
  if (call >= n) return false;
  const ExecItem& it = items[call];
  if (it.routine.own_cmd != call_command_plain && it.routine.raw != num->call_value_plain) return false;
  const size_t frame = call + 1;
  if (frame + 1 >= n || items[frame].routine.own_cmd != frame_block) return false;
  const int32_t copies = items[frame].op1;
  const ExecItem& value = items[frame + 1];
  if (copies < 0 || value.routine.own_cmd != num->push_value || value.extent < 2) return false;
  size_t c = frame + 1 + size_t(value.extent);
  for (int32_t k = 0; k < copies; ++k, ++c) {
    if (c >= n || items[c].routine.own_cmd != num->push_copy || items[c].extent != 1) return false;
  }
  if (int64_t(c) != int64_t(frame) + items[frame].extent || c + 1 >= n) return false;
  const ExecItem& release = items[c];
  const ExecItem& pop = items[c + 1];
  return release.routine.own_cmd == frame_block && release.op1 == 0 && release.extent == 2 &&
         pop.routine.own_cmd == num->pop && int64_t(pop.op1) == int64_t(copies) + 1;
}

std::vector<std::pair<void*, std::string>> number_call_routine_names() {
  return {
      {routine_ptr(call_number_one), "call_value (number) (one number parameter)"},
      {routine_ptr(call_command_one), "call_command (one number parameter)"},
  };
}

}  // namespace zk::interp
