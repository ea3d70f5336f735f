// Joysticks 0 ... 3: three axes scaled to -1 ... 1 (Y up positive) and four
// buttons, read from the platform at most once per tick. An axis keeps its
// value until it moves by more than 1/512 of its range; a joystick that
// cannot be read reads as centred with no buttons and is left alone for 90
// ticks.
#pragma once

#include <cstdint>

namespace zk::joystick {

inline constexpr int kJoysticks = 4;
inline constexpr int32_t kRetryTicks = 90;

// The axis (0 X, 1 Y, 2 Z) of joystick n; 0 outside 0 ... 3.
double axis(int32_t n, int a);
// Button k (1 ... 4) of joystick n; false outside 0 ... 3.
bool button(int32_t n, int k);

// The initial state (the run's preparation).
void prepare();
// Every tick: the joysticks may be read again; retry delays count down.
void tick();
// Back to the initial state (tests).
void reset();

}  // namespace zk::joystick
