// The comparison of shared objects by identity: every operand is the very
// same object as the first; one operand: it is the kind's shared empty
// object. Used by the equality elements of pictures, maps, background
// pictures, sprites, sounds and music.
#pragma once

#include "interp/exec.h"
#include "pictures/sprite.h"
#include "values/operand_blocks.h"

namespace zk::values {

template <typename H>
auto identity_of(const H& h) {
  return h.get();
}
// A sprite holder is a record; its identity is the image set it refers to.
inline auto identity_of(const SpriteRecord& r) { return r.images.get(); }

template <typename H>
bool is_empty_holder(const H& h) {
  return h.is_empty_value();
}
inline bool is_empty_holder(const SpriteRecord& r) { return r.images.is_empty_value(); }

// Each operand starts as the empty value.
template <typename H>
bool same_object_routine() {
  const int32_t n = further_operands();
  H first{};
  interp::run_hold(&first);
  if (n == 0) return is_empty_holder(first);
  for (int32_t i = 0; i < n; ++i) {
    H next{};
    interp::run_hold(&next);
    if (identity_of(first) != identity_of(next)) {
      skip_rest(n - 1 - i);
      return false;
    }
  }
  return true;
}

}  // namespace zk::values
