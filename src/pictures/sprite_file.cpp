/*
 * Converts between sprite files and image sets. Reading checks the header and all declared sizes
 * against the bytes present, decodes every phase image into one buffer, translates the file's
 * colours to the standard palette and only then builds the set and hands it out. Writing goes the
 * other way: it brings all images to one size, compresses them as a single stream and puts header
 * and palette in front. Pixel rows keep their stored order in both directions.
 */
#include "pictures/sprite_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "frame/colour_tables.h"
#include "frame/memory.h"
#include "pictures/picture_codec.h"

namespace zk {

namespace {

constexpr size_t kHeaderSize = 40;
constexpr uint16_t kWrittenColours = 224;

// The codec's densest token, a run of 22 bytes, takes 6 bits: a stream of s
// bytes never decodes to more than this many bytes.
uint64_t most_decoded(uint64_t s) { return (s * 8 / 6 + 1) * 22; }

// Numbers are put together byte by byte, so neither the host's byte order nor the alignment of the
// data matters.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}

// Frees a pixel buffer of the memory manager when it goes out of scope.
struct Pixels {
  uint8_t* p = nullptr;
  // Asks for at least one byte, so that the request is never for an empty block.
  explicit Pixels(uint64_t n) : p(static_cast<uint8_t*>(mem::allocate(std::ptrdiff_t(n ? n : 1)))) {}
  ~Pixels() { mem::free(p); }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
};

}  // namespace

bool read_sprite_file(std::span<const uint8_t> data, SpriteImages& out, size_t* consumed) {
  // The size test comes first: it covers the comparison and every header field read below, the
  // last of which ends at byte 40.
  if (data.size() < kHeaderSize || std::memcmp(data.data(), "ZSPR", 4) != 0) return false;
  const uint8_t* h = data.data();
  const uint32_t phases = get32(h + 4), directions = get32(h + 8), still = get32(h + 12);
  const uint32_t width = get16(h + 16), height = get16(h + 18);
  const uint32_t delay = get32(h + 20);
  const int32_t level = int32_t(get32(h + 24));
  double steps;
  std::memcpy(&steps, h + 28, 8);
  const uint32_t colours = get16(h + 36), compression = get16(h + 38);
  if (phases < 1 || phases > 2048 || directions < 1 || directions > 1024) return false;
  // Standing and moving phases are limited to 1024 each, which is why the total may reach 2048.
  if (still < 1 || still > 1024 || still > phases || phases - still > 1024) return false;
  if (width < 1 || width > 32768 || height < 1 || height > 32768) return false;
  // Written as a negated range because every comparison with NaN is false: a NaN in steps is
  // refused too.
  if (delay > 3600000 || !(steps >= 0 && steps <= 1000000)) return false;
  if (colours < 10 || colours > 256 || compression > 1) return false;

  // Every size below is a product of the checked fields, which fits 64 bits
  // (at most 2^51), and is compared with the bytes present before anything
  // is allocated.
  size_t at = kHeaderSize;
  const size_t table_bytes = size_t(colours) * 4;
  if (data.size() - at < table_bytes) return false;
  const std::span<const uint8_t> table = data.subspan(at, table_bytes);
  at += table_bytes;
  const uint64_t images = uint64_t(phases) * directions;
  const uint64_t image_bytes = uint64_t(width) * height;
  const uint64_t total = images * image_bytes;
  if (total > kMaxSpriteFileBytes) return false;
  std::span<const uint8_t> stream;
  if (compression == 1) {
    if (data.size() - at < 4) return false;
    const uint32_t s = get32(data.data() + at);
    at += 4;
    // Refuses a short stream that claims a huge picture. For s = 3 the bound is (24 / 6 + 1) * 22
    // = 110 bytes, so a declared total of 111 fails here.
    if (data.size() - at < s || total > most_decoded(s)) return false;
    stream = data.subspan(at, s);
    at += s;
  } else {
    if (data.size() - at < total) return false;
    stream = data.subspan(at, size_t(total));
    at += size_t(total);
  }

  if (!map_colour_table(table, int(colours))) return false;
  std::array<uint8_t, 256> mapping = colour_mapping();
  // Indexes 0 and 1 have a fixed meaning whatever colours the table lists for them, so they are
  // set after the mapping by colour. Index 1 is the shadow only in a table of at least
  // kPaletteUsed colours.
  mapping[0] = kTransparentIndex;
  if (colours >= kPaletteUsed) mapping[1] = kShadowIndex;

  Pixels px(total);
  if (compression == 1) {
    if (!decode_pixels(stream, px.p, size_t(total), int32_t(width))) return false;
  } else {
    std::memcpy(px.p, stream.data(), size_t(total));
  }
  // A pixel byte can be any value up to 255, even with a smaller colour table; the mapping has 256
  // entries, so the lookup stays inside it.
  for (uint64_t i = 0; i < total; ++i) px.p[i] = mapping[px.p[i]];

  SpriteImages set = new_sprite_images(int32_t(phases), int32_t(directions));
  SpriteImageSet* s = set.get();
  s->still_phases = int32_t(still);
  s->delay = int32_t(delay);
  s->level = level;
  s->steps_per_cell = steps;
  // Image k lies at k * image_bytes, and k is also its index in the set, phase + phases *
  // direction, so no reordering is needed.
  for (uint64_t k = 0; k < images; ++k) {
    Background b = new_background(int32_t(width), int32_t(height));
    std::memcpy(writable_pixels(b), px.p + k * image_bytes, size_t(image_bytes));
    s->images[k] = b;
  }
  out = set;
  if (consumed) *consumed = at;
  return true;
}

std::vector<uint8_t> write_sprite_file(SpriteImageSet* set) {
  // Fields a reader would refuse are held within its limits, so that what
  // is written can always be read back.
  BackgroundData* first = set->images[0].get();
  // The first image sets the size for the whole file, as the header has room for only one width
  // and height.
  decode(first);
  const int32_t w = std::min(first->width, 32768), h = std::min(first->height, 32768);
  const uint32_t delay = uint32_t(std::clamp(set->delay, 0, 3600000));
  // NaN fails the comparison as well and is written as 0.
  const double steps_per_cell =
      set->steps_per_cell >= 0 ? std::min(set->steps_per_cell, 1000000.0) : 0.0;
  const size_t images = size_t(set->phases) * size_t(set->directions);
  const size_t image_bytes = size_t(w) * size_t(h);
  // Filled with transparent pixels beforehand, so whatever an image smaller than the first does
  // not cover stays transparent.
  std::vector<uint8_t> px(images * image_bytes, kTransparentIndex);
  for (size_t k = 0; k < images; ++k) {
    BackgroundData* b = set->images[k].get();
    decode(b);
    // Copies the part both sizes share. With a first image of 32 x 32, one of 40 x 20 gives 32
    // columns of 20 rows and leaves 12 rows transparent.
    const int32_t cw = std::min(w, b->width), ch = std::min(h, b->height);
    for (int32_t y = 0; y < ch; ++y)
      std::memcpy(px.data() + k * image_bytes + size_t(y) * size_t(w), b->pixels + size_t(y) * size_t(b->width),
                  size_t(cw));
  }
  const std::vector<uint8_t> stream = encode_pixels(px.data(), px.size(), w);

  std::vector<uint8_t> o;
  o.reserve(kHeaderSize + kWrittenColours * 4 + 4 + stream.size());
  o.insert(o.end(), {'Z', 'S', 'P', 'R'});
  put32(o, uint32_t(set->phases));
  put32(o, uint32_t(set->directions));
  put32(o, uint32_t(set->still_phases));
  put16(o, uint16_t(w));
  put16(o, uint16_t(h));
  put32(o, delay);
  put32(o, uint32_t(set->level));
  // The double is written with the byte layout it has in memory, which is also how
  // read_sprite_file takes it back.
  uint8_t steps[8];
  std::memcpy(steps, &steps_per_cell, 8);
  o.insert(o.end(), steps, steps + 8);
  put16(o, kWrittenColours);
  put16(o, 1);
  const auto& pal = colour_tables().palette;
  // The pixels are written as they are, as palette indexes, so the table has to list the palette
  // in index order.
  for (int i = 0; i < kWrittenColours; ++i) {
    o.push_back(pal[size_t(i)].b);
    o.push_back(pal[size_t(i)].g);
    o.push_back(pal[size_t(i)].r);
    o.push_back(0);
  }
  put32(o, uint32_t(stream.size()));
  o.insert(o.end(), stream.begin(), stream.end());
  return o;
}

}  // namespace zk
