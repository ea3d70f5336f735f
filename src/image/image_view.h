// A checked view of a program image held in memory. Every size, count,
// length and offset is checked against the image before use; a damaged
// image raises DamagedImage with a message naming what is wrong and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "image/image_format.h"

namespace zk::image {

class DamagedImage : public std::runtime_error {
 public:
  explicit DamagedImage(const std::string& what) : std::runtime_error(what) {}
};

// Reads consecutive little-endian fields of one buffer, checking each read
// against the buffer's end. `what` names the thing being read in messages.
class ByteReader {
 public:
  ByteReader(std::span<const uint8_t> bytes, std::string what)
      : bytes_(bytes), what_(std::move(what)) {}

  size_t pos() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  void set_what(std::string what) { what_ = std::move(what); }
  const std::string& what() const { return what_; }

  uint8_t u8() { return load<uint8_t>(take(1).data()); }
  uint16_t u16() { return load<uint16_t>(take(2).data()); }
  uint32_t u32() { return load<uint32_t>(take(4).data()); }
  int32_t i32() { return load<int32_t>(take(4).data()); }
  double f64() { return load<double>(take(8).data()); }
  std::span<const uint8_t> take(size_t n);
  void skip(size_t n) { take(n); }
  const uint8_t* here() const { return bytes_.data() + pos_; }

 private:
  std::span<const uint8_t> bytes_;
  std::string what_;
  size_t pos_ = 0;
};

class ImageView {
 public:
  // Checks the magic, the header and the buffer table. Throws DamagedImage.
  explicit ImageView(std::span<const uint8_t> image);

  std::span<const uint8_t> bytes() const { return image_; }
  bool scrambled() const { return scrambled_; }
  const Descriptor& descriptor(int buffer) const { return desc_[buffer]; }
  uint32_t count(int buffer) const { return desc_[buffer].count; }
  // Position of a buffer's first byte: header offset plus the sizes before it.
  size_t buffer_start(int buffer) const { return start_[buffer]; }
  std::span<const uint8_t> buffer(int buffer) const {
    return image_.subspan(start_[buffer], desc_[buffer].size);
  }
  ByteReader reader(int buffer) const;

  // Program items of GLOBAL, LOCAL or PROGRAM (size checked to be count * 32).
  uint32_t item_count(int buffer) const { return desc_[buffer].count; }
  Item item(int buffer, uint32_t index) const;

  // The text-block count (TEXT extra dword 1).
  uint32_t text_block_count() const { return desc_[kText].extra[1]; }

 private:
  std::span<const uint8_t> image_;
  bool scrambled_ = false;
  Descriptor desc_[kBufferCount]{};
  size_t start_[kBufferCount]{};
};

// The checks of the first look at an image, before anything is loaded:
// true when it is at least 500 bytes and has one of the two magics.
bool has_image_magic(std::span<const uint8_t> image);

}  // namespace zk::image
