// The number elements: constants, the operators over one or more operands,
// the one- and two-operand functions, random numbers and bit operations.
//
// The operators combine the first operand as delivered (extended) with the
// second; when more operands follow, each intermediate result is rounded to
// a double before the next operand is taken, and the last step's result
// stays extended.
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

#include "compiler/routines.h"
#include "frame/numeric_tables.h"
#include "values/number_functions.h"
#include "values/number_rules.h"
#include "values/operand_blocks.h"

namespace zk {

namespace {

using interp::run_num;
using values::further_operands;

// ---- Constants

// The value travels as its bit pattern: not every compiler in use takes a
// floating-point template argument.
constexpr uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

template <uint64_t Bits>
long double constant() {
  return std::bit_cast<double>(Bits);
}

// ---- Operators over one or more operands

inline long double as_double(long double v) { return static_cast<double>(v); }

long double add_routine() {
  const int32_t n = further_operands();
  long double acc = run_num();
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) acc = as_double(acc);
    acc += run_num();
  }
  return acc;
}

long double sub_routine() {
  const int32_t n = further_operands();
  long double acc = run_num();
  if (n == 0) return -acc;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) acc = as_double(acc);
    acc -= run_num();
  }
  return acc;
}

long double mul_routine() {
  const int32_t n = further_operands();
  long double acc = run_num();
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) acc = as_double(acc);
    acc *= run_num();
  }
  return acc;
}

long double div_routine() {
  const int32_t n = further_operands();
  long double acc = run_num();
  if (n == 0) return 1.0L / acc;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) acc = as_double(acc);
    acc = div_step(acc, run_num());
  }
  return acc;
}

long double mod_routine() {
  const int32_t n = further_operands();
  double acc = static_cast<double>(run_num());
  for (int32_t i = 0; i < n; ++i) acc = mod_number(acc, static_cast<double>(run_num()));
  return acc;
}

long double pow_routine() {
  const int32_t n = further_operands();
  long double acc = run_num();
  for (int32_t i = 0; i < n; ++i) {
    const double held = static_cast<double>(acc);
    acc = pow_step(held, static_cast<double>(run_num()));
  }
  return acc;
}

// ---- Bit operations: every operand becomes 32 unsigned bits.

template <uint32_t (*Op)(uint32_t, uint32_t)>
long double bit_nary() {
  const int32_t n = further_operands();
  uint32_t acc = unsigned_operand(run_num());
  for (int32_t i = 0; i < n; ++i) acc = Op(acc, unsigned_operand(run_num()));
  return acc;
}
uint32_t and_op(uint32_t a, uint32_t b) { return a & b; }
uint32_t or_op(uint32_t a, uint32_t b) { return a | b; }
uint32_t xor_op(uint32_t a, uint32_t b) { return a ^ b; }

template <uint32_t (*Op)(uint32_t)>
long double bit_unary() {
  return Op(unsigned_operand(run_num()));
}

// ---- One-operand functions

template <long double (*F)(long double)>
long double unary() {
  return F(run_num());
}

// The C library's functions take and give doubles.
template <double (*F)(double)>
long double library_unary() {
  return F(static_cast<double>(run_num()));
}
// op1 is 1 when the operand follows, 0 without one. The operand runs
// before the draw, so a draw inside it comes first.
long double rand_routine() {
  if (interp::self().op1 == 1) {
    const long double x = run_num();
    return next_random() * x;
  }
  return next_random();
}

// ---- Two-operand functions over the vector (x, y)

long double length_routine() {
  const double x = static_cast<double>(run_num());
  return vector_length(x, run_num());
}

long double angle_routine() {
  const double x = static_cast<double>(run_num());
  return vector_angle(x, run_num());
}

using namespace routines;

const RoutineEntry kNumbers[] = {
    number(code::pi, constant<bits(3.141592653589793)>),
    number(code::euler, constant<bits(2.718281828459045)>),
    number(code::angle_45, constant<bits(0.7853981633974483)>),
    number(code::angle_90, constant<bits(1.5707963267948966)>),
    number(code::angle_135, constant<bits(2.356194490192345)>),
    number(code::angle_180, constant<bits(3.141592653589793)>),
    number(code::angle_225, constant<bits(3.9269908169872414)>),
    number(code::angle_270, constant<bits(4.71238898038469)>),
    number(code::angle_315, constant<bits(5.497787143782138)>),
    number(code::angle_360, constant<bits(6.283185307179586)>),
    number(code::num_1_32, constant<bits(0.03125)>),
    number(code::minus_one, constant<bits(-1.0)>),
    number(code::bit_all, constant<bits(4294967295.0)>),

    number(code::add, add_routine),
    number(code::sub, sub_routine),
    number(code::mul, mul_routine),
    number(code::div, div_routine),
    number(code::mod, mod_routine),
    number(code::pow, pow_routine),

    number(code::length, length_routine),
    number(code::angle, angle_routine),

    number(code::sin, unary<x87_sin>),
    number(code::cos, unary<x87_cos>),
    number(code::tan, unary<x87_tan>),
    number(code::cotan, unary<x87_cotan>),
    number(code::arcsin, library_unary<c_asin>),
    number(code::arccos, library_unary<c_acos>),
    number(code::arctan, unary<arctan_number>),
    number(code::arccotan, unary<arccotan_number>),
    number(code::integer, unary<truncate_number>),
    number(code::fraction, unary<fraction_number>),
    number(code::abs, unary<abs_number>),
    number(code::sqrt, unary<sqrt_number>),
    number(code::fact, unary<fact_operand>),
    number(code::rand, rand_routine),
    number(code::deg_to_rad, unary<deg_to_rad>),
    number(code::rad_to_deg, unary<rad_to_deg>),
    number(code::log10, library_unary<c_log10>),
    number(code::ln, library_unary<c_log>),
    number(code::exp, library_unary<c_exp>),
    number(code::sqr, unary<sqr_number>),
    number(code::inc, unary<inc_number>),
    number(code::dec, unary<dec_number>),

    number(code::bit_and, bit_nary<and_op>),
    number(code::bit_or, bit_nary<or_op>),
    number(code::bit_xor, bit_nary<xor_op>),
    number(code::bit_not, bit_unary<bit_not>),
    number(code::bit_rol, bit_unary<bit_rol>),
    number(code::bit_ror, bit_unary<bit_ror>),
};

}  // namespace

std::span<const RoutineEntry> number_routines() { return kNumbers; }

}  // namespace zk
