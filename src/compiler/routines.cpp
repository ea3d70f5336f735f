#include "compiler/routines.h"

#include <unordered_map>

#include "frame/subsystems.h"

namespace zk {

namespace {

uint64_t key(int32_t code, Kind kind) {
  return (uint64_t(uint32_t(code)) << 8) | uint64_t(kind);
}

const std::unordered_map<uint64_t, void*>& routine_map() {
  static const std::unordered_map<uint64_t, void*> map = [] {
    std::unordered_map<uint64_t, void*> m;
    for (const Subsystem& s : subsystems()) {
      for (RoutineTable family : s.routines) {
        for (const RoutineEntry& e : family()) {
          if (e.command) m.emplace(key(e.code, Kind::Command), e.routine_for(Kind::Command));
          if (e.value_kind != Kind::None) m.emplace(key(e.code, e.value_kind), e.routine_for(e.value_kind));
        }
      }
    }
    return m;
  }();
  return map;
}

}  // namespace

void* RoutineEntry::routine_for(Kind kind) const {
  if (kind == Kind::Command) return command ? routine_ptr(command) : nullptr;
  if (kind != value_kind || kind == Kind::None) return nullptr;
  switch (kind) {
    case Kind::Number: return routine_ptr(value.num);
    case Kind::Flag: return routine_ptr(value.flag);
    default: return routine_ptr(value.hold);
  }
}

void* find_routine(int32_t code, Kind kind) {
  const auto& m = routine_map();
  auto it = m.find(key(code, kind));
  return it == m.end() ? nullptr : it->second;
}

}  // namespace zk
