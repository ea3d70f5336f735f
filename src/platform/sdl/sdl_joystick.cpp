/*
 * Reads up to four joysticks through SDL by polling. read_joystick starts SDL's subsystem on first
 * use, refreshes the device state, then drops, opens or reads the device in the slot for that
 * index. The slots persist between calls and have no lock, so calls must not overlap.
 */
#include "platform/sdl/sdl_joystick.h"

#include <SDL.h>

namespace zk::platform::sdl {

namespace {

constexpr int kSlots = 4;

struct Slot {
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID id = -1;
};

Slot slots[kSlots];

bool started() {
  // The static keeps a failure as well, so a failed start is not retried.
  static const bool ok = [] {
    // The runtime handles SIGINT and SIGTERM itself; joysticks count
    // whether or not a window of ours has the focus.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    // Read by polling: no events pile up in a queue nobody drains.
    SDL_JoystickEventState(SDL_IGNORE);
    return true;
  }();
  return ok;
}

// SDL's device indices shift after an unplug: with device 0 gone, the joystick held by slot 1
// becomes device 0, and slot 0 must not open it too.
bool held_by_another(int index, SDL_JoystickID id) {
  for (int i = 0; i < kSlots; ++i)
    if (i != index && slots[i].joystick && slots[i].id == id) return true;
  return false;
}

}  // namespace

bool read_joystick(int index, JoystickState& state) {
  if (index < 0 || index >= kSlots || !started()) return false;
  SDL_JoystickUpdate();
  Slot& s = slots[index];
  if (s.joystick && !SDL_JoystickGetAttached(s.joystick)) {
    SDL_JoystickClose(s.joystick);
    s = Slot();
    return false;
  }
  if (!s.joystick) {
    if (index >= SDL_NumJoysticks()) return false;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    if (id < 0 || held_by_another(index, id)) return false;
    s.joystick = SDL_JoystickOpen(index);
    if (!s.joystick) return false;
    s.id = SDL_JoystickInstanceID(s.joystick);
  }
  // Written only on success; earlier returns leave the caller's state alone.
  state = JoystickState();
  const int axes = SDL_JoystickNumAxes(s.joystick);
  for (int a = 0; a < 3 && a < axes; ++a) {
    state.minimum[a] = -32768;
    state.maximum[a] = 32767;
    state.position[a] = SDL_JoystickGetAxis(s.joystick, a);
  }
  const int buttons = SDL_JoystickNumButtons(s.joystick);
  // Buttons 0 and 2 held give 1 | 4 = 5.
  for (int b = 0; b < 4 && b < buttons; ++b)
    if (SDL_JoystickGetButton(s.joystick, b)) state.buttons |= 1u << b;
  return true;
}

}  // namespace zk::platform::sdl
