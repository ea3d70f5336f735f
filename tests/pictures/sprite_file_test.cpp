/*
 * Checks the sprite file reader and writer against each other and against files built byte by
 * byte. The byte offsets used throughout follow one layout: a 40-byte header, 4 bytes for each
 * colour, then the pixels of all images in a row. With compression 1 a 4-byte stream size and the
 * encoded stream hold those pixels; with compression 0 they follow the colour table directly. The
 * refusal cases each damage a fresh copy of one good file.
 */
#include "pictures/sprite_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "frame/colour_tables.h"
#include "pictures/picture_codec.h"

namespace zk {
namespace {

// Writes a little-endian value at byte `at` of a file.
template <typename T>
void poke(std::vector<uint8_t>& f, size_t at, T v) {
  // Copied bytewise because fields need not be aligned: the double at 28 is not on an 8-byte
  // boundary. Callers name T, since it alone sets how many bytes are overwritten.
  std::memcpy(f.data() + at, &v, sizeof v);
}

// 3 phases (2 still), 2 directions, 5 x 4 pixels; pixel i of image k is
// (k * 7 + i) mod 224, so that transparent and shadow pixels occur.
SpriteImages sample_set() {
  SpriteImages set = new_sprite_images(3, 2);
  set->still_phases = 2;
  set->delay = 110;
  set->level = -3;
  set->steps_per_cell = 2.5;
  for (int k = 0; k < 6; ++k) {
    Background b = new_background(5, 4);
    uint8_t* px = writable_pixels(b);
    // Values run from 0 to 5 * 7 + 19 = 54. The transparent and shadow pixels are the first two of
    // image 0.
    for (int i = 0; i < 20; ++i) px[i] = uint8_t((k * 7 + i) % 224);
    set->images[k] = b;
  }
  return set;
}

// A raw (uncompressed) file of one 2 x 1 image with `colours` colours,
// colour i being (i, i, i).
std::vector<uint8_t> raw_file(uint16_t colours, uint8_t p0, uint8_t p1) {
  // The last 2 bytes are the two pixels. With 10 colours the file is 40 + 40 + 2 = 82 bytes, the
  // pixels at 80 and 81.
  std::vector<uint8_t> f(40 + 4 * size_t(colours) + 2, 0);
  std::memcpy(f.data(), "ZSPR", 4);
  poke<uint32_t>(f, 4, 1);
  poke<uint32_t>(f, 8, 1);
  poke<uint32_t>(f, 12, 1);
  poke<uint16_t>(f, 16, 2);
  poke<uint16_t>(f, 18, 1);
  poke<uint32_t>(f, 20, 55);
  poke<uint32_t>(f, 24, 1000);
  poke<double>(f, 28, 8.0);
  poke<uint16_t>(f, 36, colours);
  poke<uint16_t>(f, 38, 0);
  for (int i = 0; i < colours; ++i) f[40 + 4 * size_t(i)] = f[41 + 4 * size_t(i)] = f[42 + 4 * size_t(i)] = uint8_t(i);
  f[40 + 4 * size_t(colours)] = p0;
  f[41 + 4 * size_t(colours)] = p1;
  return f;
}

TEST(SpriteFile, WrittenSetsReadBackTheSame) {
  SpriteImages set = sample_set();
  std::vector<uint8_t> file = write_sprite_file(set.get());
  ASSERT_EQ(std::memcmp(file.data(), "ZSPR", 4), 0);
  uint16_t colours, compression;
  std::memcpy(&colours, file.data() + 36, 2);
  std::memcpy(&compression, file.data() + 38, 2);
  // The whole table is written, although the sample uses only indices 0 to 54.
  EXPECT_EQ(colours, 224);
  EXPECT_EQ(compression, 1);
  // The stream is the picture codec's encoding of all images in a row.
  std::vector<uint8_t> all;
  for (int k = 0; k < 6; ++k) {
    const BackgroundData* b = set->images[k].get();
    all.insert(all.end(), b->pixels, b->pixels + 20);
  }
  // The six images are encoded as one strip 5 pixels wide, 6 x 20 = 120 pixels, and not one by
  // one.
  const std::vector<uint8_t> stream = encode_pixels(all.data(), all.size(), 5);
  uint32_t size;
  std::memcpy(&size, file.data() + 40 + 224 * 4, 4);
  ASSERT_EQ(size, stream.size());
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 40 + 224 * 4 + 4, file.end()), stream);

  // Followed by other bytes, as at a file position in the middle of a file.
  file.insert(file.end(), {1, 2, 3});
  SpriteImages back;
  size_t used = 0;
  ASSERT_TRUE(read_sprite_file(file, back, &used));
  // The count must stop at the end of the stream, leaving out the 3 bytes added above.
  EXPECT_EQ(used, file.size() - 3);
  EXPECT_EQ(back->phases, 3);
  EXPECT_EQ(back->directions, 2);
  EXPECT_EQ(back->still_phases, 2);
  EXPECT_EQ(back->delay, 110);
  EXPECT_EQ(back->level, -3);
  EXPECT_EQ(back->steps_per_cell, 2.5);
  const auto& pal = colour_tables().palette;
  for (int k = 0; k < 6; ++k) {
    const BackgroundData* a = set->images[k].get();
    BackgroundData* b = back->images[k].get();
    ASSERT_EQ(b->width, 5);
    ASSERT_EQ(b->height, 4);
    for (int i = 0; i < 20; ++i) {
      // Transparent and shadow come back as themselves, other pixels as
      // their colour (the lowest index of the colour).
      if (a->pixels[i] < 2) EXPECT_EQ(b->pixels[i], a->pixels[i]);
      else EXPECT_EQ(pal[b->pixels[i]], pal[a->pixels[i]]) << k << " " << i;
    }
  }
}

// The second image, 4 x 1, is fitted to 3 x 2: its fourth column is dropped and the row it lacks
// is filled with transparent pixels.
TEST(SpriteFile, ImagesOfOtherSizesAreWrittenAtTheFirstOnesSize) {
  SpriteImages set = new_sprite_images(2, 1);
  set->images[0] = new_background(3, 2);
  set->images[1] = new_background(4, 1);
  std::memset(writable_pixels(set->images[0]), 80, 6);
  std::memset(writable_pixels(set->images[1]), 56, 4);
  SpriteImages back;
  ASSERT_TRUE(read_sprite_file(write_sprite_file(set.get()), back));
  const BackgroundData* b = back->images[1].get();
  ASSERT_EQ(b->width, 3);
  ASSERT_EQ(b->height, 2);
  // 56 can be compared directly only because it is the lowest index of its colour; an index whose
  // colour also occurs earlier in the palette would come back changed.
  EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + 6), (std::vector<uint8_t>{56, 56, 56, 0, 0, 0}));
}

// 223 and 224 lie on either side of the limit for shadow; 10 and 256 are the smallest and largest
// tables that are accepted.
TEST(SpriteFile, ColourZeroIsTransparentAndColourOneShadowOnlyWithAFullTable) {
  struct Case {
    uint16_t colours;
    uint8_t p1_expected;
  };
  // Colour 1 of the raw file is (1, 1, 1): shadow with 224 colours or
  // more, otherwise the nearest colour, black.
  for (const Case c : {Case{224, kShadowIndex}, Case{256, kShadowIndex}, Case{10, kBlackIndex}, Case{223, kBlackIndex}}) {
    SCOPED_TRACE(c.colours);
    SpriteImages set;
    ASSERT_TRUE(read_sprite_file(raw_file(c.colours, 0, 1), set));
    const BackgroundData* b = set->images[0].get();
    EXPECT_EQ(b->pixels[0], kTransparentIndex);  // (0, 0, 0), yet transparent
    EXPECT_EQ(b->pixels[1], c.p1_expected);
  }
}

TEST(SpriteFile, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = write_sprite_file(sample_set().get());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"too short for the header", [](auto& f) { f.resize(39); }},
      {"another magic", [](auto& f) { f[3] = 'Q'; }},
      {"no phases", [](auto& f) { poke<uint32_t>(f, 4, 0); }},
      {"2049 phases", [](auto& f) { poke<uint32_t>(f, 4, 2049); }},
      {"1025 directions", [](auto& f) { poke<uint32_t>(f, 8, 1025); }},
      {"no still phases", [](auto& f) { poke<uint32_t>(f, 12, 0); }},
      {"more still phases than phases", [](auto& f) { poke<uint32_t>(f, 12, 4); }},
      {"width 0", [](auto& f) { poke<uint16_t>(f, 16, 0); }},
      {"height 32769", [](auto& f) { poke<uint16_t>(f, 18, 32769); }},
      {"a delay over an hour", [](auto& f) { poke<uint32_t>(f, 20, 3600001); }},
      {"negative steps per cell", [](auto& f) { poke<double>(f, 28, -1.0); }},
      {"NaN steps per cell", [](auto& f) { poke<double>(f, 28, std::numeric_limits<double>::quiet_NaN()); }},
      {"steps per cell over a million", [](auto& f) { poke<double>(f, 28, 1000000.5); }},
      {"9 colours", [](auto& f) { poke<uint16_t>(f, 36, 9); }},
      {"257 colours", [](auto& f) { poke<uint16_t>(f, 36, 257); }},
      {"compression 2", [](auto& f) { poke<uint16_t>(f, 38, 2); }},
      {"the colour table cut short", [](auto& f) { f.resize(40 + 100); }},
      {"no stream size", [](auto& f) { f.resize(40 + 224 * 4 + 2); }},
      {"a stream longer than the file", [](auto& f) { f.pop_back(); }},
      {"a stream too short for its images", [](auto& f) {
         // The declared size and the file's length agree at 3 bytes, so the refusal has to come
         // from the stream giving fewer than 120 pixels.
         poke<uint32_t>(f, 40 + 224 * 4, 3);
         f.resize(40 + 224 * 4 + 4 + 3);
       }},
      {"images far beyond what the stream can hold", [](auto& f) {
         // 6 images of 5000 x 5000 are 150,000,000 pixels, declared over a stream made for 120.
         poke<uint16_t>(f, 16, 5000);
         poke<uint16_t>(f, 18, 5000);
       }},
      {"the largest declared size, beyond 32 bits", [](auto& f) {
         // 2048 x 1024 x 32768 x 32768 is 2^51 pixels, which would wrap to 0 in 32 bits. The
         // stream size would wrap too: 940 + 0xFFFFFFFF becomes 939, a position inside the file.
         poke<uint32_t>(f, 4, 2048);
         poke<uint32_t>(f, 8, 1024);
         poke<uint32_t>(f, 12, 1024);
         poke<uint16_t>(f, 16, 32768);
         poke<uint16_t>(f, 18, 32768);
         poke<uint32_t>(f, 40 + 224 * 4, 0xFFFFFFFFu);
       }},
      {"raw pixels missing", [](auto& f) {
         // Without compression there is no size field, so 120 pixel bytes should follow the table;
         // one is missing.
         poke<uint16_t>(f, 38, 0);
         f.resize(40 + 224 * 4 + 119);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> f = good;
    c.damage(f);
    // Both outputs start with known contents, because a refused file must leave the caller's set
    // and count as they were, even when the damage shows only in the pixels.
    SpriteImages out = sample_set();
    SpriteImageSet* before = out.get();
    size_t used = 12345;
    EXPECT_FALSE(read_sprite_file(f, out, &used));
    EXPECT_EQ(out.get(), before);
    EXPECT_EQ(used, 12345u);
  }
  // The edges of the ranges are accepted.
  std::vector<uint8_t> edge = raw_file(256, 5, 6);
  // The largest values allowed, just under the refused 3600001 and 1000000.5, here with the
  // largest colour table as well.
  poke<uint32_t>(edge, 20, 3600000);
  poke<double>(edge, 28, 1000000.0);
  SpriteImages set;
  EXPECT_TRUE(read_sprite_file(edge, set));
  EXPECT_EQ(set->delay, 3600000);
}

}  // namespace
}  // namespace zk
