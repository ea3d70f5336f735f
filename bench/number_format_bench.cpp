// Throughput of number texts: formatting random doubles of all magnitudes
// and reading the texts back, against the C library's "%.15g" and strtod as
// a yardstick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/fpu.h"
#include "values/number_text.h"

namespace {

// The fixed seed gives every benchmark the same 4096 values for a given range, so the figures of
// the two libraries compare like with like. The callers index with `& 4095`, which relies on this
// exact count.
std::vector<double> sample_values(bool small_range) {
  std::mt19937_64 rng(42);
  std::vector<double> v;
  std::uniform_real_distribution<double> plain(-100000.0, 100000.0);
  while (v.size() < 4096) {
    if (small_range) {
      v.push_back(plain(rng));
    } else {
      // Random bits taken as a double spread the exponents evenly over the whole range, tiny and
      // huge alike. About 1 pattern in 2048 has the exponent of an infinity or NaN and is drawn
      // again.
      uint64_t bits = rng();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (std::isfinite(d)) v.push_back(d);
    }
  }
  return v;
}

std::vector<std::string> sample_texts(bool small_range) {
  std::vector<std::string> t;
  for (double d : sample_values(small_range)) t.push_back(zk::format_number_bytes(d, ','));
  return t;
}

void BM_FormatNumber(benchmark::State& state) {
  zk::platform::RuntimeFpuScope fpu;
  auto values = sample_values(state.range(0) != 0);
  char buf[zk::kNumberTextMax];
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division: after 4095 comes 4096 & 4095 = 0.
    benchmark::DoNotOptimize(zk::format_number_chars(values[i++ & 4095], ',', buf));
    // Makes the compiler treat `buf` as read, so the stores of the digits are not dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumber)->Arg(0)->Arg(1)->ArgName("plain_range");

void BM_Printf15g(benchmark::State& state) {
  auto values = sample_values(state.range(0) != 0);
  // The longest result takes 23 bytes: sign, 15 digits, point, an exponent such as e-308 and the
  // final zero.
  char buf[64];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.15g", values[i++ & 4095]));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Printf15g)->Arg(0)->Arg(1)->ArgName("plain_range");

void BM_ParseNumber(benchmark::State& state) {
  zk::platform::RuntimeFpuScope fpu;
  auto texts = sample_texts(state.range(0) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zk::parse_number(texts[i++ & 4095].c_str()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseNumber)->Arg(0)->Arg(1)->ArgName("plain_range");

void BM_Strtod(benchmark::State& state) {
  auto texts = sample_texts(state.range(0) != 0);
  // In the "C" locale strtod stops at a comma and would read 12,5 as 12; the replacement is done
  // before timing starts.
  for (auto& t : texts) {
    for (char& c : t) {
      if (c == ',') c = '.';
    }
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtod(texts[i++ & 4095].c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Strtod)->Arg(0)->Arg(1)->ArgName("plain_range");

}  // namespace
