// Joysticks through SDL: joystick n is SDL's device n, opened at its first
// reading and closed when it is unplugged. SDL's joystick subsystem starts
// with the first reading; its state is refreshed by every reading, without
// events.
#pragma once

#include "platform/backend.h"
#include "platform/joystick.h"

namespace zk::platform::sdl {

bool read_joystick(int index, JoystickState& state);

// A backend with SDL's joysticks in place of its base's.
template <class Base>
class WithJoystick : public Base {
 public:
  bool has(Backend::Group group) const override {
    return group == Backend::Group::Joystick || Base::has(group);
  }
  bool read_joystick(int index, JoystickState& state) override { return sdl::read_joystick(index, state); }
};

}  // namespace zk::platform::sdl
