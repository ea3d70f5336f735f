// Moving sprites on a 1920 x 1088 scene (60 x 34 tiles), one tick each
// round: the sprites' step (positions, phases, the tiles they leave and
// enter marked dirty), then the repaint: composing the dirty tiles with the
// sprites over them and copying the changed rectangle to the window. The
// goal for 1,000 sprites is 5 % of a tick (1 / 18.2 s), 2.75 ms, on one
// core. Every sprite walks between random cells with 8 steps a cell and 4
// phases in 8 directions; its 32 x 32 phase images have transparent
// corners, half the tiles transparent and shadow pixels, so every drawing
// path runs. The sprite count is the argument, to show how the cost grows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "display/painting.h"
#include "interp/stores.h"
#include "pictures/picture_codec.h"
#include "pictures/sprites.h"
#include "platform/headless_window.h"

namespace {

using namespace zk;

constexpr int kTilesW = 60, kTilesH = 34;

// The pipeline's own cost: the window takes the pixels and drops them.
class DroppingWindow : public platform::HeadlessWindow {
 public:
  void present(const uint8_t*, int, int, int, const platform::Rgb*, int, int) override {}
  void present_rgb32(const uint8_t*, int, int, int, int, int) override {}
};

SpriteImages walker_images() {
  SpriteImages set = new_sprite_images(4, 8);
  for (int k = 0; k < 32; ++k) {
    Background b = new_background(32, 32);
    uint8_t* px = writable_pixels(b);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const int dx = x - 16, dy = y - 16;
        px[y * 32 + x] = dx * dx + dy * dy > 225 ? 0 : (x + y) % 9 == 0 ? 1 : uint8_t(2 + (k * 7 + x) % 200);
      }
    set->images[size_t(k)] = b;
  }
  return set;
}

std::mt19937 g_random(7);

void new_target(int i) {
  std::uniform_int_distribution<int> cx(0, kTilesW - 2), cy(0, kTilesH - 2);
  sprites::move_to(i, cx(g_random), cy(g_random));
}

void set_up(int count) {
  Map m = new_map(kTilesW, kTilesH);
  Picture opaque = new_picture();
  Picture holes = new_picture();
  uint8_t* a = writable_pixels(opaque);
  uint8_t* b = writable_pixels(holes);
  for (int i = 0; i < kPicturePixels; ++i) {
    a[i] = uint8_t(2 + i % 200);
    b[i] = i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : uint8_t(50 + i % 100);
  }
  for (int i = 0; i < kTilesW * kTilesH; ++i) m->cells[i].picture = i % 2 ? holes : opaque;
  if (stores().maps.length() == 0) stores().maps.push(m);
  else stores().maps.set(0, m);
  auto w = std::make_unique<DroppingWindow>();
  w->create(platform::Rect{0, 0, 100, 100}, "bench");
  w->set_client_size(1924, 1092);
  w->show(platform::SizeKind::Restored);
  platform::set_main_window(std::move(w));
  display::paint_environment() = display::PaintEnvironment{};
  display::set_up_scene();
  display::layout();

  sprites::open();
  auto& store = stores().sprites;
  store.pop(store.length());
  sprites::reset();
  const SpriteImages set = walker_images();
  std::uniform_real_distribution<double> x(0, kTilesW - 1), y(0, kTilesH - 1);
  for (int i = 0; i < count; ++i) {
    store.push(SpriteRecord{});
    sprites::set_images(i, set);
    sprites::move_to(i, x(g_random), y(g_random));
    sprites::set_visible(i, true);
    new_target(i);
  }
  display::repaint_scene();
}

void BM_MovingSpritesTick(benchmark::State& state) {
  const int count = int(state.range(0));
  set_up(count);
  for (auto _ : state) {
    sprites::tick();
    display::repaint_scene();
    state.PauseTiming();
    for (int i = 0; i < count; ++i)
      if (sprites::record(i)->steps_left < 0) new_target(i);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(display::scene().composite.data());
  state.counters["sprites"] = count;
  platform::set_main_window(nullptr);
}
BENCHMARK(BM_MovingSpritesTick)->Arg(0)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)
    ->Unit(benchmark::kMillisecond);

// The sprites' step alone, without painting.
void BM_MovingSpritesStepOnly(benchmark::State& state) {
  const int count = int(state.range(0));
  set_up(count);
  for (auto _ : state) {
    sprites::tick();
    state.PauseTiming();
    display::repaint_scene();
    for (int i = 0; i < count; ++i)
      if (sprites::record(i)->steps_left < 0) new_target(i);
    state.ResumeTiming();
  }
  platform::set_main_window(nullptr);
}
BENCHMARK(BM_MovingSpritesStepOnly)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
