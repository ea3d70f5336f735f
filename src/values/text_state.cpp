/*
 * Builds the shared text state on first call; later calls return the same object.
 */
#include "values/text_state.h"

namespace zk {

TextState& text_state() {
  static TextState state;
  return state;
}

}  // namespace zk
