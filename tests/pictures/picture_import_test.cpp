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
  test::write_all(junk, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3});
  EXPECT_FALSE(picture_record_from_file(junk, true, record, error));
}

}  // namespace
}  // namespace zk
