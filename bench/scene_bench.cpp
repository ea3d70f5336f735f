// Composing and copying a whole 1920 x 1088 scene (60 x 34 tiles) with every
// tile dirty, as one repaint: the work of the worst tick. The budget is one
// tick, 1 / 18.2 s = 55 ms. Half the tiles are opaque, the other half have
// transparent and shadow pixels, so both drawing paths run. The copy to the
// window is also measured alone, and the repaint of a scene in which nothing
// changed, which a busy loop pays on every tick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "display/painting.h"
#include "interp/stores.h"
#include "pictures/picture_codec.h"
#include "platform/headless_window.h"

namespace {

using namespace zk;

// The pipeline's own cost: the window takes the pixels and drops them.
class DroppingWindow : public platform::HeadlessWindow {
 public:
  void present(const uint8_t*, int, int, int, const platform::Rgb*, int, int) override {}
  void present_rgb32(const uint8_t*, int, int, int, int, int) override {}
};

void set_up(int tiles_w, int tiles_h, int cw, int ch, bool dropping) {
  Map m = new_map(tiles_w, tiles_h);
  Picture opaque = new_picture();
  Picture holes = new_picture();
  uint8_t* a = writable_pixels(opaque);
  uint8_t* b = writable_pixels(holes);
  for (int i = 0; i < kPicturePixels; ++i) {
    a[i] = uint8_t(2 + i % 200);
    b[i] = i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : uint8_t(50 + i % 100);
  }
  for (int i = 0; i < tiles_w * tiles_h; ++i) m->cells[i].picture = i % 2 ? holes : opaque;
  if (stores().maps.length() == 0) stores().maps.push(m);
  else stores().maps.set(0, m);
  std::unique_ptr<platform::HeadlessWindow> w =
      dropping ? std::make_unique<DroppingWindow>() : std::make_unique<platform::HeadlessWindow>();
  w->create(platform::Rect{0, 0, 100, 100}, "bench");
  w->set_client_size(cw, ch);
  w->show(platform::SizeKind::Restored);
  platform::set_main_window(std::move(w));
  display::paint_environment() = display::PaintEnvironment{};
  display::set_up_scene();
  display::layout();
}

void repaint_all(benchmark::State& state) {
  for (auto _ : state) {
    display::mark_all_dirty();
    display::repaint_scene();
    benchmark::DoNotOptimize(display::scene().composite.data());
  }
  platform::set_main_window(nullptr);
}

void BM_RepaintAllDirtyZoom1(benchmark::State& state) {
  set_up(60, 34, 1924, 1092, true);
  repaint_all(state);
}
BENCHMARK(BM_RepaintAllDirtyZoom1)->Unit(benchmark::kMillisecond);

// A scene twice as large shown at half size: the 2 x 2 average.
void BM_RepaintAllDirtyHalf(benchmark::State& state) {
  set_up(120, 68, 1920, 1088, true);
  repaint_all(state);
}
BENCHMARK(BM_RepaintAllDirtyHalf)->Unit(benchmark::kMillisecond);

// A 960 x 544 scene at zoom 2: nearest pixels through the maps.
void BM_RepaintAllDirtyZoom2(benchmark::State& state) {
  set_up(30, 17, 1920, 1088, true);
  repaint_all(state);
}
BENCHMARK(BM_RepaintAllDirtyZoom2)->Unit(benchmark::kMillisecond);

// The copy of the whole scene alone, without composing.
void copy_all(benchmark::State& state) {
  display::repaint_scene();
  for (auto _ : state) {
    display::changed_whole();
    display::copy_to_window();
    benchmark::DoNotOptimize(display::layout_state().buffer.data());
  }
  platform::set_main_window(nullptr);
}

void BM_CopyZoom1(benchmark::State& state) {
  set_up(60, 34, 1924, 1092, true);
  copy_all(state);
}
BENCHMARK(BM_CopyZoom1)->Unit(benchmark::kMillisecond);

void BM_CopyHalf(benchmark::State& state) {
  set_up(120, 68, 1920, 1088, true);
  copy_all(state);
}
BENCHMARK(BM_CopyHalf)->Unit(benchmark::kMillisecond);

void BM_CopyZoom2(benchmark::State& state) {
  set_up(30, 17, 1920, 1088, true);
  copy_all(state);
}
BENCHMARK(BM_CopyZoom2)->Unit(benchmark::kMillisecond);

// Nothing dirty, nothing changed: the repaint of a busy loop's tick.
void BM_RepaintUnchanged(benchmark::State& state) {
  set_up(60, 34, 1924, 1092, true);
  display::repaint_scene();
  for (auto _ : state) display::repaint_scene();
  platform::set_main_window(nullptr);
}
BENCHMARK(BM_RepaintUnchanged);

// With the headless window's own copy into its framebuffer included.
void BM_RepaintAllDirtyZoom1Headless(benchmark::State& state) {
  set_up(60, 34, 1924, 1092, false);
  repaint_all(state);
}
BENCHMARK(BM_RepaintAllDirtyZoom1Headless)->Unit(benchmark::kMillisecond);

}  // namespace
