// What the joystick elements read of a joystick: the range and position of
// its X, Y and Z axes (an axis it lacks has minimum = maximum) and its
// buttons as bits, button 1 in bit 0.
#pragma once

#include <cstdint>

namespace zk::platform {

struct JoystickState {
  int32_t minimum[3] = {0, 0, 0};
  int32_t maximum[3] = {0, 0, 0};
  int32_t position[3] = {0, 0, 0};
  uint32_t buttons = 0;
};

}  // namespace zk::platform
