#include "compiler/routines.h"

#include <unordered_map>

namespace zk {

namespace {

uint64_t key(int32_t code, Kind kind) {
  return (uint64_t(uint32_t(code)) << 8) | uint64_t(kind);
}

const std::unordered_map<uint64_t, void*>& routine_map() {
  static const std::unordered_map<uint64_t, void*> map = [] {
    std::unordered_map<uint64_t, void*> m;
    for (auto family : {number_routines, logic_routines, text_routines, return_code_routines,
                        console_routines, command_line_routines, program_routines,
                        ini_routines, registry_routines, time_routines, language_routines,
                        file_routines, folder_routines,
                        main_window_routines, picture_routines, map_routines,
                        background_op_routines, drawing_routines}) {
      for (const RoutineEntry& e : family()) m.emplace(key(e.code, e.kind), e.routine);
    }
    return m;
  }();
  return map;
}

}  // namespace

void* find_routine(int32_t code, Kind kind) {
  const auto& m = routine_map();
  auto it = m.find(key(code, kind));
  return it == m.end() ? nullptr : it->second;
}

}  // namespace zk
