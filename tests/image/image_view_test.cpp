/*
 * Checks how ImageView validates the header and places the buffers. Each test takes the
 * well-formed header from minimal_image(), whose buffers are all empty, changes one or two fields
 * and expects either certain buffer starts or DamagedImage.
 */
#include "image/image_view.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zk::image;

namespace {

std::vector<uint8_t> minimal_image() {
  std::vector<uint8_t> img(kMinImageSize + 100, 0);
  std::memcpy(img.data(), kMagicPlain, 4);
  Header h{};
  std::memcpy(h.magic, kMagicPlain, 4);
  h.editor_data = kEditorData;
  h.data_offset = kHeaderSize;
  h.buffer_count = kBufferCount;
  for (uint32_t b = 0; b < kBufferCount; ++b) {
    std::memset(h.buffers[b].name, ' ', 8);
    std::memcpy(h.buffers[b].name, kBufferNames[b], std::strlen(kBufferNames[b]));
  }
  std::memcpy(img.data(), &h, sizeof h);
  return img;
}

}  // namespace

TEST(ImageView, RejectsShortImagesAndBadMagic) {
  auto img = minimal_image();
  std::vector<uint8_t> short_img(img.begin(), img.begin() + 499);
  EXPECT_THROW(ImageView{short_img}, DamagedImage);
  auto bad = img;
  bad[3] = 2;
  EXPECT_THROW(ImageView{bad}, DamagedImage);
  EXPECT_FALSE(has_image_magic(bad));
  EXPECT_TRUE(has_image_magic(img));
  EXPECT_NO_THROW(ImageView{img});
}

TEST(ImageView, BuffersFollowEachOtherByDescriptorSizes) {
  auto img = minimal_image();
  Header h;
  std::memcpy(&h, img.data(), sizeof h);
  // Two 8-byte reals move the later buffers on by 16 bytes. TEXT is empty, so BOOL starts at the
  // same place.
  h.buffers[kReal].size = 16;
  h.buffers[kReal].count = 2;
  std::memcpy(img.data(), &h, sizeof h);
  ImageView v(img);
  EXPECT_EQ(v.buffer_start(kImport), kHeaderSize);
  EXPECT_EQ(v.buffer_start(kText), kHeaderSize + 16);
  EXPECT_EQ(v.buffer_start(kBool), kHeaderSize + 16);
}

TEST(ImageView, BufferPastTheEndIsDamage) {
  auto img = minimal_image();
  Header h;
  std::memcpy(&h, img.data(), sizeof h);
  // TEXT starts at 528 here, and 528 + 0xFFFFFFF0 wraps to 512 in 32 bits, which would seem to lie
  // inside the image.
  h.buffers[kText].size = 0xFFFFFFF0u;
  std::memcpy(img.data(), &h, sizeof h);
  try {
    ImageView v(img);
    FAIL() << "no error";
  } catch (const DamagedImage& e) {
    EXPECT_NE(std::string(e.what()).find("TEXT"), std::string::npos);
  }
}

TEST(ImageView, ItemBufferSizeMustMatchCount) {
  auto img = minimal_image();
  Header h;
  std::memcpy(&h, img.data(), sizeof h);
  // 32 bytes hold one item, so a count of 2 would need 64.
  h.buffers[kProgram].size = 32;
  h.buffers[kProgram].count = 2;
  std::memcpy(img.data(), &h, sizeof h);
  EXPECT_THROW(ImageView{img}, DamagedImage);
}
