// Picture files and the stored picture encoding from anywhere: bitmap, AVI
// and JPEG files, icon files and the compressed pixel form of images and
// sprite files. A reader either refuses the bytes or gives a picture that
// can be written and read back; the pixel encoding decodes to what it
// encoded. Every memory or undefined-behaviour fault is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "frame/colour_tables.h"
#include "frame/memory.h"
#include "pictures/bitmap_file.h"
#include "pictures/icon_file.h"
#include "pictures/picture_codec.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

uint32_t le32(std::span<const uint8_t> in, size_t at) {
  return uint32_t(in[at] | in[at + 1] << 8 | in[at + 2] << 16 | uint32_t(in[at + 3]) << 24);
}

// Pictures may be 32,768 pixels wide and high, and a few bytes of an RLE,
// truncated JPEG or AVI file can declare one that large: filling it takes
// seconds by nature, which is no fault. Inputs that declare more pixels
// than this anywhere (bitmap headers, also inside AVI files, and JPEG
// frame headers) are left out, so that the time goes to the readers' checks.
constexpr uint64_t kMostPixels = uint64_t(1) << 20;

bool declares_a_large_picture(std::span<const uint8_t> in) {
  for (size_t i = 0; i + 12 <= in.size(); ++i) {
    if (le32(in, i) == 40) {
      const uint64_t w = le32(in, i + 4), h = le32(in, i + 8);
      if (w * h > kMostPixels) return true;
    }
  }
  for (size_t i = 0; i + 9 <= in.size(); ++i) {
    const uint8_t m = in[i + 1];
    if (in[i] == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      const uint64_t h = uint64_t(in[i + 5]) << 8 | in[i + 6], w = uint64_t(in[i + 7]) << 8 | in[i + 8];
      if (w * h > kMostPixels) return true;
    }
  }
  return false;
}

bool prepare() {
  if (!zk::mem::initialise()) std::abort();
  (void)zk::colour_tables();
  return true;
}

void picture_file(std::span<const uint8_t> in) {
  zk::Background b;
  size_t used = 0;
  if (!zk::read_picture_file(in, b, &used)) return;
  check(used <= in.size(), "a picture file said it used more bytes than it had");
  zk::BackgroundData* d = b.get();
  check(d->width >= 1 && d->height >= 1, "a picture file gave a picture without pixels");
  (void)zk::settle_kind(d);
  const std::vector<uint8_t> bmp = zk::write_bmp(d);
  zk::Background again;
  size_t again_used = 0;
  check(zk::read_bmp(bmp, again, &again_used), "a written bitmap does not read back");
  check(again_used == bmp.size(), "a written bitmap reads back to another length");
  check(again.get()->width == d->width && again.get()->height == d->height,
        "a written bitmap reads back with other sizes");
}

void icon_file(std::span<const uint8_t> in) {
  zk::Picture p;
  size_t used = 0;
  if (!zk::read_icon(in, p, &used)) return;
  check(used <= in.size(), "an icon file said it used more bytes than it had");
  const std::vector<uint8_t> ico = zk::write_icon(p.get());
  zk::Picture again;
  check(zk::read_icon(ico, again), "a written icon does not read back");
}

// The first two bytes give the row width, the rest are the pixels.
void pixel_codec(std::span<const uint8_t> in) {
  if (in.size() < 2) return;
  const int32_t width = int32_t(in[0] | (in[1] << 8));
  const std::span<const uint8_t> rest = in.subspan(2);
  // As a stored record: decode whatever it is into a picture's worth of pixels.
  std::vector<uint8_t> out(zk::kPicturePixels);
  (void)zk::decode_pixels(rest, out.data(), out.size(), width);
  // As pixels: the encoding must give them back.
  const std::vector<uint8_t> packed = zk::encode_pixels(rest.data(), rest.size(), width);
  std::vector<uint8_t> back(rest.size());
  check(zk::decode_pixels(packed, back.data(), back.size(), width),
        "encoded pixels are too short to decode");
  check(std::equal(back.begin(), back.end(), rest.begin()), "encoded pixels decode to others");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = prepare();
  (void)ready;
  const std::vector<uint8_t> bytes(data, data + size);
  if (declares_a_large_picture(bytes)) return 0;
  picture_file(bytes);
  icon_file(bytes);
  pixel_codec(bytes);
  return 0;
}
