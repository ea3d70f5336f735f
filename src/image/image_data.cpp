/*
 * Converts between the bytes of a program image and an ImageData in memory. write_image fills one
 * byte vector for each buffer, then joins the header, the buffers in descriptor order and the
 * trailing bytes; read_image takes the same layout apart and keeps what is needed to write it
 * back. Both measure records by their own length fields through record_length, and both pass text
 * bytes through the scramble pair when the image is scrambled. Unusable data is reported as
 * std::invalid_argument when writing and as DamagedImage when reading.
 */
#include "image/image_data.h"

#include <stdexcept>
#include <string>

#include "frame/colour_tables.h"
#include "image/image_view.h"

namespace zk::image {

namespace {

// --- scrambling: rotate left by 3, then flip a fixed bit pattern. A bijection,
// so every byte value survives a round trip.
constexpr uint8_t kScrambleMask = 0xA5;

// --- writing helpers

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  // The offset is kept rather than a pointer because resize may move the storage. The four bytes
  // go out in the machine's own byte order, as the header does.
  const size_t at = out.size();
  out.resize(at + 4);
  std::memcpy(out.data() + at, &v, 4);
}

void put_bytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// The length of the record of data buffer `buffer` that starts at `r`,
// walked by the record's own length fields. Throws DamagedImage when the
// record runs past the end of `r`.
size_t record_length(int buffer, ByteReader& r) {
  // The reader may already stand deep inside a buffer, so the result is the distance walked,
  // length fields included.
  const size_t start = r.pos();
  switch (buffer) {
    case kPicture:
    case kMusic:
      // The length dword does not count itself: a value of 10 makes a record of 14 bytes.
      r.skip(r.u32());
      break;
    case kMap: {
      const uint64_t w = r.u32();
      const uint64_t h = r.u32();
      // Two 32-bit factors cannot overflow 64 bits. The check then divides the remaining bytes
      // instead of multiplying the cells, so it cannot wrap either.
      const uint64_t cells = w * h;
      if (cells > r.remaining() / sizeof(MapCell)) {
        throw DamagedImage(r.what() + " runs past the end of its buffer");
      }
      r.skip(size_t(cells) * sizeof(MapCell));
      break;
    }
    case kBackgrnd:
      // Eight bytes stand before the length dword, so a length of 100 makes a record of 112 bytes.
      r.skip(8);
      r.skip(r.u32());
      break;
    case kSprite: {
      const uint64_t phases = r.u32();
      const uint64_t directions = r.u32();
      // The two counts just read are the first 8 bytes of the header; this passes over the rest of
      // it.
      r.skip(sizeof(SpriteRecordHeader) - 8);
      const uint64_t pictures = phases * directions;
      // Every picture needs at least its length dword.
      if (pictures > r.remaining() / 4) {
        throw DamagedImage(r.what() + " runs past the end of its buffer");
      }
      // Each picture carries its own length: 2 phases and 4 directions mean eight length dwords,
      // each followed by that many bytes.
      for (uint64_t i = 0; i < pictures; ++i) r.skip(r.u32());
      break;
    }
    case kSound: {
      const uint32_t size = r.u32();
      // The size comes first in the header and counts only the data after the header, so the rest
      // of the header is skipped separately.
      r.skip(sizeof(SoundRecordHeader) - 4);
      r.skip(size);
      break;
    }
    default:
      throw std::logic_error("record_length: not a record buffer");
  }
  return r.pos() - start;
}

// The buffers made of records that give their own length. A buffer added here also needs a case in
// record_length and in both directions of records_of, whose default is the music list.
constexpr int kRecordBuffers[] = {kPicture, kMap, kBackgrnd, kSprite, kSound, kMusic};

const std::vector<std::vector<uint8_t>>& records_of(const ImageData& d, int buffer) {
  switch (buffer) {
    case kPicture: return d.pictures;
    case kMap: return d.maps;
    case kBackgrnd: return d.backgrounds;
    case kSprite: return d.sprites;
    case kSound: return d.sounds;
    default: return d.music;
  }
}

std::vector<std::vector<uint8_t>>& records_of(ImageData& d, int buffer) {
  // Casting const away is allowed here because the object came in as non-const.
  return const_cast<std::vector<std::vector<uint8_t>>&>(
      records_of(static_cast<const ImageData&>(d), buffer));
}

// Bytes left over mean that the count and the records disagree. The message uses the reader's
// current label, so callers set it back to the buffer's name first.
void check_whole(const ByteReader& r) {
  if (!r.at_end()) {
    throw DamagedImage(r.what() + " buffer has " + std::to_string(r.remaining()) +
                       " bytes left over after its last record");
  }
}

}  // namespace

// The cast drops the bits shifted past the byte, which b >> 5 brings back at the bottom: 0x81
// rotates to 0x0C and flips to 0xA9.
uint8_t scramble_byte(uint8_t b) {
  const uint8_t rotated = uint8_t((b << 3) | (b >> 5));
  return rotated ^ kScrambleMask;
}

// Undoes the two steps in reverse order, the flip before the rotation: 0xA9 becomes 0x0C, then
// 0x81 again.
uint8_t unscramble_byte(uint8_t b) {
  const uint8_t rotated = b ^ kScrambleMask;
  return uint8_t((rotated >> 3) | (rotated << 5));
}

ImageData ImageData::with_editor_defaults() {
  ImageData d;
  d.extras[kText][0] = 1;
  d.extras[kPicture][0] = 1;
  d.extras[kBackgrnd][0] = 1;
  d.extras[kSprite][0] = 1;

  // The standard palette, as the runtime's colour tables define it.
  const auto& palette = colour_tables().palette;
  // Each entry takes four bytes: blue, green, red and a zero.
  for (int i = 0; i < kPaletteUsed; ++i) {
    d.palette_bytes.push_back(palette[i].b);
    d.palette_bytes.push_back(palette[i].g);
    d.palette_bytes.push_back(palette[i].r);
    d.palette_bytes.push_back(0);
  }
  d.palette_count = 224;
  return d;
}

std::vector<uint8_t> write_image(const ImageData& d) {
  std::vector<uint8_t> buf[kBufferCount];
  uint32_t count[kBufferCount] = {};

  for (const auto& name : d.imports) {
    if (name.size() > 255) {
      throw std::invalid_argument("import name \"" + name.substr(0, 40) +
                                  "...\" is longer than 255 bytes");
    }
    // The length is stored in a single byte, hence the limit of 255 above.
    buf[kImport].push_back(uint8_t(name.size()));
    put_bytes(buf[kImport], name.data(), name.size());
  }
  count[kImport] = uint32_t(d.imports.size());

  buf[kClass] = d.class_bytes;
  count[kClass] = d.class_count;
  buf[kStruc] = d.struc_bytes;
  count[kStruc] = d.struc_count;
  buf[kPalette] = d.palette_bytes;
  count[kPalette] = d.palette_count;

  const std::vector<Item>* items[] = {&d.global, &d.local, &d.program};
  for (int b : {kGlobal, kLocal, kProgram}) {
    // Indexing by b - kGlobal relies on kGlobal, kLocal and kProgram being consecutive numbers, in
    // the order of the list above.
    const auto& v = *items[b - kGlobal];
    put_bytes(buf[b], v.data(), v.size() * sizeof(Item));
    count[b] = uint32_t(v.size());
  }

  put_bytes(buf[kReal], d.reals.data(), d.reals.size() * sizeof(double));
  count[kReal] = uint32_t(d.reals.size());

  // The descriptor has one text count for all language blocks, so every block must match the
  // first; without blocks the count is 0.
  const size_t text_count = d.text_blocks.empty() ? 0 : d.text_blocks[0].texts.size();
  for (const auto& block : d.text_blocks) {
    if (block.texts.size() != text_count) {
      throw std::invalid_argument("text blocks hold different numbers of texts (" +
                                  std::to_string(text_count) + " and " +
                                  std::to_string(block.texts.size()) + ")");
    }
    put_u32(buf[kText], block.language_id);
    put_u32(buf[kText], block.code_page);
    for (const auto& t : block.texts) {
      put_u32(buf[kText], uint32_t(t.size()));
      // Marks where the text's bytes begin: only they are scrambled, while the block's two dwords
      // and each length stay plain.
      const size_t at = buf[kText].size();
      put_bytes(buf[kText], t.data(), t.size());
      if (d.scrambled) {
        for (size_t i = at; i < buf[kText].size(); ++i) {
          buf[kText][i] = scramble_byte(buf[kText][i]);
        }
      }
    }
  }
  count[kText] = uint32_t(text_count);

  buf[kBool] = d.bools;
  count[kBool] = uint32_t(d.bools.size());

  for (int b : kRecordBuffers) {
    const auto& recs = records_of(d, b);
    for (size_t i = 0; i < recs.size(); ++i) {
      ByteReader r(recs[i], std::string(kBufferNames[b]) + " record " + std::to_string(i));
      size_t n;
      try {
        n = record_length(b, r);
      } catch (const DamagedImage& e) {
        // Here the bad record comes from the caller's data, not from an image being read, so the
        // error changes its type.
        throw std::invalid_argument(e.what());
      }
      // Extra bytes would be taken for the start of the next record on reading. The walk cannot
      // pass the record's end, so n is never larger than the size and the subtraction below does
      // not wrap.
      if (n != recs[i].size()) {
        throw std::invalid_argument(std::string(kBufferNames[b]) + " record " +
                                    std::to_string(i) + " holds " +
                                    std::to_string(recs[i].size() - n) +
                                    " bytes beyond its own length fields");
      }
      put_bytes(buf[b], recs[i].data(), recs[i].size());
    }
    count[b] = uint32_t(recs.size());
  }

  Header h{};
  std::memcpy(h.magic, d.scrambled ? kMagicScrambled : kMagicPlain, 4);
  h.editor_data = d.editor_data;
  h.data_offset = kHeaderSize;
  h.buffer_count = kBufferCount;
  uint64_t total = kHeaderSize;
  for (int b = 0; b < int(kBufferCount); ++b) {
    Descriptor& desc = h.buffers[b];
    // Checked before the size is narrowed to the descriptor's 32 bits.
    if (buf[b].size() > UINT32_MAX) {
      throw std::invalid_argument(std::string(kBufferNames[b]) + " buffer is over 4 GiB");
    }
    desc.size = uint32_t(buf[b].size());
    desc.count = count[b];
    // Names are padded with blanks to 8 bytes and have no terminator; read_image compares them in
    // the same form.
    std::memset(desc.name, ' ', 8);
    std::memcpy(desc.name, kBufferNames[b], std::strlen(kBufferNames[b]));
    for (int i = 0; i < 4; ++i) desc.extra[i] = d.extras[b][i];
    total += buf[b].size();
  }
  // Must follow the loop, which copies the stored extras: the number of language blocks always
  // comes from the blocks themselves, whatever extras holds.
  h.buffers[kText].extra[1] = uint32_t(d.text_blocks.size());

  std::vector<uint8_t> out;
  out.reserve(size_t(total) + d.trailing.size());
  put_bytes(out, &h, sizeof h);
  for (const auto& b : buf) put_bytes(out, b.data(), b.size());
  put_bytes(out, d.trailing.data(), d.trailing.size());
  return out;
}

ImageData read_image(std::span<const uint8_t> image) {
  // Made before the header is copied, because its constructor checks the image's size and magic.
  const ImageView view(image);
  ImageData d;
  Header h;
  std::memcpy(&h, image.data(), sizeof h);
  // Only the layout the writer produces can come back byte for byte.
  if (h.data_offset != kHeaderSize || h.buffer_count != kBufferCount) {
    throw DamagedImage("the header gives data offset " + std::to_string(h.data_offset) +
                       " and " + std::to_string(h.buffer_count) +
                       " buffers instead of 528 and 16");
  }
  for (int b = 0; b < int(kBufferCount); ++b) {
    char want[8];
    std::memset(want, ' ', 8);
    std::memcpy(want, kBufferNames[b], std::strlen(kBufferNames[b]));
    if (std::memcmp(want, h.buffers[b].name, 8) != 0) {
      throw DamagedImage("buffer descriptor " + std::to_string(b) + " is not named " +
                         kBufferNames[b]);
    }
    for (int i = 0; i < 4; ++i) d.extras[b][i] = h.buffers[b].extra[i];
  }
  d.scrambled = view.scrambled();
  d.editor_data = h.editor_data;

  {
    ByteReader r = view.reader(kImport);
    for (uint32_t i = 0; i < view.count(kImport); ++i) {
      r.set_what("IMPORT name " + std::to_string(i));
      // A length byte, then that many characters.
      const uint8_t n = r.u8();
      auto s = r.take(n);
      d.imports.emplace_back(s.begin(), s.end());
    }
    r.set_what("IMPORT");
    check_whole(r);
  }

  // These buffers are kept as plain bytes, with their counts taken from the descriptors and not
  // compared with the sizes.
  auto raw = [&](int b, std::vector<uint8_t>& bytes, uint32_t& count) {
    auto s = view.buffer(b);
    bytes.assign(s.begin(), s.end());
    count = view.count(b);
  };
  raw(kClass, d.class_bytes, d.class_count);
  raw(kStruc, d.struc_bytes, d.struc_count);
  raw(kPalette, d.palette_bytes, d.palette_count);

  std::vector<Item>* items[] = {&d.global, &d.local, &d.program};
  for (int b : {kGlobal, kLocal, kProgram}) {
    auto& v = *items[b - kGlobal];
    v.resize(view.count(b));
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (!v.empty()) std::memcpy(v.data(), view.buffer(b).data(), v.size() * sizeof(Item));
  }

  // Multiplied in 64 bits: a count of 0x20000000 would give 0 in 32 bits and match an empty
  // buffer.
  if (uint64_t(view.count(kReal)) * 8 != view.descriptor(kReal).size) {
    throw DamagedImage("REAL buffer holds " + std::to_string(view.descriptor(kReal).size) +
                       " bytes for " + std::to_string(view.count(kReal)) + " numbers");
  }
  d.reals.resize(view.count(kReal));
  if (!d.reals.empty()) std::memcpy(d.reals.data(), view.buffer(kReal).data(), d.reals.size() * 8);

  {
    ByteReader r = view.reader(kText);
    const uint32_t blocks = view.text_block_count();
    const uint32_t texts = view.count(kText);
    // Without a block the loop below would not run, and the count would be lost without notice.
    if (blocks == 0 && texts != 0) {
      throw DamagedImage("TEXT buffer counts " + std::to_string(texts) +
                         " texts but has no language block");
    }
    for (uint32_t bl = 0; bl < blocks; ++bl) {
      // A block needs at least its two dwords, so a huge block count fails here.
      r.set_what("TEXT block " + std::to_string(bl));
      TextBlock block;
      block.language_id = r.u32();
      block.code_page = r.u32();
      // Each text needs at least its length dword, so this bounds the count before memory is
      // reserved for it.
      if (texts > r.remaining() / 4) {
        throw DamagedImage(r.what() + " runs past the end of its buffer");
      }
      block.texts.reserve(texts);
      for (uint32_t t = 0; t < texts; ++t) {
        r.set_what("TEXT block " + std::to_string(bl) + " text " + std::to_string(t));
        auto s = r.take(r.u32());
        std::string text(s.begin(), s.end());
        if (d.scrambled) {
          for (auto& c : text) c = char(unscramble_byte(uint8_t(c)));
        }
        block.texts.push_back(std::move(text));
      }
      d.text_blocks.push_back(std::move(block));
    }
    r.set_what("TEXT");
    check_whole(r);
  }

  if (view.count(kBool) != view.descriptor(kBool).size) {
    throw DamagedImage("BOOL buffer holds " + std::to_string(view.descriptor(kBool).size) +
                       " bytes for " + std::to_string(view.count(kBool)) + " flags");
  }
  {
    auto s = view.buffer(kBool);
    d.bools.assign(s.begin(), s.end());
  }

  for (int b : kRecordBuffers) {
    ByteReader r = view.reader(b);
    auto& recs = records_of(d, b);
    const uint32_t n = view.count(b);
    // Every record is at least four bytes long.
    if (n > r.remaining() / 4) {
      throw DamagedImage(std::string(kBufferNames[b]) + " buffer is too small for its " +
                         std::to_string(n) + " records");
    }
    for (uint32_t i = 0; i < n; ++i) {
      r.set_what(std::string(kBufferNames[b]) + " record " + std::to_string(i));
      // Taken before record_length moves the reader on. The copy keeps the record's length fields,
      // which write_image walks again.
      const uint8_t* start = r.here();
      const size_t len = record_length(b, r);
      recs.emplace_back(start, start + len);
    }
    r.set_what(kBufferNames[b]);
    check_whole(r);
  }

  // Whatever follows the palette buffer is kept as it is, and write_image puts it back at the very
  // end.
  const size_t end = view.buffer_start(kPalette) + view.descriptor(kPalette).size;
  d.trailing.assign(image.begin() + end, image.end());
  return d;
}

}  // namespace zk::image
