// Comparisons of shared objects with a single operand: true only for the
// kind's shared empty object, which no loaded or new object is.
#include <gtest/gtest.h>

#include "compiler/routines.h"
#include "interp/exec.h"
#include "pictures/map.h"
#include "pictures/picture.h"
#include "pictures/sprite.h"

namespace zk {
namespace {

// Value routines that leave the caller's empty holder alone or fill it.
void keep_empty(void*) {}
void give_map(void* h) {
  static const Map m = new_map(2, 2);
  *static_cast<Map*>(h) = m;
}
void give_picture(void* h) {
  static const Picture p = new_picture();
  *static_cast<Picture*>(h) = p;
}
void give_background(void* h) {
  static const Background b = new_background(4, 4);
  *static_cast<Background*>(h) = b;
}
void give_sprite(void* h) {
  static const SpriteImages s = new_sprite_images(1, 1);
  static_cast<SpriteRecord*>(h)->images = s;
}

bool compare_one(int32_t code, interp::HolderRoutine operand) {
  ExecItem head{}, op{};
  head.routine.raw = find_routine(code, Kind::Flag);
  EXPECT_NE(head.routine.raw, nullptr) << "no routine for " << code;
  head.op1 = 0;  // no further operands
  op.routine.hold = operand;
  interp::g.items = {head, op};
  interp::g.ep = interp::g.items.data();
  return interp::run_flag();
}

TEST(ObjectComparison, OneOperandIsTheSharedEmptyObject) {
  struct Case {
    int32_t code;
    interp::HolderRoutine filled;
  } cases[] = {{240, give_picture}, {643, give_map}, {644, give_background}, {645, give_sprite}};
  for (const Case& c : cases) {
    EXPECT_TRUE(compare_one(c.code, keep_empty)) << "code " << c.code;
    EXPECT_FALSE(compare_one(c.code, c.filled)) << "code " << c.code;
  }
}

}  // namespace
}  // namespace zk
