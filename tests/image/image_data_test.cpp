/*
 * Checks that an ImageData written to bytes has the exact expected layout, and that reading those
 * bytes gives the same fields and, written again, the same bytes. Offsets are worked out by hand
 * from the sizes of the records in sample(), then compared with what ImageView finds. The failure
 * tests go both ways: fields that cannot be stored make write_image throw std::invalid_argument,
 * while a good image with a few bytes overwritten makes read_image throw DamagedImage. Text
 * scrambling and the default palette are covered as well.
 */
#include "image/image_data.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "image/image_view.h"

using namespace zk::image;

namespace {

// Only a pointer is passed on, so the caller must make sure that at + 4 lies within the vector.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) { return load<uint32_t>(b.data() + at); }

// Packs the words in the machine's byte order, four bytes each; the tests build records from such
// words and append the raw bytes after them.
std::vector<uint8_t> u32s(std::initializer_list<uint32_t> v) {
  std::vector<uint8_t> out;
  for (uint32_t x : v) {
    out.resize(out.size() + 4);
    std::memcpy(out.data() + out.size() - 4, &x, 4);
  }
  return out;
}

// The code comes before the name here so that the name can default to -1; in Item itself the name
// comes first. The icon is fixed at -1.
Item item(uint32_t flags, int32_t ref_buffer, int32_t ref_index, int32_t data_buffer,
          int32_t data_index, int32_t code, int32_t name = -1) {
  return Item{flags, ref_buffer, ref_index, data_buffer, data_index, -1, name, code};
}

// One of everything: two text blocks, a record in every data buffer.
ImageData sample() {
  ImageData d = ImageData::with_editor_defaults();
  d.imports = {"function", "if"};
  // Buffer numbers follow the descriptor order: 3 is LOCAL, 6 is REAL and 4, used below, is
  // PROGRAM. So the global function leads to local item 0, and that to program item 0.
  d.global = {item(0, 0, 0, 3, 0, kCodeFunction, 0), item(0, 0, 0, 6, 0, kCodeNumber, 1)};
  d.local = {item(0, 0, 0, 4, 0, kCodeFunction)};
  d.program = {item(0, 0, 0, -1, -1, kCodeFunction)};
  d.reals = {5.0};
  // Both blocks need the same number of texts, or the writer refuses them. The empty last text
  // still takes its four length bytes.
  d.text_blocks = {{0, 1252, {"Main", "x"}}, {5, 1250, {"Hlavni", ""}}};
  d.bools = {0, 7};
  d.pictures = {u32s({3}), {}};
  // A picture record is a length word and that many bytes: 4 + 3 here, and 4 + 0 for the next one,
  // 11 bytes in all.
  d.pictures[0].insert(d.pictures[0].end(), {1, 2, 3});
  d.pictures[1] = u32s({0});
  // Width 1 and height 2, then two words per cell, a picture number and a value: 8 + 2 * 8 = 24
  // bytes.
  d.maps = {u32s({1, 2, 0, 10, 1, 11})};
  // The third word is the length of the stored bytes, not the pixel count: 4 by 4 pixels, but 2
  // bytes follow.
  d.backgrounds = {u32s({4, 4, 2})};
  d.backgrounds[0].insert(d.backgrounds[0].end(), {9, 9});
  std::vector<uint8_t> sprite(sizeof(SpriteRecordHeader), 0);
  // One phase by two directions, so two length-prefixed pictures must follow the 32-byte header.
  SpriteRecordHeader sh{1, 2, 1, 32, 32, 5, 1000, 1.5};
  std::memcpy(sprite.data(), &sh, sizeof sh);
  auto p1 = u32s({1});
  p1.push_back(0xEE);
  auto p2 = u32s({0});
  sprite.insert(sprite.end(), p1.begin(), p1.end());
  sprite.insert(sprite.end(), p2.begin(), p2.end());
  d.sprites = {sprite};
  std::vector<uint8_t> sound(sizeof(SoundRecordHeader), 0);
  SoundRecordHeader snd{3, 22050, 1, 1, 8};
  std::memcpy(sound.data(), &snd, sizeof snd);
  sound.insert(sound.end(), {128, 129, 130});
  d.sounds = {sound};
  d.music = {u32s({2})};
  d.music[0].insert(d.music[0].end(), {'M', 'T'});
  return d;
}

}  // namespace

TEST(ImageData, HeaderAndBuffersFollowTheLayout) {
  const ImageData d = sample();
  const auto img = write_image(d);
  ASSERT_GE(img.size(), kHeaderSize);
  EXPECT_EQ(0, std::memcmp(img.data(), "ZRK\1", 4));
  EXPECT_EQ(u32_at(img, 4), 2220u);
  // The data begins after 16 fixed bytes and 16 descriptors of 32 bytes: 16 + 16 * 32 = 528.
  EXPECT_EQ(u32_at(img, 8), 528u);
  EXPECT_EQ(u32_at(img, 12), 16u);

  // Descriptor fields: size, count, space-padded name, extras.
  const uint32_t sizes[kBufferCount] = {
      1 + 8 + 1 + 2,                  // IMPORT
      0, 64, 32, 32, 0,               // CLASS GLOBAL LOCAL PROGRAM STRUC
      8,                              // REAL
      2 * 8 + (4 + 4) + (4 + 1) + (4 + 6) + 4,  // TEXT
      2,                              // BOOL
      7 + 4,                          // PICTURE
      8 + 16,                         // MAP
      12 + 2,                         // BACKGRND
      32 + 5 + 4,                     // SPRITE
      12 + 3,                         // SOUND
      6,                              // MUSIC
      224 * 4};                       // PALETTE
  // The TEXT count is the number of texts in one block, 2, and not the 4 texts of both blocks; the
  // number of blocks is in the second extra word.
  const uint32_t counts[kBufferCount] = {2, 0, 2, 1, 1, 0, 1, 2, 2, 2, 1, 1, 1, 1, 1, 224};
  // Adds up the buffer sizes. The sum must end exactly at the image's end, which shows that there
  // is no gap between buffers and nothing after the last one.
  size_t pos = kHeaderSize;
  for (uint32_t b = 0; b < kBufferCount; ++b) {
    const size_t at = 16 + 32 * b;
    SCOPED_TRACE(kBufferNames[b]);
    EXPECT_EQ(u32_at(img, at), sizes[b]);
    EXPECT_EQ(u32_at(img, at + 4), counts[b]);
    std::string name(reinterpret_cast<const char*>(img.data() + at + 8), 8);
    std::string want = kBufferNames[b];
    // Names are padded with spaces to eight characters and have no terminator; BACKGRND fills the
    // field completely.
    want.resize(8, ' ');
    EXPECT_EQ(name, want);
    const uint32_t extra0 = (b == kText || b == kPicture || b == kBackgrnd || b == kSprite);
    EXPECT_EQ(u32_at(img, at + 16), extra0);
    EXPECT_EQ(u32_at(img, at + 20), b == kText ? 2u : 0u);
    pos += sizes[b];
  }
  EXPECT_EQ(img.size(), pos);

  // IMPORT: length byte + characters.
  EXPECT_EQ(img[528], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data() + 529), 8), "function");
  EXPECT_EQ(img[537], 2);
  // GLOBAL item 1 at 528 + 12 + 32: flags, ref, data buffer/index, icon, name, code.
  const size_t g1 = 528 + 12 + 32;
  EXPECT_EQ(u32_at(img, g1 + 12), 6u);
  EXPECT_EQ(u32_at(img, g1 + 16), 0u);
  EXPECT_EQ(u32_at(img, g1 + 20), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(img, g1 + 24), 1u);
  EXPECT_EQ(u32_at(img, g1 + 28), 43u);
  // TEXT: block 0 then block 1 right after block 0's last text.
  const size_t text = 528 + 12 + 64 + 32 + 32 + 8;
  EXPECT_EQ(u32_at(img, text), 0u);
  EXPECT_EQ(u32_at(img, text + 4), 1252u);
  EXPECT_EQ(u32_at(img, text + 8), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data() + text + 12), 4), "Main");
  // Block 0 takes 21 bytes: language and code page (8), the length and letters of "Main" (8), and
  // those of "x" (5).
  const size_t block1 = text + 8 + 8 + 5;
  EXPECT_EQ(u32_at(img, block1), 5u);
  EXPECT_EQ(u32_at(img, block1 + 4), 1250u);
  EXPECT_EQ(u32_at(img, block1 + 8), 6u);

  // The checked view agrees on where everything is.
  ImageView v(img);
  EXPECT_EQ(v.buffer_start(kGlobal), 528u + 12);
  // STRUC is empty, so it starts right after the one PROGRAM item and shares its start with REAL.
  EXPECT_EQ(v.buffer_start(kStruc), v.buffer_start(kProgram) + 32);
  EXPECT_EQ(v.buffer_start(kReal), v.buffer_start(kStruc));
  EXPECT_EQ(v.item(kGlobal, 1).code, 43);
}

TEST(ImageData, EmptyImageIsHeaderOnlyWithZeroSizedBuffers) {
  // A plain ImageData has no palette, unlike one from with_editor_defaults(), so not even PALETTE
  // adds bytes.
  const auto img = write_image(ImageData{});
  EXPECT_EQ(img.size(), kHeaderSize);
  ImageView v(img);
  for (uint32_t b = 0; b < kBufferCount; ++b) EXPECT_EQ(v.buffer_start(b), kHeaderSize);
  EXPECT_EQ(write_image(read_image(img)), img);
}

TEST(ImageData, ReadGivesBackTheFieldsAndTheSameBytes) {
  ImageData d = sample();
  // These values are unlike those a fresh image has, and must survive as they are: bytes after the
  // last buffer, another editor word, unused extras, and a CLASS count of 5 over 3 bytes.
  d.trailing = {0, 0, 0, 7};
  d.editor_data = 99;
  d.extras[kImport] = {1, 2, 3, 4};
  d.class_bytes = {1, 2, 3};
  d.class_count = 5;
  // The bits 0x90 must come through beside the sibling flag, which is bit 2: 0x90 | 2 = 0x92.
  d.global[0].flags = 0x90 | kItemHasNext;
  for (bool scrambled : {false, true}) {
    d.scrambled = scrambled;
    const auto img = write_image(d);
    const ImageData r = read_image(img);
    EXPECT_EQ(r.scrambled, scrambled);
    EXPECT_EQ(r.editor_data, 99u);
    EXPECT_EQ(r.imports, d.imports);
    ASSERT_EQ(r.text_blocks.size(), 2u);
    EXPECT_EQ(r.text_blocks[1].texts[0], "Hlavni");
    EXPECT_EQ(r.text_blocks[1].code_page, 1250u);
    EXPECT_EQ(r.sprites, d.sprites);
    EXPECT_EQ(r.sounds, d.sounds);
    EXPECT_EQ(r.maps, d.maps);
    EXPECT_EQ(r.trailing, d.trailing);
    EXPECT_EQ(r.class_count, 5u);
    EXPECT_EQ(r.global[0].flags, 0x92u);
    EXPECT_EQ(write_image(r), img);
  }
}

TEST(ImageData, ScrambledTextsAreNotStoredPlain) {
  ImageData d;
  d.scrambled = true;
  d.text_blocks = {{0, 1252, {"Hello"}}};
  const auto img = write_image(d);
  EXPECT_EQ(0, std::memcmp(img.data(), "REL\1", 4));
  // The other buffers before TEXT are empty, so the first text's letters follow the header and
  // three words: language, code page and length.
  const size_t at = kHeaderSize + 12;
  std::string stored(reinterpret_cast<const char*>(img.data() + at), 5);
  EXPECT_NE(stored, "Hello");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(unscramble_byte(uint8_t(stored[i])), uint8_t("Hello"[i]));
}

TEST(ImageData, ScrambleIsAPermutation) {
  std::set<uint8_t> seen;
  int fixed = 0;
  for (int b = 0; b < 256; ++b) {
    // 256 inputs with 256 different results make the mapping one to one, so each byte can be
    // recovered. The limit on bytes that map to themselves rules out a mapping that changes next
    // to nothing.
    seen.insert(scramble_byte(uint8_t(b)));
    EXPECT_EQ(unscramble_byte(scramble_byte(uint8_t(b))), b);
    fixed += scramble_byte(uint8_t(b)) == b;
  }
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_LT(fixed, 16);
}

TEST(ImageData, StandardPaletteEntries) {
  const ImageData d = ImageData::with_editor_defaults();
  ASSERT_EQ(d.palette_bytes.size(), 224u * 4);
  EXPECT_EQ(d.palette_count, 224u);
  // An entry is stored as blue, green, red and a zero byte; the lambda checks the zero and turns
  // the order round to red, green, blue.
  auto rgb = [&](int i) {
    const uint8_t* p = &d.palette_bytes[size_t(i) * 4];
    EXPECT_EQ(p[3], 0);
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  using C = std::array<int, 3>;
  EXPECT_EQ(rgb(0), (C{149, 34, 140}));
  EXPECT_EQ(rgb(1), (C{97, 30, 111}));
  EXPECT_EQ(rgb(2), (C{255, 0, 0}));
  // Shades are cut off, not rounded: 255 * 216 / 256 is 215.2 and gives 215, and in entry 211 the
  // green 186 * 44 / 256 is 31.97 and gives 31.
  EXPECT_EQ(rgb(3), (C{215, 0, 0}));    // 255 * 216 / 256
  EXPECT_EQ(rgb(7), (C{43, 0, 0}));     // 255 * 44 / 256
  EXPECT_EQ(rgb(8), (C{255, 72, 72}));
  EXPECT_EQ(rgb(56), (C{255, 255, 0}));
  EXPECT_EQ(rgb(80), (C{0, 255, 0}));
  EXPECT_EQ(rgb(134), (C{0, 0, 255}));
  EXPECT_EQ(rgb(211), (C{43, 31, 36})); // (255,186,210) * 44 / 256
  EXPECT_EQ(rgb(212), (C{255, 255, 255}));
  EXPECT_EQ(rgb(215), (C{185, 185, 185}));
  EXPECT_EQ(rgb(223), (C{0, 0, 0}));
}

TEST(ImageData, WriterRejectsFieldsItCannotStore) {
  ImageData d;
  d.text_blocks = {{0, 1252, {"a", "b"}}, {5, 1250, {"a"}}};
  EXPECT_THROW(write_image(d), std::invalid_argument);
  d = ImageData{};
  // An import's length is stored in one byte, so 255 characters is the most that fits.
  d.imports = {std::string(256, 'x')};
  EXPECT_THROW(write_image(d), std::invalid_argument);
  d = ImageData{};
  d.music = {u32s({5, 0})};  // says 5 bytes, holds 4
  EXPECT_THROW(write_image(d), std::invalid_argument);
  d.music = {u32s({0, 0})};  // 4 bytes beyond the record
  EXPECT_THROW(write_image(d), std::invalid_argument);
}

// Damage to a well-formed image, each of which the reader must refuse.
TEST(ImageData, ReaderRefusesDamagedImages) {
  const auto good = write_image(sample());
  // Offset of a descriptor. Within it the size is at 0, the count at 4, the name at 8 and the
  // extra words at 16 and 20; the last is TEXT's number of blocks.
  auto desc = [](int b) { return size_t(16 + 32 * b); };
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const size_t text_start = ImageView(good).buffer_start(kText);
  const size_t sprite_start = ImageView(good).buffer_start(kSprite);
  // Counts must match the bytes exactly: too small a count leaves bytes over and is refused just
  // like one that runs past the end. In the sprite record the first phase's length word is at 32,
  // right after the header.
  const Case cases[] = {
      {"IMPORT count past its bytes", desc(kImport) + 4, 3},
      {"IMPORT count short of its bytes", desc(kImport) + 4, 1},
      {"REAL size not count * 8", desc(kReal) + 4, 0},
      {"BOOL count below size", desc(kBool) + 4, 1},
      {"TEXT more blocks than stored", desc(kText) + 20, 3},
      {"TEXT huge block count", desc(kText) + 20, 0xFFFFFFFF},
      {"TEXT fewer blocks than stored", desc(kText) + 20, 1},
      {"TEXT huge text count", desc(kText) + 4, 0x7FFFFFFF},
      {"text length past the buffer", text_start + 8, 0x10000},
      {"PICTURE count past its records", desc(kPicture) + 4, 3},
      {"PICTURE huge count", desc(kPicture) + 4, 0xFFFFFFFF},
      {"sprite with huge phases", sprite_start, 0x10000},
      {"sprite picture length past the buffer", sprite_start + 32, 0xFFFFFFF0},
      {"data offset not 528", 8, 600},
      {"buffer count not 16", 12, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case patches a fresh copy, so that a refusal can only come from its own damage.
    auto img = good;
    std::memcpy(img.data() + c.at, &c.value, 4);
    EXPECT_THROW(read_image(img), DamagedImage);
  }
  // A wrong buffer name.
  auto img = good;
  img[desc(kMusic) + 8] = 'X';
  EXPECT_THROW(read_image(img), DamagedImage);
  // A TEXT count with no block to hold it.
  ImageData d;
  auto empty = write_image(d);
  uint32_t one = 1;
  std::memcpy(empty.data() + desc(kText) + 4, &one, 4);
  EXPECT_THROW(read_image(empty), DamagedImage);
}

TEST(ImageData, MapCellCountOverflowIsDamage) {
  ImageData d;
  d.maps = {u32s({0, 0})};
  auto img = write_image(d);
  const size_t at = ImageView(img).buffer_start(kMap);
  // 0x80000000 squared is 2^62, and at 8 bytes a cell 2^65. In 32 or 64 bits that wraps to 0, so
  // an unchecked product would make this 8-byte record look like a valid map without cells.
  const uint32_t big = 0x80000000u;
  std::memcpy(img.data() + at, &big, 4);
  std::memcpy(img.data() + at + 4, &big, 4);
  EXPECT_THROW(read_image(img), DamagedImage);
}
