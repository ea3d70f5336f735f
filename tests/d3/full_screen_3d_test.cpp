// The 3D view across full screen, through the display's own entering and
// leaving: the view starts again over the mode's client area, and over the
// window's again afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "d3/render.h"
#include "d3/scene.h"
#include "display/display.h"
#include "display/full_screen.h"
#include "display/main_window.h"
#include "display/scene.h"
#include "interp/stores.h"
#include "pictures/map.h"
#include "platform/backend.h"
#include "platform/headless_window.h"

namespace zk::d3 {
namespace {

// A 1024 x 768 screen.
struct ScreenBackend : platform::HeadlessBackend {
  std::unique_ptr<platform::MainWindow> make_main_window() override {
    platform::ScreenInfo s;
    s.screen_width = s.work_width = 1024;
    s.screen_height = s.work_height = 768;
    s.full_client_width = 1016;
    s.full_client_height = 741;
    return std::make_unique<platform::HeadlessWindow>(s);
  }
};
ScreenBackend g_backend;

TEST(FullScreen3d, TheViewFollowsTheWindowIntoFullScreenAndBack) {
  reset();
  // Installed before the display opens, so that the main window is made by this back-end and sees
  // a 1024 x 768 screen.
  platform::install_backend(&g_backend);
  Map m = new_map(15, 10);  // a scene of 480 x 320
  // The stores outlive a single test, so slot 0 may already hold a map; it is then replaced,
  // otherwise the push fills it.
  if (stores().maps.length() == 0) stores().maps.push(m);
  else stores().maps.set(0, m);
  display::open();
  ASSERT_TRUE(display::create_main_window());
  display::set_up_scene();
  display::show_main_window();
  int cw = 0, ch = 0;
  platform::main_window()->client_size(cw, ch);
  // Larger than any client area used here: the view is cut to the window, so one request gives cw
  // x ch now and 640 x 480 in full screen.
  set_view(-100, -100, 2000000, 2000000);
  // Without an OpenGL context the view does not run. The checks are passed over rather than
  // skipping at once, so that the cleanup below still happens.
  if (running()) {
    EXPECT_EQ(render_state().viewport.width, cw);
    display::enter_full_screen({640, 480, 32});
    ASSERT_TRUE(display::window_globals().full_screen);
    ASSERT_TRUE(running());
    EXPECT_EQ(render_state().viewport.width, 640);
    EXPECT_EQ(render_state().viewport.height, 480);
    frame(true);
    EXPECT_EQ(render_state().image_w, 640);
    display::leave_full_screen();
    ASSERT_TRUE(running());
    EXPECT_EQ(render_state().viewport.width, cw);
    EXPECT_EQ(render_state().viewport.height, ch);
  }
  // Read before reset() clears the view's state. GTEST_SKIP returns from the test, so it comes
  // after the cleanup.
  const bool started = running();
  reset();
  display::reset_full_screen();
  display::window_globals().full_screen = false;
  platform::set_main_window(nullptr);
  platform::install_backend(nullptr);
  if (!started) GTEST_SKIP() << "no OpenGL context here";
}

}  // namespace
}  // namespace zk::d3
