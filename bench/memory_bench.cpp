// Costs of the memory manager against the C library's allocator on the
// patterns the runtime produces: alternating allocate/free of one block (the
// spare page keeps it free of system calls), a pool of mixed small sizes,
// and growing a block by reallocation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "frame/memory.h"

namespace {

void BM_AllocateFreeOne(benchmark::State& state) {
  zk::mem::initialise();
  auto size = static_cast<std::ptrdiff_t>(state.range(0));
  for (auto _ : state) {
    void* p = zk::mem::allocate(size);
    benchmark::DoNotOptimize(p);
    zk::mem::free(p);
  }
}
BENCHMARK(BM_AllocateFreeOne)->Arg(16)->Arg(100)->Arg(4096)->Arg(10000);

void BM_MallocFreeOne(benchmark::State& state) {
  auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocFreeOne)->Arg(16)->Arg(100)->Arg(4096)->Arg(10000);

std::vector<std::size_t> mixed_sizes() {
  std::mt19937 rng(7);
  std::vector<std::size_t> sizes(4096);
  for (auto& s : sizes) s = 1 + rng() % (rng() % 8 == 0 ? 4096 : 200);
  return sizes;
}

void BM_MixedPool(benchmark::State& state) {
  zk::mem::initialise();
  auto sizes = mixed_sizes();
  std::vector<void*> pool(sizes.size(), nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    std::size_t slot = (i * 2654435761u) % pool.size();
    zk::mem::free(pool[slot]);
    pool[slot] = zk::mem::allocate(static_cast<std::ptrdiff_t>(sizes[i % sizes.size()]));
    ++i;
  }
  for (void* p : pool) zk::mem::free(p);
}
BENCHMARK(BM_MixedPool);

void BM_MixedPoolMalloc(benchmark::State& state) {
  auto sizes = mixed_sizes();
  std::vector<void*> pool(sizes.size(), nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    std::size_t slot = (i * 2654435761u) % pool.size();
    std::free(pool[slot]);
    pool[slot] = std::malloc(sizes[i % sizes.size()]);
    ++i;
  }
  for (void* p : pool) std::free(p);
}
BENCHMARK(BM_MixedPoolMalloc);

void BM_GrowByReallocate(benchmark::State& state) {
  zk::mem::initialise();
  for (auto _ : state) {
    void* p = nullptr;
    for (std::ptrdiff_t n = 1; n <= 20000; n += 37) p = zk::mem::reallocate(p, n);
    zk::mem::free(p);
  }
}
BENCHMARK(BM_GrowByReallocate);

}  // namespace
