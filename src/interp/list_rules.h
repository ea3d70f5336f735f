// The rules of list variables, in one place for the variable routines and
// the fused operands of the compiler: where a list's record is, which slot
// an element access reaches, how the index moves on by the step after an
// access, and how a set index or step is brought into the list.
#pragma once

#include <cstdint>

#include "interp/stores.h"

namespace zk::interp::lists {

// A list's record: a global list by its record number (op2), a local list
// by its distance from the end of the list-record store (frame list
// number). Null when it does not exist.
[[gnu::always_inline]] inline ListRecord* global_record(int32_t r) { return stores().lists.slot(r); }
[[gnu::always_inline]] inline ListRecord* local_record(int32_t m) {
  auto& ls = stores().lists;
  return ls.slot(ls.length() - m);
}

// The slot an element access reaches: the list's first slot offset by its
// current index (no record: the first slot).
[[gnu::always_inline]] inline int32_t element_slot(int32_t first, const ListRecord* rec) {
  return first + (rec ? rec->index : 0);
}

// An index wrapped into a list of `size` elements (0 for an empty size).
inline int32_t wrap_index(int64_t i, int32_t size) {
  if (size <= 0) return 0;
  int64_t r = i % size;
  if (r < 0) r += size;
  return int32_t(r);
}

// After an element access the index moves on by the step, wrapped.
[[gnu::always_inline]] inline void step(ListRecord* rec) {
  if (rec && rec->step != 0) rec->index = wrap_index(int64_t(rec->index) + rec->step, rec->size);
}

// Setting the index wraps it into the list; most indices are already
// inside it, and need no division.
[[gnu::always_inline]] inline void set_index(ListRecord& r, int32_t v) {
  r.index = uint32_t(v) < uint32_t(r.size) ? v : wrap_index(v, r.size);
}

// Setting the step keeps its sign: it ends in -(size - 1) .. size - 1.
inline void set_step(ListRecord& r, int32_t v) {
  r.step = r.size > 0 ? int32_t(int64_t(v) % r.size) : 0;
}

}  // namespace zk::interp::lists
