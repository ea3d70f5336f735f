// The floating-point mode the runtime computes in: x87 at 64-bit (extended)
// precision, round to nearest, every exception masked; SSE likewise masked
// and rounding to nearest, without flush-to-zero. Number texts and the
// number elements depend on this mode for their last digit.
#pragma once

#include <cstdint>

namespace zk::platform {

struct FpuMode {
  uint16_t x87_control = 0;  // x87 control word
  uint32_t mxcsr = 0;        // SSE control and status
};

// x87: all six exceptions masked, precision 64 bits, round to nearest.
inline constexpr uint16_t kRuntimeX87Control = 0x037F;
// SSE: all six exceptions masked, round to nearest, no FTZ/DAZ.
inline constexpr uint32_t kRuntimeMxcsr = 0x1F80;

FpuMode current_fpu_mode();

// Sets the runtime's mode and returns the one it replaced.
FpuMode set_runtime_fpu_mode();

// Puts back a mode returned by the two functions above.
void restore_fpu_mode(const FpuMode& mode);

// Holds the runtime's mode for a scope.
class RuntimeFpuScope {
 public:
  RuntimeFpuScope() : saved_(set_runtime_fpu_mode()) {}
  ~RuntimeFpuScope() { restore_fpu_mode(saved_); }
  RuntimeFpuScope(const RuntimeFpuScope&) = delete;
  RuntimeFpuScope& operator=(const RuntimeFpuScope&) = delete;

 private:
  FpuMode saved_;
};

}  // namespace zk::platform
