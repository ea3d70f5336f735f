#include "values/number_rules.h"

#include <limits>

#include "frame/numeric_tables.h"

namespace zk {

double mod_number_rules(double a, double b) {
  if (b == 0.0 || std::isnan(b)) return 0.0;
  if (b < 0.0) return -mod_number(-a, -b);
  if (a < 0.0) {
    double r = b - mod_number(-a, b);
    return r == b ? 0.0 : r;
  }
  // fmod is the exact remainder with the quotient truncated, as repeated
  // partial remainders give it.
  return std::fmod(a, b);
}

double fact_number(long double x) {
  const auto& table = factorial_table();
  int64_t n = integer_operand(x);
  if (n >= 0) return table[n <= 171 ? n : 171];
  int64_t m = -n;
  if (m > 170) return -table[171];
  return (m & 1) ? -table[m] : table[m];
}

#if defined(__x86_64__) || defined(__i386__)

long double x87_tan(long double x) {
  // Out of range the instruction pushes no 1.0, so the stack shape differs:
  // answer those cases here.
  if (std::isnan(x)) return x;
  if (std::isinf(x)) return -std::numeric_limits<long double>::quiet_NaN();
  if (!(std::fabs(x) < 0x1p63L)) return x;
  long double one, t;
  __asm__("fptan" : "=t"(one), "=u"(t) : "0"(x));
  (void)one;
  return t;
}

long double x87_atan2(long double y, long double x) {
  long double r;
  __asm__("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
  return r;
}

#else

namespace {
bool beyond_range(long double x) { return std::isfinite(x) && !(std::fabs(x) < 0x1p63L); }
}  // namespace

long double x87_sin(long double x) { return beyond_range(x) ? x : std::sin(x); }
long double x87_cos(long double x) { return beyond_range(x) ? x : std::cos(x); }
long double x87_tan(long double x) { return beyond_range(x) ? x : std::tan(x); }
long double x87_atan2(long double y, long double x) { return std::atan2(y, x); }

#endif

long double vector_angle(long double x, long double y) {
  if (x == 0.0L && y == 0.0L) return 0.0L;
  long double a = x87_atan2(y, x);
  // 2 pi at extended precision (twice the x87 pi constant).
  if (a < 0.0L) a += 6.28318530717958647692528676655900577L;
  return a;
}

}  // namespace zk
