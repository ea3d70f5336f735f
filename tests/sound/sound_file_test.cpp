/*
 * Feeds byte arrays put together in memory to the sound file reader and compares the resulting
 * sound field by field and byte by byte; the last tests send sounds through the writer as well.
 * PCM sounds hold bare samples, whereas compressed and MPEG sounds carry a format header in front
 * of their data, its length in header_length and included in size. The MPEG streams come without a
 * RIFF wrapper, so the reader has to derive that header from the first frame. Damaged input must
 * be refused, and for WAVE files the caller's sound must then stay in place.
 */
#include "sound/sound_file.h"

#include <gtest/gtest.h>

#include "sound_test_util.h"

namespace zk {
namespace {

using test::chunk;
using test::fmt_body;
using test::le16;
using test::le32;
using test::riff;

std::vector<uint8_t> bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

struct Loaded {
  bool ok = false;
  Sound sound;
  // Starts at a value no successful read reports, so a position that was not set shows up.
  int64_t used = -1;
};
Loaded load(const std::vector<uint8_t>& file) {
  Loaded l;
  l.ok = sound::read_sound_file(file, l.sound, l.used);
  return l;
}

TEST(WavRead, PcmFieldsAndDataAndTheNextPosition) {
  std::vector<uint8_t> c;
  chunk(c, "fmt ", fmt_body(1, 2, 44100, 16));
  chunk(c, "LIST", bytes({1, 2, 3, 4}));  // skipped by its length
  chunk(c, "data", bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  std::vector<uint8_t> file = riff(c);
  const size_t riff_end = file.size();
  // The reader must stop at the end of the RIFF file and report that position, since the same
  // stream may hold more data behind it.
  file.insert(file.end(), {9, 9, 9});  // what follows the file in the stream
  const Loaded l = load(file);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.sound->format, 1);
  EXPECT_EQ(l.sound->channels, 2);
  EXPECT_EQ(l.sound->bits, 16);
  EXPECT_EQ(l.sound->rate, 44100);
  EXPECT_EQ(l.sound->header_length, 0);
  EXPECT_EQ(test::bytes_of(l.sound), bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(l.used, int64_t(riff_end));
}

TEST(WavRead, PcmRatesSnapAndOddFormatsNormalise) {
  struct Case {
    uint32_t rate;
    uint16_t channels, bits;
    // Rates move to a near standard rate, down as well as up: 16536 goes to 11025 and 16537 to
    // 22050, while 33075, exactly halfway between 22050 and 44100, goes down. Channel counts other
    // than 1 and 2 become 1, and the sample sizes 24 and 12 become 8.
    int32_t want_rate;
    int16_t want_channels, want_bits;
  } cases[] = {
      {8000, 1, 8, 11025, 1, 8},    {11025, 1, 8, 11025, 1, 8},   {16536, 1, 8, 11025, 1, 8},
      {16537, 1, 8, 22050, 1, 8},   {32000, 2, 16, 22050, 2, 16}, {33075, 1, 16, 22050, 1, 16},
      {33076, 1, 16, 44100, 1, 16}, {48000, 1, 16, 44100, 1, 16}, {22050, 3, 24, 22050, 1, 8},
      {22050, 0, 12, 22050, 1, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rate);
    const Loaded l = load(test::pcm_wav(k.channels, k.rate, k.bits, bytes({1, 2, 3, 4, 5, 6})));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.sound->rate, k.want_rate);
    EXPECT_EQ(l.sound->channels, k.want_channels);
    EXPECT_EQ(l.sound->bits, k.want_bits);
    // Normalising changes the fields and not the data: the six bytes are neither resampled nor
    // converted.
    EXPECT_EQ(l.sound->size, 6);
  }
}

TEST(WavRead, ShortFmtChunksArePcmWhateverTheTag) {
  for (size_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    std::vector<uint8_t> body = fmt_body(2, 1, 22050, 16);
    // A body of 16 or 17 bytes has no room for the 16-bit extra size at offset 16, so tag 2 is
    // overruled. With 17 bytes the data chunk starts at an odd offset, and the reader must not
    // skip a pad byte.
    body.resize(16 + extra, 0xAB);
    std::vector<uint8_t> c;
    chunk(c, "fmt ", body);
    chunk(c, "data", bytes({10, 20, 30, 40}));
    const Loaded l = load(riff(c));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.sound->format, 1);
    EXPECT_EQ(l.sound->header_length, 0);
    EXPECT_EQ(test::bytes_of(l.sound), bytes({10, 20, 30, 40}));
  }
}

TEST(WavRead, CompressedSoundsKeepTheirFormatHeaderWithTheExtraSizeSet) {
  struct Case {
    uint16_t tag;
    size_t fmt_len;
    // The extra size is the chunk length less 18, as in 50 - 18 = 32, but for tag 85 it stays 12
    // even where 40 - 18 would give 22. The longer header is still kept whole.
    uint16_t want_extra;
  } cases[] = {{2, 50, 32}, {0x11, 20, 2}, {85, 30, 12}, {85, 40, 12}, {6, 18, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag);
    std::vector<uint8_t> body = fmt_body(k.tag, 2, 11025, 4);
    le16(body, 0xFFFF);  // a wrong extra size: the reader sets its own
    while (body.size() < k.fmt_len) body.push_back(uint8_t(body.size()));
    std::vector<uint8_t> c;
    chunk(c, "fmt ", body);
    chunk(c, "fact", bytes({0, 1, 0, 0}));
    chunk(c, "data", bytes({7, 8, 9}));
    const Loaded l = load(riff(c));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.sound->format, k.tag);
    EXPECT_EQ(l.sound->header_length, int32_t(k.fmt_len));
    EXPECT_EQ(l.sound->size, int32_t(k.fmt_len + 3));
    EXPECT_EQ(l.sound->rate, 11025);
    EXPECT_EQ(l.sound->channels, 2);
    EXPECT_EQ(l.sound->bits, 4);
    std::vector<uint8_t> want = body;
    // Offsets 16 and 17 are the sole header bytes that may differ from the file. The others hold
    // their own offset as value from 18 on, so a shifted copy would show.
    want[16] = uint8_t(k.want_extra);
    want[17] = uint8_t(k.want_extra >> 8);
    want.insert(want.end(), {7, 8, 9});
    EXPECT_EQ(test::bytes_of(l.sound), want);
  }
}

TEST(WavRead, DamagedFilesFail) {
  const std::vector<uint8_t> good = test::pcm_wav(1, 22050, 16, bytes({1, 2, 3, 4}));
  // Overwrites four bytes in little-endian order. In the good file offset 4 is the RIFF size, 16
  // the fmt length and 40 the data length, with the samples from 44 to 47.
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> f = good;
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    return f;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> no_data;
  chunk(no_data, "fmt ", fmt_body(1, 1, 22050, 16));
  // This chunk brings the RIFF size to 4 + 24 + 10 = 38, above the limit of 36, so the file fails
  // for its missing data chunk and not for its size.
  chunk(no_data, "junk", bytes({1, 2}));
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"data cut short", truncated},
      {"data of gigabytes", with(40, 0x7FFFFFF0)},
      {"negative chunk length", with(40, 0x80000000)},
      {"no data chunk", riff(no_data)},
      {"RIFF size below 36", with(4, 35)},
      {"fmt chunk over 100000 bytes", with(16, 100001)},
      {"fmt chunk longer than the file", with(16, 5000)},
      {"not RIFF", with(0, 0x46464952 + 1)},
      {"only a header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"nothing", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A sound that is already loaded must survive a failed read, so the handle may be replaced
    // only once the whole file has proved good.
    Sound keep = test::pcm_sound(8, 1, 11025, {1, 2, 3});
    const SoundData* before = keep.get();
    int64_t used = -1;
    EXPECT_FALSE(sound::read_sound_file(k.file, keep, used));
    EXPECT_EQ(keep.get(), before);
  }
}

// ---- MPEG ----

// A stream: what comes before the first frame, the frame header, then
// `body` bytes of frames.
std::vector<uint8_t> mpeg(std::vector<uint8_t> front, std::initializer_list<int> header, size_t body) {
  std::vector<uint8_t> f = std::move(front);
  f.insert(f.end(), header.begin(), header.end());
  // Steps of 7 reach 0xFF first at i = 73 (511), and the next byte is 6, so the filler holds no
  // second frame sync.
  for (size_t i = 0; i < body; ++i) f.push_back(uint8_t(i * 7));
  return f;
}

std::vector<uint8_t> header_of(const Sound& s) { return std::vector<uint8_t>(s->data, s->data + s->header_length); }

TEST(MpegRead, LayerThreeHeaders) {
  struct Case {
    const char* what;
    std::initializer_list<int> frame;
    // Numbers are little-endian. Bytes 8 to 11 are the bit rate over 8, 0x3E80 = 16000 for 128
    // kbit/s, and bytes 24 and 25 the block, 0x01A1 = 417, cut down from 417.96.
    std::vector<uint8_t> header;
    int32_t rate;
    int16_t channels;
  } cases[] = {
      // MPEG-1, 128 kbit/s, 44100 Hz, joint stereo: block 576 * 16000 * 2 / 44100 = 417.
      {"MPEG-1", {0xFF, 0xFB, 0x90, 0x64},
       bytes({0x55, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 0, 0, 12, 0, 1, 0, 2, 0, 0, 0, 0xA1, 0x01,
              1, 0, 0x71, 0x05}),
       44100, 2},
      // MPEG-2, 64 kbit/s, 48000 / 2 Hz, single channel: block 288 * 8000 / 24000 = 96.
      {"MPEG-2", {0xFF, 0xF3, 0x84, 0xC0},
       bytes({0x55, 0, 1, 0, 0xC0, 0x5D, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 0, 0, 12, 0, 1, 0, 2, 0, 0, 0, 96, 0, 1, 0,
              0x71, 0x05}),
       24000, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<uint8_t> file = mpeg({}, k.frame, 200);
    const Loaded l = load(file);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.sound->format, 85);
    EXPECT_EQ(l.sound->header_length, 30);
    EXPECT_EQ(l.sound->rate, k.rate);
    EXPECT_EQ(l.sound->channels, k.channels);
    EXPECT_EQ(l.sound->bits, 0);
    EXPECT_EQ(header_of(l.sound), k.header);
    // The stream is stored whole behind the new header, its own frame headers included.
    ASSERT_EQ(l.sound->size, int32_t(30 + file.size()));
    EXPECT_EQ(std::vector<uint8_t>(l.sound->data + 30, l.sound->data + l.sound->size), file);
    // This reads beyond size on purpose: the sound's block must extend at least 16 zero bytes past
    // its stated end.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(l.sound->data[l.sound->size + i], 0);  // the zero padding
    EXPECT_EQ(l.used, int64_t(file.size()));
  }
}

TEST(MpegRead, LayerOneAndTwoHeaders) {
  struct Case {
    const char* what;
    std::initializer_list<int> frame;
    // Mode and mode extension are stored as one bit per value, so mode 3 becomes 8, while emphasis
    // is stored one higher than in the frame. The flags lose 8 when the lowest bit of the second
    // frame byte is clear, as in 0xFC. At 44100 Hz a frame would be 4000 * 8 * 144 / 44100 =
    // 104.49 bytes, not a whole number, hence the block align of 1.
    std::vector<uint8_t> header;
  } cases[] = {
      // Layer II, 192 kbit/s, 48000 Hz, stereo, copyright and original:
      // frame 24000 * 8 * 144 / 48000 = 576; flags 2 + 4 + 8 + 16.
      {"Layer II", {0xFF, 0xFD, 0xA4, 0x0C},
       bytes({80, 0, 2, 0, 0x80, 0xBB, 0, 0, 0xC0, 0x5D, 0, 0, 0x40, 0x02, 0, 0, 22, 0, 2, 0, 0x00, 0xEE, 0x02, 0,
              1, 0, 1, 0, 1, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      // Layer I, 32 kbit/s, 32000 Hz, mono, private bit, emphasis 1, mode
      // extension 3: frame (4000 * 8 * 12 / 32000) * 4 = 48; flags 1 + 8 + 16.
      {"Layer I", {0xFF, 0xFF, 0x19, 0xF1},
       bytes({80, 0, 1, 0, 0x00, 0x7D, 0, 0, 0xA0, 0x0F, 0, 0, 48, 0, 0, 0, 22, 0, 1, 0, 0x00, 0x7D, 0, 0, 8, 0,
              8, 0, 2, 0, 25, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      // At 44100 Hz the block align is 1.
      {"Layer II at 44100 Hz", {0xFF, 0xFC, 0x10, 0x80},
       bytes({80, 0, 2, 0, 0x44, 0xAC, 0, 0, 0xA0, 0x0F, 0, 0, 1, 0, 0, 0, 22, 0, 2, 0, 0x00, 0x7D, 0, 0, 4, 0,
              1, 0, 1, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<uint8_t> file = mpeg({}, k.frame, 100);
    const Loaded l = load(file);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.sound->format, 80);
    EXPECT_EQ(l.sound->header_length, 40);
    EXPECT_EQ(header_of(l.sound), k.header);
    EXPECT_EQ(l.sound->size, int32_t(40 + file.size()));
  }
}

TEST(MpegRead, TagsInFrontStayAndATrailingTagBlockIsDropped) {
  const std::vector<uint8_t> id3 = bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 'T', 'I', 'T', '2'});
  std::vector<uint8_t> with_trailer = mpeg({}, {0xFF, 0xFB, 0x90, 0x64}, 100);
  const size_t audio = with_trailer.size();
  with_trailer.insert(with_trailer.end(), {'T', 'A', 'G'});
  // The trailer takes exactly 128 bytes with TAG at its start, and the expected size leaves out
  // the whole block.
  with_trailer.resize(audio + 128, 'x');
  // A tag whose text holds 0xFF 0xFE before the first frame: the frame is
  // found by the tag's own length.
  std::vector<uint8_t> bom_tag = bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 6, 0xFF, 0xFE, 'a', 0, 'b', 0});
  // A tag of 4000 bytes: beyond the byte search, found by its length.
  std::vector<uint8_t> long_tag = bytes({'I', 'D', '3', 4, 0, 0, 0, 0, 0x1F, 0x20});
  // Tag lengths carry seven bits per byte: 0x1F * 128 + 0x20 = 4000, with the ten bytes of the tag
  // header not counted.
  long_tag.resize(10 + 4000, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int32_t want_size;
  } cases[] = {
      {"ID3 before the first frame", mpeg(id3, {0xFF, 0xFB, 0x90, 0x64}, 100), int32_t(30 + id3.size() + 104)},
      {"trailing TAG block", with_trailer, int32_t(30 + audio)},
      {"0xFF inside the tag", mpeg(bom_tag, {0xFF, 0xFB, 0x90, 0x64}, 100), int32_t(30 + bom_tag.size() + 104)},
      {"tag longer than 3000 bytes", mpeg(long_tag, {0xFF, 0xFB, 0x90, 0x64}, 100),
       int32_t(30 + long_tag.size() + 104)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Loaded l = load(k.file);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.sound->format, 85);
    EXPECT_EQ(l.sound->size, k.want_size);
    // The data begins with the file's first bytes, so a tag in front is kept and not merely
    // skipped.
    EXPECT_EQ(std::vector<uint8_t>(l.sound->data + 30, l.sound->data + 30 + 3),
              std::vector<uint8_t>(k.file.begin(), k.file.begin() + 3));
  }
  // A short stream keeps a block that only looks like a tag.
  std::vector<uint8_t> tiny = mpeg({}, {0xFF, 0xFB, 0x90, 0x64}, 0);
  tiny.insert(tiny.end(), {'T', 'A', 'G'});
  // The stream is 101 bytes long, too short to hold a 128-byte trailer, and TAG stands right
  // behind the frame header.
  tiny.resize(127 - 30 + 4, 0);
  const Loaded l = load(tiny);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.sound->size, int32_t(30 + tiny.size()));
}

TEST(MpegRead, HeadersThatAreNotMpegAudioFail) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"reserved rate", mpeg({}, {0xFF, 0xFB, 0x9C, 0x64}, 50)},
      {"bitrate index 15", mpeg({}, {0xFF, 0xFB, 0xF0, 0x64}, 50)},
      {"free bitrate", mpeg({}, {0xFF, 0xFB, 0x00, 0x64}, 50)},
      {"MPEG 2.5 sync", mpeg({}, {0xFF, 0xE3, 0x90, 0x64}, 50)},
      {"reserved layer", mpeg({}, {0xFF, 0xF9, 0x90, 0x64}, 50)},
      {"no sync", mpeg({}, {0xFE, 0xFB, 0x90, 0x64}, 50)},
      {"three bytes", bytes({0xFF, 0xFB, 0x90})},
      {"ID3 and nothing else", bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // With 50 filler bytes no 0xFF occurs after the bad header, so a search that goes on past it
    // finds no other frame to accept.
    EXPECT_FALSE(load(k.file).ok);
  }
}

// ---- Writing ----

TEST(WavWrite, PcmFilesReadBackAsTheSameSound) {
  const Sound s = test::pcm_sound(16, 2, 22050, {100, -100, 32767, -32768, 5, 6});
  const std::vector<uint8_t> file = sound::write_wav(s.get());
  ASSERT_EQ(file.size(), 44u + 12u);
  // The RIFF size is 36 + 12 = 48, and the bytes per second are 22050 * 4 = 88200, or 0x15888.
  const std::vector<uint8_t> want_header = bytes({'R', 'I', 'F', 'F', 48, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm',
                                                  't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58,
                                                  1, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 12, 0, 0, 0});
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 44), want_header);
  const Loaded l = load(file);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(test::bytes_of(l.sound), test::bytes_of(s));
  EXPECT_EQ(l.used, int64_t(file.size()));
}

TEST(WavWrite, CompressedSoundsWriteTheirHeaderAsTheFmtChunkAndNoPadByte) {
  std::vector<uint8_t> body = fmt_body(2, 1, 22050, 4);
  // The extra size already equals 20 - 18 = 2, so the reader's own value changes nothing and the
  // comparison with the original can hold.
  le16(body, 2);
  le16(body, 0x1234);
  std::vector<uint8_t> c;
  chunk(c, "fmt ", body);
  chunk(c, "data", bytes({1, 2, 3}));
  const std::vector<uint8_t> original = riff(c);
  const Loaded l = load(original);
  ASSERT_TRUE(l.ok);
  const std::vector<uint8_t> file = sound::write_wav(l.sound.get());
  // With 4 bits per sample, fmt_body stores 0 for the byte rate and block align. The writer must
  // copy these fields from the kept header, since working them out afresh could break the match.
  EXPECT_EQ(file, original);
  EXPECT_EQ(file.size(), 20u + 8u + 20u + 3u);
}

}  // namespace
}  // namespace zk
