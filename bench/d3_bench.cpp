// 3D: frames of a scene of 1,000 textured cubes at 1024 x 768 through the
// OpenGL back-end (Mesa's software rasteriser when there is no GPU), and
// the cost of getting the image into the main window each frame. The
// frames-per-second counter is the number to watch; without an OpenGL
// context the benchmarks report an error instead of a figure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "d3/render.h"
#include "d3/scene.h"
#include "pictures/picture_codec.h"
#include "platform/headless_window.h"
#include "platform/window.h"

namespace {

using namespace zk;
using namespace zk::d3;

constexpr int kW = 1024, kH = 768;

bool open_scene(int objects) {
  reset();
  auto w = std::make_unique<platform::HeadlessWindow>();
  w->create(platform::Rect{0, 0, kW + 100, kH + 100}, "bench");
  w->set_client_size(kW, kH);
  w->show(platform::SizeKind::Restored);
  platform::set_main_window(std::move(w));
  set_view(0, 0, kW, kH);
  if (!running()) return false;
  Scene& s = scene();
  Background pic = new_background(64, 64);
  uint8_t* px = writable_pixels(pic);
  for (int i = 0; i < 64 * 64; ++i) px[i] = uint8_t(2 + (i / 64 + i % 64) % 200);
  pic->kind = kOpaque;
  s.new_light();
  s.settings.far_plane = 200;
  s.settings.projection_dirty = true;
  // A grid of cubes in front of the camera, all in view.
  const int side = int(std::ceil(std::sqrt(double(objects))));
  for (int k = 0; k < objects; ++k) {
    const int32_t c = s.make_cube();
    s.set_texture(c, 0, pic);
    s.set_position(c, 0, (k % side - side / 2) * 1.5);
    s.set_position(c, 1, (k / side - side / 2) * 1.5);
    s.set_position(c, 2, 60);
    s.set_angle(c, 1, k * 0.1);
  }
  return true;
}

void BM_ThousandTexturedObjects(benchmark::State& state) {
  const int type = int(state.range(0));
  request_renderer(type);
  if (!open_scene(1000)) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  Scene& s = scene();
  frame(false);  // textures uploaded and shaders made before timing
  double turn = 0;
  for (auto _ : state) {
    // Every frame moves the camera a little, so transforms and the view
    // are recomputed as in a running program.
    turn += 0.001;
    s.set_angle(kCamera, 1, turn);
    frame(false);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["drawn"] = last_frame_stats().drawn;
  state.SetLabel(render_state().backend->renderer_name());
  reset();
  platform::set_main_window(nullptr);
}
BENCHMARK(BM_ThousandTexturedObjects)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same scene with every cube casting a shadow onto a wall behind the
// cubes: the shadow volumes are made every frame (the camera turns) and
// counted in the stencil buffer.
void BM_ThousandObjectsCastingShadows(benchmark::State& state) {
  request_renderer(2);
  if (!open_scene(1000)) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  Scene& s = scene();
  for (size_t i = 2; i < s.table_size(); ++i)
    if (Object* o = s.get(int32_t(i)); o && o->kind == kMesh) o->shadow = 8;
  const int32_t wall = s.make_square();
  s.set_scale(wall, 0, 120);
  s.set_scale(wall, 1, 120);
  s.set_position(wall, 2, 66);
  frame(false);
  double turn = 0;
  for (auto _ : state) {
    turn += 0.001;
    s.set_angle(kCamera, 1, turn);
    frame(false);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["volumes"] = last_frame_stats().shadow_volumes;
  state.SetLabel(render_state().backend->renderer_name());
  reset();
  platform::set_main_window(nullptr);
}
BENCHMARK(BM_ThousandObjectsCastingShadows)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the image back from the back-end and copying it into the window.
void BM_ImageIntoWindow(benchmark::State& state) {
  request_renderer(0);
  if (!open_scene(1)) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  frame(false);
  RenderState& st = render_state();
  for (auto _ : state) {
    st.backend->read_image(st.image, st.image_w, st.image_h);
    show_image();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
  reset();
  platform::set_main_window(nullptr);
}
BENCHMARK(BM_ImageIntoWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
