// Audio output through SDL: the blocks go into the queue of an SDL audio
// device (22050 Hz, 16-bit stereo; SDL converts to what the hardware
// takes), and a frame counts as played once the queue has handed it on.
// SDL's audio subsystem starts with the first open. SDL_AUDIODRIVER picks
// the driver (the dummy driver plays into nothing, at the real pace).
// This is the module's side (zirko_sdl.so); the runtime reaches it through
// platform/sdl_module.h.
#pragma once

#include <memory>

#include "platform/audio_output.h"

namespace zk::platform::sdl {

std::unique_ptr<AudioOutput> make_audio_output();

}  // namespace zk::platform::sdl
