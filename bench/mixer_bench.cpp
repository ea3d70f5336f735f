// The sound mixer with all 1024 slots playing: sounds of 8 and 16 bits,
// mono and stereo, at 11025, 22050 and 44100 Hz, at speeds from 0.5 to 2,
// with volume and balance, looping so that every slot stays in use. One
// iteration is one tick that refills all three blocks (12288 frames, 0.557
// s of output); the counter output_s_per_s is seconds of output mixed per
// second, so its inverse is the fraction of real time that mixing takes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "audio_sink.h"
#include "frame/memory.h"
#include "sound/mixer.h"

namespace {

using namespace zk;

using bench::make_sink;

Sound make_sound(int bits, int channels, int rate, int seconds_tenths, uint32_t seed) {
  const int32_t frames = rate * seconds_tenths / 10;
  const int32_t bytes = frames * channels * (bits / 8);
  Sound s = new_sound(bytes);
  s->bits = int16_t(bits);
  s->channels = int16_t(channels);
  s->rate = rate;
  uint8_t* d = sound_bytes(s);
  for (int32_t i = 0; i < bytes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    d[i] = uint8_t(seed >> 24);
  }
  return s;
}

void BM_Mix1024Slots(benchmark::State& state) {
  static const bool ready = mem::initialise();
  (void)ready;
  sound::reset();
  sound::set_audio_out_factory(make_sink);
  const int bits[] = {8, 16};
  const int channels[] = {1, 2};
  const int rates[] = {11025, 22050, 44100};
  const double speeds[] = {0.5, 0.75, 1, 1.25, 2};
  std::vector<Sound> sounds;
  for (int i = 0; i < sound::kSlots; ++i) {
    Sound s = make_sound(bits[i % 2], channels[(i / 2) % 2], rates[(i / 4) % 3], 3 + i % 7, uint32_t(i));
    sound::state().channel = i;  // every instance its own
    sound::play(s, 0.02 + 0.001 * (i % 50), -1 + (i % 21) / 10.0, speeds[i % 5], 0, true);
    sounds.push_back(s);
  }
  if (sound::state().active != sound::kSlots) state.SkipWithError("not every slot is in use");
  for (auto _ : state) {
    sound::tick();
    benchmark::DoNotOptimize(sound::state().blocks[2].frames[0]);
  }
  if (sound::state().active != sound::kSlots) state.SkipWithError("slots ended during the run");
  state.counters["output_s_per_s"] =
      benchmark::Counter(double(sound::kBlocks * sound::kBlockFrames) / 22050, benchmark::Counter::kIsIterationInvariantRate);
  sound::reset();
  sound::set_audio_out_factory(nullptr);
}
BENCHMARK(BM_Mix1024Slots)->Unit(benchmark::kMillisecond);

}  // namespace
