/*
 * Reads bitmap files, and JPEG and AVI data by way of a temporary bitmap, into background
 * pictures, and writes pictures back as 8-bit run-length coded bitmaps. read_picture_file picks
 * the format by its first bytes, and every format ends in read_bmp. That function checks the
 * headers, colour table and pixel data before it allocates the picture, then maps file indices or
 * true colours to the program's palette. Rows are bottom-up both in the file and in memory, so
 * neither direction reorders them. write_bmp codes each row with rle8_row, using the same codes
 * that unpack_rle understands.
 */
#include "pictures/bitmap_file.h"

#include <cstring>

#include "frame/colour_tables.h"
#include "pictures/avi_frame.h"
#include "pictures/jpeg_file.h"
#include "pictures/picture_codec.h"
#include "pictures/true_colour.h"

namespace zk {

namespace {

// The readers do no bounds check of their own; callers make sure the bytes are there first.
uint16_t u16(std::span<const uint8_t> d, size_t at) { return uint16_t(d[at] | (d[at + 1] << 8)); }
uint32_t u32(std::span<const uint8_t> d, size_t at) {
  return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
         (uint32_t(d[at + 3]) << 24);
}
int32_t i32(std::span<const uint8_t> d, size_t at) { return int32_t(u32(d, at)); }

void put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

constexpr int32_t kMaxSide = 32768;

// RLE-coded rows into one byte per pixel of raw file indices. Pixels the
// data skips or never reaches stay 0. False when the data runs out before
// the end-of-bitmap code or the last row. Without `out` the data is only
// checked, so that a damaged file fails before its picture is allocated.
// `p` ends past the last code read.
bool unpack_rle(std::span<const uint8_t> src, bool four_bit, int32_t w, int32_t h, uint8_t* out,
                size_t& p) {
  p = 0;
  int64_t x = 0, y = 0;
  // x advances even when nothing is stored, so a checking run and a writing run follow the same
  // path. Pixels past the right edge are dropped and do not wrap into the next row.
  auto put = [&](uint8_t v) {
    if (out && x < w && y < h) out[size_t(y) * size_t(w) + size_t(x)] = v;
    ++x;
  };
  while (y < h) {
    if (p + 2 > src.size()) return false;
    const uint8_t count = src[p], value = src[p + 1];
    p += 2;
    if (count > 0) {
      // In 4-bit data the two halves of the value alternate, high half first: count 5 with value
      // 0x12 gives 1, 2, 1, 2, 1.
      for (unsigned i = 0; i < count; ++i) {
        if (four_bit) put(i % 2 == 0 ? value >> 4 : value & 15);
        else put(value);
      }
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (p + 2 > src.size()) return false;
      // Code 2 moves the position right and up by two unsigned bytes, without storing pixels.
      x += src[p];
      y += src[p + 1];
      p += 2;
    } else {
      // Values from 3 up are a count of literal pixels, padded to an even number of bytes. Five
      // 4-bit pixels take 3 bytes and one of padding.
      const size_t bytes = four_bit ? (size_t(value) + 1) / 2 : value;
      if (p + bytes > src.size()) return false;
      for (unsigned i = 0; i < value; ++i) {
        if (four_bit) put(i % 2 == 0 ? src[p + i / 2] >> 4 : src[p + i / 2] & 15);
        else put(src[p + i]);
      }
      p += bytes + (bytes & 1);
    }
  }
  // The end-of-bitmap code after the last row's end of line belongs to the file.
  if (p + 2 <= src.size() && src[p] == 0 && src[p + 1] == 1) p += 2;
  return true;
}

// Spreads 0 .. 31 over 0 .. 255: 31 gives 248 + 7 = 255, and 16 gives 128 + 4 = 132.
uint8_t channel5(unsigned v) { return uint8_t(8 * v + v / 4); }

}  // namespace

bool read_bmp(std::span<const uint8_t> d, Background& out, size_t* consumed) {
  // Cleared first, so every failure leaves the empty picture.
  out = Background();
  // This size test covers all fixed header fields read below, and keeps d.size() - 14 from
  // wrapping.
  if (d.size() < 14 + 40 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t data_offset = u32(d, 10);
  const uint32_t header_size = u32(d, 14);
  if (header_size < 40 || header_size > d.size() - 14) return false;
  const int32_t w = i32(d, 18);
  const int32_t h = i32(d, 22);
  const uint16_t planes = u16(d, 26);
  const uint16_t bits = u16(d, 28);
  const uint32_t compression = u32(d, 30);
  const int32_t colours_used = i32(d, 46);
  if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide || planes != 1) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Run-length coding is accepted only with its own depth: 1 with 8 bits, 2 with 4 bits.
  if (!(compression == 0 || (compression == 1 && bits == 8) || (compression == 2 && bits == 4)))
    return false;

  const size_t table_at = 14 + size_t(header_size);
  if (bits <= 8) {
    // No stated colour count means a full table, for example 16 entries for 4 bits.
    const int count = colours_used <= 0 ? (1 << bits) : colours_used;
    if (count > 256 || table_at + size_t(count) * 4 > d.size()) return false;
    // Must come before colour_mapping() is read below, which then serves to translate this file's
    // indices.
    if (!map_colour_table(d.subspan(table_at, size_t(count) * 4), count)) return false;
  }
  if (data_offset > d.size()) return false;
  const std::span<const uint8_t> src = d.subspan(data_offset);

  const size_t width = size_t(w), height = size_t(h);
  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
  const size_t row_bytes = ((width * bits + 31) / 32) * 4;
  size_t used = 0;
  if (compression == 0) {
    // 64-bit sizes: width and height are at most 32768, so no overflow.
    if (row_bytes * height > src.size()) return false;
    used = row_bytes * height;
  } else if (size_t checked = 0; !unpack_rle(src, compression == 2, w, h, nullptr, checked)) {
    return false;
  }

  Background pic = new_background(w, h);
  // The picture was just made and has no other holder, so it is written directly.
  uint8_t* px = const_cast<uint8_t*>(pic->pixels);
  if (bits <= 8) {
    const auto& mapping = colour_mapping();
    if (compression != 0) {
      if (!unpack_rle(src, compression == 2, w, h, px, used)) return false;
    } else {
      for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = src.data() + y * row_bytes;
        uint8_t* o = px + y * width;
        for (size_t x = 0; x < width; ++x) {
          // The leftmost pixel is in the highest bits of its byte, for both 4-bit and 1-bit rows.
          if (bits == 8) o[x] = row[x];
          else if (bits == 4) o[x] = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 15;
          else o[x] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
      }
    }
    // Translated in one go after unpacking, so pixels that run-length data skipped, still file
    // index 0, are translated too.
    for (size_t i = 0; i < width * height; ++i) px[i] = mapping[px[i]];
  } else {
    TrueColourConverter conv(w, true);
    for (size_t y = 0; y < height; ++y) {
      if (y > 0) conv.next_row();
      const uint8_t* row = src.data() + y * row_bytes;
      uint8_t* o = px + y * width;
      for (size_t x = 0; x < width; ++x) {
        TrueColour c{};
        if (bits == 16) {
          // Five bits per channel with blue lowest; the top bit is ignored.
          const unsigned v = unsigned(row[2 * x] | (row[2 * x + 1] << 8));
          c.b = channel5(v & 31);
          c.g = channel5((v >> 5) & 31);
          c.r = channel5((v >> 10) & 31);
        } else {
          // The fourth byte of a 32-bit pixel is not used.
          const uint8_t* q = row + x * (bits / 8);
          c.b = q[0];
          c.g = q[1];
          c.r = q[2];
        }
        const Rgb rgb{c.r, c.g, c.b};
        // Only an exact match with these two colours marks a transparent or shadow pixel.
        if (rgb == kTransparentShown) c.transparency = 255;
        else if (rgb == kShadowShown) c.shadow = 255;
        o[x] = conv.convert(int32_t(x), c);
      }
    }
  }
  pic->kind = kTransparencyUnknown;
  out = pic;
  if (consumed) *consumed = data_offset + used;
  return true;
}

bool read_picture_file(std::span<const uint8_t> data, Background& out, size_t* consumed) {
  out = Background();
  std::vector<uint8_t> bmp;
  size_t used = 0;
  // For a bitmap, read_bmp reports the length itself. For the other formats it gets nullptr,
  // because its count would describe the temporary bitmap and not the caller's data; the
  // converter's count is used instead.
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return read_bmp(data, out, consumed);
  if (looks_like_jpeg(data)) {
    if (!jpeg_to_bmp(data, bmp, used)) return false;
  } else if (looks_like_avi(data)) {
    if (!avi_first_frame(data, bmp, used)) return false;
  } else {
    return false;
  }
  if (!read_bmp(bmp, out, nullptr)) return false;
  if (consumed) *consumed = used;
  return true;
}

// Codes one row as runs and literal groups. Single pixels, and runs of 2 or 3 when at least as
// many pixels are waiting, join the group; longer runs are written on their own. The row 1 2 3 3 4
// becomes one group: 0, 5, 1, 2, 3, 3, 4 and a padding 0.
void rle8_row(const uint8_t* row, size_t width, std::vector<uint8_t>& out) {
  std::vector<uint8_t> group;
  auto run = [&](size_t n, uint8_t v) {
    out.push_back(uint8_t(n));
    out.push_back(v);
  };
  auto write_group = [&] {
    const size_t c = group.size();
    // Groups of 1 or 2 have to be written as runs, since 0 followed by 1 or 2 means end of bitmap
    // or a move.
    if (c == 1) {
      run(1, group[0]);
    } else if (c == 2) {
      run(1, group[0]);
      run(1, group[1]);
    } else if (c >= 3) {
      out.push_back(0);
      out.push_back(uint8_t(c));
      out.insert(out.end(), group.begin(), group.end());
      if (c % 2 == 1) out.push_back(0);
    }
    group.clear();
  };
  auto join = [&](uint8_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      group.push_back(v);
      // A group's length is stored in one byte, so it is written out at 255.
      if (group.size() == 255) write_group();
    }
  };
  size_t x = 0;
  while (x < width) {
    const uint8_t v = row[x];
    size_t l = 1;
    while (x + l < width && row[x + l] == v && l < 255) ++l;
    x += l;
    const size_t pending = group.size();
    if (l == 1) {
      join(v, 1);
    } else if (l <= 3 && pending >= l) {
      join(v, l);
    } else {
      // The waiting group lies to the left of this run and must be written before it.
      write_group();
      run(l, v);
    }
  }
  // Writes what is still waiting before the end-of-line code 0, 0; otherwise the row's last pixels
  // would be lost.
  write_group();
  out.push_back(0);
  out.push_back(0);
}

std::vector<uint8_t> write_bmp(BackgroundData* b) {
  decode(b);
  const size_t w = size_t(b->width), h = size_t(b->height);
  std::vector<uint8_t> pixels;
  for (size_t y = 0; y < h; ++y) rle8_row(b->pixels + y * w, w, pixels);
  // The end-of-bitmap code follows the last row's end of line; unpack_rle takes in this pair after
  // its last row.
  pixels.push_back(0);
  pixels.push_back(1);

  // Offset of the pixel data: 14 + 40 bytes of headers and 4 bytes for each of 224 colours. It has
  // to agree with kPaletteUsed, which sets how many colours are written below.
  constexpr uint32_t kHeader = 950;
  std::vector<uint8_t> o;
  o.reserve(kHeader + pixels.size());
  o.push_back('B');
  o.push_back('M');
  // The pixels are coded before the header because both size fields need their final length.
  put32(o, kHeader + uint32_t(pixels.size()));
  put32(o, 0);
  put32(o, kHeader);
  put32(o, 40);
  put32(o, uint32_t(w));
  put32(o, uint32_t(h));
  put16(o, 1);
  put16(o, 8);
  put32(o, 1);
  put32(o, uint32_t(pixels.size()));
  put32(o, 5906);
  put32(o, 5906);
  put32(o, kPaletteUsed);
  put32(o, kPaletteUsed);
  const auto& pal = colour_tables().palette;
  for (int i = 0; i < kPaletteUsed; ++i) {
    // Colour table entries are stored blue, green, red and a zero byte.
    o.push_back(pal[size_t(i)].b);
    o.push_back(pal[size_t(i)].g);
    o.push_back(pal[size_t(i)].r);
    o.push_back(0);
  }
  o.insert(o.end(), pixels.begin(), pixels.end());
  return o;
}

}  // namespace zk
