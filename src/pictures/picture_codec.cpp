/*
 * Packs palette pixels into a bit stream and unpacks them again, and gives picture records their
 * decoded pixels and transparency kind. Encoder and decoder have to agree bit for bit: BitWriter
 * puts out 16-bit words of token bits, each followed by the literal bytes whose flags it holds,
 * and BitReader fetches words and bytes from one position in that order. Records go from
 * compressed to unknown kind in decode, then to a settled kind in settle_kind; writable_pixels
 * sets them back to unknown.
 */
#include "pictures/picture_codec.h"

#include "pictures/icon_file.h"

#include <cstring>

#include "frame/memory.h"

namespace zk {

namespace {

size_t row_distance(int32_t width, size_t n) {
  // With the distance at n no pixel has a row above, so one-column or oversized widths are coded
  // as a single row.
  if (width <= 1 || size_t(width) > n) return n;
  return size_t(width);
}

class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> in) : in_(in) {}
  unsigned bit() {
    // The next word is fetched only when a bit is needed, not when the last one is used up; a
    // literal flagged by the 16th bit still has its byte in front of that word.
    if (left_ == 0) {
      word_ = unsigned(byte()) | (unsigned(byte()) << 8);
      left_ = 16;
    }
    const unsigned b = word_ & 1u;
    word_ >>= 1;
    --left_;
    return b;
  }
  unsigned bits3() {
    const unsigned b0 = bit();
    const unsigned b1 = bit();
    const unsigned b2 = bit();
    return b0 | (b1 << 1) | (b2 << 2);
  }
  uint8_t byte() {
    if (pos_ >= in_.size()) {
      short_ = true;
      return 0;
    }
    return in_[pos_++];
  }
  bool short_input() const { return short_; }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  unsigned word_ = 0;
  int left_ = 0;
  bool short_ = false;
};

class BitWriter {
 public:
  void bit(unsigned b) {
    if (used_ == 16) flush();
    word_ |= (b & 1u) << used_;
    ++used_;
  }
  void bits(unsigned b0, unsigned b1, unsigned b2) {
    bit(b0);
    bit(b1);
    bit(b2);
  }
  void k(unsigned v) { bits(v & 1u, (v >> 1) & 1u, (v >> 2) & 1u); }
  void literal(uint8_t v) {
    bit(0);
    pending_.push_back(v);
  }
  std::vector<uint8_t> finish() {
    flush();
    return std::move(out_);
  }

 private:
  void flush() {
    out_.push_back(uint8_t(word_));
    out_.push_back(uint8_t(word_ >> 8));
    out_.insert(out_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    word_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t> out_;
  std::vector<uint8_t> pending_;
  unsigned word_ = 0;
  int used_ = 0;
};

// A run of r equal-to-the-left (above = false) or equal-to-above bytes.
void emit_run(BitWriter& w, size_t r, bool above) {
  while (r > 0) {
    w.bit(1);
    w.bit(above ? 1 : 0);
    if (r == 1) {
      w.bit(0);
      return;
    }
    w.bit(1);
    // Lengths 2 to 7 are stored as they are and 0 stands for 22; 1 is left free for the single
    // copies from two back and from r - 1 back. A run of 30 becomes 22, 7 and a single repeat.
    const size_t k = r >= 22 ? 0 : (r < 7 ? r : 7);
    w.k(unsigned(k));
    r -= k == 0 ? 22 : k;
  }
}

size_t stored_size(const uint8_t* record) {
  uint32_t size;
  std::memcpy(&size, record, 4);
  return size;
}

uint8_t* decoded(const uint8_t* record, size_t n, int32_t width) {
  auto* out = static_cast<uint8_t*>(mem::allocate(std::ptrdiff_t(n)));
  decode_pixels({record + 4, stored_size(record)}, out, n, width);
  return out;
}

}  // namespace

bool decode_pixels(std::span<const uint8_t> in, uint8_t* out, size_t n, int32_t width) {
  const size_t r = row_distance(width, n);
  BitReader br(in);
  size_t o = 0;
  auto back = [&](size_t d) -> uint8_t { return o >= d ? out[o - d] : 0; };
  // A run is counted in full; what would overrun n is cut off.
  auto put = [&](uint8_t v) {
    if (o < n) out[o++] = v;
  };
  while (o < n && !br.short_input()) {
    if (br.bit() == 0) {
      put(br.byte());
      continue;
    }
    const unsigned a = br.bit();
    const unsigned b = br.bit();
    if (a == 0 && b == 0) {
      put(back(1));
    } else if (a == 0) {
      const unsigned k = br.bits3();
      if (k == 1) {
        put(back(2));
      } else {
        const uint8_t v = back(1);
        for (unsigned i = 0, c = k == 0 ? 22 : k; i < c; ++i) put(v);
      }
    } else if (b == 0) {
      put(back(r));
    } else {
      const unsigned k = br.bits3();
      if (k == 1) {
        put(back(r - 1));
      } else {
        // Looked up anew for each pixel, as a run longer than a row copies pixels it has just
        // written.
        for (unsigned i = 0, c = k == 0 ? 22 : k; i < c && o < n; ++i) put(back(r));
      }
    }
  }
  if (o < n) std::memset(out + o, 0, n - o);
  return !br.short_input();
}

std::vector<uint8_t> encode_pixels(const uint8_t* in, size_t n, int32_t width) {
  BitWriter w;
  if (n == 0) return w.finish();
  const size_t r = row_distance(width, n);
  size_t p = 0;
  w.literal(in[p++]);
  auto left_run = [&] {
    size_t l = 0;
    while (p + l < n && in[p + l] == in[p - 1]) ++l;
    return l;
  };
  // The row above is not used yet. Each step takes at least one pixel and one is already out, so
  // after r steps p is above r and in[p - r] exists.
  for (size_t step = 0; step < r && p < n; ++step) {
    if (const size_t l = left_run(); l > 0) {
      emit_run(w, l, false);
      p += l;
    } else if (p >= 2 && in[p] == in[p - 2]) {
      w.bits(1, 0, 1);
      w.k(1);
      ++p;
    } else {
      w.literal(in[p++]);
    }
  }
  while (p < n) {
    const size_t l = left_run();
    size_t a = 0;
    while (p + a < n && in[p + a] == in[p + a - r]) ++a;
    if (l == 0 && a == 0) {
      if (p >= 2 && in[p] == in[p - 2]) {
        w.bits(1, 0, 1);
        w.k(1);
      } else if (r >= 2 && in[p] == in[p - (r - 1)]) {
        w.bits(1, 1, 1);
        w.k(1);
      } else {
        w.literal(in[p]);
      }
      ++p;
    } else if (l < a) {
      // Ties go to the left run; with l = 3 and a = 5 the copy from above wins.
      emit_run(w, a, true);
      p += a;
    } else {
      emit_run(w, l, false);
      p += l;
    }
  }
  return w.finish();
}

void decode(PictureData* p) {
  if (p->kind != kCompressed) return;
  p->pixels = decoded(p->pixels, kPicturePixels, kPictureSide);
  p->owns_pixels = true;
  // A clone of a compressed record has a plain count of 1, so the flag is removed only where it is
  // set.
  if (p->refs & kImageFlag) p->refs -= kImageFlag;
  p->kind = kTransparencyUnknown;
}

void decode(BackgroundData* b) {
  if (b->kind != kCompressed) return;
  b->pixels = decoded(b->pixels, size_t(b->width) * size_t(b->height), b->width);
  b->owns_pixels = true;
  if (b->refs & kImageFlag) b->refs -= kImageFlag;
  b->kind = kTransparencyUnknown;
}

uint8_t* writable_pixels(Picture& p) {
  // Decoding must come first: a clone of a compressed record still points at the stored bytes,
  // which must not be written.
  decode(p.get());
  PictureData* d = p.make_unique();
  release_system_images(d);  // they show the pixels as they were
  d->kind = kTransparencyUnknown;
  return const_cast<uint8_t*>(d->pixels);
}

uint8_t* writable_pixels(Background& b) {
  decode(b.get());
  BackgroundData* d = b.make_unique();
  d->kind = kTransparencyUnknown;
  return const_cast<uint8_t*>(d->pixels);
}

int32_t transparency_of(const uint8_t* pixels, size_t n) {
  bool all_zero = true;
  bool any_low = false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = pixels[i];
    if (v != 0) all_zero = false;
    if (v <= 1) any_low = true;
    // The answer is final here: pixels 0, 5 stop at the second one, a single 1 stops at once.
    if (any_low && !all_zero) return kHasTransparent;
  }
  if (all_zero) return kFullyTransparent;
  return any_low ? kHasTransparent : kOpaque;
}

int32_t settle_kind(PictureData* p) {
  decode(p);
  // The result is kept in the record, so the pixels are scanned again only after the kind was
  // reset.
  if (p->kind == kTransparencyUnknown) p->kind = transparency_of(p->pixels, kPicturePixels);
  return p->kind;
}

int32_t settle_kind(BackgroundData* b) {
  decode(b);
  if (b->kind == kTransparencyUnknown)
    b->kind = transparency_of(b->pixels, size_t(b->width) * size_t(b->height));
  return b->kind;
}

}  // namespace zk
