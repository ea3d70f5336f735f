// Text operands and results of exec routines: a text routine stores its
// result into the holder its caller made, and a routine takes a text
// operand by running the next item into a holder of its own.
#pragma once

#include "interp/exec.h"
#include "values/text.h"

namespace zk::values {

// The holder a text routine stores its result into.
inline Text& text_result(void* holder) { return *static_cast<Text*>(holder); }

// Runs the next item as a text operand.
inline Text run_text() {
  Text t;
  interp::run_hold(&t);
  return t;
}

}  // namespace zk::values
