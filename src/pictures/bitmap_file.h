// Bitmap files: reading a background picture from a Windows bitmap (1, 4,
// 8, 16, 24 or 32 bits, RLE4, RLE8), from the first frame of an
// uncompressed AVI file or from a JPEG file, and writing one as an RLE8
// bitmap in the standard palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/picture.h"

namespace zk {

// Reads the picture file at the start of `data` (the bytes from the current
// file position on). On success `out` holds the picture and `consumed` the
// number of bytes the file occupies; on failure `out` is the empty
// background picture and false is returned. Never reads outside `data`.
bool read_picture_file(std::span<const uint8_t> data, Background& out, size_t* consumed = nullptr);

// Only the "BM" form (used by the others after they found their frame).
bool read_bmp(std::span<const uint8_t> data, Background& out, size_t* consumed = nullptr);

// The RLE8 bitmap file of a background picture: the 950-byte header with
// the 224 colours of the standard palette, then the encoded rows.
std::vector<uint8_t> write_bmp(BackgroundData* b);

// One row in RLE8, ending with end of line (0, 0).
void rle8_row(const uint8_t* row, size_t width, std::vector<uint8_t>& out);

}  // namespace zk
