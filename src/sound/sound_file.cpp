/*
 * Reads sounds from WAV or MPEG bytes and writes them as WAV. `read_sound_file` tries WAV first
 * and goes on to MPEG only when the bytes do not look like WAV at all; a damaged WAV fails
 * outright. Compressed sounds are kept compressed, with a wave format header in front of their
 * data, taken from the WAV or built from the first MPEG frame header. `write_wav` puts that header
 * back as the fmt chunk.
 */
#include "sound/sound_file.h"

#include <cstring>
#include <limits>

namespace zk::sound {

namespace {

constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

// Little-endian, with no range check: callers make sure the bytes are there. `tag_at` below checks
// its own range.
uint16_t u16_at(std::span<const uint8_t> b, int64_t at) {
  return uint16_t(b[size_t(at)] | (b[size_t(at) + 1] << 8));
}
uint32_t u32_at(std::span<const uint8_t> b, int64_t at) {
  return uint32_t(u16_at(b, at)) | (uint32_t(u16_at(b, at + 2)) << 16);
}
bool tag_at(std::span<const uint8_t> b, int64_t at, const char* tag) {
  return at >= 0 && at + 4 <= int64_t(b.size()) && std::memcmp(b.data() + at, tag, 4) == 0;
}

// The pointer is taken by reference and moves on, so the order of the calls is the layout of the
// bytes.
void put16(uint8_t*& p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p += 2;
}
void put32(uint8_t*& p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p, v >> 16);
}
void put_tag(uint8_t*& p, const char* tag) {
  std::memcpy(p, tag, 4);
  p += 4;
}

// ---- WAV ----

enum class WavResult { NotWav, Failed, Read };

// Snaps a PCM rate to the three rates of the mixer, without resampling.
int32_t snapped_rate(int32_t rate) {
  // The limits lie about midway between neighbouring rates: 32000 becomes 22050, and 48000 becomes
  // 44100.
  if (rate < 16537) return 11025;
  if (rate <= 33075) return 22050;
  return 44100;
}

WavResult read_wav(std::span<const uint8_t> b, Sound& out, int64_t& used) {
  const int64_t n = int64_t(b.size());
  // 12 bytes of RIFF header, 8 of chunk header and 16 of format fields; every fixed offset read
  // below lies within them.
  if (n < 36) return WavResult::NotWav;
  const int32_t riff = int32_t(u32_at(b, 4));
  const int32_t chunk_len = int32_t(u32_at(b, 16));
  int32_t fmt_len = chunk_len;
  uint16_t tag = u16_at(b, 20);
  // A short fmt chunk is PCM whatever its tag; the chunks after it start
  // where it ends.
  int64_t chunks_at = 20 + int64_t(chunk_len);
  // The length is signed, so a huge one counts as negative and lands here too. A length of 17
  // keeps 16 header bytes but starts the chunks at 37; anything under 16 starts them at 36.
  if (fmt_len < 18) {
    fmt_len = 16;
    tag = kFormatPcm;
    if (chunk_len < 16) chunks_at = 36;
  }
  if (!tag_at(b, 0, "RIFF") || riff < 36 || !tag_at(b, 8, "WAVE") || !tag_at(b, 12, "fmt ") ||
      fmt_len > 100000) {
    return WavResult::NotWav;
  }
  // The whole fmt chunk is the format header.
  if (20 + int64_t(fmt_len) > n) return WavResult::Failed;
  std::vector<uint8_t> header(b.begin() + 20, b.begin() + 20 + fmt_len);
  if (tag != kFormatPcm) {
    // Only a header of at least 18 bytes keeps a tag other than PCM, so bytes 16 and 17 exist.
    // They are rewritten to hold the extra size: 12 for Layer III, otherwise what follows the
    // first 18 bytes, such as 32 for a header of 50.
    const uint16_t extra = tag == kFormatMpegLayer3 ? 12 : uint16_t(fmt_len - 18);
    header[16] = uint8_t(extra);
    header[17] = uint8_t(extra >> 8);
  }
  const int64_t end = 8 + int64_t(riff);
  for (int64_t at = chunks_at; at < end;) {
    if (at + 8 > n) return WavResult::Failed;
    const int32_t length = int32_t(u32_at(b, at + 4));
    // With negative lengths refused, each skipped chunk moves `at` forward by at least 8 and the
    // loop ends.
    if (length < 0) return WavResult::Failed;
    if (!tag_at(b, at, "data")) {
      at += 8 + int64_t(length);
      continue;
    }
    const int64_t data_at = at + 8;
    if (data_at + length > n) return WavResult::Failed;  // cut short
    // PCM data stands alone; a compressed sound gets its header in front and counted in. A header
    // of 30 and 1000 data bytes give a size of 1030.
    const int64_t head = tag == kFormatPcm ? 0 : fmt_len;
    if (head + length > kMaxSize) return WavResult::Failed;
    Sound s = new_sound(int32_t(head + length));
    uint8_t* d = sound_bytes(s);
    if (head > 0) std::memcpy(d, header.data(), size_t(head));
    if (length > 0) std::memcpy(d + head, b.data() + data_at, size_t(length));
    SoundData* r = s.get();
    r->format = tag;
    r->header_length = int32_t(head);
    const int16_t channels = int16_t(u16_at(header, 2));
    const int32_t rate = int32_t(u32_at(header, 4));
    const int16_t bits = int16_t(u16_at(header, 14));
    if (tag == kFormatPcm) {
      // PCM is brought to 1 or 2 channels, 8 or 16 bits and a mixer rate by changing the fields
      // alone; the sample bytes stay as read. Compressed sounds keep their fields, which describe
      // the stream.
      r->channels = channels == 2 ? 2 : 1;
      r->bits = bits == 16 ? 16 : 8;
      r->rate = snapped_rate(rate);
    } else {
      r->channels = channels;
      r->bits = bits;
      r->rate = rate;
    }
    out = s;
    // The end by the RIFF size, not by the data chunk, so chunks after the data are skipped as
    // well.
    used = end;
    return WavResult::Read;
  }
  return WavResult::Failed;  // no data chunk
}

// ---- MPEG ----

// kbit/s by [MPEG-1 ? 0 : 1][layer I, II, III][index]; index 15 is invalid.
constexpr int16_t kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
constexpr int32_t kRates[4] = {44100, 48000, 32000, 0};

// A frame header begins with twelve set bits: 0xFF and the high half of the next byte.
bool sync_at(std::span<const uint8_t> b, int64_t at) {
  return at + 4 <= int64_t(b.size()) && b[size_t(at)] == 0xFF && (b[size_t(at) + 1] & 0xF0) == 0xF0;
}

// Where the frame header is looked for: after an ID3 tag in front, where
// the tag says it ends (four 7-bit bytes after version and flags, plus a
// footer when its flag says so) if a frame starts there, else the first
// 0xFF byte within 3000 bytes; otherwise the start.
int64_t frame_header_offset(std::span<const uint8_t> b) {
  const int64_t n = int64_t(b.size());
  if (n < 3 || std::memcmp(b.data(), "ID3", 3) != 0) return 0;
  if (n >= 10) {
    int64_t len = 10;
    // Length bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so with the 10 header bytes the frame is
    // looked for at 267.
    for (int k = 6; k < 10; ++k) len += int64_t(b[size_t(k)] & 0x7F) << (7 * (9 - k));
    if (b[5] & 0x10) len += 10;
    if (sync_at(b, len)) return len;
  }
  for (int64_t at = 3; at < 3000 && at < n; ++at) {
    if (b[size_t(at)] == 0xFF) return at;
  }
  return 0;
}

// Only the first frame header is decoded, and the whole input, a leading ID3 tag included, is
// copied behind the format header made from it.
bool read_mpeg(std::span<const uint8_t> b, Sound& out, int64_t& used) {
  const int64_t n = int64_t(b.size());
  const int64_t at = frame_header_offset(b);
  if (at + 4 > n) return false;
  const uint8_t h0 = b[size_t(at)], h1 = b[size_t(at) + 1], h2 = b[size_t(at) + 2], h3 = b[size_t(at) + 3];
  if (h0 != 0xFF || (h1 & 0xF0) != 0xF0) return false;
  const bool mpeg1 = (h1 & 0x08) != 0;
  const int layer_bits = (h1 >> 1) & 3;
  if (layer_bits == 0) return false;  // reserved layer
  // The layer bits count down: 3 is Layer I, 2 is Layer II and 1 is Layer III.
  const int layer = 4 - layer_bits;   // 1, 2 or 3
  const int bitrate_index = h2 >> 4;
  const int32_t table_rate = kRates[(h2 >> 2) & 3];
  const int mode = h3 >> 6;
  const int16_t channels = mode == 3 ? 1 : 2;
  const int32_t kbits = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrate_index];
  // Every rate in the table is a multiple of 8, so the division is exact: 128 kbit/s is 16000
  // bytes.
  const int32_t bytes_per_second = kbits / 8 * 1000;

  const int64_t content = n;  // every byte from the read position to the end
  const bool layer3 = layer == 3 && table_rate != 0 && bitrate_index >= 1 && bitrate_index <= 14;
  // 18 common bytes plus 12 extra for Layer III or 22 for the others. The fields written below
  // must add up to this, as the data is copied to where they end.
  const int32_t head = layer3 ? 30 : 40;
  // Bitrate indices 0 and 15 have no rate in the table and are refused here, as is the reserved
  // sampling rate.
  if (!layer3 && (table_rate == 0 || kbits == 0)) return false;
  if (head + content > kMaxSize) return false;

  int32_t size = int32_t(head + content);
  Sound s = new_sound(size, 16);
  uint8_t* d = sound_bytes(s);
  uint8_t* p = d;
  SoundData* r = s.get();
  if (layer3) {
    const int32_t rate = mpeg1 ? table_rate : table_rate / 2;
    // For MPEG-1 stereo at 128 kbit/s and 44100 Hz this is 576 * 16000 * 2 / 44100, cut to 417.
    const int32_t block = int32_t((mpeg1 ? 576 : 288) * int64_t(bytes_per_second) * channels / rate);
    put16(p, kFormatMpegLayer3);
    put16(p, uint16_t(channels));
    put32(p, uint32_t(rate));
    put32(p, uint32_t(bytes_per_second));
    put16(p, 1);   // block align
    put16(p, 0);   // bits
    put16(p, 12);  // extra size
    put16(p, 1);   // identifier
    put32(p, 2);   // flags
    put16(p, uint16_t(block));
    put16(p, 1);     // frames per block
    put16(p, 1393);  // codec delay
    r->format = kFormatMpegLayer3;
    r->rate = rate;
  } else {
    int32_t align = 1;
    // At 44100 Hz frames differ in length through padding, so the alignment stays 1. Layer II at
    // 192 kbit/s and 48000 Hz has frames of 24000 * 8 * 144 / 48000 = 576 bytes.
    if (table_rate != 44100 && !(layer == 3 && bitrate_index == 0)) {
      align = layer == 1 ? int32_t(int64_t(bytes_per_second) * 8 * 12 / table_rate) * 4
                         : int32_t(int64_t(bytes_per_second) * 8 * 144 / table_rate);
    }
    int flags = 0;
    if (h2 & 0x01) flags |= 1;
    if (h3 & 0x08) flags |= 2;
    if (h3 & 0x04) flags |= 4;
    if (h1 & 0x01) flags |= 8;
    if (mpeg1) flags |= 16;
    put16(p, kFormatMpeg);
    put16(p, uint16_t(channels));
    put32(p, uint32_t(table_rate));
    put32(p, uint32_t(bytes_per_second));
    put16(p, uint16_t(align));
    put16(p, 0);   // bits
    put16(p, 22);  // extra size
    // Layer, mode and mode extension are stored as single bits: Layer II is 2, and mono, mode 3,
    // is 8.
    put16(p, uint16_t(1 << (layer - 1)));
    put32(p, uint32_t(kbits * 1000));
    put16(p, uint16_t(1 << mode));
    put16(p, uint16_t(1 << ((h3 >> 4) & 3)));
    put16(p, uint16_t((h3 & 3) + 1));
    put16(p, uint16_t(flags));
    put32(p, 0);
    put32(p, 0);
    r->format = kFormatMpeg;
    r->rate = table_rate;
  }
  std::memcpy(p, b.data(), size_t(content));
  // A closing ID3v1 tag of 128 bytes is left out of the size but still counts in `used`. The
  // minimum sizes, 30 + 128 and 40 + 128, keep the test from reaching into the format header.
  if (size >= (layer3 ? 158 : 168) && std::memcmp(d + size - 128, "TAG", 3) == 0) r->size = size - 128;
  r->channels = channels;
  // Zero bits make `length_seconds` use the byte rate in the header.
  r->bits = 0;
  r->header_length = head;
  out = s;
  used = n;
  return true;
}

}  // namespace

bool read_sound_file(std::span<const uint8_t> bytes, Sound& out, int64_t& used) {
  switch (read_wav(bytes, out, used)) {
    case WavResult::Read: return true;
    // A broken WAV is not tried as MPEG, where a stray match could turn it into noise.
    case WavResult::Failed: return false;
    case WavResult::NotWav: break;
  }
  return read_mpeg(bytes, out, used);
}

std::vector<uint8_t> write_wav(const SoundData* s) {
  const bool pcm = s->format == kFormatPcm;
  const int32_t head = pcm ? 0 : s->header_length;
  const int32_t data = s->size - head;
  // PCM needs 12 + 8 + 16 + 8 = 44 bytes around the data; a compressed sound has its own header in
  // place of the 16.
  std::vector<uint8_t> file(size_t(pcm ? 44 : 28 + head) + size_t(data > 0 ? data : 0));
  uint8_t* p = file.data();
  put_tag(p, "RIFF");
  // The RIFF size leaves out its own first 8 bytes. 1000 bytes of PCM give 1036 in a file of 1044;
  // for compressed sounds `size` already includes the header, so only 20 is added.
  put32(p, uint32_t(s->size + (pcm ? 36 : 20)));
  put_tag(p, "WAVE");
  put_tag(p, "fmt ");
  if (pcm) {
    const int32_t sample = s->bits / 8;
    put32(p, 16);
    put16(p, kFormatPcm);
    put16(p, uint16_t(s->channels));
    put32(p, uint32_t(s->rate));
    put32(p, uint32_t(s->channels * sample * s->rate));
    put16(p, uint16_t(sample * s->channels));
    put16(p, uint16_t(s->bits));
  } else {
    put32(p, uint32_t(head));
    if (head > 0) std::memcpy(p, s->data, size_t(head));
    p += head;
  }
  put_tag(p, "data");
  put32(p, uint32_t(data));
  if (data > 0) std::memcpy(p, s->data + head, size_t(data));
  return file;
}

}  // namespace zk::sound
