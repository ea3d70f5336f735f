/*
 * Turns the raw bytes of a program image into checked access to its buffers and items. The
 * ImageView constructor checks the magic, the header and the buffer table once, and keeps the
 * descriptors and each buffer's start, so that reader() and item() need only a buffer number.
 * Record contents are checked later, field by field, as a ByteReader moves through them. Either
 * kind of failure throws DamagedImage. The view borrows the image bytes, which must outlive it.
 */
#include "image/image_view.h"

#include <string>

namespace zk::image {

std::span<const uint8_t> ByteReader::take(size_t n) {
  // Subtracting on the right avoids overflow: pos_ never exceeds the size, whereas pos_ + n could
  // wrap for a huge n.
  if (n > bytes_.size() - pos_) {
    throw DamagedImage(what_ + " runs past the end of its buffer");
  }
  auto out = bytes_.subspan(pos_, n);
  pos_ += n;
  return out;
}

bool has_image_magic(std::span<const uint8_t> image) {
  if (image.size() < kMinImageSize) return false;
  return std::memcmp(image.data(), kMagicPlain, 4) == 0 ||
         std::memcmp(image.data(), kMagicScrambled, 4) == 0;
}

ImageView::ImageView(std::span<const uint8_t> image) : image_(image) {
  if (image.size() < kMinImageSize) {
    throw DamagedImage("the image is " + std::to_string(image.size()) +
                       " bytes long, shorter than 500 bytes");
  }
  if (std::memcmp(image.data(), kMagicPlain, 4) == 0) {
    scrambled_ = false;
  } else if (std::memcmp(image.data(), kMagicScrambled, 4) == 0) {
    scrambled_ = true;
  } else {
    throw DamagedImage("the image does not begin with a program image magic");
  }
  if (image.size() < kHeaderSize) {
    throw DamagedImage("the header runs past the end of the image");
  }
  const uint32_t data_offset = load<uint32_t>(image.data() + 8);
  const uint32_t buffer_count = load<uint32_t>(image.data() + 12);
  // A count above 16 passes, but only the first 16 descriptors are read.
  if (buffer_count < kBufferCount) {
    throw DamagedImage("the header lists " + std::to_string(buffer_count) +
                       " buffers instead of 16");
  }
  if (data_offset < kHeaderSize || data_offset > image.size()) {
    throw DamagedImage("the header's data offset " + std::to_string(data_offset) +
                       " lies outside the image");
  }
  std::memcpy(desc_, image.data() + 16, sizeof desc_);
  // 64 bits wide, so that adding 32-bit sizes cannot wrap before the check against the image size.
  uint64_t pos = data_offset;
  for (uint32_t b = 0; b < kBufferCount; ++b) {
    start_[b] = static_cast<size_t>(pos);
    pos += desc_[b].size;
    if (pos > image.size()) {
      throw DamagedImage(std::string(kBufferNames[b]) +
                         " buffer runs past the end of the image");
    }
  }
  for (int b : {kGlobal, kLocal, kProgram}) {
    if (uint64_t(desc_[b].count) * kItemSize != desc_[b].size) {
      throw DamagedImage(std::string(kBufferNames[b]) + " buffer holds " +
                         std::to_string(desc_[b].size) + " bytes for " +
                         std::to_string(desc_[b].count) + " items");
    }
  }
  // REAL and BOOL may be larger than their records need, unlike the item buffers above, whose size
  // must match exactly.
  if (uint64_t(desc_[kReal].count) * 8 > desc_[kReal].size) {
    throw DamagedImage("REAL buffer is too small for its " +
                       std::to_string(desc_[kReal].count) + " numbers");
  }
  if (desc_[kBool].count > desc_[kBool].size) {
    throw DamagedImage("BOOL buffer is too small for its " +
                       std::to_string(desc_[kBool].count) + " flags");
  }
}

ByteReader ImageView::reader(int b) const {
  return ByteReader(buffer(b), kBufferNames[b]);
}

Item ImageView::item(int b, uint32_t index) const {
  Item it;
  // The constructor checked size == count * 32; callers index below count.
  if (index >= desc_[b].count) {
    throw DamagedImage(std::string(kBufferNames[b]) + " item " + std::to_string(index) +
                       " does not exist");
  }
  // Copied out because the data offset and the buffer sizes before it may leave the item
  // unaligned.
  std::memcpy(&it, image_.data() + start_[b] + size_t(index) * kItemSize, sizeof it);
  return it;
}

}  // namespace zk::image
