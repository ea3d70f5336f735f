// The random elements against the generator's formula: which draw comes
// first matters once an operand draws too.
#include <gtest/gtest.h>

#include <cstdint>

#include "compiler/routines.h"
#include "frame/numeric_tables.h"
#include "interp/exec.h"

namespace zk {
namespace {

// An op1 of 0 ends an operand list; the operand of an element with op1 of 1 is the element after
// it, so lists are in prefix order.
ExecItem item(int32_t code, int32_t op1 = -1) {
  ExecItem e{};
  e.routine.raw = find_routine(code, Kind::Number);
  EXPECT_NE(e.routine.raw, nullptr) << "no routine for " << code;
  e.op1 = op1;
  return e;
}

// Evaluation works on shared interpreter state, and ep is set after the move because it must point
// into the new storage. The closing check catches a routine that reads too few or too many
// elements.
long double run(std::vector<ExecItem> items) {
  interp::g.items = std::move(items);
  interp::g.ep = interp::g.items.data();
  const long double v = interp::run_num();
  EXPECT_EQ(interp::g.ep, interp::g.items.data() + interp::g.items.size());
  return v;
}

double draw_after(uint32_t& seed) {
  seed = seed * 214013u + 2531011u;
  return seed / 4294967296.0;
}

constexpr int32_t kRand = 104, kAdd = 39;

TEST(RandElement, WithoutOperandGivesTheNextDraw) {
  set_random_seed(0);
  EXPECT_EQ(static_cast<double>(run({item(kRand, 0)})), 2531011.0 / 4294967296.0);
}

TEST(RandElement, OperandRunsBeforeTheDraw) {
  // rand (rand () + rand ()): the operand's two draws come first.
  set_random_seed(12345);
  // The outer draw multiplies the sum of the two inner ones.
  const long double got = run({item(kRand, 1), item(kAdd, 1), item(kRand, 0), item(kRand, 0)});
  uint32_t seed = 12345;
  // Declarators are evaluated in order, so d3 is the third draw. The seed comparison below shows
  // that no further draw happened.
  const double d1 = draw_after(seed), d2 = draw_after(seed), d3 = draw_after(seed);
  EXPECT_EQ(static_cast<double>(got), static_cast<double>(d3 * (static_cast<long double>(d1) + d2)));
  EXPECT_EQ(random_seed(), seed);
}

TEST(RandElement, ScalesByANegativeOperand) {
  set_random_seed(7);
  ExecItem minus4{};
  minus4.routine.raw = find_routine(635, Kind::Number);  // -1
  const long double got = run({item(kRand, 1), minus4});
  uint32_t seed = 7;
  EXPECT_EQ(static_cast<double>(got), -draw_after(seed));
}

}  // namespace
}  // namespace zk
