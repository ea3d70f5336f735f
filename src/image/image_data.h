// A program image taken apart into its fields, for the tools that build and
// inspect images (assembler, disassembler, tests). write_image() lays the
// fields out byte for byte; read_image() takes any valid image apart so that
// write_image(read_image(bytes)) gives the same bytes back.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image_format.h"

namespace zk::image {

struct TextBlock {
  uint32_t language_id = 0;  // Windows primary language id; 0 for the neutral block
  uint32_t code_page = 1252;
  std::vector<std::string> texts;  // bytes in the block's code page (plain, never scrambled here)
};

struct ImageData {
  bool scrambled = false;  // "REL" magic: text bytes are stored scrambled
  uint32_t editor_data = kEditorData;
  // Descriptor extras of every buffer (TEXT's dword 1 is derived from
  // text_blocks when written and need not be set here).
  std::array<std::array<uint32_t, 4>, kBufferCount> extras{};

  std::vector<std::string> imports;  // IMPORT names (each at most 255 bytes)
  std::vector<uint8_t> class_bytes;  // CLASS, raw
  uint32_t class_count = 0;
  std::vector<Item> global, local, program;
  std::vector<uint8_t> struc_bytes;  // STRUC, raw
  uint32_t struc_count = 0;
  std::vector<double> reals;
  // All blocks hold the same number of texts (the TEXT count).
  std::vector<TextBlock> text_blocks;
  std::vector<uint8_t> bools;
  // Records of the data buffers, each the complete record bytes as stored
  // (PICTURE: length dword + data; MAP: width, height, cells; BACKGRND:
  // width, height, data length, data; SPRITE: header + pictures; SOUND:
  // header + data; MUSIC: length + data).
  std::vector<std::vector<uint8_t>> pictures, maps, backgrounds, sprites, sounds, music;
  std::vector<uint8_t> palette_bytes;  // PALETTE, raw (224 entries of 4 bytes in images seen)
  uint32_t palette_count = 0;
  std::vector<uint8_t> trailing;  // bytes after the last buffer (section padding)

  // Extras as the editor writes them: TEXT dword 0 = 1, PICTURE, BACKGRND
  // and SPRITE dword 0 = 1; the standard palette in PALETTE.
  static ImageData with_editor_defaults();
};

// Lays out the image. Throws std::invalid_argument when the fields cannot be
// stored (text blocks of different lengths, an import name over 255 bytes).
std::vector<uint8_t> write_image(const ImageData& data);

// Takes an image apart. Throws DamagedImage (image_view.h) when it is not a
// valid image: a record or text running past its buffer, bytes left over at
// the end of a buffer, a buffer size that does not match its records.
ImageData read_image(std::span<const uint8_t> image);

// The fixed byte substitution of scrambled ("REL") texts and its inverse.
uint8_t scramble_byte(uint8_t b);
uint8_t unscramble_byte(uint8_t b);

}  // namespace zk::image
