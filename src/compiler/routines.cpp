#include "compiler/routines.h"

#include <algorithm>
#include <vector>

#include "frame/subsystems.h"

namespace zk {

namespace {

// Every registered routine, grouped by code in a counting pass: the rows of
// code c are rows[start[c]] .. rows[start[c + 1] - 1], in the order the
// families register them, so the first registration of a code and kind is
// the one found. Codes outside 0 .. kMaxIndexed (none today) are kept in a
// list of their own. Built on the first lookup without a hash per entry.
struct Row {
  int32_t code;
  Kind kind;
  void* routine;
};

constexpr int32_t kMaxIndexed = 0xFFFF;

struct RoutineIndex {
  std::vector<uint32_t> start;
  std::vector<Row> rows;
  std::vector<Row> others;
};

template <typename F>
void each_registration(F&& f) {
  for (const Subsystem& s : subsystems()) {
    for (RoutineTable family : s.routines) {
      for (const RoutineEntry& e : family()) {
        if (e.command) f(e.code, Kind::Command, e.routine_for(Kind::Command));
        if (e.value_kind != Kind::None) f(e.code, e.value_kind, e.routine_for(e.value_kind));
      }
    }
  }
}

bool indexed(int32_t code) { return code >= 0 && code <= kMaxIndexed; }

const RoutineIndex& routine_index() {
  static const RoutineIndex index = [] {
    RoutineIndex x;
    int32_t top = -1;
    size_t count = 0;
    each_registration([&](int32_t code, Kind, void*) {
      if (!indexed(code)) return;
      top = std::max(top, code);
      ++count;
    });
    x.start.assign(size_t(top) + 2, 0);
    each_registration([&](int32_t code, Kind, void*) {
      if (indexed(code)) ++x.start[size_t(code) + 1];
    });
    for (size_t c = 1; c < x.start.size(); ++c) x.start[c] += x.start[c - 1];
    x.rows.resize(count);
    std::vector<uint32_t> next(x.start.begin(), x.start.end() - 1);
    each_registration([&](int32_t code, Kind kind, void* routine) {
      if (indexed(code)) {
        x.rows[next[size_t(code)]++] = Row{code, kind, routine};
      } else {
        x.others.push_back(Row{code, kind, routine});
      }
    });
    return x;
  }();
  return index;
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
  const RoutineIndex& x = routine_index();
  if (indexed(code)) {
    if (size_t(code) + 1 >= x.start.size()) return nullptr;
    for (uint32_t i = x.start[size_t(code)]; i < x.start[size_t(code) + 1]; ++i)
      if (x.rows[i].kind == kind) return x.rows[i].routine;
    return nullptr;
  }
  for (const Row& r : x.others)
    if (r.code == code && r.kind == kind) return r.routine;
  return nullptr;
}

}  // namespace zk
