/*
 * Makes, copies and frees the records that `Sound` references share. A record lives in its own
 * block, apart from its sample data, and `owns_data` tells whether the data is freed with it.
 */
#include "sound/sound.h"

#include <cstring>

#include "frame/memory.h"

namespace zk {

void (*release_sound_device_buffer)(uintptr_t buffer) = [](uintptr_t) {};

namespace {
// Static storage, so `destroy` must return early for it: neither this record nor its null data
// came from `mem::allocate`.
SoundData g_empty_sound{1, 0, 22050, 1, 1, 16, 0, 0, nullptr, false};
}  // namespace

SoundData* SharedTraits<SoundData>::empty() { return &g_empty_sound; }

// The device buffer is handed back first, while the record and its data still exist.
void SharedTraits<SoundData>::destroy(SoundData* s) {
  if (s == &g_empty_sound) return;
  if (s->device_buffer != 0) release_sound_device_buffer(s->device_buffer);
  if (s->owns_data) mem::free(const_cast<uint8_t*>(s->data));
  mem::free(s);
}

SoundData* SharedTraits<SoundData>::clone(SoundData* s) {
  auto* c = static_cast<SoundData*>(mem::allocate(sizeof(SoundData)));
  *c = *s;
  c->refs = 1;
  // The copy starts without a device buffer; sharing the old one would release it twice.
  c->device_buffer = 0;
  auto* data = static_cast<uint8_t*>(mem::allocate(s->size));
  if (s->size > 0) std::memcpy(data, s->data, size_t(s->size));
  c->data = data;
  // A clone of an image sound has its own heap data, so it can be changed and is freed with the
  // record.
  c->owns_data = true;
  return c;
}

Sound sound_over_image(int32_t size, int32_t rate, int32_t format, int16_t channels, int16_t bits,
                       int32_t header_length, const uint8_t* data) {
  auto* s = static_cast<SoundData*>(mem::allocate(sizeof(SoundData)));
  *s = SoundData{kImageFlag + 1, size, rate, format, channels, bits, 0, header_length, data, false};
  return Sound::adopt(s);
}

Sound new_sound(int32_t size, int32_t spare) {
  auto* s = static_cast<SoundData*>(mem::allocate(sizeof(SoundData)));
  *s = SoundData{1, size < 0 ? 0 : size, 22050, 1, 1, 16, 0, 0, nullptr, true};
  if (spare < 0) spare = 0;
  auto* data = static_cast<uint8_t*>(mem::allocate(std::ptrdiff_t(s->size) + spare));
  if (spare > 0) std::memset(data + s->size, 0, size_t(spare));
  s->data = data;
  return Sound::adopt(s);
}

}  // namespace zk
