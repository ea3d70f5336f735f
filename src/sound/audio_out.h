// The mixer's device: the backend's audio output, unless a test or the
// capture of the output to a file puts its own in its place.
#pragma once

#include <memory>

#include "platform/audio_output.h"

namespace zk::sound {

inline constexpr int32_t kOutputRate = platform::kAudioRate;
using AudioOut = platform::AudioOutput;

// Made when the mixer first needs a device; null (the default) means the
// backend's audio output.
using AudioOutFactory = std::unique_ptr<AudioOut> (*)();
void set_audio_out_factory(AudioOutFactory factory);

}  // namespace zk::sound
