// Audio output through SDL: the blocks go into the queue of an SDL audio
// device (22050 Hz, 16-bit stereo; SDL converts to what the hardware
// takes), and a frame counts as played once the queue has handed it on.
// SDL's audio subsystem starts with the first open. SDL_AUDIODRIVER picks
// the driver (the dummy driver plays into nothing, at the real pace).
#pragma once

#include <memory>

#include "platform/audio_output.h"
#include "platform/backend.h"

namespace zk::platform::sdl {

std::unique_ptr<AudioOutput> make_audio_output();

// A backend with SDL's audio output in place of its base's.
template <class Base>
class WithAudio : public Base {
 public:
  bool has(Backend::Group group) const override {
    return group == Backend::Group::Audio || Base::has(group);
  }
  std::unique_ptr<AudioOutput> make_audio_output() override { return sdl::make_audio_output(); }
};

}  // namespace zk::platform::sdl
