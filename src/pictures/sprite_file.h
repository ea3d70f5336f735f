// Sprite files: an image set with its timing, its colour table and all
// phase images compressed as one stream by the picture codec.
//
//   0  "ZSPR"
//   4  phases (1..2048)         8  directions (1..1024)
//  12  still phases (1..1024, at most phases, phases - still <= 1024)
//  16  width, 18 height (16 bits each, 1..32768)
//  20  delay in ms (0..3,600,000)   24 level
//  28  steps per cell (double, 0..1,000,000)
//  36  colours n (10..256)      38 compression (0 none, 1 the picture codec)
//  40  n colours (blue, green, red, 0)
//      compression 1: the stream's size s, then s bytes; compression 0:
//      phases x directions x width x height raw bytes.
// Numbers are little-endian. Phase images follow one another in image
// index order (phase + phases x direction).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/sprite.h"

namespace zk {

// The largest total of phase-image bytes (phases x directions x width x
// height) a sprite file may declare; larger files are refused.
inline constexpr uint64_t kMaxSpriteFileBytes = uint64_t(256) << 20;

// Reads the sprite file at the start of `data` (the bytes from the current
// file position on). On success `out` is the new image set and `consumed`
// the file's length; a file that fails any check gives false and leaves
// `out` alone. Never reads outside `data`, and checks the declared sizes
// against the bytes there before allocating.
bool read_sprite_file(std::span<const uint8_t> data, SpriteImages& out, size_t* consumed = nullptr);

// The sprite file of an image set: 224 colours of the standard palette and
// the compressed stream. Every phase image is written at the size of the
// first (cut, or filled with transparent pixels).
std::vector<uint8_t> write_sprite_file(SpriteImageSet* set);

}  // namespace zk
