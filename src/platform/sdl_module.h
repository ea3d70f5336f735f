// SDL's audio output and joysticks live in the module zirko_sdl.so
// (src/platform/sdl/), which links SDL; the runtime loads it at the first
// audio output made or joystick read, so a run without either never maps
// SDL or the desktop and sound-server libraries SDL pulls in.
#pragma once

#include <memory>

#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/joystick.h"

namespace zk::platform::sdl {

// What the module gives, from its C entry `zirko_sdl_module`. A group that
// needs SDL adds its entries at the end.
struct ModuleEntries {
  AudioOutput* (*make_audio_output)();  // owned by the caller
  bool (*read_joystick)(int index, JoystickState& state);
};

inline constexpr const char* kModuleFile = "zirko_sdl.so";
inline constexpr const char* kModuleEntry = "zirko_sdl_module";

// The module's entries, loaded at the first call; null when the module
// cannot be loaded (one line on stderr says why, once).
const ModuleEntries* module();
// Whether the module file is there (without loading it).
bool module_present();

// SDL's audio output from the module, or null without it.
std::unique_ptr<AudioOutput> module_audio_output();
// Reads SDL's joystick `index` through the module; false without it.
bool module_read_joystick(int index, JoystickState& state);

// A backend with SDL's audio output in place of its base's (which it keeps
// when the module cannot be loaded).
template <class Base>
class WithAudio : public Base {
 public:
  bool has(Backend::Group group) const override {
    return (group == Backend::Group::Audio && module_present()) || Base::has(group);
  }
  std::unique_ptr<AudioOutput> make_audio_output() override {
    if (auto out = module_audio_output()) return out;
    return Base::make_audio_output();
  }
};

// A backend with SDL's joysticks in place of its base's.
template <class Base>
class WithJoystick : public Base {
 public:
  bool has(Backend::Group group) const override {
    return (group == Backend::Group::Joystick && module_present()) || Base::has(group);
  }
  bool read_joystick(int index, JoystickState& state) override { return module_read_joystick(index, state); }
};

}  // namespace zk::platform::sdl
