// JPEG input: the file is decoded at full size into three colour channels
// and handed on as an in-memory 24-bit bitmap file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zk {

inline bool looks_like_jpeg(std::span<const uint8_t> data) {
  return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

// False (and nothing in `bmp`) when the library reports an error.
// `consumed` is the number of bytes the decoder read.
bool jpeg_to_bmp(std::span<const uint8_t> data, std::vector<uint8_t>& bmp, size_t& consumed);

}  // namespace zk
