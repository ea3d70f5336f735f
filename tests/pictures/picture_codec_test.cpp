/*
 * Tests the picture compression from both sides: token streams written by hand go through
 * decode_pixels, and the output of encode_pixels is compared with such streams or decoded again.
 * Flag bit 0 means a literal byte, while 1 0 and 1 1 start copies from the left and from the row
 * above, each followed by a bit that tells whether a 3-bit number comes next. The last tests cover
 * picture records, which are decoded on first use, and the transparency kinds.
 */
#include "pictures/picture_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace zk {
namespace {

// A bit stream written by hand: bits least significant first into 16-bit
// words, literal bytes placed right after the word holding their flag bit.
struct HandStream {
  std::vector<uint8_t> out;
  std::vector<uint8_t> literals;
  unsigned word = 0;
  int used = 0;
  // A full word is flushed only when the next bit arrives, so a literal whose flag is the
  // sixteenth bit still joins that word's literals.
  void bit(unsigned b) {
    if (used == 16) flush();
    word |= (b & 1) << used++;
  }
  void bits(std::initializer_list<unsigned> bs) {
    for (unsigned b : bs) bit(b);
  }
  void k(unsigned v) { bits({v & 1, (v >> 1) & 1, (v >> 2) & 1}); }
  // The flag goes first because it may flush a full word; the byte then belongs after the new one.
  void literal(uint8_t v) {
    bit(0);
    literals.push_back(v);
  }
  void flush() {
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
    out.insert(out.end(), literals.begin(), literals.end());
    literals.clear();
    word = 0;
    used = 0;
  }
  std::vector<uint8_t> done() {
    flush();
    return out;
  }
};

TEST(PictureCodec, LiteralsOnlyDecodeInOrder) {
  HandStream s;
  for (int i = 0; i < 1024; ++i) s.literal(uint8_t(i * 7 + 3));
  const auto in = s.done();
  // 1024 flag bits fill 64 words of two bytes, and each literal adds a byte.
  ASSERT_EQ(in.size(), 64u * 2 + 1024);
  uint8_t out[1024];
  ASSERT_TRUE(decode_pixels(in, out, 1024, 32));
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(out[i], uint8_t(i * 7 + 3)) << i;
}

TEST(PictureCodec, RunTokens) {
  // Row width 4: a row 1 2 3 4, then tokens of every kind.
  HandStream s;
  for (uint8_t v : {1, 2, 3, 4}) s.literal(v);
  // After 1 0 1, the number 0 stands for 22 copies, 1 for one pixel from two back, and 2 to 7 for
  // that many copies.
  s.bits({1, 0, 1}), s.k(0);  // 22 x the previous (4)
  s.bits({1, 0, 1}), s.k(1);  // two back: 4
  s.literal(9);
  s.bits({1, 0, 0});          // previous once: 9
  s.bits({1, 1, 0});          // above (4 back)
  s.bits({1, 1, 1}), s.k(1);  // above right (3 back)
  s.bits({1, 1, 1}), s.k(3);  // 3 from the row above
  const auto in = s.done();
  std::vector<uint8_t> want = {1, 2, 3, 4};
  want.insert(want.end(), 22, 4);
  want.push_back(4);
  want.push_back(9);
  want.push_back(9);
  // Distances count from the current end of want, which grows with each push.
  auto back = [&](size_t d) { return want[want.size() - d]; };
  want.push_back(back(4));
  want.push_back(back(3));
  for (int i = 0; i < 3; ++i) want.push_back(back(4));
  std::vector<uint8_t> out(want.size());
  ASSERT_TRUE(decode_pixels(in, out.data(), out.size(), 4));
  EXPECT_EQ(out, want);
}

TEST(PictureCodec, RunIsCutAtTheEnd) {
  HandStream s;
  s.literal(5);
  s.bits({1, 0, 1}), s.k(0);
  const auto in = s.done();
  // The tokens describe 1 + 22 = 23 pixels for room of 10; the extra byte shows any write past the
  // end.
  std::vector<uint8_t> out(10 + 1, 0xEE);
  ASSERT_TRUE(decode_pixels(in, out.data(), 10, 32));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 5);
  EXPECT_EQ(out[10], 0xEE);
}

TEST(PictureCodec, ShortOrHostileInputStaysInBounds) {
  // References before the start read 0; a stream that ends early fails and
  // leaves zeros.
  HandStream s;
  s.bits({1, 1, 0});
  s.bits({1, 0, 1}), s.k(1);
  const auto in = s.done();
  std::vector<uint8_t> out(8, 0xEE);
  decode_pixels(in, out.data(), out.size(), 4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  // A single byte is only half of the first word.
  const uint8_t cut[] = {0x00};
  EXPECT_FALSE(decode_pixels(cut, out.data(), out.size(), 4));
  for (uint8_t v : out) EXPECT_EQ(v, 0);
  EXPECT_FALSE(decode_pixels({}, out.data(), out.size(), 4));
}

TEST(PictureCodec, OneColourPictureIs39Bytes) {
  std::vector<uint8_t> px(1024, 77);
  const auto enc = encode_pixels(px.data(), px.size(), 32);
  // After the literal, the run of 1023 splits into 46 x 22, 7 and 4. That is 1 + 48 * 6 = 289
  // bits, so 19 words or 38 bytes, plus the literal.
  ASSERT_EQ(enc.size(), 39u);
  EXPECT_EQ(enc[2], 77);  // the literal follows the first word
  // First word: literal flag 0, then left-run tokens 1 0 1 0 0 0 ...
  EXPECT_EQ(enc[0] & 0x3F, 0b001010);
  uint8_t out[1024];
  ASSERT_TRUE(decode_pixels(enc, out, 1024, 32));
  for (uint8_t v : out) ASSERT_EQ(v, 77);
}

TEST(PictureCodec, LeftRunsSplitInto22And7) {
  // 1 literal then a run of 30: 22 + 7 + 1; of 15: 7 + 7 + 1.
  for (size_t run : {30u, 15u}) {
    // The width is the whole length, so there is no row above to copy from.
    std::vector<uint8_t> px(1 + run, 4);
    const auto enc = encode_pixels(px.data(), px.size(), int32_t(px.size()));
    HandStream s;
    s.literal(4);
    size_t r = run;
    while (r > 1) {
      const unsigned k = r >= 22 ? 0 : (r < 7 ? unsigned(r) : 7u);
      s.bits({1, 0, 1}), s.k(k);
      r -= k == 0 ? 22 : k;
    }
    // A remainder of 1 needs the short token, since number 1 after 1 0 1 means two back.
    if (r == 1) s.bits({1, 0, 0});
    EXPECT_EQ(enc, s.done()) << run;
  }
}

TEST(PictureCodec, EncodeThenDecodeGivesTheSamePixels) {
  // The fixed seed gives the same pixels on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  struct Case {
    int32_t width;
    size_t n;
    int colours;
  };
  // At width 1 the pixel to the left is also the one above, and 60 pixels at width 100 don't fill
  // even one row.
  for (const Case c : {Case{32, 1024, 3}, Case{32, 1024, 256}, Case{17, 17 * 9, 2}, Case{1, 50, 3},
                       Case{100, 60, 4}, Case{2, 2, 2}, Case{640, 640 * 3, 5}}) {
    std::vector<uint8_t> px(c.n);
    for (size_t i = 0; i < c.n; ++i) {
      // Mix of runs, rows that repeat and noise.
      const size_t x = i % size_t(c.width);
      if (i >= size_t(c.width) && rng() % 3 == 0) px[i] = px[i - size_t(c.width)];
      else if (x > 0 && rng() % 2 == 0) px[i] = px[i - 1];
      else px[i] = uint8_t(rng() % unsigned(c.colours));
    }
    const auto enc = encode_pixels(px.data(), px.size(), c.width);
    std::vector<uint8_t> out(c.n);
    ASSERT_TRUE(decode_pixels(enc, out.data(), out.size(), c.width)) << c.width;
    EXPECT_EQ(out, px) << c.width << " x " << c.n;
  }
}

TEST(PictureRecords, DecodingOnFirstUseDropsTheImageFlag) {
  std::vector<uint8_t> px(1024, 9);
  px[5] = 0;
  const auto enc = encode_pixels(px.data(), px.size(), 32);
  // A record is a 4-byte length followed by the compressed pixels.
  std::vector<uint8_t> record(4 + enc.size());
  const uint32_t size = uint32_t(enc.size());
  std::memcpy(record.data(), &size, 4);
  std::memcpy(record.data() + 4, enc.data(), enc.size());

  Picture p = picture_over_image(record.data());
  Picture other = p;
  EXPECT_EQ(p->kind, kCompressed);
  // Asking for the kind triggers the decoding; the single 0 at pixel 5 decides the answer.
  EXPECT_EQ(settle_kind(p.get()), kHasTransparent);
  EXPECT_EQ(p->refs, 2);  // the two holders, no image flag
  EXPECT_EQ(std::memcmp(p->pixels, px.data(), 1024), 0);
  // Changing one holder's picture leaves the other's alone.
  writable_pixels(p)[0] = 1;
  EXPECT_NE(p.get(), other.get());
  EXPECT_EQ(other->pixels[0], 9);
}

TEST(PictureRecords, TransparencyKinds) {
  struct Case {
    std::vector<uint8_t> px;
    int32_t kind;
  };
  // Only index 0 throughout is fully transparent. Index 1 also counts as transparency, but a
  // picture made of nothing else is still kHasTransparent.
  for (const Case& c : {Case{{0, 0, 0}, kFullyTransparent}, Case{{5, 6, 7}, kOpaque},
                        Case{{5, 0, 7}, kHasTransparent}, Case{{5, 1, 7}, kHasTransparent},
                        Case{{1, 1, 1}, kHasTransparent}}) {
    EXPECT_EQ(transparency_of(c.px.data(), c.px.size()), c.kind);
  }
}

}  // namespace
}  // namespace zk
