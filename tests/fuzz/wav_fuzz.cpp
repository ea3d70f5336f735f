// The sound reader over arbitrary bytes as the read file's rest: WAV files
// of every format, through the codecs and the conversions, and back out as
// a WAV file that must read again as the same sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "frame/memory.h"
#include "sound/sound_convert.h"
#include "sound/sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = zk::mem::initialise();
  if (!ready) return 0;
  zk::Sound s;
  int64_t used = 0;
  if (!zk::sound::read_sound_file(std::span<const uint8_t>(data, size), s, used)) return 0;
  const std::vector<uint8_t> file = zk::sound::write_wav(s.get());
  zk::Sound again;
  int64_t used_again = 0;
  if (zk::is_pcm(s.get()) &&
      (!zk::sound::read_sound_file(file, again, used_again) || again->size != s->size)) {
    std::abort();
  }
  zk::sound::decompress(s);
  zk::Sound t = s;
  zk::sound::to_mono(t);
  zk::sound::to_8bit(t);
  zk::sound::change_speed(t, -1.7);
  zk::sound::concatenate(t, s);
  return 0;
}
