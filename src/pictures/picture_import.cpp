/*
 * Turns picture files into the stored records of a program image: single pictures, backgrounds,
 * maps and sprites. The file makers go through palette_pixels, which delivers palette bytes bottom
 * row first whether the file was a PNG or something read_picture_file takes; they then check the
 * sizes, cut out cells or frames where needed and pack them with encode_pixels. Sizes and counts
 * are written as 32-bit fields, lowest byte first, except for the sprite header, which is copied
 * as a struct.
 */
#include "pictures/picture_import.h"

#include "image/image_format.h"
#include "pictures/sprite.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "pictures/png_file.h"
#include "frame/colour_tables.h"
#include "pictures/bitmap_file.h"
#include "pictures/jpeg_file.h"
#include "pictures/picture_codec.h"
#include "pictures/true_colour.h"

namespace zk {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(std::span<const uint8_t> b) {
  // The size test comes first so that memcmp stays inside short files.
  return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0;
}

void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}

// RGB rows top first into palette pixels bottom row first.
std::vector<uint8_t> from_rgb(const std::string& rgb, int w, int h) {
  std::vector<uint8_t> px(size_t(w) * size_t(h));
  TrueColourConverter conv(w, true);
  for (int y = 0; y < h; ++y) {
    if (y > 0) conv.next_row();
    // PNG rows come top first: with h = 3, output row 0 takes source row 2.
    const int src_row = h - 1 - y;
    for (int x = 0; x < w; ++x) {
      const size_t at = (size_t(src_row) * size_t(w) + size_t(x)) * 3;
      const Rgb c{uint8_t(rgb[at]), uint8_t(rgb[at + 1]), uint8_t(rgb[at + 2])};
      TrueColour t{c.b, c.g, c.r, 0, 0};
      if (c == kTransparentShown) t.transparency = 255;
      else if (c == kShadowShown) t.shadow = 255;
      px[size_t(y) * size_t(w) + size_t(x)] = conv.convert(x, t);
    }
  }
  return px;
}

// The file's pixels in the palette, bottom row first.
bool palette_pixels(const std::string& path, std::vector<uint8_t>& px, int& w, int& h, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A failed open leaves the stream neither good nor at its end, so a missing file is reported
  // here and not as a bad format.
  if (!in.good() && !in.eof()) {
    error = "cannot read " + path;
    return false;
  }
  if (is_png(bytes)) {
    std::string rgb;
    if (!read_png(path, rgb, w, h) || w < 1 || h < 1) {
      error = path + " is not a PNG file that can be read";
      return false;
    }
    px = from_rgb(rgb, w, h);
    return true;
  }
  Background b;
  if (!read_picture_file(bytes, b)) {
    error = path + " is not a picture file that can be read";
    return false;
  }
  w = b->width;
  h = b->height;
  px.assign(b->pixels, b->pixels + size_t(w) * size_t(h));
  return true;
}

std::vector<uint8_t> picture_record(const uint8_t* px) {
  const std::vector<uint8_t> packed = encode_pixels(px, kPicturePixels, kPictureSide);
  std::vector<uint8_t> record;
  put32(record, uint32_t(packed.size()));
  record.insert(record.end(), packed.begin(), packed.end());
  return record;
}

}  // namespace

bool background_from_file(const std::string& path, Background& out) {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  std::string error;
  // Sizes below 1 are refused because new_background would clamp them and px would no longer match
  // the record. On failure out is untouched.
  if (!palette_pixels(path, px, w, h, error) || w < 1 || h < 1) return false;
  out = new_background(w, h);
  std::copy(px.begin(), px.end(), writable_pixels(out));
  out->kind = kTransparencyUnknown;
  return true;
}

bool looks_like_picture_file(std::span<const uint8_t> b) {
  return is_png(b) || (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') || looks_like_jpeg(b);
}

bool picture_record_from_file(const std::string& path, bool background, std::vector<uint8_t>& record,
                              std::string& error) {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  if (!palette_pixels(path, px, w, h, error)) return false;
  if (!background && (w != kPictureSide || h != kPictureSide)) {
    error = path + " is " + std::to_string(w) + " x " + std::to_string(h) + ", a picture is 32 x 32";
    return false;
  }
  if (!background) {
    record = picture_record(px.data());
    return true;
  }
  const std::vector<uint8_t> packed = encode_pixels(px.data(), px.size(), w);
  // put32 appends, so anything the caller's vector held has to go first.
  record.clear();
  put32(record, uint32_t(w));
  put32(record, uint32_t(h));
  put32(record, uint32_t(packed.size()));
  record.insert(record.end(), packed.begin(), packed.end());
  return true;
}

bool map_from_picture_file(const std::string& path, uint32_t first_picture, MapImport& out,
                           std::string& error) {
  out = MapImport{};
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  if (!palette_pixels(path, px, w, h, error)) return false;
  if (w % kPictureSide != 0 || h % kPictureSide != 0) {
    error = path + " is " + std::to_string(w) + " x " + std::to_string(h) +
            ", a map's picture is a multiple of 32 both ways";
    return false;
  }
  const int cw = w / kPictureSide, ch = h / kPictureSide;
  // Keyed by the whole cell contents, so only identical cells share a picture; the value is the
  // index in out.pictures.
  std::map<std::vector<uint8_t>, uint32_t> seen;
  put32(out.map, uint32_t(cw));
  put32(out.map, uint32_t(ch));
  std::vector<uint8_t> cell(kPicturePixels);
  for (int cy = 0; cy < ch; ++cy)
    for (int cx = 0; cx < cw; ++cx) {
      // In a file 96 wide, the cell at cx = 2, cy = 1 starts at pixel 32 * 96 + 64 = 3136.
      for (int r = 0; r < kPictureSide; ++r)
        std::memcpy(cell.data() + r * kPictureSide,
                    px.data() + (size_t(cy) * kPictureSide + size_t(r)) * size_t(w) + size_t(cx) * kPictureSide,
                    kPictureSide);
      // The size before the push is the index the new picture will get. For a cell seen before,
      // emplace changes nothing and it points to the earlier entry.
      auto [it, fresh] = seen.emplace(cell, uint32_t(out.pictures.size()));
      if (fresh) out.pictures.push_back(picture_record(cell.data()));
      // With first_picture 10, the fourth distinct cell is written as 13.
      put32(out.map, first_picture + it->second);
      put32(out.map, 0);
    }
  return true;
}

bool sprite_record_from_file(const std::string& path, uint32_t phases, uint32_t directions,
                             std::vector<uint8_t>& record, std::string& error) {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  if (!palette_pixels(path, px, w, h, error)) return false;
  // The tests for zero stand before the remainders, which would divide by zero. The upper limit is
  // that of the header's 16-bit width and height; 128 x 96 with 4 phases and 3 directions gives 32
  // x 32 frames.
  if (phases < 1 || directions < 1 || uint32_t(w) % phases != 0 || uint32_t(h) % directions != 0 ||
      uint32_t(w) / phases > 0xFFFF || uint32_t(h) / directions > 0xFFFF) {
    error = path + " is " + std::to_string(w) + " x " + std::to_string(h) + ", which does not divide into " +
            std::to_string(phases) + " phases by " + std::to_string(directions) + " directions";
    return false;
  }
  const int fw = w / int(phases), fh = h / int(directions);
  image::SpriteRecordHeader hd{};
  hd.phases = phases;
  hd.directions = directions;
  hd.still_phases = 1;
  hd.width = uint16_t(fw);
  hd.height = uint16_t(fh);
  hd.delay = kDefaultSpriteDelay;
  hd.level = kDefaultSpriteLevel;
  hd.steps_per_cell = kDefaultStepsPerCell;
  // Cuts or extends the caller's vector to just the header, so old contents are dropped before the
  // frames are appended.
  record.resize(sizeof hd);
  std::memcpy(record.data(), &hd, sizeof hd);
  // Image p + phases * d; the file's rows are bottom first, so direction d
  // (counted from the top) starts at row (directions - 1 - d) * fh.
  std::vector<uint8_t> frame(size_t(fw) * size_t(fh));
  for (uint32_t d = 0; d < directions; ++d)
    for (uint32_t p = 0; p < phases; ++p) {
      // With 4 directions of 32 rows, direction 0 starts at row 96, the top strip of the
      // bottom-first pixels.
      const size_t y0 = size_t(directions - 1 - d) * size_t(fh);
      for (int r = 0; r < fh; ++r)
        std::memcpy(frame.data() + size_t(r) * size_t(fw),
                    px.data() + (y0 + size_t(r)) * size_t(w) + size_t(p) * size_t(fw), size_t(fw));
      const std::vector<uint8_t> packed = encode_pixels(frame.data(), frame.size(), fw);
      put32(record, uint32_t(packed.size()));
      record.insert(record.end(), packed.begin(), packed.end());
    }
  return true;
}

}  // namespace zk
