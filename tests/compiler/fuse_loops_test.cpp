// The conditions of loops over fused commands compare with fewer tests for
// NaN than the comparisons of the other routines: they must agree with them
// for every pair of operands, unordered ones above all.
#include "compiler/fuse_loops.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "values/number_compare.h"

namespace zk {
namespace {

bool reference(int cmp, double a, double b) {
  const long double lb = b;
  switch (cmp) {
    case 0: return compare::Eq::test(a, lb);
    case 1: return compare::Ne::test(a, lb);
    case 2: return compare::Ge::test(a, lb);
    case 3: return compare::Le::test(a, lb);
    case 4: return compare::Gt::test(a, lb);
    case 5: return compare::Lt::test(a, lb);
  }
  return false;
}

TEST(LoopConditions, CompareAsTheOtherRoutinesDo) {
  using L = std::numeric_limits<double>;
  const std::vector<double> values = {
      0.0, -0.0, 1.0, -1.0, 0.5, 1.0 + L::epsilon(), 1.0 - L::epsilon() / 2, L::infinity(), -L::infinity(),
      L::quiet_NaN(), -L::quiet_NaN(), std::bit_cast<double>(uint64_t(0x7ff0000000000001)),  // a signalling NaN
      L::denorm_min(), -L::denorm_min(), L::min(), L::max(), -L::max(), 1e300, 1e-300, 2147483647.5,
      -2147483648.5, 4503599627370496.5};
  for (int cmp = 0; cmp < 6; ++cmp) {
    for (double a : values) {
      for (double b : values) {
        SCOPED_TRACE(testing::Message() << "cmp " << cmp << ": " << a << " vs " << b);
        EXPECT_EQ(loop_compare(cmp, a, b), reference(cmp, a, b));
      }
    }
  }
  // Random bit patterns: every class of double, NaNs with any payload.
  std::mt19937_64 rng(20);
  for (int i = 0; i < 20000; ++i) {
    const double a = std::bit_cast<double>(rng());
    const double b = i % 3 == 0 ? a : std::bit_cast<double>(rng());
    for (int cmp = 0; cmp < 6; ++cmp) {
      SCOPED_TRACE(testing::Message() << "cmp " << cmp << ": " << a << " vs " << b);
      ASSERT_EQ(loop_compare(cmp, a, b), reference(cmp, a, b));
    }
  }
}

}  // namespace
}  // namespace zk
