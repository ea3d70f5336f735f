// Joysticks through SDL: joystick n is SDL's device n, opened at its first
// reading and closed when it is unplugged. SDL's joystick subsystem starts
// with the first reading; its state is refreshed by every reading, without
// events. This is the module's side (zirko_sdl.so); the runtime reaches it
// through platform/sdl_module.h.
#pragma once

#include "platform/joystick.h"

namespace zk::platform::sdl {

bool read_joystick(int index, JoystickState& state);

}  // namespace zk::platform::sdl
