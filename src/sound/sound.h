// Sounds: shared records of sample data with their format. Sounds of the
// program image point at the image's bytes and carry the image flag.
#pragma once

#include <cstdint>

#include "values/shared_ref.h"

namespace zk {

inline constexpr int32_t kFormatPcm = 1;
inline constexpr int32_t kFormatMpeg = 80;        // MPEG Layer I/II
inline constexpr int32_t kFormatMpegLayer3 = 85;  // MPEG Layer III

struct SoundData {
  int32_t refs;
  int32_t size;      // bytes of data (a compressed sound's include its format header)
  int32_t rate;      // samples per second
  int32_t format;    // wave format tag, 1 = PCM
  int16_t channels;
  int16_t bits;
  uintptr_t device_buffer;  // cached output buffer of the playback layer, 0 if none
  int32_t header_length;    // 0 for PCM; bytes of format header at the start of the data
  const uint8_t* data;
  bool owns_data;
};

template <>
struct SharedTraits<SoundData> {
  static SoundData* empty();  // size 0, 22050 Hz, PCM, 1 channel, 16 bits
  static void destroy(SoundData* s);
  static SoundData* clone(SoundData* s);
};

using Sound = Ref<SoundData>;

// Called with a record's device buffer when the record is freed; set by
// the playback layer, which alone knows how to stop and release it (does
// nothing until then).
extern void (*release_sound_device_buffer)(uintptr_t buffer);

// A sound over sample data in the program image (count = image flag + 1);
// `header_length` bytes of format header begin a compressed sound's data.
Sound sound_over_image(int32_t size, int32_t rate, int32_t format, int16_t channels, int16_t bits,
                       int32_t header_length, const uint8_t* data);

// A new PCM sound of `size` bytes (22050 Hz, 1 channel, 16 bits), data not
// cleared. `spare` more bytes are allocated after the data and zeroed; they
// are not counted in the size.
Sound new_sound(int32_t size, int32_t spare = 0);

// The data of a sound made by new_sound, to fill it.
inline uint8_t* sound_bytes(const Sound& s) { return const_cast<uint8_t*>(s->data); }

inline bool is_pcm(const SoundData* s) { return s->format == kFormatPcm; }

// Bytes of one frame of a PCM sound (every channel's sample), at least 1.
inline int32_t frame_bytes(const SoundData* s) {
  const int32_t b = (s->bits / 8) * s->channels;
  return b > 0 ? b : 1;
}

}  // namespace zk
