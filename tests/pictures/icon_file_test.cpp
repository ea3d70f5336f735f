/*
 * Checks that 32 x 32 pictures of palette indexes survive the trip to icon files and back, and
 * that they become cursors and system images. Files built by icon_file feed read_icon, which picks
 * one entry, while mapped predicts the index a raw file colour ends up as. Rows are stored
 * bottom-up in pictures and icon files, but cursor planes and ARGB data start at the top row, so
 * the expected positions there are flipped. FakeMaker takes the platform's place and counts the
 * images made and released.
 */
#include "pictures/icon_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/colour_tables.h"
#include "picture_files_fixture.h"
#include "pictures/picture_codec.h"

namespace zk {
namespace {

using test::Bytes;

// Puts 0 at multiples of 5, 1 at the remaining multiples of 7 and colours from 2 to 223 elsewhere.
// Pixel 0 is therefore transparent and pixel 1 is 2 + 13 = 15, which the mask checks rely on.
Picture sample_picture() {
  Picture p = new_picture();
  uint8_t* px = writable_pixels(p);
  for (int i = 0; i < 1024; ++i) px[i] = uint8_t(i % 5 == 0 ? 0 : i % 7 == 0 ? 1 : 2 + (i * 13) % 222);
  return p;
}

TEST(IconFiles, WrittenIconHasTheDocumentedLayout) {
  Picture p = sample_picture();
  const auto f = write_icon(p.get());
  ASSERT_EQ(f.size(), kIconFileSize);
  // One 32 x 32 entry whose image starts at offset 22 and takes 0x08A8 = 2216 bytes: 40 of header,
  // 1024 of colour table, 1024 of pixels and 128 of mask. That makes the 2238 bytes used below.
  const uint8_t dir[] = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 0, 0, 0, 0, 0xA8, 0x08, 0, 0, 22, 0, 0, 0};
  EXPECT_EQ(std::memcmp(f.data(), dir, sizeof dir), 0);
  EXPECT_EQ(f[22 + 8], 64);      // height counts the mask too
  EXPECT_EQ(f[22 + 14], 8);      // bits
  EXPECT_EQ(f[22 + 40 + 0], 0);  // colour 0 is black
  const Rgb c5 = colour_tables().palette[5];
  // The table starts at 22 + 40 = 62 with four bytes a colour, blue first, so colour 5 is 20 bytes
  // in.
  EXPECT_EQ(f[62 + 20], c5.b);
  EXPECT_EQ(f[62 + 21], c5.g);
  EXPECT_EQ(f[62 + 22], c5.r);
  // Mask: pixel 0 is transparent, so the first mask bit is set.
  EXPECT_EQ(f[2238 - 128] & 0x80, 0x80);
  EXPECT_EQ(f[2238 - 128] & 0x40, 0x00);
}

TEST(IconFiles, RoundTripKeepsThePixels) {
  Picture p = sample_picture();
  Picture back;
  size_t used = 0;
  ASSERT_TRUE(read_icon(write_icon(p.get()), back, &used));
  EXPECT_EQ(used, kIconFileSize);
  for (int i = 0; i < 1024; ++i) {
    const uint8_t want = p->pixels[i];
    const Rgb c = colour_tables().palette[want];
    // Colours the cube maps elsewhere come back as their cube colour.
    const uint8_t expect = want <= 1 ? want : nearest_colour(c.r, c.g, c.b);
    ASSERT_EQ(back->pixels[i], expect) << i;
  }
}

// An icon file with the given entries; each entry's image is a 16-colour
// or 256-colour bitmap of `side` pixels whose pixel (x, y) is f(x, y).
struct EntryShape {
  int side;
  int colours;
  uint8_t fill;  // every pixel's raw colour number
};
// The images are built before the directory, which has to state their sizes and offsets. With
// three entries the first image starts at 6 + 3 * 16 = 54.
Bytes icon_file(const std::vector<EntryShape>& entries) {
  Bytes f;
  f.u16(0).u16(1).u16(uint32_t(entries.size()));
  std::vector<Bytes> images;
  for (const EntryShape& e : entries) {
    Bytes b;
    const int bits = e.colours == 256 ? 8 : 4;
    b.u32(40).u32(uint32_t(e.side)).u32(uint32_t(e.side) * 2).u16(1).u16(uint32_t(bits));
    for (int i = 0; i < 6; ++i) b.u32(0);
    for (int i = 0; i < e.colours; ++i) {
      const Rgb c = colour_tables().palette[size_t(2 + i % 200)];
      b.u8(c.b).u8(c.g).u8(c.r).u8(0);
    }
    // Colours step along the row: fill, fill + 1, fill + 2 repeating for 256 colours, fill and
    // fill + 1 alternating for 16, where x counts bytes of two pixels. The rows take 32, 16 or 8
    // bytes, multiples of four, so they need no padding.
    for (int y = 0; y < e.side; ++y) {
      for (int x = 0; x < e.side * bits / 8; ++x)
        b.u8(bits == 8 ? uint32_t(e.fill + (x % 3)) : uint32_t((e.fill << 4) | ((e.fill + 1) & 15)));
    }
    // Mask rows are padded to four bytes, for 16 pixels too. The one bit set belongs to the
    // bottom-left pixel.
    for (int y = 0; y < e.side; ++y) b.u8(y == 0 ? 0x80 : 0).u8(0).u8(0).u8(0);
    images.push_back(b);
  }
  uint32_t offset = 6 + 16 * uint32_t(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // The colour count is a single byte, so 256 is written as 0.
    f.u8(uint32_t(entries[i].side)).u8(uint32_t(entries[i].side)).u8(entries[i].colours == 256 ? 0 : 16).u8(0);
    f.u16(1).u16(entries[i].colours == 256 ? 8 : 4).u32(uint32_t(images[i].v.size())).u32(offset);
    offset += uint32_t(images[i].v.size());
  }
  for (const Bytes& b : images) f.raw(b.v);
  return f;
}

// Follows the colour table of icon_file: raw colour 20 is palette entry 22, whose RGB value then
// goes through nearest_colour.
uint8_t mapped(int raw) {
  const Rgb c = colour_tables().palette[size_t(2 + raw % 200)];
  return nearest_colour(c.r, c.g, c.b);
}

TEST(IconFiles, EntryChoice) {
  struct Case {
    std::vector<EntryShape> entries;
    uint8_t fill;  // the chosen entry's fill
    int side;
  };
  const Case cases[] = {
      {{{32, 256, 10}, {32, 256, 20}, {32, 16, 3}}, 20, 32},  // last 32 x 32 of 256 colours
      {{{16, 256, 40}, {32, 16, 5}, {32, 16, 7}}, 5, 32},     // else first 32 x 32 of 16
      {{{16, 16, 9}, {16, 256, 30}, {16, 256, 50}}, 50, 16},  // else the 16 x 16 entries
  };
  for (const Case& c : cases) {
    Picture p;
    ASSERT_TRUE(read_icon(icon_file(c.entries).v, p));
    // In this table fills from 16 up belong to 256-colour entries; the others wrap at 16.
    const bool wide = c.fill >= 16;
    // Bottom-left pixel, and its right neighbour (doubled for 16 x 16).
    const uint8_t first = mapped(c.fill);
    const uint8_t second = wide ? mapped(c.fill + 1) : mapped((c.fill + 1) & 15);
    if (c.side == 32) {
      EXPECT_EQ(p->pixels[0], 0);  // masked
      EXPECT_EQ(p->pixels[1], second);
      EXPECT_EQ(p->pixels[32], first);
    } else {
      // Every pixel doubled both ways; no mask for 16 x 16 entries.
      EXPECT_EQ(p->pixels[0], first);
      EXPECT_EQ(p->pixels[1], first);
      EXPECT_EQ(p->pixels[32], first);
      EXPECT_EQ(p->pixels[33], first);
      EXPECT_EQ(p->pixels[2], second);
      EXPECT_EQ(p->pixels[3], second);
    }
  }
}

TEST(IconFiles, RefusedAndDamagedFiles) {
  const Bytes good = icon_file({{32, 256, 10}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"only 24 x 24", icon_file({{32, 256, 10}}).v},
      {"256 colours with 4 bits", good.v},
      {"type 2", good.v},
      {"no entries", good.v},
      {"image past the end", good.v},
      {"cut short", std::vector<uint8_t>(good.v.begin(), good.v.end() - 10)},
      {"empty", {}},
  };
  cases[0].bytes[6] = cases[0].bytes[7] = 24;
  // The bit count is at 14 in the bitmap header, which starts at 22; the directory still says 8
  // bits.
  cases[1].bytes[22 + 14] = 4;
  cases[2].bytes[2] = 2;
  cases[3].bytes[4] = 0;
  // Moves the image offset from 22 to 240, and 240 + 2216 = 2456 is past the 2238 bytes of the
  // file.
  cases[4].bytes[18] = 0xF0;
  for (const Case& c : cases) {
    // Starting from a real picture shows that a failed read empties the output rather than leaving
    // the old picture in it.
    Picture p = new_picture();
    EXPECT_FALSE(read_icon(c.bytes, p)) << c.what;
    EXPECT_TRUE(p.is_empty_value()) << c.what;
  }
}

TEST(IconFiles, CursorPlanesAndHotSpot) {
  struct Case {
    uint8_t c;
    bool and_bit, xor_bit;
  };
  // AND 1 with XOR 0 keeps the screen, 1 with 1 inverts it, 0 with 1 is white and 0 with 0 black.
  // Several indexes sit on both sides of a change, such as 62 and 63 or 211 and 212.
  const Case cases[] = {{0, 1, 0},   {1, 1, 1},   {62, 1, 1},   {63, 0, 1},  {65, 0, 0},
                        {66, 0, 0},  {68, 0, 1},  {127, 0, 0},  {128, 1, 0}, {211, 1, 0},
                        {212, 0, 1}, {217, 0, 1}, {218, 0, 0},  {223, 0, 0}};
  for (const Case& c : cases) {
    Picture p = new_picture();
    uint8_t* px = writable_pixels(p);
    px[31 * 32 + 1] = c.c;  // top row, second pixel
    const CursorImage ci = cursor_image(p.get());
    // The leftmost pixel is the highest bit of a byte, so the second one is bit 6.
    EXPECT_EQ((ci.and_plane[0] >> 6) & 1, c.and_bit) << int(c.c);
    EXPECT_EQ((ci.xor_plane[0] >> 6) & 1, c.xor_bit) << int(c.c);
  }
  Picture p = new_picture();
  CursorImage ci = cursor_image(p.get());
  EXPECT_EQ(ci.hot_x, 16);
  EXPECT_EQ(ci.hot_y, 16);
  uint8_t* px = writable_pixels(p);
  px[5 * 32 + 7] = 100;   // row 5 from the bottom
  px[20 * 32 + 3] = 60;   // met later: rows are scanned upward
  px[25 * 32 + 9] = 212;  // outside 50 .. 211
  ci = cursor_image(p.get());
  // The last match, column 3 of row 20, decides: x is 3 + 1, and y counts from the top, 31 - 20 =
  // 11.
  EXPECT_EQ(ci.hot_x, 4);
  EXPECT_EQ(ci.hot_y, 11);
}

// Hands out recognisable handles: cursors count up from 70, so making a second one for the same
// picture would show as 71.
struct FakeMaker : platform::HeadlessBackend {
  bool has(Group g) const override { return g == Group::SystemImages; }
  int icons = 0, cursors = 0;
  uintptr_t next_icon = 50;
  uint32_t first_argb = 0, last_argb = 0;
  uintptr_t make_icon(std::span<const uint8_t> file, const uint32_t* argb) override {
    ++icons;
    EXPECT_EQ(file.size(), kIconFileSize);
    first_argb = argb[0];
    last_argb = argb[1023];
    return next_icon;
  }
  uintptr_t make_cursor(const CursorImage&) override { return uintptr_t(70 + cursors++); }
  uintptr_t arrow_cursor() override { return 99; }
  void release_images(uintptr_t, uintptr_t) override { ++released; }
  int released = 0;
};

TEST(IconFiles, SystemIconAndCursorAreMadeOnceAndKept) {
  FakeMaker maker;
  platform::install_backend(&maker);
  Picture p = new_picture();
  uint8_t* px = writable_pixels(p);
  px[31 * 32] = kRedIndex;  // top-left
  px[31] = 0;               // bottom-right stays transparent
  EXPECT_EQ(system_icon(p), 50u);
  EXPECT_EQ(system_icon(p), 50u);
  EXPECT_EQ(maker.icons, 1);
  EXPECT_EQ(maker.first_argb, 0xFFFF0000u);
  EXPECT_EQ(maker.last_argb, 0u);
  EXPECT_EQ(system_cursor(p), 70u);
  EXPECT_EQ(system_cursor(p), 70u);
  // A result of 1 counts as no icon: the next use tries again.
  Picture q = new_picture();
  maker.next_icon = 1;
  EXPECT_EQ(system_icon(q), 0u);
  EXPECT_EQ(system_icon(q), 0u);
  // One icon for p and two attempts for q.
  EXPECT_EQ(maker.icons, 3);
  Picture empty;
  EXPECT_EQ(system_cursor(empty), 99u);
  // Freeing a picture releases the icon and cursor made for it.
  p = Picture();
  EXPECT_EQ(maker.released, 1);
  // The backend was installed by address, so it is removed before maker goes out of scope.
  platform::install_backend(nullptr);
}

}  // namespace
}  // namespace zk
