#include "values/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "values/text.h"
#include "values/text_state.h"

namespace zk {

namespace {

// Scales the magnitude into [1, 10) by the double constants below, one step
// per power of two of the exponent, in extended precision. The constants are
// doubles on purpose: the last shown digit of existing programs' texts
// depends on their exact (inexact) values.
struct ScaleStep {
  double limit;
  double factor;
  int exponent;
};

constexpr ScaleStep kScaleDown[] = {
    {1e256, 1e-256, 256}, {1e128, 1e-128, 128}, {1e64, 1e-64, 64},
    {1e32, 1e-32, 32},    {1e16, 1e-16, 16},    {1e8, 1e-8, 8},
    {1e4, 1e-4, 4},       {100.0, 0.01, 2},     {10.0, 0.1, 1},
};

constexpr ScaleStep kScaleUp[] = {
    {1e-128, 1e129, 129}, {1e-64, 1e65, 65}, {1e-32, 1e33, 33},
    {1e-16, 1e17, 17},    {1e-8, 1e9, 9},    {1e-4, 1e5, 5},
    {0.01, 1000.0, 3},    {0.1, 100.0, 2},   {1.0, 10.0, 1},
};

// Computes the 15 significant digits (as ASCII) and the decimal exponent of
// a finite positive magnitude.
void significant_digits(double magnitude, char digits[15], int& exponent) {
  long double x = magnitude;
  int e = 0;
  if (x >= 1.0L) {
    for (const ScaleStep& s : kScaleDown) {
      if (x >= s.limit) {
        x *= s.factor;
        e += s.exponent;
      }
    }
  } else {
    if (x < 1e-256) {
      x = static_cast<long double>(magnitude) * 1e257;
      e = -257;
    }
    for (const ScaleStep& s : kScaleUp) {
      if (x < s.limit) {
        x *= s.factor;
        e -= s.exponent;
      }
    }
  }

  // The addend is 0.6 of a unit of the 15th digit, so truncating below
  // rounds up from 0.4 of a unit.
  long double l = x * 10000000.0L + static_cast<long double>(6e-8);
  if (l >= 100000000.0L) {
    l *= 0.1;
    e += 1;
  }
  int64_t m = static_cast<int64_t>(l);
  int64_t f = static_cast<int64_t>((l - static_cast<long double>(m)) * 10000000.0L);
  // Both stay within their widths for every finite double; the clamps only
  // keep the digit writer in bounds.
  if (m < 0) m = 0;
  if (m > 99999999) m = 99999999;
  if (f < 0) f = 0;
  if (f > 9999999) f = 9999999;
  for (int i = 7; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  for (int i = 14; i >= 8; --i) {
    digits[i] = static_cast<char>('0' + f % 10);
    f /= 10;
  }
  exponent = e;
}

}  // namespace

std::size_t format_number_chars(double v, char decimal_separator, char* buf) {
  char* p = buf;
  if (std::isinf(v)) {
    // A negative infinity has no digits to scale; "-1#INF" reads back as an
    // infinity.
    if (v < 0) *p++ = '-';
    std::memcpy(p, "1#INF", 6);
    return static_cast<std::size_t>(p - buf) + 5;
  }
  if (v == 0.0 || std::isnan(v)) {
    buf[0] = '0';
    buf[1] = 0;
    return 1;
  }
  bool negative = v < 0;
  char digits[15];
  int e = 0;
  significant_digits(negative ? -v : v, digits, e);

  int n = 15;
  while (n > 1 && digits[n - 1] == '0') --n;

  if (negative) *p++ = '-';
  if (e >= 0 && e <= 14) {
    int whole = e + 1;
    for (int i = 0; i < whole; ++i) *p++ = digits[i];
    if (n > whole) {
      *p++ = decimal_separator;
      for (int i = whole; i < n; ++i) *p++ = digits[i];
    }
  } else if (e >= -3 && e <= -1) {
    *p++ = '0';
    *p++ = decimal_separator;
    for (int i = 0; i < -e - 1; ++i) *p++ = '0';
    for (int i = 0; i < n; ++i) *p++ = digits[i];
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = decimal_separator;
      for (int i = 1; i < n; ++i) *p++ = digits[i];
    }
    *p++ = 'e';
    if (e < 0) {
      *p++ = '-';
      e = -e;
    }
    char tmp[8];
    int k = 0;
    do {
      tmp[k++] = static_cast<char>('0' + e % 10);
      e /= 10;
    } while (e > 0 && k < 8);
    while (k > 0) *p++ = tmp[--k];
  }
  *p = 0;
  return static_cast<std::size_t>(p - buf);
}

void format_number_into(double v, char decimal_separator, std::string& out) {
  char buf[kNumberTextMax];
  std::size_t n = format_number_chars(v, decimal_separator, buf);
  out.append(buf, n);
}

std::string format_number_bytes(double v, char decimal_separator) {
  char buf[kNumberTextMax];
  std::size_t n = format_number_chars(v, decimal_separator, buf);
  return std::string(buf, n);
}

Text format_number(double v) {
  char buf[kNumberTextMax];
  std::size_t n = format_number_chars(v, text_state().decimal_separator, buf);
  return Text(buf, static_cast<int>(n));
}

namespace {

// Extended-precision powers of ten for the exponent, and their reciprocals.
constexpr long double kPow10[] = {1e256L, 1e128L, 1e64L, 1e32L, 1e16L,
                                  1e8L,   1e4L,   1e2L,  1e1L};
constexpr long double kPow10Inv[] = {1e-256L, 1e-128L, 1e-64L, 1e-32L, 1e-16L,
                                     1e-8L,   1e-4L,   1e-2L,  1e-1L};
constexpr int kPow10Exp[] = {256, 128, 64, 32, 16, 8, 4, 2, 1};

// A cursor over a bounded byte range; reads past the end (or at a zero byte)
// give 0.
class Reader {
 public:
  Reader(const char* p, std::size_t n) : p_(p), end_(p + n) {}
  unsigned char peek(std::size_t ahead = 0) const {
    for (std::size_t i = 0; i <= ahead; ++i) {
      if (p_ + i >= end_ || p_[i] == 0) return 0;
    }
    return static_cast<unsigned char>(p_[ahead]);
  }
  void next() { ++p_; }
  void skip_blanks() {
    while (peek() == ' ' || peek() == '\t') next();
  }

 private:
  const char* p_;
  const char* end_;
};

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

long double parse_number(const char* chars, std::size_t length) {
  if (chars == nullptr) return 0.0L;
  Reader r(chars, length);
  bool negative = false;
  for (;;) {
    unsigned char c = r.peek();
    if (c == ' ' || c == '\t' || c == '+') {
      r.next();
    } else if (c == '-') {
      negative = !negative;
      r.next();
    } else {
      break;
    }
  }

  // Hexadecimal and base-2 numbers are read without the sign.
  if (r.peek() == '$') {
    r.next();
    r.skip_blanks();
    long double value = 0.0L;
    for (int d; (d = hex_digit(r.peek())) >= 0; r.next()) value = value * 16.0L + d;
    return value;
  }
  if (r.peek() == '%') {
    r.next();
    r.skip_blanks();
    long double value = 0.0L;
    for (unsigned char c; (c = r.peek()) == '0' || c == '1'; r.next()) {
      value = value * 2.0L + (c - '0');
    }
    return value;
  }

  long double value = 0.0L;
  for (unsigned char c; is_digit(c = r.peek()); r.next()) value = value * 10.0L + (c - '0');
  if (r.peek() == '.' || r.peek() == ',') {
    r.next();
    long double divisor = 1.0L;
    for (unsigned char c; is_digit(c = r.peek()); r.next()) {
      divisor *= 10.0L;
      value += (c - '0') / divisor;
    }
  }

  r.skip_blanks();
  if (r.peek() == 'e' || r.peek() == 'E') {
    r.next();
    bool exp_negative = false;
    for (;;) {
      unsigned char c = r.peek();
      if (c == ' ' || c == '\t' || c == '+') {
        r.next();
      } else if (c == '-') {
        exp_negative = !exp_negative;
        r.next();
      } else {
        break;
      }
    }
    int k = 0;
    for (unsigned char c; is_digit(c = r.peek()); r.next()) {
      // Beyond 511 every step applies anyway; stop growing long before
      // the integer would overflow.
      if (k < 100000) k = k * 10 + (c - '0');
    }
    if (k > 511) k = 511;
    for (int i = 0; i < 9 && k != 0; ++i) {
      if (k >= kPow10Exp[i]) {
        value *= exp_negative ? kPow10Inv[i] : kPow10[i];
        k -= kPow10Exp[i];
      }
    }
  }

  if (r.peek() == '#' && r.peek(1) == 'I' && r.peek(2) == 'N' && r.peek(3) == 'F' &&
      (value == 1.0L || value == 0.0L)) {
    return HUGE_VALL;
  }
  return negative ? -value : value;
}

long double parse_number(const char* zero_terminated) {
  if (zero_terminated == nullptr) return 0.0L;
  return parse_number(zero_terminated, std::strlen(zero_terminated));
}

}  // namespace zk
