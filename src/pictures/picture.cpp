/*
 * Builds, copies and frees the reference-counted records behind the 32x32 pictures and the
 * backgrounds of free size. A record starts either with zeroed pixels of its own or pointing at
 * stored compressed bytes; owns_pixels records which, and destroy goes by it when freeing pixels.
 * Both record types share one static block of zero pixels for their empty records, which destroy
 * leaves alone.
 */
#include "pictures/picture.h"

#include "pictures/icon_file.h"

#include <cstring>
#include <new>

#include "frame/memory.h"

namespace zk {

namespace {

uint8_t g_empty_pixels[kPicturePixels];
PictureData g_empty_picture{1, kFullyTransparent, 0, 0, g_empty_pixels, false};
BackgroundData g_empty_background{1, kFullyTransparent, kPictureSide, kPictureSide, g_empty_pixels,
                                  false, -1, {}};

template <typename T>
T* new_record() {
  // The {} sets every field to zero, so the makers below fill in only what differs; the storage
  // goes back with mem::free.
  return new (mem::allocate(sizeof(T))) T{};
}

uint8_t* copy_pixels(const uint8_t* src, size_t n) {
  auto* p = static_cast<uint8_t*>(mem::allocate(std::ptrdiff_t(n)));
  std::memcpy(p, src, n);
  return p;
}

// Each side is widened before multiplying, since 65536 x 65536 would overflow a 32-bit product.
size_t pixel_count(const BackgroundData* b) { return size_t(b->width) * size_t(b->height); }

}  // namespace

PictureData* SharedTraits<PictureData>::empty() { return &g_empty_picture; }

void SharedTraits<PictureData>::destroy(PictureData* p) {
  if (p == &g_empty_picture) return;
  release_system_images(p);
  if (p->owns_pixels) mem::free(const_cast<uint8_t*>(p->pixels));
  mem::free(p);
}

PictureData* SharedTraits<PictureData>::clone(PictureData* p) {
  PictureData* c = new_record<PictureData>();
  *c = *p;
  // Undoes what the plain copy took over: the copy has one holder and no image flag, even when the
  // original came from picture_over_image.
  c->refs = 1;
  // Keeping the handles would let two records release the same system images in destroy.
  c->icon = c->cursor = 0;
  // Still compressed: the stored bytes stay where they are and are shared;
  // the decoder gives the copy pixels of its own.
  if (p->kind != kCompressed) {
    c->pixels = copy_pixels(p->pixels, kPicturePixels);
    c->owns_pixels = true;
  } else {
    c->owns_pixels = false;
  }
  return c;
}

BackgroundData* SharedTraits<BackgroundData>::empty() { return &g_empty_background; }

void SharedTraits<BackgroundData>::destroy(BackgroundData* p) {
  if (p == &g_empty_background) return;
  if (p->owns_pixels) mem::free(const_cast<uint8_t*>(p->pixels));
  mem::free(p);
}

BackgroundData* SharedTraits<BackgroundData>::clone(BackgroundData* p) {
  BackgroundData* c = new_record<BackgroundData>();
  *c = *p;
  c->refs = 1;
  c->texture_entry = -1;
  std::memset(c->drawing_state, 0, sizeof c->drawing_state);
  if (p->kind != kCompressed) {
    c->pixels = copy_pixels(p->pixels, pixel_count(p));
    c->owns_pixels = true;
  } else {
    c->owns_pixels = false;
  }
  return c;
}

Picture new_picture() {
  PictureData* p = new_record<PictureData>();
  p->refs = 1;
  p->kind = kTransparencyUnknown;
  auto* px = static_cast<uint8_t*>(mem::allocate(kPicturePixels));
  std::memset(px, 0, kPicturePixels);
  p->pixels = px;
  p->owns_pixels = true;
  return Picture::adopt(p);
}

Picture picture_over_image(const uint8_t* record) {
  PictureData* p = new_record<PictureData>();
  p->refs = kImageFlag + 1;
  p->kind = kCompressed;
  // Not copied: the stored bytes must outlive this record and its clones until decode replaces the
  // pointer.
  p->pixels = record;
  p->owns_pixels = false;
  return Picture::adopt(p);
}

Background new_background(int32_t width, int32_t height) {
  BackgroundData* b = new_record<BackgroundData>();
  b->refs = 1;
  // Already settled because the pixels are all 0, so whoever writes pixels must reset it, as
  // writable_pixels does.
  b->kind = kFullyTransparent;
  b->width = width < 1 ? 1 : width;
  b->height = height < 1 ? 1 : height;
  const size_t n = pixel_count(b);
  auto* px = static_cast<uint8_t*>(mem::allocate(std::ptrdiff_t(n)));
  std::memset(px, 0, n);
  b->pixels = px;
  b->owns_pixels = true;
  b->texture_entry = -1;
  return Background::adopt(b);
}

Background background_over_image(int32_t width, int32_t height, const uint8_t* record) {
  BackgroundData* b = new_record<BackgroundData>();
  b->refs = kImageFlag + 1;
  b->kind = kCompressed;
  b->width = width < 1 ? 1 : width;
  b->height = height < 1 ? 1 : height;
  b->pixels = record;
  b->owns_pixels = false;
  b->texture_entry = -1;
  return Background::adopt(b);
}

}  // namespace zk
