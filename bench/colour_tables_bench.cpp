// The colour cube is computed at start-up, so its cost is start-up time.
#include <benchmark/benchmark.h>

#include <memory>

#include "frame/colour_tables.h"

namespace {

void BM_ComputeColourCube(benchmark::State& state) {
  const auto& palette = zk::colour_tables().palette;
  auto cube = std::make_unique<std::array<uint8_t, zk::kCubeSize>>();
  for (auto _ : state) {
    zk::compute_colour_cube(palette, *cube);
    benchmark::DoNotOptimize(cube->data());
  }
}
BENCHMARK(BM_ComputeColourCube)->Unit(benchmark::kMillisecond);

}  // namespace
