// Music rendered by the synthesizer into the sound output: a dense piece
// (16 channels, each with its own instrument, a four-note chord on every
// channel every eighth note at 120 beats a minute) played in a loop. One
// iteration is one tick that refills all three blocks (12288 frames, 0.557
// s of output); the counter output_s_per_s is seconds of music rendered
// and mixed per second, so its inverse is the fraction of real time that
// the music takes. Skipped when no synthesizer or SoundFont is installed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "audio_sink.h"
#include "frame/memory.h"
#include "frame/subsystems.h"
#include "sound/mixer.h"
#include "sound/music_synth.h"

namespace {

using namespace zk;

using bench::make_sink;

std::vector<uint8_t> dense_piece(int eighths) {
  std::vector<uint8_t> ev;
  for (uint8_t c = 0; c < 16; ++c) ev.insert(ev.end(), {0, uint8_t(0xC0 | c), uint8_t(c * 8)});
  for (int e = 0; e < eighths; ++e) {
    for (uint8_t c = 0; c < 16; ++c)
      for (uint8_t k = 0; k < 4; ++k) ev.insert(ev.end(), {0, uint8_t(0x90 | c), uint8_t(36 + c * 3 + k * 4 + e % 5), 90});
    // 48 ticks later every note ends.
    bool first = true;
    for (uint8_t c = 0; c < 16; ++c)
      for (uint8_t k = 0; k < 4; ++k) {
        ev.insert(ev.end(), {uint8_t(first ? 48 : 0), uint8_t(0x80 | c), uint8_t(36 + c * 3 + k * 4 + e % 5), 0});
        first = false;
      }
  }
  ev.insert(ev.end(), {0, 0xFF, 0x2F, 0});
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const uint32_t n = uint32_t(ev.size());
  f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  f.insert(f.end(), ev.begin(), ev.end());
  return f;
}

void BM_DenseMusicLooped(benchmark::State& state) {
  static const bool ready = mem::initialise();
  (void)ready;
  reset_runtime();
  sound::set_audio_out_factory(make_sink);
  music::open();
  const std::vector<uint8_t> bytes = dense_piece(64);  // 16 s
  music::play(new_music(bytes.data(), int32_t(bytes.size())), true);
  if (!music::state().open || music::state().paused) state.SkipWithError("no synthesizer or SoundFont");
  for (auto _ : state) {
    sound::tick();
    music::tick();
    benchmark::DoNotOptimize(sound::state().blocks[2].frames[0]);
  }
  state.counters["output_s_per_s"] = benchmark::Counter(double(sound::kBlocks * sound::kBlockFrames) / 22050,
                                                        benchmark::Counter::kIsIterationInvariantRate);
  reset_runtime();
  sound::set_audio_out_factory(nullptr);
}
BENCHMARK(BM_DenseMusicLooped)->Unit(benchmark::kMillisecond);

}  // namespace
