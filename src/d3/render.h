// Drawing the scene: the 3D state (the running back-end, the viewport, the
// capability values, projection and frustum), starting and stopping a
// back-end, and one frame: transforms, clear, fog and ambient light, the
// tree walk with level of detail and frustum culling, render groups with
// distance sorting, and the image given to the main window's viewport.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "d3/scene.h"
#include "platform/render3d.h"

namespace zk::d3 {

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

struct RenderState {
  std::unique_ptr<platform::Render3d> backend;
  int type = 0, kind = 0;                    // running (0: off)
  int requested_type = 0, requested_kind = 0;
  // The viewport the program asked for (before limiting to the window).
  int want_x = -100, want_y = -100, want_w = 0, want_h = 0;
  Viewport viewport;
  platform::RenderCaps caps;
  int vertex_limit = 1024;
  int lights_in_use = 1;
  bool low_texture_memory = false;
  int64_t texture_memory = 0;
  float projection[16] = {};
  float frustum[6][4] = {};
  // Seconds between the last two frames (0 until two frames were timed
  // since the timing started), and the frames timed since then: the
  // frame-rate adaptation counter. The timing starts again when a back-end
  // starts and when the window moves.
  double frame_time = 0;
  int64_t last_frame_ns = -1;
  int32_t adapt = 0;
  // The last image, as presented to the window.
  std::vector<uint8_t> image;
  int image_w = 0, image_h = 0;
  bool image_shown = false;
  // The window's full-screen state at the last display change.
  bool seen_full_screen = false;
};

RenderState& render_state();
bool running();

// The projection of the settings for a back-end type and viewport.
void build_projection(const Settings& s, int type, int width, int height, float out[16]);

// The viewport request (d3_view): a positive size starts 3D or resizes the
// running back-end; an empty one stops it.
void set_view(int x, int y, int width, int height);
// Starts (or restarts) 3D for the current request; false when nothing starts.
bool start();
void stop();
// The requested back-end type or device kind changed.
void request_renderer(int type);
void request_device(int kind);

// One frame: draws the scene and, when `show`, gives the image to the
// main window.
void frame(bool show);
// Gives the last image to the window again (after the window was painted).
void show_image();

// The main window changed size: the viewport is limited again (and the
// back-end resized). It moved: the frame timing starts again. The display
// settings changed: the back-end is restarted.
// Entering or leaving full screen counts as a display change too: the
// view then starts again for its request (over the new client area),
// also when it was stopped for the mode switch; `running()` tells whether
// it runs in the new mode. Other display changes restart a running view
// while the window is not full screen.
void window_resized();
void window_moved();
void display_changed();
// Starts the view again for the program's request (if any) in the
// current display mode; whether it runs.
bool restart_view();
// The application became active again: while full screen the textures
// are uploaded to the device again.
void window_activated(bool active);

// Frame timing: the clock reading of a finished frame (nanoseconds; the
// virtual clock's ticks under --virtual-time) gives the frame time and
// counts the frame; a reading before the last one counts as a frame of
// kFailedFrameTime. Adaptation (movement by x × frame time) uses at most
// kMostAdaptedFrameTime, so a long pause does not throw objects far.
inline constexpr double kFailedFrameTime = 0.25;
inline constexpr double kMostAdaptedFrameTime = 1.25;
void restart_frame_timing();
void time_frame(int64_t now_ns);
double adapted_frame_time();

// Subsystem entries.
void open();  // the painting of the scene leaves the viewport to the 3D image
void render_entry();
void teardown();
void reset();

// Frame statistics of the last frame (tests and benchmarks).
struct FrameStats {
  int drawn = 0;        // objects drawn
  int culled = 0;       // subtrees skipped by the frustum test
  int far_skipped = 0;  // subtrees skipped by level of detail
  int shadow_volumes = 0;
  std::vector<int32_t> order;  // objects in drawing order
};
const FrameStats& last_frame_stats();

}  // namespace zk::d3
