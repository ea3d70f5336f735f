// Sound files: RIFF WAVE files (read and written) and MPEG audio streams
// (Layers I to III, read). A compressed sound keeps its stream as it is,
// behind a format header in the layout of a wave format record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sound/sound.h"

namespace zk::sound {

// Reads a sound from the start of `bytes`, which run from the read position
// to the end of the file. On success `out` gets the sound and `used` the
// distance from the start to the new read position (for a WAV file the end
// of its RIFF chunk as declared, for an MPEG stream the end of the file).
// False when the bytes are neither, or are cut short; `out` is then left
// alone.
bool read_sound_file(std::span<const uint8_t> bytes, Sound& out, int64_t& used);

// The WAV file of a sound: a 44-byte header before PCM data, or the stored
// format header as the fmt chunk of a compressed sound.
std::vector<uint8_t> write_wav(const SoundData* s);

}  // namespace zk::sound
