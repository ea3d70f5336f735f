// The entry of the SDL module (zirko_sdl.so): the runtime loads it by name
// at the first audio output or joystick read, so runs without either never
// map SDL.
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_joystick.h"
#include "platform/sdl_module.h"

namespace {

zk::platform::AudioOutput* audio_output() { return zk::platform::sdl::make_audio_output().release(); }

const zk::platform::sdl::ModuleEntries kEntries{
    .make_audio_output = audio_output,
    .read_joystick = zk::platform::sdl::read_joystick,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const zk::platform::sdl::ModuleEntries* zirko_sdl_module() {
  return &kEntries;
}
