/*
 * Loads the SDL module on demand and forwards calls through its table of entries. module() keeps
 * its result in a static, null included, so a failed load is not tried again. The forwarding
 * functions answer null or false when the table or the entry is null.
 */
#include "platform/sdl_module.h"

#include <cstdio>
#include <string>

#include "platform/modules.h"

namespace zk::platform::sdl {

const ModuleEntries* module() {
  static const ModuleEntries* entries = [] () -> const ModuleEntries* {
    std::string why;
    using Entry = const ModuleEntries* (*)();
    auto entry = reinterpret_cast<Entry>(open_module(kModuleFile, kModuleEntry, why));
    if (!entry) {
      std::fprintf(stderr, "zirko: no sound output or joysticks: %s\n", why.c_str());
      return nullptr;
    }
    return entry();
  }();
  return entries;
}

bool module_present() {
  static const bool present = !find_module(kModuleFile).empty();
  return present;
}

std::unique_ptr<AudioOutput> module_audio_output() {
  const ModuleEntries* m = module();
  if (!m || !m->make_audio_output) return nullptr;
  // The entry returns a raw pointer that the caller owns.
  return std::unique_ptr<AudioOutput>(m->make_audio_output());
}

bool module_read_joystick(int index, JoystickState& state) {
  const ModuleEntries* m = module();
  return m && m->read_joystick && m->read_joystick(index, state);
}

}  // namespace zk::platform::sdl
