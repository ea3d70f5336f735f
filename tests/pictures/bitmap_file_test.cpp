#include "pictures/bitmap_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "frame/colour_tables.h"
#include "picture_files_fixture.h"
#include "pictures/avi_frame.h"
#include "pictures/picture_codec.h"

namespace zk {
namespace {

using test::Bytes;

struct Px {
  uint8_t r, g, b;
};

// Palette colours the cube gives back as themselves; with `pure` only those
// whose channels are all 0 or 255 (exact at 5 bits a channel too).
std::vector<uint8_t> self_mapping_indices(bool pure) {
  std::vector<uint8_t> out;
  const auto& pal = colour_tables().palette;
  for (int i = 2; i < kPaletteUsed; ++i) {
    const Rgb c = pal[size_t(i)];
    if (nearest_colour(c.r, c.g, c.b) != i) continue;
    auto ok = [](uint8_t v) { return v == 0 || v == 255; };
    if (pure && !(ok(c.r) && ok(c.g) && ok(c.b))) continue;
    out.push_back(uint8_t(i));
  }
  return out;
}

// A w x h source picture (rows top first, as image files are written) made
// of the given palette indices, plus the transparent and shadow colours.
struct Source {
  int w, h;
  std::vector<uint8_t> index;  // rows top first
  std::string ppm_path;
};

Source make_source(const std::string& name, int w, int h, const std::vector<uint8_t>& colours,
                   bool with_special) {
  Source s{w, h, {}, test::scratch_dir() + "/" + name + ".ppm"};
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int i = 0; i < w * h; ++i) {
    uint8_t idx = colours[size_t(i * 7 + i / w) % colours.size()];
    if (with_special && i % 11 == 3) idx = kTransparentIndex;
    if (with_special && i % 13 == 5) idx = kShadowIndex;
    s.index.push_back(idx);
    const Rgb c = idx == kTransparentIndex ? kTransparentShown
                  : idx == kShadowIndex    ? kShadowShown
                                           : colour_tables().palette[idx];
    ppm += char(c.r);
    ppm += char(c.g);
    ppm += char(c.b);
  }
  test::write_all(s.ppm_path, {ppm.begin(), ppm.end()});
  return s;
}

// The picture's pixels turned top row first.
std::vector<uint8_t> top_down(const Background& b) {
  std::vector<uint8_t> out;
  for (int y = b->height - 1; y >= 0; --y)
    out.insert(out.end(), b->pixels + size_t(y) * size_t(b->width),
               b->pixels + size_t(y + 1) * size_t(b->width));
  return out;
}

TEST(BitmapFiles, EveryFormatFromTheImageToolDecodesToTheRightIndices) {
  const std::vector<uint8_t> any = self_mapping_indices(false);
  const std::vector<uint8_t> pure = self_mapping_indices(true);
  ASSERT_GE(pure.size(), 4u);
  struct Case {
    const char* name;
    const char* options;  // for the image tool, writing BMP
    bool pure;            // channels must survive 5 bits
    int colours;          // how many distinct colours the source uses
  };
  const Case cases[] = {
      {"bits24", "-type TrueColor BMP3:", false, 40},
      // The tool writes 16 and 32 bits only with channel masks (bitfields),
      // which are refused; with the standard masks the pixels are those of
      // a plain file, so the compression field is set to none below.
      {"bits32", "-type TrueColorAlpha -alpha on BMP:", false, 40},
      {"bits16", "-define bmp:subtype=RGB555 BMP3:", true, 6},
      {"bits8", "-type Palette -compress None BMP3:", false, 40},
      {"rle8", "-type Palette -compress RLE BMP3:", false, 40},
      {"bits4", "-type Palette -compress None BMP3:", false, 9},
      {"bits1", "-type Bilevel BMP3:", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> colours = c.pure ? pure : any;
    if (c.colours == 2) colours = {kBlackIndex, kWhiteIndex};
    colours.resize(std::min(colours.size(), size_t(c.colours)));
    const bool special = c.colours > 2 && !c.pure;
    const Source s = make_source(c.name, 37, 11, colours, special);
    const std::string out = test::scratch_dir() + "/" + c.name + ".bmp";
    ASSERT_TRUE(test::convert(s.ppm_path + " " + c.options + out));
    auto file = test::read_all(out);
    ASSERT_GT(file.size(), 54u);
    if (std::string(c.name) == "bits32" || std::string(c.name) == "bits16") {
      ASSERT_EQ(file[30], 3);
      auto mask = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24); };
      if (std::string(c.name) == "bits32") {
        EXPECT_EQ(mask(54), 0xFF0000u);
        EXPECT_EQ(mask(58), 0xFF00u);
        EXPECT_EQ(mask(62), 0xFFu);
      } else {
        EXPECT_EQ(mask(10), 54u);  // no masks stored: plain 5-5-5
      }
      Background refused;
      EXPECT_FALSE(read_picture_file(file, refused));
      file[30] = 0;
    }
    // The tool wrote what the case names.
    const uint16_t bits = uint16_t(file[28] | file[29] << 8);
    const uint32_t compression = file[30];
    const std::string name = c.name;
    if (name == "rle8") EXPECT_EQ(compression, 1u);
    else EXPECT_EQ(compression, 0u);
    const int want_bits = name == "bits24" ? 24 : name == "bits32" ? 32 : name == "bits16" ? 16
                          : name == "bits4" ? 4 : name == "bits1" ? 1 : 8;
    ASSERT_EQ(bits, want_bits);

    Background b;
    size_t used = 0;
    ASSERT_TRUE(read_picture_file(file, b, &used));
    ASSERT_EQ(b->width, 37);
    ASSERT_EQ(b->height, 11);
    EXPECT_LE(used, file.size());
    EXPECT_EQ(top_down(b), s.index);
  }
}

TEST(BitmapFiles, OnlyTheExactTransparentAndShadowColoursAreSpecial) {
  // A 24-bit file of 4 pixels in one row.
  const Px row[4] = {{149, 34, 140}, {150, 34, 140}, {97, 30, 111}, {97, 30, 112}};
  Bytes f;
  f.u8('B').u8('M').u32(54 + 12 + 4).u32(0).u32(54);
  f.u32(40).u32(4).u32(1).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  for (const Px& p : row) f.u8(p.b).u8(p.g).u8(p.r);
  Background b;
  ASSERT_TRUE(read_bmp(f.v, b));
  EXPECT_EQ(b->pixels[0], kTransparentIndex);
  EXPECT_GT(b->pixels[1], kShadowIndex);
  EXPECT_EQ(b->pixels[2], kShadowIndex);
  EXPECT_GT(b->pixels[3], kShadowIndex);
}

// A valid 8-bit 4 x 3 file to mutate.
Bytes small_bmp8() {
  Bytes f;
  f.u8('B').u8('M').u32(0).u32(0).u32(54 + 8);
  f.u32(40).u32(4).u32(3).u16(1).u16(8).u32(0).u32(12).u32(0).u32(0).u32(2).u32(0);
  f.u8(0).u8(0).u8(0).u8(0);        // colour 0: black
  f.u8(255).u8(255).u8(255).u8(0);  // colour 1: white
  for (int i = 0; i < 12; ++i) f.u8(i % 2);
  f.set32(2, uint32_t(f.v.size()));
  return f;
}

TEST(BitmapFiles, PaletteFilesUseTheColourTableMapping) {
  Background b;
  ASSERT_TRUE(read_bmp(small_bmp8().v, b));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b->pixels[i], i % 2 ? kWhiteIndex : kBlackIndex);
  EXPECT_EQ(settle_kind(b.get()), kOpaque);
}

TEST(BitmapFiles, DamagedFilesFailWithAnEmptyPicture) {
  struct Case {
    const char* what;
    size_t at;  // byte offset to overwrite with `value` (32 bits), or the length to cut to
    uint32_t value;
    bool cut;
  };
  const Case cases[] = {
      {"no BM", 0, 0x4D41, false},          {"header below 40", 14, 39, false},
      {"width 0", 18, 0, false},            {"width 32769", 18, 32769, false},
      {"height negative", 22, uint32_t(-3), false},
      {"height 0", 22, 0, false},           {"two planes", 26, 2 | (8u << 16), false},
      {"two bits", 26, 1 | (2u << 16), false},
      {"RLE4 with 8 bits", 30, 2, false},   {"bitfields", 30, 3, false},
      {"300 colours", 46, 300, false},      {"data past the end", 10, 1000, false},
      {"huge picture, little data", 18, 32768, false},
      {"pixels cut short", 54 + 8 + 11, 0, true},
      {"colour table cut short", 54 + 5, 0, true},
      {"header cut short", 30, 0, true},
  };
  for (const Case& c : cases) {
    Bytes f = small_bmp8();
    if (c.cut) f.v.resize(c.at);
    else f.set32(c.at, c.value);
    if (std::string(c.what) == "huge picture, little data") f.set32(22, 32768);
    Background b = new_background(3, 3);
    EXPECT_FALSE(read_picture_file(f.v, b)) << c.what;
    EXPECT_TRUE(b.is_empty_value()) << c.what;
  }
}

// An RLE8 file of w x h with the given data.
Bytes rle_file(int w, int h, int bits, const std::vector<uint8_t>& data) {
  Bytes f;
  const int colours = bits == 8 ? 2 : 16;
  f.u8('B').u8('M').u32(0).u32(0).u32(54 + uint32_t(colours) * 4);
  f.u32(40).u32(uint32_t(w)).u32(uint32_t(h)).u16(1).u16(uint32_t(bits)).u32(bits == 8 ? 1 : 2);
  f.u32(uint32_t(data.size())).u32(0).u32(0).u32(uint32_t(colours)).u32(0);
  for (int i = 0; i < colours; ++i) {
    const uint8_t v = i == 0 ? 0 : 255;
    f.u8(v).u8(v).u8(v).u8(0);
  }
  f.raw(data);
  return f;
}

TEST(BitmapFiles, RleRunsStayInsideThePicture) {
  // Runs past the row end and past the last row, deltas far outside,
  // absolute runs longer than the row: clipped, never written outside.
  Background b;
  ASSERT_TRUE(read_bmp(rle_file(3, 2, 8, {255, 1, 0, 2, 200, 200, 0, 0, 0, 5, 1, 1, 1, 1, 1, 0, 0, 1}).v, b));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b->pixels[i], kWhiteIndex);
  // RLE4: a run alternates the two nibbles, absolute runs take nibbles.
  ASSERT_TRUE(read_bmp(rle_file(4, 1, 4, {3, 0x10, 0, 0, 0, 1}).v, b));
  EXPECT_EQ(b->pixels[0], kWhiteIndex);
  EXPECT_EQ(b->pixels[1], kBlackIndex);
  EXPECT_EQ(b->pixels[2], kWhiteIndex);
  ASSERT_TRUE(read_bmp(rle_file(4, 1, 4, {0, 4, 0x01, 0x10, 0, 1}).v, b));
  EXPECT_EQ(b->pixels[0], kBlackIndex);
  EXPECT_EQ(b->pixels[1], kWhiteIndex);
  EXPECT_EQ(b->pixels[2], kWhiteIndex);
  EXPECT_EQ(b->pixels[3], kBlackIndex);
  // The file ends with its end-of-bitmap code: what follows is not its.
  Bytes followed = rle_file(2, 1, 8, {2, 1, 0, 1});
  const size_t own = followed.v.size();
  followed.u8(0xAB).u8(0xCD);
  size_t used = 0;
  ASSERT_TRUE(read_bmp(followed.v, b, &used));
  EXPECT_EQ(used, own);
  // Likewise after the last row's end of line, as written files have it.
  Bytes written = rle_file(2, 1, 8, {2, 1, 0, 0, 0, 1});
  const size_t whole = written.v.size();
  written.u8(0xAB);
  ASSERT_TRUE(read_bmp(written.v, b, &used));
  EXPECT_EQ(used, whole);
  // Data that ends before the picture does is damaged.
  EXPECT_FALSE(read_bmp(rle_file(3, 2, 8, {3, 1, 0, 0}).v, b));
  EXPECT_FALSE(read_bmp(rle_file(3, 2, 8, {0, 9, 1, 1}).v, b));
  EXPECT_TRUE(b.is_empty_value());
}

TEST(BitmapFiles, Rle8RowsAsWritten) {
  const uint8_t A = 10, B = 11, C = 12, D = 13;
  struct Case {
    std::vector<uint8_t> row;
    std::vector<uint8_t> want;
  };
  std::vector<uint8_t> long_row(300, A);
  std::vector<uint8_t> long_want = {255, A, 45, A, 0, 0};
  std::vector<uint8_t> noise(256);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i);
  std::vector<uint8_t> noise_want = {0, 255};
  noise_want.insert(noise_want.end(), noise.begin(), noise.begin() + 255);
  noise_want.push_back(0);
  noise_want.insert(noise_want.end(), {1, 255, 0, 0});
  const Case cases[] = {
      {{A, B, C, D, D}, {0, 5, A, B, C, D, D, 0, 0, 0}},
      {{A, A, B}, {2, A, 1, B, 0, 0}},
      {{A, B}, {1, A, 1, B, 0, 0}},
      {{A, B, B}, {1, A, 2, B, 0, 0}},
      {{A, B, C, C, C}, {1, A, 1, B, 3, C, 0, 0}},
      {{A, B, C, D, D, D}, {0, 6, A, B, C, D, D, D, 0, 0}},
      {{A, B, C, D, D, D, D}, {0, 3, A, B, C, 0, 4, D, 0, 0}},
      {{A, B, D, D, D, C}, {1, A, 1, B, 3, D, 1, C, 0, 0}},
      {long_row, long_want},
      {noise, noise_want},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    rle8_row(c.row.data(), c.row.size(), out);
    EXPECT_EQ(out, c.want) << c.row.size();
  }
}

TEST(BitmapFiles, WrittenFilesReadBackAndOpenInTheImageTool) {
  Background b = new_background(45, 7);
  uint8_t* px = writable_pixels(b);
  const std::vector<uint8_t> colours = self_mapping_indices(false);
  for (int i = 0; i < 45 * 7; ++i) px[i] = i % 9 < 4 ? colours[size_t(i / 9) % colours.size()] : uint8_t(i % 3);
  const std::vector<uint8_t> file = write_bmp(b.get());
  ASSERT_GT(file.size(), 950u);
  EXPECT_EQ(file[10] | file[11] << 8, 950);
  EXPECT_EQ(uint32_t(file[2] | file[3] << 8 | file[4] << 16), file.size());
  EXPECT_EQ(file[file.size() - 2], 0);
  EXPECT_EQ(file[file.size() - 1], 1);
  Background back;
  size_t used = 0;
  ASSERT_TRUE(read_bmp(file, back, &used));
  EXPECT_EQ(used, file.size());
  ASSERT_EQ(back->width, 45);
  EXPECT_EQ(std::memcmp(back->pixels, b->pixels, 45 * 7), 0);

  const std::string path = test::scratch_dir() + "/written.bmp";
  const std::string ppm = test::scratch_dir() + "/written.ppm";
  test::write_all(path, file);
  ASSERT_TRUE(test::convert(path + " -compress none " + ppm));
  const auto text = test::read_all(ppm);
  // Plain PPM: "P3 45 7 255" then r g b per pixel, rows top first.
  std::string s(text.begin(), text.end());
  std::istringstream in(s);
  std::string magic;
  int w, h, max;
  in >> magic >> w >> h >> max;
  ASSERT_EQ(magic, "P3");
  ASSERT_EQ(w, 45);
  ASSERT_EQ(h, 7);
  for (int y = 6; y >= 0; --y)
    for (int x = 0; x < 45; ++x) {
      int r, g, bl;
      in >> r >> g >> bl;
      const Rgb c = colour_tables().palette[b->pixels[y * 45 + x]];
      ASSERT_EQ(Rgb(uint8_t(r), uint8_t(g), uint8_t(bl)), c) << x << "," << y;
    }
}

TEST(BitmapFiles, JpegThroughTheLibrary) {
  const std::string path = test::scratch_dir() + "/white.jpg";
  ASSERT_TRUE(test::convert("-size 40x24 xc:white -quality 95 " + path));
  const auto file = test::read_all(path);
  Background b;
  size_t used = 0;
  ASSERT_TRUE(read_picture_file(file, b, &used));
  EXPECT_EQ(b->width, 40);
  EXPECT_EQ(b->height, 24);
  EXPECT_GT(used, 100u);
  for (int i = 0; i < 40 * 24; ++i) ASSERT_EQ(b->pixels[i], kWhiteIndex) << i;

  // Rows come out bottom first: red on top, blue below.
  const std::string two = test::scratch_dir() + "/two.jpg";
  ASSERT_TRUE(test::convert("-size 32x32 xc:blue -fill red -draw 'rectangle 0,0 31,15' -quality 100 " + two));
  Background tb;
  ASSERT_TRUE(read_picture_file(test::read_all(two), tb));
  EXPECT_EQ(tb->pixels[2 * 32 + 5], kBlueIndex);
  EXPECT_EQ(tb->pixels[29 * 32 + 5], kRedIndex);

  // A damaged file reports the error through the flag: nothing is made,
  // and a file cut before its last row gives no partial picture.
  for (size_t cut : {size_t(2), size_t(20), file.size() / 3, file.size() - 40}) {
    std::vector<uint8_t> part(file.begin(), file.begin() + long(cut));
    Background d = new_background(2, 2);
    EXPECT_FALSE(read_picture_file(part, d)) << cut;
    EXPECT_TRUE(d.is_empty_value()) << cut;
  }
}

// An AVI file with one 8-bit 6 x 5 frame after a JUNK chunk.
Bytes avi(uint32_t width, uint32_t height) {
  Bytes frame_format;
  frame_format.u32(40).u32(6).u32(5).u16(1).u16(8).u32(0).u32(40).u32(0).u32(0).u32(2).u32(0);
  frame_format.u32(0).u32(0x00FFFFFF);  // black, white
  Bytes frame;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) frame.u8(uint32_t((x + y) % 2));
    frame.u8(0).u8(0);  // row padding
  }
  Bytes avih;
  for (int i = 0; i < 8; ++i) avih.u32(0);
  avih.u32(width).u32(height).u32(0).u32(0).u32(0).u32(0);
  Bytes strl;
  strl.tag("strl").tag("strh").u32(8).tag("vids").tag("DIB ");
  strl.tag("strf").u32(uint32_t(frame_format.v.size())).raw(frame_format.v);
  Bytes hdrl;
  hdrl.tag("hdrl").tag("avih").u32(uint32_t(avih.v.size())).raw(avih.v);
  hdrl.tag("LIST").u32(uint32_t(strl.v.size())).raw(strl.v);
  Bytes movi;
  movi.tag("movi").tag("JUNK").u32(3).u8(1).u8(2).u8(3).u8(0);
  movi.tag("00db").u32(uint32_t(frame.v.size())).raw(frame.v);
  Bytes body;
  body.tag("AVI ").tag("LIST").u32(uint32_t(hdrl.v.size())).raw(hdrl.v);
  body.tag("LIST").u32(uint32_t(movi.v.size())).raw(movi.v);
  Bytes f;
  f.tag("RIFF").u32(uint32_t(body.v.size())).raw(body.v);
  return f;
}

TEST(BitmapFiles, FirstFrameOfAnAvi) {
  Bytes f = avi(6, 5);
  Background b;
  size_t used = 0;
  ASSERT_TRUE(read_picture_file(f.v, b, &used));
  EXPECT_EQ(used, f.v.size());
  ASSERT_EQ(b->width, 6);
  ASSERT_EQ(b->height, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(b->pixels[y * 6 + x], (x + y) % 2 ? kWhiteIndex : kBlackIndex);
  // The main header's frame size must be 5 .. 32768 both ways.
  EXPECT_FALSE(read_picture_file(avi(4, 5).v, b));
  EXPECT_FALSE(read_picture_file(avi(6, 32769).v, b));
  // Cut anywhere, it fails cleanly.
  for (size_t n = 0; n < f.v.size(); n += 7) {
    std::vector<uint8_t> part(f.v.begin(), f.v.begin() + long(n));
    EXPECT_FALSE(read_picture_file(part, b)) << n;
  }
}

}  // namespace
}  // namespace zk
