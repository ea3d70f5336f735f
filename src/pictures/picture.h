// Picture records: 32x32 pictures (icons, map cells, picture variables) and
// background pictures of any size (backgrounds, sprite phases). Both are
// shared objects; while their kind is kCompressed their pixels point at the
// stored [size][compressed bytes] record, usually inside the program image.
#pragma once

#include <cstdint>

#include "values/shared_ref.h"

namespace zk {

enum TransparencyKind : int32_t {
  kOpaque = 0,
  kHasTransparent = 1,  // transparent or shadow pixels
  kFullyTransparent = 2,
  kTransparencyUnknown = 3,
  kCompressed = 4,
};

inline constexpr int kPictureSide = 32;
inline constexpr int kPicturePixels = kPictureSide * kPictureSide;

struct PictureData {
  int32_t refs;
  int32_t kind;
  uintptr_t icon;    // system icon made on demand, 0 if none
  uintptr_t cursor;  // system cursor made on demand, 0 if none
  // 1024 bytes, bottom row first; kind kCompressed: the stored record.
  const uint8_t* pixels;
  bool owns_pixels;
};

struct BackgroundData {
  int32_t refs;
  int32_t kind;
  int32_t width;   // at least 1
  int32_t height;  // at least 1
  // width x height bytes, bottom row first; kind kCompressed: the stored record.
  const uint8_t* pixels;
  bool owns_pixels;
  int32_t texture_entry;        // 3D texture table entry, -1 for none
  uint8_t drawing_state[24];    // derived data of the 3D texture code, zero when new
};

template <>
struct SharedTraits<PictureData> {
  static PictureData* empty();
  static void destroy(PictureData* p);
  static PictureData* clone(PictureData* p);
};
template <>
struct SharedTraits<BackgroundData> {
  static BackgroundData* empty();
  static void destroy(BackgroundData* p);
  static BackgroundData* clone(BackgroundData* p);
};

using Picture = Ref<PictureData>;
using Background = Ref<BackgroundData>;

// A new 32x32 picture: count 1, kind unknown, 1024 zero (transparent) pixels.
Picture new_picture();
// A picture over a stored record (its length field); count = image flag + 1.
Picture picture_over_image(const uint8_t* record);

// A new background picture, sizes clamped to at least 1, all pixels 0.
Background new_background(int32_t width, int32_t height);
// A background picture over a stored [length][bytes] record; count = image flag + 1.
Background background_over_image(int32_t width, int32_t height, const uint8_t* record);

}  // namespace zk
