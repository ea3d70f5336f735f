#include "pictures/png_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/picture_files_fixture.h"

namespace zk {
namespace {

void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// The file with its header's width and height replaced (the header's check
// sum made to match, so that only the size is wrong).
std::vector<uint8_t> with_size(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
  // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, CRC.
  put_be32(png, 16, w);
  put_be32(png, 20, h);
  put_be32(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
  return png;
}

TEST(PngFiles, ReadBackWhatWasWritten) {
  const std::string path = test::scratch_dir() + "/three.png";
  const std::string rgb = {'\x10', '\x20', '\x30', '\x40', '\x50', '\x60', '\x70', '\x80', '\x90',
                           '\xA0', '\xB0', '\xC0', '\xD0', '\xE0', '\xF0', '\x01', '\x02', '\x03'};
  ASSERT_TRUE(write_png(path, rgb, 3, 2));
  std::string back;
  int w = 0, h = 0;
  ASSERT_TRUE(read_png(path, back, w, h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(back, rgb);
}

TEST(PngFiles, DamagedOrOversizedFilesAreRefusedBeforeTheirPixels) {
  const std::string path = test::scratch_dir() + "/small.png";
  ASSERT_TRUE(write_png(path, std::string(4 * 4 * 3, '\x55'), 4, 4));
  const std::vector<uint8_t> good = test::read_all(path);
  ASSERT_GT(good.size(), 33u);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 20);
  const Case cases[] = {
      // More pixels than any picture may have.
      {"100000 x 100000", with_size(good, 100000, 100000)},
      {"2^31 - 1 wide", with_size(good, 0x7FFFFFFF, 1)},
      // Few enough pixels, but far more than a few dozen deflated bytes
      // could ever hold.
      {"8000 x 8000 in a tiny file", with_size(good, 8000, 8000)},
      {"rows cut off", truncated},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    std::string rgb;
    int w = 0, h = 0;
    EXPECT_FALSE(read_png(c.bytes.data(), c.bytes.size(), rgb, w, h)) << c.what;
    EXPECT_TRUE(rgb.empty()) << c.what;
  }
}

}  // namespace
}  // namespace zk
