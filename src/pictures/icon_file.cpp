/*
 * Converts between 32 x 32 palette pictures and icon files, and prepares the pixels of system
 * icons and cursors. read_icon picks one directory entry with choose, maps its colours to palette
 * indices and hands over a picture only when all checks have passed; write_icon builds a file with
 * a single entry. system_icon and system_cursor pass the prepared pixels to the backend and keep
 * the handle in the picture's record until release_system_images drops it. Pixel value 0 means
 * transparent, and picture rows run bottom first, as in the icon's bitmap.
 */
#include "pictures/icon_file.h"

#include <cstring>

#include "frame/colour_tables.h"
#include "pictures/picture_codec.h"
#include "platform/backend.h"

namespace zk {

namespace {

// Neither reader checks bounds: the caller must have made sure that the bytes at `at` exist.
uint16_t u16(std::span<const uint8_t> d, size_t at) { return uint16_t(d[at] | (d[at + 1] << 8)); }
uint32_t u32(std::span<const uint8_t> d, size_t at) {
  return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
         (uint32_t(d[at + 3]) << 24);
}
void put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

// Without a backend that makes system images, pictures have none (0).
bool has_images() { return platform::backend().has(platform::Backend::Group::SystemImages); }

struct Entry {
  int side;     // 16 or 32
  int colours;  // 16 or 256
  uint32_t size, offset;
};

// The chosen entry: the last 32 x 32 of 256 colours, else the first 32 x 32
// of 16 colours, else the same among the 16 x 16 entries.
bool choose(std::span<const uint8_t> d, int count, Entry& out, size_t& end) {
  end = 6 + size_t(count) * 16;
  for (int side : {32, 16}) {
    int found = -1;
    for (int i = 0; i < count; ++i) {
      const size_t e = 6 + size_t(i) * 16;
      // No break here, so a later match replaces an earlier one; the 16-colour loop below stops at
      // its first match instead.
      if (d[e] == side && d[e + 1] == side && d[e + 2] == 0) found = i;
    }
    if (found < 0) {
      for (int i = 0; i < count && found < 0; ++i) {
        const size_t e = 6 + size_t(i) * 16;
        if (d[e] == side && d[e + 1] == side && d[e + 2] == 16) found = i;
      }
    }
    if (found >= 0) {
      const size_t e = 6 + size_t(found) * 16;
      out = {side, d[e + 2] == 0 ? 256 : 16, u32(d, e + 8), u32(d, e + 12)};
      break;
    }
    if (side == 16) return false;
  }
  // `end` starts behind the directory and grows to the furthest end of any entry, not just the
  // chosen one. The sum is 64-bit so that it cannot wrap, and it is capped at the size of the
  // data.
  for (int i = 0; i < count; ++i) {
    const size_t e = 6 + size_t(i) * 16;
    const uint64_t entry_end = uint64_t(u32(d, e + 12)) + u32(d, e + 8);
    if (entry_end > end) end = size_t(entry_end < d.size() ? entry_end : d.size());
  }
  return true;
}

}  // namespace

bool read_icon(std::span<const uint8_t> d, Picture& out, size_t* consumed) {
  out = Picture();
  if (d.size() < 6 || u16(d, 0) != 0 || u16(d, 2) != 1) return false;
  const int count = u16(d, 4);
  if (count < 1 || count > 255 || d.size() < 6 + size_t(count) * 16) return false;
  Entry e{};
  size_t end = 0;
  if (!choose(d, count, e, end)) return false;
  // The offset is tested first, so the subtraction cannot go below zero; adding offset and size in
  // 32 bits could wrap.
  if (e.offset > d.size() || e.size > d.size() - e.offset) return false;
  const std::span<const uint8_t> bm = d.subspan(e.offset, e.size);
  if (bm.size() < 40) return false;
  const uint32_t header = u32(bm, 0);
  const int bits = e.colours == 256 ? 8 : 4;
  if (header < 40 || header > bm.size() || u16(bm, 14) != bits) return false;
  const size_t colour_bytes = size_t(e.colours) * 4;
  const size_t row = size_t(e.side) * size_t(bits) / 8;  // 32 or 16 or 8 bytes: already a multiple of 4
  const size_t mask_row = 4;                             // 16 or 32 bits padded to 4 bytes
  // Header, colour table, colour rows and mask rows follow one another. For 32 x 32 in 256 colours
  // with a 40-byte header that is 40 + 1024 + 1024 + 128 = 2216 bytes.
  const size_t need = header + colour_bytes + row * size_t(e.side) + mask_row * size_t(e.side);
  if (need > bm.size()) return false;
  // This must come before colour_mapping is read, since the mapping turns this file's colour
  // numbers into palette indices.
  if (!map_colour_table(bm.subspan(header, colour_bytes), e.colours)) return false;
  const auto& mapping = colour_mapping();
  const uint8_t* bits_at = bm.data() + header + colour_bytes;
  const uint8_t* mask_at = bits_at + row * size_t(e.side);

  Picture pic = new_picture();
  uint8_t* px = writable_pixels(pic);
  for (int y = 0; y < e.side; ++y) {
    const uint8_t* r = bits_at + size_t(y) * row;
    for (int x = 0; x < e.side; ++x) {
      // With 4 bits a pixel, the left pixel of each pair is in the high half of the byte.
      const uint8_t raw = bits == 8 ? r[x] : (x % 2 == 0 ? r[x / 2] >> 4 : r[x / 2] & 15);
      uint8_t v = mapping[raw];
      if (e.side == 32) {
        if ((mask_at[size_t(y) * mask_row + size_t(x) / 8] >> (7 - x % 8)) & 1) v = 0;
        px[y * 32 + x] = v;
      } else {
        // Each pixel of a 16 x 16 icon fills a 2 x 2 block: x = 3, y = 1 starts at 2 * 32 + 6 = 70
        // and also sets 71, 102 and 103.
        uint8_t* o = px + (2 * y) * 32 + 2 * x;
        o[0] = o[1] = o[32] = o[33] = v;
      }
    }
  }
  out = pic;
  if (consumed) *consumed = end;
  return true;
}

std::vector<uint8_t> write_icon(PictureData* p) {
  decode(p);
  std::vector<uint8_t> o;
  o.reserve(kIconFileSize);
  put16(o, 0);
  put16(o, 1);
  put16(o, 1);
  o.push_back(32);
  o.push_back(32);
  o.push_back(0);
  o.push_back(0);
  put16(o, 0);  // planes and bit count stay 0 in the directory entry
  put16(o, 0);
  // The image size, 40 + 1024 + 1024 + 128, and then its offset, 6 bytes of file header plus one
  // 16-byte directory entry.
  put32(o, 2216);
  put32(o, 22);
  put32(o, 40);
  put32(o, 32);
  // The height counts the colour rows and the mask rows together, hence twice 32.
  put32(o, 64);
  put16(o, 1);
  put16(o, 8);
  put32(o, 0);
  put32(o, 1024);
  for (int i = 0; i < 4; ++i) put32(o, 0);
  const auto& pal = colour_tables().palette;
  // Colour 0 is written as black: its pixels have their mask bit set, and black leaves the
  // background unchanged there.
  put32(o, 0);
  for (int i = 1; i < 256; ++i) {
    o.push_back(pal[size_t(i)].b);
    o.push_back(pal[size_t(i)].g);
    o.push_back(pal[size_t(i)].r);
    o.push_back(0);
  }
  o.insert(o.end(), p->pixels, p->pixels + kPicturePixels);
  // One bit for each pixel, leftmost in the top bit, set where the picture is transparent;
  // read_icon tests the same bits.
  for (int y = 0; y < 32; ++y) {
    for (int b = 0; b < 4; ++b) {
      uint8_t m = 0;
      for (int i = 0; i < 8; ++i)
        if (p->pixels[y * 32 + b * 8 + i] == 0) m |= uint8_t(0x80 >> i);
      o.push_back(m);
    }
  }
  return o;
}

CursorImage cursor_image(PictureData* p) {
  decode(p);
  CursorImage c{};
  c.hot_x = c.hot_y = 16;
  for (int y = 0; y < 32; ++y) {      // bottom row first
    const int top_row = 31 - y;
    for (int x = 0; x < 32; ++x) {
      const uint8_t v = p->pixels[y * 32 + x];
      // The AND and XOR bits together choose the effect: 1 and 0 keep the screen, 1 and 1 invert
      // it, 0 and 1 give white, 0 and 0 black. In the middle range the remainder decides: 100
      // gives 98 % 6 = 2, white, and 101 gives 3, black.
      bool a, xr;
      if (v == 0) a = true, xr = false;
      else if (v <= 62) a = true, xr = true;
      else if (v <= 127) a = false, xr = (v - 2) % 6 <= 2;
      else if (v <= 211) a = true, xr = false;
      else if (v <= 217) a = false, xr = true;
      else a = false, xr = false;
      const size_t byte = size_t(top_row) * 4 + size_t(x) / 8;
      const uint8_t bit = uint8_t(0x80 >> (x % 8));
      if (a) c.and_plane[byte] |= bit;
      if (xr) c.xor_plane[byte] |= bit;
      // The last pixel in this range wins. As the scan goes upwards and to the right, that is the
      // rightmost one in the topmost row that has any; without one the hot spot stays at 16, 16.
      if (v >= 50 && v < 212) {
        c.hot_x = x + 1;
        c.hot_y = top_row;
      }
    }
  }
  return c;
}

void icon_argb(PictureData* p, uint32_t out[kPicturePixels]) {
  decode(p);
  const auto& pal = colour_tables().palette;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Picture rows are bottom first and the output is top first, so output row 0 reads from
      // pixel 31 * 32 = 992.
      const uint8_t v = p->pixels[(31 - y) * 32 + x];
      const Rgb c = pal[v];
      out[y * 32 + x] = v == 0 ? 0u : 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
}

void release_system_images(PictureData* p) {
  if ((p->icon || p->cursor) && has_images()) platform::backend().release_images(p->icon, p->cursor);
  p->icon = p->cursor = 0;
}

uintptr_t system_icon(Picture& p) {
  if (!has_images()) return 0;
  PictureData* d = p.get();
  if (d->icon == 0) {
    const std::vector<uint8_t> bytes = write_icon(d);
    uint32_t argb[kPicturePixels];
    icon_argb(d, argb);
    const uintptr_t h = platform::backend().make_icon(bytes, argb);
    // A result of 1 is no usable handle and is kept as 0, so the next call tries again.
    d->icon = h == 1 ? 0 : h;
  }
  return d->icon;
}

uintptr_t system_cursor(Picture& p) {
  if (!has_images()) return 0;
  // The empty picture stands for the system's arrow; the shared static
  // record keeps no handle of a particular backend.
  if (p.is_empty_value()) return platform::backend().arrow_cursor();
  PictureData* d = p.get();
  if (d->cursor == 0) d->cursor = platform::backend().make_cursor(cursor_image(d));
  return d->cursor;
}

}  // namespace zk
