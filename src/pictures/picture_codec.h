// The compressed form in which the program image and sprite files keep
// picture pixels: a bit stream of tokens (literal, repeat the left byte, copy
// from the row above, runs of either) interleaved with literal bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/picture.h"

namespace zk {

// Decodes into out[0 .. n). `width` is the row width (32 for pictures);
// the distance to the row above is the width, or n when the width is above
// n or at most 1. Input that ends early or references before the start read
// as 0 bytes; returns false when the input was too short.
bool decode_pixels(std::span<const uint8_t> in, uint8_t* out, size_t n, int32_t width);

// The compressed form of n bytes in rows of `width`.
std::vector<uint8_t> encode_pixels(const uint8_t* in, size_t n, int32_t width);

// Gives a record still in its stored form private decoded pixels: the image
// flag is removed from its count and its kind becomes "not yet known".
// Nothing happens to records already decoded.
void decode(PictureData* p);
void decode(BackgroundData* b);

// Decodes, then makes the holder's record private; the pixels may then be
// changed (callers set the kind again or leave it "not yet known").
uint8_t* writable_pixels(Picture& p);
uint8_t* writable_pixels(Background& b);

// The kind of a pixel block by its content: 2 when every pixel is 0, 1 when
// any pixel is 0 or 1, else 0.
int32_t transparency_of(const uint8_t* pixels, size_t n);
// Decodes if needed and determines the kind when not known; returns it.
int32_t settle_kind(PictureData* p);
int32_t settle_kind(BackgroundData* b);

}  // namespace zk
