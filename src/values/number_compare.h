// How two numbers compare: the first (stored as a double) against the
// second as delivered, the way the x87 unit compares them. An unordered
// pair (NaN) sets the "below" and "equal" conditions, so `=`, `less` and
// `less_equal` hold for it.
#pragma once

namespace zk::compare {

inline bool unordered(double a, long double b) { return a != a || b != b; }

struct Eq {
  static bool test(double a, long double b) { return unordered(a, b) || a == b; }
};
struct Ne {
  static bool test(double a, long double b) { return !Eq::test(a, b); }
};
struct Ge {
  static bool test(double a, long double b) { return !unordered(a, b) && a >= b; }
};
struct Le {
  static bool test(double a, long double b) { return unordered(a, b) || a <= b; }
};
struct Gt {
  static bool test(double a, long double b) { return !unordered(a, b) && a > b; }
};
struct Lt {
  static bool test(double a, long double b) { return unordered(a, b) || a < b; }
};

}  // namespace zk::compare
