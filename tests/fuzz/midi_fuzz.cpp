// The music reader over arbitrary bytes as the read file's rest: which
// bytes form one MIDI or RIFF MIDI file, and that file's timing from its
// tempo map, which must be a finite length that the tick conversions
// agree with.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sound/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const int64_t n = zk::sound::music_file_size(bytes);
  if (n < 0 || n > int64_t(size)) std::abort();
  const zk::sound::MidiTiming t = zk::sound::midi_timing(bytes.first(size_t(n > 0 ? n : size)));
  if (!std::isfinite(t.length_ms) || t.length_ms < 0) std::abort();
  if (t.tick_at(t.length_ms) > t.end_tick + 2 + t.end_tick / 1000000) std::abort();
  return 0;
}
