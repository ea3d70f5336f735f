/*
 * Makes small PNG and BMP files with the image tool, imports them and decodes the result, so that
 * the checks are on pixel indices and not on stream bytes. A 32 x 32 picture's record is a 4-byte
 * stream size and then the stream; with the flag true, width and height come before that size. A
 * map import gives a cell table and a list of records of the first kind.
 */
#include "pictures/picture_import.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/colour_tables.h"
#include "picture_files_fixture.h"
#include "pictures/picture_codec.h"

namespace zk {
namespace {

TEST(PictureImport, PngPicturesKeepTheSpecialColoursAndNeed32By32) {
  const std::string dir = test::scratch_dir();
  const std::string png = dir + "/import.png";
  // The third point differs from the first by one in red, so only an exact match may give the
  // special index.
  ASSERT_TRUE(test::convert("-size 32x32 xc:white -fill 'rgb(149,34,140)' -draw 'point 0,0' "
                            "-fill 'rgb(97,30,111)' -draw 'point 1,0' -fill 'rgb(150,34,140)' "
                            "-draw 'point 2,0' PNG24:" + png));
  std::vector<uint8_t> record;
  std::string error;
  ASSERT_TRUE(picture_record_from_file(png, false, record, error)) << error;
  uint32_t size;
  std::memcpy(&size, record.data(), 4);
  ASSERT_EQ(size + 4, record.size());
  uint8_t px[1024];
  ASSERT_TRUE(decode_pixels({record.data() + 4, size}, px, 1024, 32));
  // The file's top row is the picture's row 31.
  EXPECT_EQ(px[31 * 32 + 0], kTransparentIndex);
  EXPECT_EQ(px[31 * 32 + 1], kShadowIndex);
  EXPECT_GT(px[31 * 32 + 2], kShadowIndex);
  EXPECT_EQ(px[0], kWhiteIndex);

  const std::string wide = dir + "/wide.bmp";
  ASSERT_TRUE(test::convert("-size 40x20 xc:red BMP3:" + wide));
  EXPECT_FALSE(picture_record_from_file(wide, false, record, error));
  EXPECT_NE(error.find("40 x 20"), std::string::npos) << error;
  ASSERT_TRUE(picture_record_from_file(wide, true, record, error)) << error;
  uint32_t head[3];
  std::memcpy(head, record.data(), 12);
  EXPECT_EQ(head[0], 40u);
  EXPECT_EQ(head[1], 20u);
  EXPECT_EQ(head[2] + 12, record.size());

  const std::string junk = dir + "/junk.png";
  // All eight signature bytes are right, so the refusal must come from what follows them.
  test::write_all(junk, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3});
  EXPECT_FALSE(picture_record_from_file(junk, true, record, error));
}

TEST(PictureImport, MapsAreCutIntoCellsThatShareEqualPictures) {
  // 96 x 64: three columns, two rows. The top row is red, red, blue; the
  // bottom row white, red, white.
  const std::string path = test::scratch_dir() + "/level.png";
  ASSERT_TRUE(test::convert("-size 96x64 xc:white -fill red -draw 'rectangle 0,0 63,31' "
                            "-draw 'rectangle 32,32 63,63' -fill blue -draw 'rectangle 64,0 95,31' PNG24:" +
                            path));
  MapImport m;
  std::string error;
  // The first picture gets number 10 and the others count on from it: blue, at place 2 of the
  // list, is 12 in the cells.
  ASSERT_TRUE(map_from_picture_file(path, 10, m, error)) << error;
  ASSERT_EQ(m.pictures.size(), 3u);  // white, red, blue
  // Two 4-byte counts, then 8 bytes a cell: the picture's number and a second value, zero here.
  ASSERT_EQ(m.map.size(), 8u + 6 * 8);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, m.map.data() + at, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 3u);
  EXPECT_EQ(u32(4), 2u);
  // Cells bottom row first: white, red, white, then red, red, blue.
  const uint32_t want[6] = {10, 11, 10, 11, 11, 12};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(u32(8 + 8 * size_t(c)), want[c]) << c;
    EXPECT_EQ(u32(12 + 8 * size_t(c)), 0u);
  }
  // Pictures are listed as they first appear, bottom row first: white in cell 0, red in cell 1,
  // blue in cell 5.
  const uint8_t colours[3] = {kWhiteIndex, kRedIndex, kBlueIndex};
  for (size_t k = 0; k < 3; ++k) {
    uint32_t size;
    std::memcpy(&size, m.pictures[k].data(), 4);
    uint8_t px[1024];
    ASSERT_TRUE(decode_pixels({m.pictures[k].data() + 4, size}, px, 1024, 32));
    for (uint8_t v : px) ASSERT_EQ(v, colours[k]) << k;
  }
  const std::string odd = test::scratch_dir() + "/odd.png";
  // The height is a multiple of 32, so the width alone must cause the refusal.
  ASSERT_TRUE(test::convert("-size 40x32 xc:white PNG24:" + odd));
  EXPECT_FALSE(map_from_picture_file(odd, 0, m, error));
}

}  // namespace
}  // namespace zk
