// Loading and compiling a program of about one million items: a main body
// of assignments `x = add(x, k)` over a few globals, plus a function called
// from it, built field by field so that the assembler is not measured.
#include <benchmark/benchmark.h>

#include <vector>

#include "compiler/compiler.h"
#include "image/image_data.h"
#include "image/loader.h"

namespace {

using zk::image::Item;

Item item(int32_t code, uint32_t flags, int32_t ref_buffer = 0, int32_t ref_index = 0,
          int32_t data_buffer = -1, int32_t data_index = -1) {
  Item it{};
  it.flags = flags;
  it.ref_buffer = ref_buffer;
  it.ref_index = ref_index;
  it.data_buffer = data_buffer;
  it.data_index = data_index;
  it.icon = -1;
  it.name = -1;
  it.code = code;
  return it;
}

std::vector<uint8_t> million_item_image() {
  using namespace zk::image;
  ImageData d = ImageData::with_editor_defaults();
  constexpr int kGlobals = 16;
  d.global.push_back(item(kCodeFunction, kItemHasNext, 0, 0, kLocal, 0));
  for (int g = 0; g < kGlobals; ++g) {
    d.global.push_back(item(kCodeNumber, g + 1 < kGlobals ? kItemHasNext : 0, 0, 0, kReal, g));
    d.reals.push_back(g);
  }
  d.local.push_back(item(kCodeFunction, kItemHasChildren, 0, 0, kProgram, 0));
  d.local.push_back(item(53, kItemHasNext));
  d.local.push_back(item(54, 0));
  // Body: 250,000 statements of four items: assign, add, read, digit.
  constexpr int kStatements = 250000;
  d.program.push_back(item(kCodeFunction, kItemHasChildren));
  for (int s = 0; s < kStatements; ++s) {
    const int32_t var = 1 + s % kGlobals;
    d.program.push_back(item(kCodeNumber, kItemHasChildren | (s + 1 < kStatements ? kItemHasNext : 0),
                             kGlobal, var));
    d.program.push_back(item(39, kItemHasChildren));
    d.program.push_back(item(kCodeNumber, kItemHasNext, kGlobal, var));
    d.program.push_back(item(17 + s % 10, 0));
  }
  zk::image::TextBlock en;
  en.language_id = 9;
  d.text_blocks.push_back(en);
  return write_image(d);
}

void BM_LoadAndCompileMillionItems(benchmark::State& state) {
  const std::vector<uint8_t> image = million_item_image();
  for (auto _ : state) {
    zk::image::load_image(image);
    zk::compile_loaded_program();
    benchmark::DoNotOptimize(zk::interp::g.items.data());
  }
  state.counters["items"] = double(image.size() / 32);
  state.counters["exec_items"] = double(zk::interp::g.items.size());
}
BENCHMARK(BM_LoadAndCompileMillionItems)->Unit(benchmark::kMillisecond);

}  // namespace
