// MPEG audio streams: the reader's header rules, then decoding through
// mpg123 as a whole and piece by piece as playback feeds it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "frame/memory.h"
#include "platform/audio_codec.h"
#include "sound/sound_convert.h"
#include "sound/sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = zk::mem::initialise();
  if (!ready) return 0;
  zk::Sound s;
  int64_t used = 0;
  if (!zk::sound::read_sound_file(std::span<const uint8_t>(data, size), s, used)) return 0;
  if (zk::is_pcm(s.get())) return 0;
  const std::span<const uint8_t> header(s->data, size_t(s->header_length));
  const std::span<const uint8_t> stream(s->data + s->header_length, size_t(s->size - s->header_length));
  if (auto decoder = zk::platform::open_stream_decoder(header)) {
    std::vector<int16_t> out;
    for (size_t at = 0; at < stream.size(); at += 777) {
      decoder->feed(stream.subspan(at, std::min<size_t>(777, stream.size() - at)), out);
    }
  }
  zk::sound::decompress(s);
  return 0;
}
