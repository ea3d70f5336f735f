// The rules that number elements share: how a number operand becomes an
// integer or a 32-bit bit pattern, the steps of `div`, `mod`, `pow` and
// `fact`, the trigonometry of the x87 instructions with their argument
// range and the bit rotations. Exec routines call these; all are pure.
#pragma once

#include <cmath>
#include <cstdint>

namespace zk {

// A number used as a count, position, index or code: rounded to a double,
// then to the nearest int32 with halves to even. Out of range, infinity and
// NaN give -2147483648, the x87 "integer indefinite".
inline int32_t integer_operand(long double v) {
  double r = std::nearbyint(static_cast<double>(v));
  if (r >= -2147483648.0 && r <= 2147483647.0) return static_cast<int32_t>(r);
  return INT32_MIN;
}

// The operand of a bit operation: rounded (halves to even) to an int64 and
// cut to its low 32 bits, so -1 gives 0xFFFFFFFF. Beyond the int64 range
// (and NaN) the integer indefinite 0x8000000000000000 gives 0.
inline uint32_t unsigned_operand(long double v) {
  long double r = std::nearbyintl(v);
  if (r >= -0x1p63L && r < 0x1p63L) {
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(r)));
  }
  return 0;
}

inline uint32_t bit_not(uint32_t a) { return ~a; }
inline uint32_t bit_rol(uint32_t a) { return (a << 1) | (a >> 31); }
inline uint32_t bit_ror(uint32_t a) { return (a >> 1) | (a << 31); }

// One step of `div`: values that compare equal, or do not compare at all,
// give exactly 1 (so 0 / 0 is 1 and x / x never carries a rounding error).
inline long double div_step(long double a, long double b) {
  if (a == b || std::isunordered(a, b)) return 1.0L;
  return a / b;
}

// `mod`: the remainder with the sign of b, in [0, b) for b > 0 and (b, 0]
// for b < 0; b = 0 or NaN gives 0. Computed on doubles, so b - tiny becomes
// b and then 0 rather than a result that rounds to b itself when stored.
double mod_number_rules(double a, double b);

// Positive integers of less than 63 bits (the common case, counters and
// indices) take the integer remainder. It is the same value as the rules'
// fmod gives: fmod gives the exact remainder a - trunc(a / b) * b, which
// for integers a, b > 0 is a % b, and as fmod's result is always a double,
// a % b converts to a double exactly. Both converted operands are exact
// because they are integers below 2^63 (the test compares the conversion
// with the operand; b > 0 makes b at least 1). A zero result is +0, as fmod
// gives it for a > 0; a = +0 or -0, negative operands, fractions, NaN and
// infinities take the rules, which keep fmod's sign of zero.
inline double mod_number(double a, double b) {
  if (a > 0.0 && b > 0.0 && a < 0x1p63 && b < 0x1p63) {
    const auto ia = static_cast<int64_t>(a);
    const auto ib = static_cast<int64_t>(b);
    if (static_cast<double>(ia) == a && static_cast<double>(ib) == b) {
      if ((ia | ib) >> 32 == 0) return static_cast<double>(uint32_t(ia) % uint32_t(ib));
      return static_cast<double>(ia % ib);
    }
  }
  return mod_number_rules(a, b);
}

// One step of `pow`: the C library's power function on doubles.
inline double pow_step(double a, double b) { return std::pow(a, b); }

// `fact` by the factorial table (entry 0 is 0, not 1): negative arguments
// give the entry of the magnitude, negated for odd ones; beyond the table the
// result is an infinity (negative for arguments below -170, and for NaN and
// out-of-range values, whose integer operand is -2147483648).
double fact_number(long double x);

// Trigonometry as the x87 instructions compute it (their own reduction by
// a 66-bit pi). Arguments of magnitude 2^63 or more are outside the
// instructions' range and come back unchanged.
#if defined(__x86_64__) || defined(__i386__)
// Out of range the instruction itself leaves the operand unchanged.
inline long double x87_sin(long double x) {
  long double r;
  __asm__("fsin" : "=t"(r) : "0"(x));
  return r;
}
inline long double x87_cos(long double x) {
  long double r;
  __asm__("fcos" : "=t"(r) : "0"(x));
  return r;
}
#else
long double x87_sin(long double x);
long double x87_cos(long double x);
#endif
long double x87_tan(long double x);
inline long double x87_cotan(long double x) { return 1.0L / x87_tan(x); }
// The two-argument arc tangent of y / x, in (-pi, pi].
long double x87_atan2(long double y, long double x);

inline long double arctan_number(long double x) { return x87_atan2(x, 1.0L); }
// The arc tangent of 1 / x, so 0 gives pi/2 and negative x negative angles.
inline long double arccotan_number(long double x) { return x87_atan2(1.0L / x, 1.0L); }

// The direction of the vector (x, y) in [0, 2 pi); (0, 0) gives 0.
long double vector_angle(long double x, long double y);

// The length of the vector (x, y); x has been stored as a double first.
inline long double vector_length(double x, long double y) {
  long double lx = x;
  return std::sqrt(lx * lx + y * y);
}

// `integer` and `fraction`: truncation toward zero, exact for every value
// (not cut through 32 bits, so 3e9 stays 3e9).
inline long double truncate_number(long double x) { return std::trunc(x); }
inline long double fraction_number(long double x) { return x - std::trunc(x); }

}  // namespace zk
