#include "platform/fpu.h"

#include <cfenv>

namespace zk::platform {

#if defined(__x86_64__) || defined(__i386__)

FpuMode current_fpu_mode() {
  FpuMode m;
  __asm__ volatile("fnstcw %0" : "=m"(m.x87_control));
  __asm__ volatile("stmxcsr %0" : "=m"(m.mxcsr));
  return m;
}

void restore_fpu_mode(const FpuMode& mode) {
  // Pending x87 exceptions would fire on the next instruction once unmasked;
  // the status flags are not part of the mode.
  uint32_t mxcsr = mode.mxcsr & ~0x3Fu;
  __asm__ volatile("fnclex");
  __asm__ volatile("fldcw %0" : : "m"(mode.x87_control));
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

#else

// Without x87 only the rounding direction can be set; doubles then compute
// in double precision.
FpuMode current_fpu_mode() {
  FpuMode m;
  m.x87_control = static_cast<uint16_t>(std::fegetround());
  return m;
}

void restore_fpu_mode(const FpuMode& mode) { std::fesetround(mode.x87_control); }

#endif

FpuMode set_runtime_fpu_mode() {
  FpuMode old = current_fpu_mode();
#if defined(__x86_64__) || defined(__i386__)
  restore_fpu_mode(FpuMode{kRuntimeX87Control, kRuntimeMxcsr});
#else
  std::fesetround(FE_TONEAREST);
#endif
  return old;
}

}  // namespace zk::platform
