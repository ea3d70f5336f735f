/*
 * Checks on x86 that the runtime's floating-point mode takes effect and that the previous mode
 * comes back, by explicit restore or at the end of a scope. Control words are compared, and sums
 * prove the precision and rounding. The mode belongs to the thread, so each test saves it first
 * and restores it last.
 */
#include "platform/fpu.h"

#include <gtest/gtest.h>

namespace zk::platform {
namespace {

#if defined(__x86_64__) || defined(__i386__)

// Sums computed at run time, out of the optimiser's reach.
long double extended_sum(long double a, long double b) {
  volatile long double x = a;
  volatile long double y = b;
  return x + y;
}

double double_sum(double a, double b) {
  volatile double x = a;
  volatile double y = b;
  return x + y;
}

TEST(FpuMode, SetsExtendedPrecisionAndNearestAndRestoresTheOldMode) {
  FpuMode original = current_fpu_mode();
  // Double precision, rounding up; SSE rounding toward zero with FTZ.
  restore_fpu_mode(FpuMode{0x0A7F, 0xFF80});
  ASSERT_EQ(current_fpu_mode().x87_control, 0x0A7F);
  // Rounding up at 53 bits lifts the tiny addend to a whole last place, 2^-52.
  EXPECT_EQ(extended_sum(1.0L, 0x1p-60L), 1.0L + 0x1p-52L);

  FpuMode replaced = set_runtime_fpu_mode();
  EXPECT_EQ(replaced.x87_control, 0x0A7F);
  // The low six bits are sticky exception flags that arithmetic may set, so they are masked out.
  EXPECT_EQ(replaced.mxcsr & ~0x3Fu, 0xFF80u);
  FpuMode now = current_fpu_mode();
  EXPECT_EQ(now.x87_control & 0x1F3F, kRuntimeX87Control & 0x1F3F);
  EXPECT_EQ(now.mxcsr & ~0x3Fu, kRuntimeMxcsr);
  // 64-bit significand: 2^-60 survives; halfway rounds to even.
  EXPECT_EQ(extended_sum(1.0L, 0x1p-60L) - 1.0L, 0x1p-60L);
  EXPECT_EQ(extended_sum(1.0L, 0x1p-64L), 1.0L);
  EXPECT_EQ(double_sum(1.0, 0x1p-53), 1.0);
  // 2^-1022 - 0.75 * 2^-1022 is 2^-1024; flushing to zero would give 0.
  EXPECT_EQ(double_sum(0x1p-1022, -0x1.8p-1023), 0x1p-1024);  // subnormal kept

  restore_fpu_mode(replaced);
  EXPECT_EQ(current_fpu_mode().x87_control, 0x0A7F);
  restore_fpu_mode(original);
}

TEST(FpuMode, ScopeHoldsTheRuntimeModeAndPutsBackTheOldOne) {
  FpuMode original = current_fpu_mode();
  restore_fpu_mode(FpuMode{0x027F, 0x1F80});
  {
    RuntimeFpuScope scope;
    EXPECT_EQ(current_fpu_mode().x87_control & 0x0F3F, kRuntimeX87Control & 0x0F3F);
  }
  EXPECT_EQ(current_fpu_mode().x87_control, 0x027F);
  restore_fpu_mode(original);
}

#endif

}  // namespace
}  // namespace zk::platform
