// CD audio from a disc image: one iteration is one mixer block (4096
// frames at 22050 Hz, 0.186 s) taken from the player, which reads the
// image's sectors and halves their rate. The counter output_s_per_s is
// seconds of disc sound made per second, so its inverse is the fraction of
// real time that playing a disc takes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cd_player.h"

namespace {

using namespace zk;

void BM_CdStream(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zk_cd_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    // 60 s of noise-like samples in one track.
    std::ofstream bin(dir / "disc.bin", std::ios::binary);
    std::vector<char> sector(platform::kCdSectorBytes);
    uint32_t seed = 1;
    for (int s = 0; s < 60 * platform::kCdSectorsPerSecond; ++s) {
      for (char& c : sector) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
      bin.write(sector.data(), std::streamsize(sector.size()));
    }
    std::ofstream(dir / "disc.cue") << "FILE disc.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  }
  platform::CdPlayer player;
  player.use_drive(platform::open_image_drive((dir / "disc.cue").string()));
  player.mode();  // reads the disc
  std::vector<int16_t> block(4096 * 2);
  for (auto _ : state) {
    if (!player.streaming() && !player.play_track(1, 0)) {
      state.SkipWithError("the image does not play");
      break;
    }
    std::fill(block.begin(), block.end(), int16_t(0));
    player.mix(block.data(), 4096);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["output_s_per_s"] =
      benchmark::Counter(double(state.iterations()) * 4096 / 22050, benchmark::Counter::kIsRate);
  fs::remove_all(dir);
}
BENCHMARK(BM_CdStream);

}  // namespace
