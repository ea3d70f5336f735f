// The conditions of loops over fused commands compare with fewer tests for
// NaN than the comparisons of the other routines: they must agree with them
// for every pair of operands, unordered ones above all. Sums and
// differences of doubles are taken in double precision when that gives the
// extended operator's result: they must agree with it bit for bit, where
// two roundings differ from one above all.
#include "compiler/fuse_loops.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "compiler/fuse_leaf.h"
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

template <typename Op>
uint64_t extended_bits(double a, double b) {
  return std::bit_cast<uint64_t>(static_cast<double>(Op::apply(a, b)));
}

template <typename Op>
uint64_t double_bits(double a, double b) {
  return std::bit_cast<uint64_t>(fused::add_doubles<Op>(a, b));
}

TEST(LoopSums, RoundAsTheExtendedOperator) {
  using L = std::numeric_limits<double>;
  struct Pair {
    double a, b;
  };
  // 1 + (2^-53 + 2^-64): the extended sum is a tie at 64 bits and rounds to
  // 1 + 2^-53, which then ties to 1; the exact sum rounds once to 1 + 2^-52.
  const Pair ties[] = {{1.0, 0x1.002p-53}, {-1.0, -0x1.002p-53}, {0x1p60, 0x1.002p7}, {0x1.0000000000001p0, 0x1.ffcp-54}};
  for (const Pair& p : ties) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << p.a << " + " << p.b);
    ASSERT_NE(std::bit_cast<uint64_t>(p.a + p.b), extended_bits<fused::Add>(p.a, p.b)) << "not a case of two roundings";
    EXPECT_EQ(double_bits<fused::Add>(p.a, p.b), extended_bits<fused::Add>(p.a, p.b));
    EXPECT_EQ(double_bits<fused::Sub>(p.a, -p.b), extended_bits<fused::Sub>(p.a, -p.b));
  }
  const std::vector<double> values = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 3.0, 1e16, 0x1p53, 0x1p53 + 2, L::epsilon(), L::infinity(), -L::infinity(),
      L::quiet_NaN(), -L::quiet_NaN(), std::bit_cast<double>(uint64_t(0x7ff0000000000001)),
      std::bit_cast<double>(uint64_t(0xfff8000000000123)), L::denorm_min(), -L::denorm_min(), L::min(),
      L::max(), -L::max(), 1e308, 2147483647.5};
  for (double a : values) {
    for (double b : values) {
      SCOPED_TRACE(testing::Message() << std::hexfloat << a << ", " << b);
      EXPECT_EQ(double_bits<fused::Add>(a, b), extended_bits<fused::Add>(a, b));
      EXPECT_EQ(double_bits<fused::Sub>(a, b), extended_bits<fused::Sub>(a, b));
    }
  }
  // Random operands: bit patterns of every class, and pairs whose sums end
  // just around the half of the last place (the second's exponent 53 to 64
  // below the first's, few bits set).
  std::mt19937_64 rng(21);
  int differ = 0;
  for (int i = 0; i < 200000; ++i) {
    double a, b;
    if (i % 2 == 0) {
      a = std::bit_cast<double>(rng());
      b = std::bit_cast<double>(rng());
    } else {
      a = std::ldexp(1.0 + double(rng() >> 12) * 0x1p-52, int(rng() % 200) - 100);
      const double bits = double((rng() >> 54) | 1) * 0x1p-10;
      b = std::ldexp(1.0 + bits, std::ilogb(a) - 53 - int(rng() % 12));
      if (rng() & 1) b = -b;
    }
    for (bool sub : {false, true}) {
      const uint64_t want = sub ? extended_bits<fused::Sub>(a, b) : extended_bits<fused::Add>(a, b);
      differ += want != std::bit_cast<uint64_t>(sub ? a - b : a + b);
      ASSERT_EQ(sub ? double_bits<fused::Sub>(a, b) : double_bits<fused::Add>(a, b), want)
          << std::hexfloat << a << (sub ? " - " : " + ") << b;
    }
  }
  EXPECT_GT(differ, 0) << "the random pairs never rounded twice";
}

}  // namespace
}  // namespace zk
