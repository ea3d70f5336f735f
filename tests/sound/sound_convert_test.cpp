/*
 * Runs sound conversions on tiny sounds whose results can be worked out by hand. Inputs are built
 * from sample lists, converted through a reference to the handle, and read back as numbers, so
 * that sample values and format fields can be compared separately. The tables pin down rounding,
 * clamping and the treatment of frames, while the pointer checks settle when a conversion must
 * give its handle a new sound and when it must keep the old one.
 */
#include "sound/sound_convert.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sound_test_util.h"

namespace zk {
namespace {

using test::pcm_sound;
using test::samples_of;
using V = std::vector<int32_t>;

struct Shape {
  int bits, channels, rate;
};
Shape shape_of(const Sound& s) { return {s->bits, s->channels, s->rate}; }
// EXPECT_EQ finds this and the stream operator by argument-dependent lookup, so both belong in
// Shape's own namespace.
bool operator==(const Shape& a, const Shape& b) {
  return a.bits == b.bits && a.channels == b.channels && a.rate == b.rate;
}
std::ostream& operator<<(std::ostream& o, const Shape& s) {
  return o << s.bits << " bits, " << s.channels << " channels, " << s.rate << " Hz";
}

TEST(SoundConvert, FormatConversions) {
  struct Case {
    const char* what;
    void (*convert)(Sound&);
    Sound in;
    // To 8 bits, samples round to the nearest step of 256, halves up: -128 is 127.5 and gives 128,
    // -129 gives 127, and 32767 would reach 256 but is clamped to 255. For mono, the sum 32767 +
    // 32767 needs more than 16 bits. Three 8-bit pairs averaging 1.5 give 1, 2, 1.
    V want;
    Shape want_shape;
  } cases[] = {
      {"16 to 8 bits", sound::to_8bit, pcm_sound(16, 1, 22050, {32767, 0, -32768, 255, -129, -128, 127}),
       {255, 128, 0, 129, 127, 128, 128}, {8, 1, 22050}},
      {"8 to 8 bits", sound::to_8bit, pcm_sound(8, 2, 11025, {1, 2}), {1, 2}, {8, 2, 11025}},
      {"8 to 16 bits", sound::to_16bit, pcm_sound(8, 2, 44100, {0, 128, 255, 1}), {-32768, 0, 32512, -32512},
       {16, 2, 44100}},
      {"mono to stereo", sound::to_stereo, pcm_sound(8, 1, 22050, {1, 2, 3}), {1, 1, 2, 2, 3, 3}, {8, 2, 22050}},
      {"16-bit stereo to mono truncates towards zero", sound::to_mono,
       pcm_sound(16, 2, 22050, {3, -4, -3, -4, 32767, 32767, -32768, -32767}), {0, -3, 32767, -32767},
       {16, 1, 22050}},
      {"8-bit stereo to mono alternates its rounding", sound::to_mono,
       pcm_sound(8, 2, 22050, {1, 2, 1, 2, 1, 2, 255, 255}), {1, 2, 1, 255}, {8, 1, 22050}},
      {"reverse swaps a stereo sound's channels", sound::reverse, pcm_sound(16, 2, 22050, {1, 2, 3, 4}),
       {4, 3, 2, 1}, {16, 2, 22050}},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    Sound s = k.in;
    k.convert(s);
    EXPECT_EQ(samples_of(s), k.want);
    EXPECT_EQ(shape_of(s), k.want_shape);
  }
}

TEST(SoundConvert, ConversionsLeaveTheirInputAlone) {
  Sound in = pcm_sound(16, 2, 22050, {1, 2, 3, 4});
  Sound s = in;
  sound::to_mono(s);
  // If both handles still led to one block, halving the channels through s would change what in
  // reads.
  EXPECT_NE(s.get(), in.get());
  EXPECT_EQ(samples_of(in), (V{1, 2, 3, 4}));
  EXPECT_EQ(in->channels, 2);
}

TEST(SoundConvert, SpeedChanges) {
  struct Case {
    const char* what;
    Sound in;
    // Output frame i is read at position i * ratio, blending two neighbours when that is
    // fractional. Ratio 1.5 over three stereo frames gives two, at 0 and 1.5, the second halfway
    // between 3, 4 and 5, 6. A negative ratio counts from the end: -2 over 1, 2, 3, 4 gives 4, 2.
    double ratio;
    V want;
  } cases[] = {
      {"ratio 2 takes every second frame", pcm_sound(16, 1, 22050, {0, 10, 20, 30, 40, 50}), 2, {0, 20, 40}},
      {"ratio 0.5 interpolates, the last frame past the end", pcm_sound(16, 1, 22050, {0, 10, 20, 30}), 0.5,
       {0, 5, 10, 15, 20, 25, 30, 30}},
      {"halves round to even", pcm_sound(8, 1, 22050, {0, 1, 2, 3}), 0.5, {0, 0, 1, 2, 2, 2, 3, 3}},
      {"stereo channels apart", pcm_sound(16, 2, 22050, {0, 100, 10, -100}), 0.5, {0, 100, 5, 0, 10, -100, 10, -100}},
      {"ratio -1 reverses at the same length", pcm_sound(16, 1, 22050, {1, 2, 3}), -1, {3, 2, 1}},
      {"ratio -2 reverses and halves", pcm_sound(16, 1, 22050, {1, 2, 3, 4}), -2, {4, 2}},
      {"length rounded down to whole frames", pcm_sound(16, 2, 22050, {1, 2, 3, 4, 5, 6}), 1.5, {1, 2, 4, 5}},
      {"ratio 1 changes nothing", pcm_sound(8, 1, 22050, {1, 2, 3}), 1, {1, 2, 3}},
      {"huge ratios are limited", pcm_sound(16, 1, 22050, {7, 8}), 1e300, {}},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    Sound s = k.in;
    sound::change_speed(s, k.ratio);
    EXPECT_EQ(samples_of(s), k.want);
    EXPECT_EQ(shape_of(s), shape_of(k.in));
  }
}

TEST(SoundConvert, ResamplingChangesLengthAndRate) {
  Sound s = pcm_sound(16, 1, 11025, {0, 100});
  sound::resample(s, 22050);
  EXPECT_EQ(samples_of(s), (V{0, 50, 100, 100}));
  EXPECT_EQ(s->rate, 22050);
  Sound same = pcm_sound(16, 1, 22050, {0, 100});
  const SoundData* before = same.get();
  sound::resample(same, 22050);
  // At the wanted rate already, the handle keeps the very same data block.
  EXPECT_EQ(same.get(), before);
}

TEST(SoundConvert, ConcatenationBringsBothToTheRicherFormat) {
  // 11025 Hz mono 8-bit + 44100 Hz stereo 16-bit: the first becomes 16-bit
  // [0, 32512], stereo, then four times as long by interpolation.
  Sound a = pcm_sound(8, 1, 11025, {128, 255});
  const Sound b = pcm_sound(16, 2, 44100, {1, -1});
  sound::concatenate(a, b);
  EXPECT_EQ(shape_of(a), (Shape{16, 2, 44100}));
  // The step is 32512 / 4 = 8128. From the fifth frame on there is no later frame to blend with,
  // so 32512 is held to the eighth.
  EXPECT_EQ(samples_of(a), (V{0, 0, 8128, 8128, 16256, 16256, 24384, 24384, 32512, 32512, 32512, 32512, 32512,
                              32512, 32512, 32512, 1, -1}));
  // Rates snap to the next of 11025, 22050 and 44100 above the larger one.
  struct Case {
    // The limits lie slightly above the standard rates: 11050 still counts as 11025 and 22100 as
    // 22050, but one hertz more moves up a step.
    int ra, rb, want;
  } cases[] = {{8000, 11050, 11025}, {11051, 8000, 22050}, {22100, 11025, 22050}, {22101, 22050, 44100}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ra);
    Sound x = pcm_sound(8, 1, k.ra, {1, 2});
    sound::concatenate(x, pcm_sound(8, 1, k.rb, {3}));
    EXPECT_EQ(x->rate, k.want);
  }
  // A first sound cut inside a frame loses the partial frame.
  Sound odd = pcm_sound(8, 2, 22050, {1, 2, 3});
  sound::concatenate(odd, pcm_sound(8, 2, 22050, {4, 5}));
  EXPECT_EQ(samples_of(odd), (V{1, 2, 4, 5}));
}

TEST(SoundConvert, Tones) {
  struct Case {
    double f, t;
    // The length covers whole periods, at least one, so t = 0 still gives a tone: at 441 Hz, 220
    // periods of 50 samples make 11000.
    int32_t samples;
    double f_used;
  } cases[] = {
      {1000, 0, 22, 1000},      // one whole period: round(22.05)
      {441, 1, 22050, 441},     // 441 periods of 50 samples
      {-441, 0.5, 11000, 441},  // round(220.5) = 220 periods
      {0, 1, 22050, 1},         // 1 Hz at least
      {50000, 0, 2, 11025},     // 11025 Hz at most
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.f);
    const Sound s = sound::tone(k.f, k.t);
    EXPECT_EQ(shape_of(s), (Shape{16, 1, 22050}));
    ASSERT_EQ(s->size, 2 * k.samples);
    const V got = samples_of(s);
    // The sine counts down from the end, so the last sample is one step in.
    for (int32_t j : {0, 1, k.samples / 3, k.samples - 1}) {
      const double want = 32767 * std::sin(2 * M_PI * k.f_used * (k.samples - j) / 22050.0);
      EXPECT_NEAR(got[size_t(j)], want, 1.0) << j;
    }
  }
}

TEST(SoundConvert, LengthInSeconds) {
  auto with_header = [](int32_t format, uint32_t bytes_per_second, int32_t size) {
    Sound s = new_sound(size);
    std::memset(sound_bytes(s), 0, size_t(size));
    s->format = format;
    s->header_length = 30;
    s->bits = 0;
    s->channels = 2;
    s->rate = 22050;
    uint8_t* d = sound_bytes(s);
    // Bytes 8 to 11 hold the rate of the data in little-endian order.
    for (int i = 0; i < 4; ++i) d[8 + i] = uint8_t(bytes_per_second >> (8 * i));
    return s;
  };
  struct Case {
    const char* what;
    Sound s;
    double want;
  } cases[] = {
      {"16-bit stereo", pcm_sound(16, 2, 22050, V(22050, 0)), 0.5},
      {"8-bit mono", pcm_sound(8, 1, 11025, V(11025, 0)), 1.0},
      {"MPEG: the header's bytes per second", with_header(85, 16000, 30 + 32000), 2.0},
      {"another codec: rate x channels / 2", with_header(2, 99, 30 + 22050), 1.0},
      {"MPEG with 0 bytes per second", with_header(80, 0, 30 + 5), 5.0},
  };
  // Header bytes are not counted: (32030 - 30) / 16000 = 2 seconds. A stored 0 divides as 1, so 5
  // bytes last 5 seconds, while format 2 ignores the stored 99.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_DOUBLE_EQ(sound::length_seconds(k.s.get()), k.want);
  }
}

}  // namespace
}  // namespace zk
