// The interpreter's integer operand (indices, counts, waits) converts with
// the processor's own instruction; it must give what the number rules say
// for halves, the ends of the 32-bit range, infinities and NaN.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "interp/exec.h"
#include "values/number_rules.h"

namespace zk {
namespace {

TEST(IntOperand, AgreesWithTheNumberRulesAtTheEdges) {
  constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
  constexpr long double kInf = std::numeric_limits<long double>::infinity();
  const long double cases[] = {
      0.0L, -0.0L, 0.5L, -0.5L, 1.5L, 2.5L, -2.5L, 3.5L, -1.4999L, 2.5L + 0x1p-60L,
      2147483647.0L, 2147483647.4L, 2147483647.5L, 2147483648.0L,
      -2147483647.5L, -2147483648.0L, -2147483648.5L, -2147483649.0L,
      1e10L, -1e10L, 1e300L, kInf, -kInf, kNaN, -kNaN,
  };
  for (long double c : cases) {
    EXPECT_EQ(interp::to_int_operand(c), integer_operand(c)) << "operand " << c;
  }
  EXPECT_EQ(interp::to_int_operand(2147483647.5L), INT32_MIN);
  EXPECT_EQ(interp::to_int_operand(-2147483648.5L), INT32_MIN);
  EXPECT_EQ(interp::to_int_operand(2.5L), 2);
}

}  // namespace
}  // namespace zk
