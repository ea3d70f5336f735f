#include "values/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/fpu.h"
#include "values/text.h"
#include "values/text_state.h"

namespace zk {
namespace {

std::string with_separator(std::string s, char sep) {
  for (char& c : s) {
    if (c == ',') c = sep;
  }
  return s;
}

struct FormatCase {
  double value;
  const char* text;  // with ',' standing for the decimal separator
};

const FormatCase kFormatCases[] = {
    {0.0, "0"},
    {-0.0, "0"},
    {std::numeric_limits<double>::quiet_NaN(), "0"},
    {-std::numeric_limits<double>::quiet_NaN(), "0"},
    {HUGE_VAL, "1#INF"},
    {-HUGE_VAL, "-1#INF"},
    {0.5, "0,5"},
    {-1.5, "-1,5"},
    {1234.5678, "1234,5678"},
    {100.0, "100"},
    {65536.0, "65536"},
    {1.0 / 3.0, "0,333333333333333"},
    {2.0 / 3.0, "0,666666666666667"},
    {1.0 / 7.0, "0,142857142857143"},
    {3.141592653589793, "3,14159265358979"},
    {0.1 + 0.2, "0,3"},
    {123456789012345.0, "123456789012345"},
    {1e15, "1e15"},
    {1234567890123456.0, "1,23456789012346e15"},
    {1e21, "1e21"},
    {6.02214076e23, "6,02214076e23"},
    {0.001, "0,001"},
    {0.0001, "1e-4"},
    {0.000123, "1,23e-4"},
    {-2.5e-10, "-2,5e-10"},
    {1e300, "1e300"},
    {4.9406564584124654e-324, "4,94065645841247e-324"},
    {99.99999999999999, "100"},
    // The extended intermediates keep the last digit where the exact
    // 15-digit rounding puts it.
    {8728811735989.193, "8728811735989,19"},
    {94.00242545366334, "94,0024254536634"},
    // Around the plain/exponent boundaries and the extremes of the range.
    {0.01, "0,01"},
    {0.00999, "0,00999"},
    {99999999999999.9, "99999999999999,9"},
    {999999999999999.0, "999999999999999"},
    {-1e-4, "-1e-4"},
    {1e16, "1e16"},
    {1e23, "1e23"},
    {1e-300, "1e-300"},
    {1.7976931348623157e308, "1,79769313486232e308"},
    {2.2250738585072014e-308, "2,2250738585072e-308"},
    {1e-256, "1e-256"},
    {1e-257, "1e-257"},
    {1e256, "1e256"},
    // The 0.4-of-a-unit rule: 0.42 of a unit beyond the 15th digit rounds up,
    // 0.38 does not.
    {1.0000000000000042, "1,00000000000001"},
    {1.0000000000000038, "1"},
};

class FormatNumber : public ::testing::TestWithParam<char> {};

TEST_P(FormatNumber, GivesTheTextOfEveryCase) {
  char sep = GetParam();
  for (const FormatCase& c : kFormatCases) {
    EXPECT_EQ(format_number_bytes(c.value, sep), with_separator(c.text, sep))
        << "value " << c.value;
  }
}

INSTANTIATE_TEST_SUITE_P(Separators, FormatNumber, ::testing::Values(',', '.'),
                         [](const auto& info) { return info.param == ',' ? "Comma" : "Dot"; });

TEST(FormatNumberInto, AppendsToWhatIsThere) {
  std::string s = "x=";
  format_number_into(-2.5e-10, '.', s);
  format_number_into(7.0, '.', s);
  EXPECT_EQ(s, "x=-2.5e-107");
}

TEST(FormatNumberChars, LongestTextsFitTheBuffer) {
  const double longest[] = {-1.2345678901234567e-308, -1.2345678901234567e-100,
                            -0.00123456789012345, -4.9406564584124654e-324};
  for (double v : longest) {
    char buf[kNumberTextMax];
    std::memset(buf, 'X', sizeof buf);
    std::size_t n = format_number_chars(v, ',', buf);
    ASSERT_LT(n, kNumberTextMax);
    EXPECT_EQ(buf[n], 0);
    EXPECT_EQ(std::strlen(buf), n);
  }
}

TEST(FormatNumberText, UsesTheCurrentLanguagesSeparator) {
  char saved = text_state().decimal_separator;
  text_state().decimal_separator = ',';
  Text comma = format_number(-1.5);
  text_state().decimal_separator = '.';
  Text dot = format_number(-1.5);
  text_state().decimal_separator = saved;
  EXPECT_EQ(comma.view(), "-1,5");
  EXPECT_EQ(dot.view(), "-1.5");
  EXPECT_EQ(comma.data()[comma.length()], 0);
}

struct ParseCase {
  const char* text;
  double value;  // as stored, i.e. rounded to a double
};

const ParseCase kParseCases[] = {
    {"12,5", 12.5},
    {"12.5", 12.5},
    {"  -+-42abc", 42},
    {"--3", 3},
    {"-3", -3},
    {"\t+7", 7},
    {"$ff", 255},
    {"$FF", 255},
    {"-$10", 16},
    {"$ \t1A", 26},
    {"%1011", 11},
    {"-%11", 3},
    {"%102", 2},
    {"$", 0},
    {"%", 0},
    {"$zz", 0},
    {"$ff.8", 255},
    {"1e3", 1000},
    {"1 e 3", 1000},
    {"2E-2", 0.02},
    {"1e--3", 1000},
    {"1e+-+2", 0.01},
    {"5e", 5},
    {"1e600", HUGE_VAL},
    {"1e99999999999999999999", HUGE_VAL},
    {"1e-600", 0},
    {"1e-99999999999999999999", 0},
    {"1#INF", HUGE_VAL},
    {"-1#INF", HUGE_VAL},
    {"0#INF", HUGE_VAL},
    {"1 #INF", HUGE_VAL},
    {"2#INF", 2},
    {"1#inf", 1},
    {"1#IN", 1},
    {"", 0},
    {"abc", 0},
    {".5", 0.5},
    {",25", 0.25},
    {"-", -0.0},
    {"3.", 3},
    {"1.5e2x", 150},
    {"0.1", 0.1},
    {"123456789012345678901234567890", 123456789012345678901234567890.0},
    {"1.79769313486232e308", HUGE_VAL},
    {"1,7976931348623157e308", 1.7976931348623157e308},
    {"4,94065645841247e-324", 4.9406564584124654e-324},
    {"2,2250738585072e-308", 2.2250738585072e-308},
};

TEST(ParseNumber, ReadsEveryCase) {
  for (const ParseCase& c : kParseCases) {
    double got = static_cast<double>(parse_number(c.text));
    EXPECT_EQ(got, c.value) << "text '" << c.text << "'";
    EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << "text '" << c.text << "'";
  }
}

TEST(ParseNumber, AccumulatesInExtendedPrecision) {
  // 2^64 + 1 needs 65 bits: the digits reach it, the stored double drops it.
  // In double arithmetic 0.1 + 0.2 would already be 0.30000000000000004.
  EXPECT_EQ(parse_number("18446744073709551617"), 18446744073709551616.0L);
  EXPECT_EQ(static_cast<double>(parse_number("0.3")), 0.3);
  EXPECT_NE(parse_number("1.0000000000000000001"), 1.0L);
}

TEST(ParseNumber, NullReadsAsEmpty) {
  EXPECT_EQ(parse_number(nullptr), 0.0L);
  EXPECT_EQ(parse_number(nullptr, 5), 0.0L);
}

TEST(ParseNumber, BoundedLengthStopsAtTheEndAndAtZeroBytes) {
  struct Case {
    std::string bytes;
    std::size_t length;
    double value;
  } cases[] = {
      {"12.5", 2, 12}, {"12.5", 4, 12.5}, {"1e3", 2, 1},      {"1#INF", 4, 1},
      {"$ff", 1, 0},   {"1e3", 0, 0},     {std::string("7\0" "9", 3), 3, 7},
  };
  for (const Case& c : cases) {
    // An exact-size heap copy without terminator, so reading past the
    // length shows under the address sanitizer.
    std::vector<char> exact(c.bytes.begin(), c.bytes.begin() + c.length);
    const char* p = exact.empty() ? c.bytes.data() : exact.data();
    EXPECT_EQ(static_cast<double>(parse_number(p, c.length)), c.value)
        << "'" << c.bytes << "' length " << c.length;
  }
}

TEST(RoundTrip, InfinitiesReadBackAsInfinity) {
  EXPECT_EQ(parse_number(format_number_bytes(HUGE_VAL, ',').c_str()), HUGE_VALL);
  // Negative infinity has no text of its own that the reader keeps negative.
  EXPECT_TRUE(std::isinf(parse_number(format_number_bytes(-HUGE_VAL, ',').c_str())));
}

// ---------------------------------------------------------------------------
// The exact reference. glibc's printf gives the exact decimal digits of a
// double; rounding them to 15 digits with "up from 0.4 of a unit" is what the
// formatter means to show.
//
// The formatter scales by double constants (1e-256 ... 0.1, 1e257 ... 10)
// that are not exact powers of ten, so its scaled value carries a relative
// error delta that depends only on which constants the decimal exponent
// selects. Where that moves the part beyond the 15th digit across the 0.4
// threshold, the formatter legitimately shows the other neighbour. The model
// below knows delta for every exponent and predicts which neighbour; only
// a band far narrower than delta (from the extended roundings themselves)
// is left open.

struct ExactDecimal {
  bool negative;
  int exponent;         // decimal exponent of the first digit
  int64_t first15;      // the first 15 digits, truncated
  long double beyond;   // the part beyond the 15th digit, in [0, 1) units
  long double mantissa; // the value scaled into [1, 10)
};

ExactDecimal exact_decimal(double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.59e", v);
  ExactDecimal d{};
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  std::string digits;
  const char* q = p;
  for (; *q && *q != 'e'; ++q) {
    if (*q >= '0' && *q <= '9') digits.push_back(*q);
  }
  d.exponent = std::atoi(q + 1);
  d.first15 = std::stoll(digits.substr(0, 15));
  d.beyond = std::strtold(("0." + digits.substr(15)).c_str(), nullptr);
  std::string m = std::string(p, q);
  d.mantissa = std::strtold(m.c_str(), nullptr);
  return d;
}

// The rendering rules on 15 digits and a decimal exponent.
std::string render(bool negative, int64_t digits15, int e, char sep) {
  if (digits15 >= 1000000000000000) {
    digits15 /= 10;
    e += 1;
  }
  char d[24];
  std::snprintf(d, sizeof d, "%015lld", static_cast<long long>(digits15));
  int n = 15;
  while (n > 1 && d[n - 1] == '0') --n;
  std::string s = negative ? "-" : "";
  if (e >= 0 && e <= 14) {
    s.append(d, e + 1);
    if (n > e + 1) {
      s.push_back(sep);
      s.append(d + e + 1, n - e - 1);
    }
  } else if (e >= -3 && e <= -1) {
    s += "0";
    s.push_back(sep);
    s.append(-e - 1, '0');
    s.append(d, n);
  } else {
    s.push_back(d[0]);
    if (n > 1) {
      s.push_back(sep);
      s.append(d + 1, n - 1);
    }
    s += "e" + std::to_string(e);
  }
  return s;
}

// Relative error of a double constant against the power of ten it stands for.
long double constant_error(double c, long double exact) {
  return (static_cast<long double>(c) - exact) / exact;
}

struct ScaleConstant {
  int step;
  double value;
  long double exact;
};

const ScaleConstant kDown[] = {
    {256, 1e-256, 1e-256L}, {128, 1e-128, 1e-128L}, {64, 1e-64, 1e-64L},
    {32, 1e-32, 1e-32L},    {16, 1e-16, 1e-16L},    {8, 1e-8, 1e-8L},
    {4, 1e-4, 1e-4L},       {2, 0.01, 0.01L},       {1, 0.1, 0.1L},
};
const ScaleConstant kUp[] = {
    {129, 1e129, 1e129L}, {65, 1e65, 1e65L}, {33, 1e33, 1e33L},
    {17, 1e17, 1e17L},    {9, 1e9, 1e9L},    {5, 1e5, 1e5L},
    {3, 1000.0, 1000.0L}, {2, 100.0, 100.0L}, {1, 10.0, 10.0L},
};

// The relative error of the product of the constants that bring a value of
// decimal exponent e into [1, 10).
long double scaling_error(int e) {
  long double product = 1.0L;
  if (e >= 0) {
    for (const ScaleConstant& c : kDown) {
      if (e >= c.step) {
        product *= 1.0L + constant_error(c.value, c.exact);
        e -= c.step;
      }
    }
  } else {
    if (e <= -257) {
      product *= 1.0L + constant_error(1e257, 1e257L);
      e += 257;
    }
    for (const ScaleConstant& c : kUp) {
      if (e <= -c.step) {
        product *= 1.0L + constant_error(c.value, c.exact);
        e += c.step;
      }
    }
  }
  return product - 1.0L;
}

// Width (in units of the 15th digit) of the band around the threshold where
// the extended roundings themselves, not the constants, decide: about 25
// roundings of 2^-64 relative on a value below 10, i.e. ~1.4e-3 units.
constexpr long double kOpenBand = 0.005L;

struct FormatCheck {
  long long checked = 0;
  long long differs_from_exact = 0;  // explained by the scaling constants
  long long in_open_band = 0;
  long long failures = 0;
};

void check_format(double v, char sep, FormatCheck& stats) {
  ExactDecimal d = exact_decimal(v);
  std::string got = format_number_bytes(v, sep);
  std::string exact =
      render(d.negative, d.first15 + (d.beyond >= 0.4L ? 1 : 0), d.exponent, sep);
  long double shifted = d.beyond + d.mantissa * scaling_error(d.exponent) * 1e14L;
  std::string modelled = render(d.negative, d.first15 + (shifted >= 0.4L ? 1 : 0), d.exponent, sep);
  std::string other = render(d.negative, d.first15 + (shifted >= 0.4L ? 0 : 1), d.exponent, sep);
  ++stats.checked;
  if (got != exact) ++stats.differs_from_exact;
  if (got == modelled) return;
  if (std::fabs(shifted - 0.4L) < kOpenBand && got == other) {
    ++stats.in_open_band;
    return;
  }
  if (++stats.failures <= 20) {
    ADD_FAILURE() << "value " << std::hexfloat << v << std::defaultfloat << " ("
                  << static_cast<long double>(v) << ") gave '" << got << "', exact '" << exact
                  << "', expected '" << modelled << "' (beyond " << d.beyond << ", shifted "
                  << shifted << ")";
  }
}

// The reader's own error bound: 14 fraction steps and 9 exponent steps of at
// most two extended roundings each, well inside 2^-57 relative.
constexpr long double kParseRelativeBound = 0x1p-57L;

struct RoundTripCheck {
  long long held = 0;         // texts whose exact value rounds to the double
  long long near_midpoint = 0;
  long long failures = 0;
};

void check_round_trip(double v, char sep, RoundTripCheck& stats) {
  std::string text = format_number_bytes(v, sep);
  std::string dotted = with_separator(text, '.');
  // The correctly rounded reading decides whether 15 digits hold v at all.
  if (std::strtod(dotted.c_str(), nullptr) != v) return;
  ++stats.held;
  double back = static_cast<double>(parse_number(text.c_str()));
  if (back == v) return;
  long double exact = std::strtold(dotted.c_str(), nullptr);
  double neighbour = std::nextafter(v, exact > v ? HUGE_VAL : -HUGE_VAL);
  long double midpoint = (static_cast<long double>(v) + neighbour) / 2;
  if (back == neighbour &&
      std::fabs(exact - midpoint) <= kParseRelativeBound * std::fabs(static_cast<long double>(v))) {
    ++stats.near_midpoint;
    return;
  }
  if (++stats.failures <= 20) {
    ADD_FAILURE() << "value " << std::hexfloat << v << " text '" << text << "' read back as "
                  << back;
  }
}

double random_finite_double(std::mt19937_64& rng) {
  for (;;) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v) && v != 0.0) return v;
  }
}

TEST(NumberTextProperty, RandomDoublesOfAllExponents) {
  platform::RuntimeFpuScope fpu;
  std::mt19937_64 rng(0x5eed2026);
  FormatCheck fmt;
  RoundTripCheck trip;
  for (int i = 0; i < 1000000; ++i) {
    double v = random_finite_double(rng);
    char sep = (i & 1) ? ',' : '.';
    check_format(v, sep, fmt);
    check_round_trip(v, sep, trip);
  }
  std::cout << "formatted " << fmt.checked << ": " << fmt.differs_from_exact
            << " differ from the exact rounding by the scaling constants, " << fmt.in_open_band
            << " in the open band; held by 15 digits " << trip.held << ", near a midpoint "
            << trip.near_midpoint << "\n";
  EXPECT_EQ(fmt.failures, 0);
  EXPECT_EQ(trip.failures, 0);
  // About one double in sixteen is held by its 15 digits; far fewer means
  // the round trip above tested next to nothing.
  EXPECT_GT(trip.held, 20000);
}

TEST(NumberTextProperty, DoublesNearestTo15DigitDecimals) {
  // Every one of these is held by 15 digits, so every one must come back.
  platform::RuntimeFpuScope fpu;
  std::mt19937_64 rng(0xdec15);
  std::uniform_int_distribution<int64_t> mantissa(100000000000000, 999999999999999);
  std::uniform_int_distribution<int> exponent(-307, 308);
  FormatCheck fmt;
  RoundTripCheck trip;
  long long tried = 0;
  for (int i = 0; i < 200000; ++i) {
    char buf[64];
    int64_t m = mantissa(rng);
    int e = exponent(rng);
    std::snprintf(buf, sizeof buf, "%s%lld.%014llde%d", (i & 2) ? "-" : "",
                  static_cast<long long>(m / 100000000000000),
                  static_cast<long long>(m % 100000000000000), e);
    double v = std::strtod(buf, nullptr);
    if (!std::isfinite(v)) continue;
    ++tried;
    char sep = (i & 1) ? ',' : '.';
    check_format(v, sep, fmt);
    check_round_trip(v, sep, trip);
  }
  std::cout << "formatted " << fmt.checked << ": " << fmt.differs_from_exact
            << " differ from the exact rounding, held " << trip.held << " of " << tried
            << ", near a midpoint " << trip.near_midpoint << "\n";
  EXPECT_EQ(fmt.failures, 0);
  EXPECT_EQ(trip.failures, 0);
  // Texts that no longer hold their double are only those the scaling
  // constants moved to the neighbouring 15-digit decimal.
  EXPECT_LE(tried - trip.held, fmt.differs_from_exact);
}

}  // namespace
}  // namespace zk
