#include "display/full_screen.h"

#include <gtest/gtest.h>

#include <memory>

#include "display/display.h"
#include "display/main_window.h"
#include "display/painting.h"
#include "display/scene.h"
#include "interp/stores.h"
#include "pictures/map.h"
#include "platform/backend.h"
#include "platform/headless_window.h"
#include "ui/input.h"

namespace zk::platform {
void PrintTo(const HeadlessWindow::Mode& m, std::ostream* os) {
  *os << m.width << "x" << m.height << "/" << m.depth;
}
}  // namespace zk::platform

namespace zk::display {
namespace {

using platform::HeadlessWindow;
using Mode = HeadlessWindow::Mode;

// A 1024 x 768 screen.
struct TestBackend : platform::HeadlessBackend {
  std::unique_ptr<platform::MainWindow> make_main_window() override {
    platform::ScreenInfo s;
    s.screen_width = s.work_width = 1024;
    s.screen_height = s.work_height = 768;
    s.full_client_width = 1016;
    s.full_client_height = 741;
    return std::make_unique<HeadlessWindow>(s);
  }
};
TestBackend g_backend;

// The display opened over a scene of 15 x 10 tiles (480 x 320), the main
// window made and shown.
class FullScreenTest : public ::testing::Test {
 protected:
  HeadlessWindow* win = nullptr;
  platform::Rect windowed;

  void SetUp() override {
    platform::install_backend(&g_backend);
    Map m = new_map(15, 10);
    if (stores().maps.length() == 0) stores().maps.push(m);
    else stores().maps.set(0, m);
    display::open();
    ASSERT_TRUE(create_main_window());
    win = static_cast<HeadlessWindow*>(platform::main_window());
    set_up_scene();
    show_main_window();
    windowed = win->outer_rect();
  }
  void TearDown() override {
    platform::set_main_window(nullptr);
    platform::install_backend(nullptr);
  }
  void client(int& cw, int& ch) const { win->client_size(cw, ch); }
};

TEST_F(FullScreenTest, RequestsGiveTheModeTheClientAreaAndAQuarterStepZoom) {
  struct Case {
    const char* text;
    Mode mode;
    double zoom;  // the largest quarter that fits 480 x 320 into the mode
  };
  const Case cases[] = {
      {"640*480/16", {640, 480, 16}, 1.25},  // windowed it would be 43/32
      {"20x15", {640, 480, 32}, 1.25},       // tiles, any depth: 32 bits score 0
      {"", {512, 384, 32}, 1.0},             // the scene's own size
      {"800*600/15", {800, 600, 16}, 1.5},   // 15 bits ask for 16
      {"1024*768", {1024, 768, 32}, 2.0},    // 68/32 windowed
      {"99999*99999/32", {1024, 768, 32}, 2.0},  // limited to the widest mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    request_display_mode(parse_mode_request(c.text));
    const WindowGlobals& g = window_globals();
    ASSERT_TRUE(g.full_screen);
    EXPECT_TRUE(win->full_screen());
    EXPECT_EQ(win->full_screen_tries().back(), c.mode);
    EXPECT_EQ(g.screen_width, c.mode.width);
    EXPECT_EQ(g.screen_height, c.mode.height);
    EXPECT_EQ(g.screen_depth, c.mode.depth);
    int cw, ch;
    client(cw, ch);
    EXPECT_EQ(cw, c.mode.width);
    EXPECT_EQ(ch, c.mode.height);
    EXPECT_EQ(win->outer_rect(), (platform::Rect{0, 0, 1024, 768}));
    EXPECT_DOUBLE_EQ(layout_state().zoom, c.zoom);
    // Centred in the mode's area.
    EXPECT_EQ(layout_state().scaled_w, int(480 * c.zoom));

    leave_full_screen();
    EXPECT_FALSE(window_globals().full_screen);
    EXPECT_FALSE(win->full_screen());
    EXPECT_EQ(win->outer_rect(), windowed);
    client(cw, ch);
    EXPECT_EQ(cw, 480);
    EXPECT_EQ(ch, 320);
    EXPECT_EQ(window_globals().screen_width, 1024);
    EXPECT_DOUBLE_EQ(layout_state().zoom, 1.0);
  }
}

TEST_F(FullScreenTest, RefusedModesAreRetriedInListOrderThenDownward) {
  // 640 x 480 at 16 and 24 bits refused: the next mode of the same size (32
  // bits) is taken.
  win->refuse_mode({640, 480, 16});
  win->refuse_mode({640, 480, 24});
  request_display_mode({640, 480, 16});
  ASSERT_TRUE(window_globals().full_screen);
  EXPECT_EQ(win->full_screen_tries(),
            (std::vector<Mode>{{640, 480, 16}, {640, 480, 24}, {640, 480, 32}}));
  // Every depth of 640 x 480 refused: after the same size, down the list
  // from the mode below the last one tried.
  win->refuse_mode({640, 480, 0});
  request_display_mode({640, 480, 24});
  ASSERT_TRUE(window_globals().full_screen);
  const std::vector<Mode> second(win->full_screen_tries().begin() + 3, win->full_screen_tries().end());
  EXPECT_EQ(second, (std::vector<Mode>{{640, 480, 24},
                                       {640, 480, 32},
                                       {640, 480, 24},  // the chosen one once more
                                       {640, 480, 16},
                                       {640, 480, 8},
                                       {640, 400, 32}}));
  EXPECT_EQ(window_globals().screen_height, 400);
}

TEST_F(FullScreenTest, NoModeThatWorksLeavesTheWindowAndKeepsTheRequest) {
  win->refuse_mode({320, 200, 0});
  // Already on: entering again leaves first, and failing stays left.
  request_display_mode({640, 480, 0});
  ASSERT_TRUE(window_globals().full_screen);
  request_display_mode({320, 200, 8});
  EXPECT_FALSE(window_globals().full_screen);
  EXPECT_FALSE(win->full_screen());
  EXPECT_EQ(win->outer_rect(), windowed);
  EXPECT_EQ(full_screen_state().requested, (DisplayMode{320, 200, 8}));
  const size_t tries = win->full_screen_tries().size();
  set_full_screen(true);
  EXPECT_FALSE(window_globals().full_screen);
  EXPECT_GT(win->full_screen_tries().size(), tries);  // tried again, in vain
}

TEST_F(FullScreenTest, TheSameRequestWhileOnDoesNothingAndTheFlagSetsOnlyOnAChange) {
  request_display_mode({640, 480, 0});
  const size_t tries = win->full_screen_tries().size();
  request_display_mode({640, 480, 0});
  set_full_screen(true);
  EXPECT_EQ(win->full_screen_tries().size(), tries);
  request_display_mode({800, 600, 0});
  EXPECT_EQ(win->full_screen_tries().size(), tries + 1);
  EXPECT_EQ(window_globals().screen_width, 800);
}

TEST_F(FullScreenTest, TheWindowReturnsMaximisedAndWithItsStatusBar) {
  request_status(Text(std::string_view("ready")));
  apply_pending_status();
  ASSERT_TRUE(win->status_shown());
  win->set_state(platform::SizeKind::Maximised);
  request_display_mode({640, 480, 0});
  EXPECT_FALSE(win->status_shown());
  // The painting pass keeps the bar hidden while full screen.
  apply_pending_status();
  EXPECT_FALSE(win->status_shown());
  leave_full_screen();
  EXPECT_EQ(win->state(), platform::SizeKind::Maximised);
  EXPECT_TRUE(win->status_shown());
}

TEST_F(FullScreenTest, LeavingTheApplicationMinimisesAndReturningShowsTheModeAgain) {
  request_display_mode({800, 600, 16});
  win->user_activate(false);
  EXPECT_EQ(win->state(), platform::SizeKind::Minimised);
  EXPECT_TRUE(window_globals().full_screen);
  EXPECT_FALSE(window_globals().app_active);
  win->user_activate(true);
  EXPECT_EQ(win->state(), platform::SizeKind::Restored);
  EXPECT_TRUE(win->full_screen());
  EXPECT_EQ(win->full_screen_tries().back(), (Mode{800, 600, 16}));
  int cw, ch;
  client(cw, ch);
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 600);
  EXPECT_DOUBLE_EQ(layout_state().zoom, 1.5);
  // A windowed window stays where it is.
  leave_full_screen();
  win->user_activate(false);
  EXPECT_EQ(win->state(), platform::SizeKind::Restored);
}

TEST_F(FullScreenTest, AltEnterTogglesAtTheNextPumpAndTheKeypadEnterDoesNot) {
  platform::InputEvent e;
  e.kind = platform::InputEvent::KeyDown;
  e.key = 13;
  e.system = true;
  EXPECT_TRUE(ui::filter(e));  // never reaches the program
  EXPECT_FALSE(window_globals().full_screen);
  display::pump();
  EXPECT_TRUE(window_globals().full_screen);
  EXPECT_EQ(window_globals().screen_width, 512);  // the scene's size, any depth
  display::pump();
  EXPECT_TRUE(window_globals().full_screen);  // once per key
  EXPECT_TRUE(ui::filter(e));
  display::pump();
  EXPECT_FALSE(window_globals().full_screen);
  e.extended = true;
  ui::filter(e);
  display::pump();
  EXPECT_FALSE(window_globals().full_screen);
}

TEST_F(FullScreenTest, ANewSceneSizeChoosesTheModeAgain) {
  request_display_mode({0, 0, 0});
  ASSERT_EQ(window_globals().screen_width, 512);
  scene_size_changed(20 * 32, 15 * 32);
  EXPECT_TRUE(window_globals().full_screen);
  EXPECT_EQ(window_globals().screen_width, 640);
  EXPECT_EQ(window_globals().screen_height, 480);
}

}  // namespace
}  // namespace zk::display
