/*
 * Checks the numeric rules one function at a time: conversion to 32-bit integers, bit operations,
 * chained division and power, remainder, factorial, trigonometry and truncation. Most tests run a
 * table of operands and exact expected results, chosen at the edges where rounding, overflow,
 * signed zeros or NaN change the answer. The remainder is also compared bit for bit with a
 * reference built on fmod, first over chosen pairs and then over random ones. The tests share no
 * state and can run in any order. Several operands need a long double wider than a double.
 */
#include "values/number_rules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace zk {
namespace {

// Serves only as an operand: NaN compares unequal to itself, so NaN results are tested with isnan
// instead.
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// INT32_MIN is both an ordinary result and the answer for NaN and out-of-range operands, so a
// caller cannot tell the two apart. Range is judged after rounding: 2147483647.4 still fits, while
// 2147483647.5 does not.
TEST(IntegerOperand, RoundsHalvesToEvenAndGivesIndefiniteOutOfRange) {
  struct Case {
    long double in;
    int32_t out;
  } cases[] = {
      {2.5L, 2},
      {3.5L, 4},
      {-2.5L, -2},
      {-0.5L, 0},
      {0.5L, 0},
      {1.5L, 2},
      {-1.4999L, -1},
      {2147483647.0L, 2147483647},
      {2147483647.4L, 2147483647},
      {2147483647.5L, INT32_MIN},  // the even neighbour is 2^31
      {-2147483648.0L, INT32_MIN},
      {-2147483648.5L, INT32_MIN},  // even neighbour -2^31 is in range
      {-2147483649.0L, INT32_MIN},
      {1e10L, INT32_MIN},
      {-1e10L, INT32_MIN},
      {kInf, INT32_MIN},
      {-kInf, INT32_MIN},
      {kNaN, INT32_MIN},
      // Rounded to a double first: this is 2.5 once stored, so 2, not 3.
      {2.5L + 0x1p-60L, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(integer_operand(c.in), c.out) << "operand " << c.in;
  }
  EXPECT_EQ(integer_operand(-2147483647.5L), -2147483648);  // tie to even
}

// Values past 32 bits wrap here instead of turning into the indefinite value: -4294967295 is
// -(2^32 - 1), whose low half is 1.
TEST(UnsignedOperand, TakesTheLow32BitsOfThe64BitRounding) {
  struct Case {
    long double in;
    uint32_t out;
  } cases[] = {
      {-1.0L, 0xFFFFFFFFu},
      {255.0L, 255u},
      {2.5L, 2u},
      {3.5L, 4u},
      {4294967295.0L, 0xFFFFFFFFu},
      {4294967295.5L, 0u},  // rounds to 2^32
      {4294967296.0L, 0u},
      {4294967297.0L, 1u},
      {-2147483648.0L, 0x80000000u},
      {-4294967295.0L, 1u},
      {1e19L, 0u},  // beyond 64 bits: the indefinite, whose low half is 0
      {-1e19L, 0u},
      {kNaN, 0u},
      {kInf, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unsigned_operand(c.in), c.out) << "operand " << c.in;
  }
}

// Rotation is by one place, and the bit pushed out comes back at the other end: 0x80000001 becomes
// 3 to the left and 0xC0000000 to the right.
TEST(BitOperations, RotateAndComplementAll32Bits) {
  EXPECT_EQ(bit_not(unsigned_operand(0)), 4294967295u);
  EXPECT_EQ(bit_not(0xF0F0F0F0u), 0x0F0F0F0Fu);
  EXPECT_EQ(unsigned_operand(-1) & unsigned_operand(255), 255u);
  EXPECT_EQ(bit_rol(2147483648u), 1u);
  EXPECT_EQ(bit_rol(0x80000001u), 3u);
  EXPECT_EQ(bit_rol(0x40000000u), 0x80000000u);
  EXPECT_EQ(bit_ror(1u), 2147483648u);
  EXPECT_EQ(bit_ror(0x80000001u), 0xC0000000u);
  EXPECT_EQ(bit_ror(bit_rol(0x12345678u)), 0x12345678u);
}

// The equality rule covers 0/0 and infinity/infinity, which plain division would turn into NaN.
// Other zero divisors still divide, and the sign of the zero counts: 1 / -0.0 is minus infinity.
TEST(DivStep, EqualOrUnorderedOperandsGiveExactlyOne) {
  struct Case {
    long double a, b, out;
  } cases[] = {
      {0, 0, 1},         {5, 5, 1},       {-0.0L, 0, 1},    {kInf, kInf, 1},
      {kNaN, 1, 1},      {1, kNaN, 1},    {1, 0, kInf},     {-1, 0, -kInf},
      {1, -0.0L, -kInf}, {6, 3, 2},       {1, 4, 0.25L},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(div_step(c.a, c.b), c.out) << c.a << " / " << c.b;
  }
  // Operand lists round every intermediate to a double.
  double third = static_cast<double>(div_step(1, 3));
  EXPECT_EQ(static_cast<double>(div_step(third, 3)), 1.0 / 3.0 / 3.0);
  // Nearly equal is not equal: 0.1 as an extended value and as a double
  // differ, so they are divided.
  EXPECT_NE(div_step(0.1L, 0.1), 1.0L);
}

// For operands of opposite sign the remainder is taken from the divisor: -7 mod 3 is 3 - 1 = 2,
// and 7 mod -3 mirrors it to -2. A zero or NaN divisor gives 0. EXPECT_EQ treats 0.0 and -0.0 as
// equal, so the sign of a zero is left to the bitwise tests below.
TEST(ModNumber, TakesTheSignOfTheDivisor) {
  struct Case {
    double a, b, out;
  } cases[] = {
      {7, 3, 1},
      {-7, 3, 2},
      {7, -3, -2},
      {-7, -3, -1},
      {5, 0, 0},
      {5, -0.0, 0},
      {6, 3, 0},
      {-6, 3, 0},
      {6, -3, 0},
      {5.5, 2, 1.5},
      {-5.5, 2, 0.5},
      {0, 3, 0},
      {1e300, 3, std::fmod(1e300, 3)},  // exact, however many quotient bits
      {2, 1e300, 2},
      {-2, HUGE_VAL, 0},  // b - 2 is b itself
      {5, std::numeric_limits<double>::quiet_NaN(), 0},
      // b - tiny rounds to b: the result is 0, not b.
      {-1e-17, 3, 0},
  };
  for (const Case& c : cases) {
    double got = mod_number(c.a, c.b);
    EXPECT_EQ(got, c.out) << "mod(" << c.a << ", " << c.b << ")";
  }
  // An infinite dividend has no remainder, unlike an infinite divisor, which the table covers.
  EXPECT_TRUE(std::isnan(mod_number(HUGE_VAL, 3)));
}

// The result may be 0 but must never reach the divisor. Tiny negative dividends test this hardest,
// since 3 - 1e-17 rounds to 3 and has to become 0.
TEST(ModNumber, ResultLiesInTheHalfOpenRangeOfTheDivisor) {
  const double as[] = {-1e-300, -1e-17, -0.1, -3.0, -1e20, 7.25, 1e-320, -7.25};
  const double bs[] = {3.0, 0.1, 1e-300, 7.0, 1e10};
  for (double a : as) {
    for (double b : bs) {
      double r = mod_number(a, b);
      EXPECT_GE(r, 0.0) << a << " mod " << b;
      EXPECT_LT(r, b) << a << " mod " << b;
      double rn = mod_number(a, -b);
      EXPECT_LE(rn, 0.0) << a << " mod " << -b;
      EXPECT_GT(rn, -b) << a << " mod " << -b;
    }
  }
}

// `mod` as the C library computes it: the same sign rules around fmod for
// every pair. Integer operands take a shorter way in mod_number, which must
// give the same bits.
double library_mod(double a, double b) {
  if (b == 0.0 || std::isnan(b)) return 0.0;
  // Negating both operands leaves a positive divisor, so the recursion is at most two calls deep.
  // It also gives 6 mod -3 the value -0.0, which the bitwise comparison tells from 0.0.
  if (b < 0.0) return -library_mod(-a, -b);
  // For -6 mod 3, r is 3 - 0 = 3, equal to the divisor, and becomes 0. A dividend of -0.0 is not
  // below zero; it goes on to fmod, which keeps its sign.
  if (a < 0.0) {
    double r = b - library_mod(-a, b);
    return r == b ? 0.0 : r;
  }
  return std::fmod(a, b);
}

// Any NaN matches any other, since payloads are not part of the rule. Everything else must agree
// in each bit, the sign of zero included.
void expect_same_bits(double a, double b) {
  const double want = library_mod(a, b);
  const double got = mod_number(a, b);
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << "mod(" << a << ", " << b << ")";
  } else {
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want))
        << std::hexfloat << "mod(" << a << ", " << b << ") = " << got << ", library " << want;
  }
}

TEST(ModNumber, GivesTheLibraryRemainderBitForBit) {
  const double inf = HUGE_VAL, nan = std::numeric_limits<double>::quiet_NaN();
  const double den = std::numeric_limits<double>::denorm_min();
  const double max = std::numeric_limits<double>::max();
  // Signed zeros, fractions, denormals, the edges of the 32-bit, 53-bit and
  // 63-bit integers (0x1p63 - 1024 is the last double below 2^63), beyond
  // them, infinities and NaN; every pair, with both signs on either side.
  const double values[] = {0.0,         1.0,         2.0,          3.0,         7.0,
                           0.5,         2.5,         7.25,         1e-300,      den,
                           1e-320,      2147483647., 2147483648.,  4294967295., 4294967296.,
                           4294967297., 0x1p52,      0x1p53 - 1,   0x1p53,      0x1p53 + 2,
                           0x1p62 + 3,  0x1p63 - 1024, 0x1p63,     0x1p64,      1e19,
                           1e300,       max,         inf,          nan,         3.0000000000000004};
  // Multiplying by -1.0 also turns 0.0 into -0.0. The 30 values give 30 * 30 * 4 = 3600 checks.
  for (double a : values)
    for (double b : values)
      for (double sa : {1.0, -1.0})
        for (double sb : {1.0, -1.0}) expect_same_bits(sa * a, sb * b);
}

TEST(ModNumber, RandomOperandsGiveTheLibraryRemainderBitForBit) {
  // The fixed seed makes a failing pair come up again on the next run.
  std::mt19937_64 rng(20);
  // An integer of up to `bits` bits, or (one time in eight) any finite
  // double of a random exponent; a random sign.
  auto operand = [&rng](int bits) {
    double v;
    if (rng() % 8 == 0) {
      // The shift leaves 53 random bits, scaled to a fraction in [0, 1) and then by a power of two
      // from -70 to 69.
      v = std::ldexp(std::ldexp(double(rng() >> 11), -53), int(rng() % 140) - 70);
    } else {
      // Shifting a 64-bit value by 64 is undefined, so full width takes the draw as it is. With 0
      // bits the mask is 0 and so is the operand.
      const uint64_t m = bits >= 64 ? rng() : rng() & ((uint64_t(1) << bits) - 1);
      v = double(m);
    }
    return (rng() & 1) ? -v : v;
  };
  for (int i = 0; i < 2000000; ++i) {
    const double a = operand(int(rng() % 65));
    // Three rounds in four use a divisor of at most 12 bits, which makes large quotients common;
    // the others go up to 64 bits.
    const double b = operand(1 + int(rng() % (i % 4 == 0 ? 64 : 12)));
    // The bits are compared directly first, so the slower reporting runs only for a mismatch, and
    // the test stops at the first one.
    if (std::bit_cast<uint64_t>(mod_number(a, b)) != std::bit_cast<uint64_t>(library_mod(a, b))) {
      expect_same_bits(a, b);
      return;
    }
  }
}

// Grouping from the right would give 2^9 = 512 and 2^8 = 256. The last case has a negative base
// with a fractional exponent, which has no real result here, not even for a cube root.
TEST(PowStep, AppliesLeftToRight) {
  EXPECT_EQ(pow_step(pow_step(2, 3), 2), 64.0);
  EXPECT_EQ(pow_step(pow_step(2, 2), 3), 64.0);
  EXPECT_TRUE(std::isnan(pow_step(-8, 1.0 / 3.0)));
}

// A negative operand gives the factorial of its magnitude, negated when odd: -3 gives -6, -4 gives
// 24. 171! no longer fits a double, so larger operands give infinity. Below -170 the result is
// minus infinity even for even operands, which is why 1e10 and NaN end there too.
TEST(FactNumber, ReadsTheTableByIntegerOperand) {
  struct Case {
    long double in;
    double out;
  } cases[] = {
      {5, 120},
      {0, 0},  // entry 0 is 0, not 1
      {1, 1},
      {-1, -1},
      {-3, -6},
      {-4, 24},
      {2.5L, 2},   // integer operand 2
      {3.5L, 24},  // integer operand 4
      {170, 7.257415615307994e306},
      {-170, 7.257415615307994e306},
      {-7, -5040},
      {171, HUGE_VAL},
      {1000, HUGE_VAL},
      {-171, -HUGE_VAL},
      {1e10L, -HUGE_VAL},  // integer operand -2147483648
      {kNaN, -HUGE_VAL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fact_number(c.in), c.out) << "fact(" << c.in << ")";
  }
}

TEST(Trigonometry, ArgumentsFrom2To63LeaveTheInstructionsUnchanged) {
  const long double beyond[] = {0x1p63L, -0x1p63L, 1e19L, -1e300L, 0x1.fffffffffffffffep70L};
  for (long double x : beyond) {
    EXPECT_EQ(x87_sin(x), x);
    EXPECT_EQ(x87_cos(x), x);
    EXPECT_EQ(x87_tan(x), x);
    EXPECT_EQ(x87_cotan(x), 1.0L / x);
  }
  // Just inside the range the instructions reduce the argument.
  long double inside = 0x1.fffffffffffffffep62L;
  EXPECT_LE(std::fabs(x87_sin(inside)), 1.0L);
  EXPECT_LE(std::fabs(x87_cos(inside)), 1.0L);
}

TEST(Trigonometry, ValuesAndSpecialOperands) {
  EXPECT_EQ(x87_sin(0.0L), 0.0L);
  EXPECT_EQ(x87_cos(0.0L), 1.0L);
  EXPECT_EQ(x87_tan(0.0L), 0.0L);
  EXPECT_EQ(x87_cotan(0.0L), kInf);
  EXPECT_EQ(x87_cotan(-0.0L), -kInf);
  EXPECT_NEAR(static_cast<double>(x87_sin(0.5L)), std::sin(0.5), 1e-16);
  EXPECT_NEAR(static_cast<double>(x87_cos(0.5L)), std::cos(0.5), 1e-16);
  EXPECT_NEAR(static_cast<double>(x87_tan(0.5L)), std::tan(0.5), 1e-16);
  EXPECT_NEAR(static_cast<double>(x87_tan(-1.2L)), std::tan(-1.2), 1e-15);
  EXPECT_NEAR(static_cast<double>(x87_cotan(0.5L)), 1.0 / std::tan(0.5), 1e-15);
  // The tolerance is smaller than the spacing of doubles near 1, so the sum has to round to
  // exactly 1.
  for (long double x : {0.3L, 2.0L, -5.0L, 1e6L}) {
    long double s = x87_sin(x), c = x87_cos(x);
    EXPECT_NEAR(static_cast<double>(s * s + c * c), 1.0, 1e-17) << x;
  }
  // Infinity does not follow the unchanged-operand rule for large finite values; it gives NaN.
  for (long double x : {kNaN, kInf, -kInf}) {
    EXPECT_TRUE(std::isnan(x87_sin(x))) << x;
    EXPECT_TRUE(std::isnan(x87_cos(x))) << x;
    EXPECT_TRUE(std::isnan(x87_tan(x))) << x;
  }
}

TEST(Trigonometry, ArcTangentsAndVectorAngle) {
  const long double pi = 3.14159265358979323846264338327950288L;
  EXPECT_NEAR(static_cast<double>(arctan_number(1)), pi / 4, 1e-18);
  EXPECT_NEAR(static_cast<double>(arctan_number(-1e300L)), -pi / 2, 1e-18);
  EXPECT_NEAR(static_cast<double>(arccotan_number(0)), pi / 2, 1e-18);
  // The sign of zero picks the branch: results run from -pi/2 to pi/2 with a jump at zero, so -1
  // gives -pi/4 and not 3 * pi / 4.
  EXPECT_NEAR(static_cast<double>(arccotan_number(-0.0L)), -pi / 2, 1e-18);
  EXPECT_NEAR(static_cast<double>(arccotan_number(-1)), -pi / 4, 1e-18);
  EXPECT_NEAR(static_cast<double>(arccotan_number(1)), pi / 4, 1e-18);

  // Angles run from 0 up to, but not including, a full turn: (1, -1) gives 7 * pi / 4 and not -pi
  // / 4. Every zero vector gives 0, and a y of -0.0 does not move (-1, y) away from pi.
  struct Case {
    long double x, y, angle;
  } cases[] = {
      {0, 0, 0},       {-0.0L, 0, 0},       {0, -0.0L, 0},         {-0.0L, -0.0L, 0},
      {1, 0, 0},       {0, 1, pi / 2},      {-1, 0, pi},           {-1, -0.0L, pi},
      {0, -1, 3 * pi / 2}, {1, -1, 7 * pi / 4}, {1, 1, pi / 4},
  };
  for (const Case& c : cases) {
    long double a = vector_angle(c.x, c.y);
    EXPECT_NEAR(static_cast<double>(a), static_cast<double>(c.angle), 1e-15)
        << "(" << c.x << ", " << c.y << ")";
    EXPECT_GE(a, 0.0L);
  }
}

TEST(VectorLength, SquaresInExtendedPrecision) {
  EXPECT_EQ(vector_length(3, 4), 5.0L);
  EXPECT_EQ(vector_length(-3, -4), 5.0L);
  // The squares overflow a double but not the extended format.
  EXPECT_NEAR(static_cast<double>(vector_length(3e300, 4e300)), 5e300, 1e286);
}

// Truncation drops the fraction, so -2.7 gives -2 where rounding down would give -3. The operands
// 3e9 and -1e300 lie beyond 32-bit and 64-bit integers and must come back unchanged.
TEST(IntegerAndFraction, TruncateTowardZeroForEveryMagnitude) {
  EXPECT_EQ(truncate_number(-2.7L), -2.0L);
  EXPECT_EQ(truncate_number(2.9999999L), 2.0L);
  EXPECT_EQ(truncate_number(3e9L), 3e9L);
  EXPECT_EQ(truncate_number(-1e300L), -1e300L);
  // The fraction keeps the operand's sign. The operand is a double, not -2.7L, so that it matches
  // the double subtraction on the right exactly.
  EXPECT_EQ(static_cast<double>(fraction_number(-2.7)), -2.7 - -2.0);
  EXPECT_EQ(fraction_number(5.0L), 0.0L);
  EXPECT_EQ(fraction_number(0.25L), 0.25L);
}

}  // namespace
}  // namespace zk
