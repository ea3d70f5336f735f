/*
 * Builds and frees the records behind Music. new_music and clone go through copy_of, which
 * allocates record and bytes separately and sets owns_data, while music_over_image borrows the
 * caller's bytes, so destroy frees the bytes only when that flag is set.
 */
#include "sound/music.h"

#include <cstring>

#include "frame/memory.h"

namespace zk {

namespace {

MusicData g_empty_music{1, 0, nullptr, false};

MusicData* copy_of(const uint8_t* bytes, int32_t size) {
  auto* m = static_cast<MusicData*>(mem::allocate(sizeof(MusicData)));
  m->refs = 1;
  m->size = size < 0 ? 0 : size;
  auto* data = static_cast<uint8_t*>(mem::allocate(m->size));
  if (m->size > 0) std::memcpy(data, bytes, size_t(m->size));
  m->data = data;
  m->owns_data = true;
  return m;
}

}  // namespace

MusicData* SharedTraits<MusicData>::empty() { return &g_empty_music; }

void SharedTraits<MusicData>::destroy(MusicData* m) {
  // The empty record is a static object, so it must not reach mem::free.
  if (m == &g_empty_music) return;
  if (m->owns_data) mem::free(const_cast<uint8_t*>(m->data));
  mem::free(m);
}

MusicData* SharedTraits<MusicData>::clone(MusicData* m) { return copy_of(m->data, m->size); }

Music music_over_image(const uint8_t* bytes, int32_t size) {
  auto* m = static_cast<MusicData*>(mem::allocate(sizeof(MusicData)));
  *m = MusicData{kImageFlag + 1, size, bytes, false};
  return Music::adopt(m);
}

Music new_music(const uint8_t* bytes, int32_t size) { return Music::adopt(copy_of(bytes, size)); }

}  // namespace zk
