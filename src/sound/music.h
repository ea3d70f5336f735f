// Music: shared records holding the bytes of a MIDI file. Music of the
// program image points at the image's bytes and carries the image flag.
#pragma once

#include <cstdint>

#include "values/shared_ref.h"

namespace zk {

struct MusicData {
  int32_t refs;
  int32_t size;  // bytes
  const uint8_t* data;
  bool owns_data;
};

template <>
struct SharedTraits<MusicData> {
  static MusicData* empty();  // size 0
  static void destroy(MusicData* m);
  static MusicData* clone(MusicData* m);
};

using Music = Ref<MusicData>;

// A piece over bytes in the program image (count = image flag + 1).
Music music_over_image(const uint8_t* bytes, int32_t size);

// A new piece of `size` bytes copied from `bytes` (count 1).
Music new_music(const uint8_t* bytes, int32_t size);

}  // namespace zk
