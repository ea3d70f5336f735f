// The one-operand number functions as plain functions, shared by the
// number elements' routines and the compiler's fused forms of them, so that
// both compute each result by the same steps. Those over `long double`
// take the operand as delivered (extended); the C library's take and give
// doubles.
#pragma once

#include <cmath>

#include "values/number_rules.h"

namespace zk {

inline long double abs_number(long double x) { return std::fabs(x); }
inline long double sqrt_number(long double x) { return std::sqrt(x); }
inline long double fact_operand(long double x) { return fact_number(x); }
inline long double deg_to_rad(long double x) { return x * 0.017453292519943295; }
inline long double rad_to_deg(long double x) { return x * 57.29577951308232; }
inline long double sqr_number(long double x) { return x * x; }
inline long double inc_number(long double x) { return x + 1.0L; }
inline long double dec_number(long double x) { return x - 1.0L; }

inline double c_asin(double x) { return std::asin(x); }
inline double c_acos(double x) { return std::acos(x); }
inline double c_log10(double x) { return std::log10(x); }
inline double c_log(double x) { return std::log(x); }
inline double c_exp(double x) { return std::exp(x); }

}  // namespace zk
