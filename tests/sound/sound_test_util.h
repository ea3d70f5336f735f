// Small builders of sound files and sounds for the sound tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/sound.h"

namespace zk::test {

inline void le16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void le32(std::vector<uint8_t>& v, uint32_t x) {
  le16(v, x & 0xFFFF);
  le16(v, x >> 16);
}
inline void tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }
inline void chunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body) {
  tag(v, id);
  le32(v, uint32_t(body.size()));
  v.insert(v.end(), body.begin(), body.end());
}

// A fmt chunk body: the 16 fields, then `extra` bytes (as they stand).
inline std::vector<uint8_t> fmt_body(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                                     std::vector<uint8_t> extra = {}) {
  std::vector<uint8_t> b;
  le16(b, format);
  le16(b, channels);
  le32(b, rate);
  le32(b, rate * channels * (bits / 8));
  le16(b, uint16_t(channels * (bits / 8)));
  le16(b, bits);
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

// A RIFF WAVE file of the given chunks after "WAVE"; the RIFF size counts them.
inline std::vector<uint8_t> riff(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> f;
  tag(f, "RIFF");
  le32(f, uint32_t(4 + chunks.size()));
  tag(f, "WAVE");
  f.insert(f.end(), chunks.begin(), chunks.end());
  return f;
}

inline std::vector<uint8_t> pcm_wav(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  chunk(c, "fmt ", fmt_body(1, channels, rate, bits));
  chunk(c, "data", data);
  return riff(c);
}

// A PCM sound from 16-bit samples (or 8-bit bytes when bits is 8).
inline Sound pcm_sound(int bits, int channels, int rate, const std::vector<int32_t>& samples) {
  const int bytes = bits / 8;
  Sound s = new_sound(int32_t(samples.size()) * bytes);
  s->bits = int16_t(bits);
  s->channels = int16_t(channels);
  s->rate = rate;
  uint8_t* d = sound_bytes(s);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (bytes == 2) {
      d[2 * i] = uint8_t(samples[i]);
      d[2 * i + 1] = uint8_t(uint32_t(samples[i]) >> 8);
    } else {
      d[i] = uint8_t(samples[i]);
    }
  }
  return s;
}

inline std::vector<int32_t> samples_of(const Sound& s) {
  std::vector<int32_t> out;
  if (s->bits == 16) {
    for (int32_t i = 0; i + 1 < s->size; i += 2) out.push_back(int16_t(uint16_t(s->data[i] | (s->data[i + 1] << 8))));
  } else {
    for (int32_t i = 0; i < s->size; ++i) out.push_back(s->data[i]);
  }
  return out;
}

inline std::vector<uint8_t> bytes_of(const Sound& s) { return std::vector<uint8_t>(s->data, s->data + s->size); }

}  // namespace zk::test
