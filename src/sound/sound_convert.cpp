/*
 * Converts sounds between sample formats, speeds and rates, joins them, and makes tones. Almost
 * every conversion takes the same path: `pcm` decompresses the holder's sound if it can,
 * `new_like` makes a record with the old format fields, the loop fills it from the old data, and
 * the last assignment puts it into the holder. That assignment may free the old record, so
 * pointers into it must not be used afterwards.
 */
#include "sound/sound_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>

#include "frame/out_of_memory.h"
#include "platform/audio_codec.h"

namespace zk::sound {

namespace {

constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

// The cast back to a signed type gives 16-bit samples their sign: bytes 0xFF 0xFF read as -1.
int16_t get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
void put16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(uint32_t(v) >> 8);
}

// Rounds to nearest, ties to even (the floating-point default).
int64_t rounded(double x) { return std::llrint(x); }

// A new sound with the format fields of `like` (PCM).
Sound new_like(const SoundData* like, int64_t size) {
  // Sizes are worked out in 64 bits and checked here, before the narrowing to the record's 32-bit
  // size.
  if (size > kMaxSize) out_of_memory_stop();
  Sound s = new_sound(int32_t(size));
  SoundData* r = s.get();
  r->rate = like->rate;
  r->channels = like->channels;
  r->bits = like->bits;
  return s;
}

// Decompresses; true when the sound is (now) PCM.
bool pcm(Sound& s) {
  decompress(s);
  return is_pcm(s.get());
}

// The value of an 8- or 16-bit sample.
int32_t sample_at(const SoundData* s, int64_t index) {
  // 16-bit samples are signed around 0, 8-bit ones unsigned around 128; code that mixes the two
  // widths has to shift the middle.
  return s->bits == 16 ? get16(s->data + 2 * index) : s->data[index];
}
void set_sample(uint8_t* d, int bits, int64_t index, int32_t v) {
  if (bits == 16) {
    put16(d + 2 * index, v);
  } else {
    d[index] = uint8_t(v);
  }
}

// NaN needs its own test, since `std::clamp` compares and would let it through.
double limited(double x, double lo, double hi) {
  if (std::isnan(x)) return lo;
  return std::clamp(x, lo, hi);
}

}  // namespace

void decompress(Sound& s) {
  const SoundData* r = s.get();
  if (is_pcm(r)) return;
  // The clamp keeps both spans inside the data whatever header length the record carries.
  const int32_t head = std::clamp(r->header_length, 0, r->size);
  platform::DecodedAudio out;
  if (!platform::decode_audio(std::span<const uint8_t>(r->data, size_t(head)),
                              std::span<const uint8_t>(r->data + head, size_t(r->size - head)), out, kMaxSize)) {
    // A failed decode leaves the holder as it was, which `pcm` then reports as not PCM.
    return;
  }
  Sound d = new_sound(int32_t(out.samples.size() * 2));
  std::memcpy(sound_bytes(d), out.samples.data(), out.samples.size() * 2);
  d->rate = out.rate;
  d->channels = out.channels == 2 ? 2 : 1;
  d->bits = 16;
  s = d;
}

void to_8bit(Sound& s) {
  if (!pcm(s) || s->bits != 16) return;
  const SoundData* r = s.get();
  const int64_t n = r->size / 2;
  Sound d = new_like(r, n);
  d->bits = 8;
  uint8_t* o = sound_bytes(d);
  // 32896 is 32768 to move the range above zero plus 128 to round. Sample 0 gives 32896 >> 8 =
  // 128, and 32767 gives 256, which the minimum brings back to 255.
  for (int64_t i = 0; i < n; ++i) o[i] = uint8_t(std::min((get16(r->data + 2 * i) + 32896) >> 8, 255));
  s = d;
}

void to_16bit(Sound& s) {
  if (!pcm(s) || s->bits == 16) return;
  const SoundData* r = s.get();
  const int64_t n = r->size;
  Sound d = new_like(r, 2 * n);
  d->bits = 16;
  uint8_t* o = sound_bytes(d);
  // The reverse shift of the middle: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
  for (int64_t i = 0; i < n; ++i) put16(o + 2 * i, r->data[i] * 256 - 32768);
  s = d;
}

void to_stereo(Sound& s) {
  if (!pcm(s) || s->channels == 2) return;
  const SoundData* r = s.get();
  const int bytes = r->bits / 8;
  const int64_t n = r->size / bytes;
  Sound d = new_like(r, 2 * n * bytes);
  d->channels = 2;
  uint8_t* o = sound_bytes(d);
  for (int64_t i = 0; i < n; ++i) {
    std::memcpy(o + (2 * i) * bytes, r->data + i * bytes, size_t(bytes));
    std::memcpy(o + (2 * i + 1) * bytes, r->data + i * bytes, size_t(bytes));
  }
  s = d;
}

void to_mono(Sound& s) {
  if (!pcm(s) || s->channels != 2) return;
  const SoundData* r = s.get();
  const int bits = r->bits;
  const int64_t n = r->size / (2 * (bits / 8));
  Sound d = new_like(r, n * (bits / 8));
  d->channels = 1;
  uint8_t* o = sound_bytes(d);
  for (int64_t i = 0; i < n; ++i) {
    const int32_t l = sample_at(r, 2 * i), rr = sample_at(r, 2 * i + 1);
    // The 16-bit average drops a half toward zero. The 8-bit one rounds it down at even frames and
    // up at odd ones, so the error does not always lean the same way: 100 and 101 give 100, then
    // 101.
    set_sample(o, bits, i, bits == 16 ? (l + rr) / 2 : (l + rr + int32_t(i & 1)) >> 1);
  }
  s = d;
}

void reverse(Sound& s) {
  if (!pcm(s)) return;
  const SoundData* r = s.get();
  const int bytes = r->bits == 16 ? 2 : 1;
  const int64_t n = r->size / bytes;
  Sound d = new_like(r, n * bytes);
  uint8_t* o = sound_bytes(d);
  // Whole samples are moved, so the two bytes of a 16-bit sample keep their order.
  for (int64_t i = 0; i < n; ++i) std::memcpy(o + i * bytes, r->data + (n - 1 - i) * bytes, size_t(bytes));
  s = d;
}

// Walks the output frames and reads the input at `x` times the frame number, mixing the two
// neighbouring frames. With x = 1.5, output frame 1 lies at 1.5, halfway between input frames 1
// and 2. The rate field is kept, so the pitch changes with the speed.
void change_speed(Sound& s, double x) {
  if (!pcm(s)) return;
  if (std::isnan(x)) return;
  if (x < 0) {
    reverse(s);
    x = -x;
  }
  if (x == 1) return;
  // A ratio of 0 becomes 0.00001 here, which keeps the division below finite.
  x = limited(x, 0.00001, 100000);
  const SoundData* r = s.get();
  const int64_t frame = frame_bytes(r);
  const double wanted = std::nearbyint(double(r->size) / x);
  // Tested as a double, because a very slow speed can give a length too large for the integer
  // steps that follow.
  if (wanted / double(frame) > double(kMaxSize)) out_of_memory_stop();
  const int64_t out_frames = int64_t(wanted) / frame;
  const int64_t in_frames = r->size / frame;
  Sound d = new_like(r, out_frames * frame);
  uint8_t* o = sound_bytes(d);
  const int channels = r->channels;
  const int bits = r->bits;
  for (int64_t i = 0; i < out_frames; ++i) {
    const double pos = x * double(i);
    int64_t k = int64_t(pos);
    double frac = pos - double(k);
    // Positions at or past the last frame hold that frame, as it has no successor to mix with.
    if (k >= in_frames - 1) {
      k = in_frames - 1;
      frac = 0;
    }
    const int64_t k2 = k + 1 < in_frames ? k + 1 : k;
    for (int c = 0; c < channels; ++c) {
      const int32_t a = sample_at(r, k * channels + c);
      const int32_t b = sample_at(r, k2 * channels + c);
      set_sample(o, bits, i * channels + c, int32_t(rounded(a + (b - a) * frac)));
    }
  }
  s = d;
}

void resample(Sound& s, double rate) {
  if (!pcm(s)) return;
  rate = limited(rate, 10, 1000000);
  if (rate == s->rate) return;
  change_speed(s, double(s->rate) / rate);
  // Set after the speed change, because `new_like` copies the old rate into the new record. From
  // 22050 to 44100 the ratio is 0.5: twice the frames at twice the rate last as long as before.
  s.make_unique()->rate = int32_t(rounded(rate));
}

// `b` is a holder of its own, so converting it leaves the caller's sound alone. If `b` cannot be
// decoded nothing is appended, though `a` may already have been decompressed.
void concatenate(Sound& a, Sound b) {
  if (!pcm(a) || !pcm(b)) return;
  if (a->bits == 8 && b->bits == 16) to_16bit(a);
  if (b->bits == 8 && a->bits == 16) to_16bit(b);
  if (a->channels == 1 && b->channels == 2) to_stereo(a);
  if (b->channels == 1 && a->channels == 2) to_stereo(b);
  if (a->rate != b->rate) {
    const int32_t top = std::max(a->rate, b->rate);
    // Sounds of different rates meet at a standard rate chosen by the higher one: 8000 and 11025
    // meet at 11025, 22050 and 48000 at 44100.
    const int32_t rate = top <= 11050 ? 11025 : top <= 22100 ? 22050 : 44100;
    resample(a, rate);
    resample(b, rate);
  }
  const SoundData* ra = a.get();
  const SoundData* rb = b.get();
  // An incomplete last frame of `a` is dropped, so that `b` starts on a frame boundary and its
  // channels and bytes stay aligned.
  const int64_t head = ra->size / frame_bytes(ra) * frame_bytes(ra);
  Sound d = new_like(ra, head + rb->size);
  uint8_t* o = sound_bytes(d);
  if (head > 0) std::memcpy(o, ra->data, size_t(head));
  if (rb->size > 0) std::memcpy(o + head, rb->data, size_t(rb->size));
  a = d;
}

Sound tone(double frequency, double seconds) {
  const double t = limited(seconds, 0, 3600);
  const double f = limited(std::fabs(frequency), 1, 11025);
  // At least one period is made even for a time of 0: at 1000 Hz that is 22 samples.
  const int64_t periods = std::max<int64_t>(1, rounded(t * f));
  const int64_t n = rounded(double(periods) / f * 22050);
  Sound d = new_sound(int32_t(2 * n));
  uint8_t* o = sound_bytes(d);
  for (int64_t j = 0; j < n; ++j) {
    // The phase runs down from `n`, so the wave ends one step from zero.
    put16(o + 2 * j, int32_t(rounded(32767 * std::sin(2 * std::numbers::pi * f * double(n - j) / 22050))));
  }
  return d;
}

double length_seconds(const SoundData* s) {
  const int64_t bytes = int64_t(s->size) - s->header_length;
  int64_t per_second = int64_t(s->rate) * (s->bits / 8) * s->channels;
  // Compressed records may carry 0 bits, which makes the product 0. Formats 80 to 95 then take the
  // bytes per second from offset 8 of their header; others count half a byte per sample, so 22050
  // Hz mono gives 11025.
  if (per_second == 0) {
    if (s->format >= 80 && s->format <= 95) {
      const uint8_t* h = s->data;
      per_second = s->header_length >= 12 ? int64_t(h[8] | (h[9] << 8) | (h[10] << 16) | (uint32_t(h[11]) << 24)) : 0;
    } else {
      per_second = int64_t(s->rate) * s->channels / 2;
    }
  }
  if (per_second <= 0) per_second = 1;
  return double(bytes) / double(per_second);
}

}  // namespace zk::sound
